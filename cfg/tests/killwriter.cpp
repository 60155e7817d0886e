// cfg_killwriter FILE: saves the next generation of the kill test's
// document into FILE, again and again, until it is killed. It writes one
// byte to its standard output as each save begins, so the test can time its
// kill from there.
#include <unistd.h>

#include <cstdio>

#include "cfg/ini.h"
#include "cfg/tests/killdoc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cfg_killwriter FILE\n");
        return 2;
    }
    for (;;) {
        qv::cfg::IniFile ini(argv[1]);
        if (!ini.ok()) return 1;
        qv::cfg::test::applyKillDoc(ini, ini.getInt("meta", "gen", -1) + 1);
        if (::write(1, "s", 1) != 1) return 1;
        if (!ini.save()) return 1;
    }
}
