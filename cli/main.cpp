// qvispctl: the tool's link, configuration and analysis code from the command
// line, for scripted lab work. Global options come before the subcommand.
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command.h"

namespace {

void usage(std::FILE* f) {
    std::fprintf(f, "usage: qvispctl [--host H] [--port P] <command> [arguments]\n\ncommands:\n");
    for (const auto& c : qv::cli::commands()) std::fprintf(f, "%s\n", c.usage.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    qv::cli::Context ctx;
    int i = 1;
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--host" || a == "--port") && i + 1 < argc) {
            if (a == "--host") {
                ctx.host = argv[++i];
            } else {
                auto p = qv::cli::parseInt(argv[++i]);
                if (!p || *p < 0 || *p > 65535) return ctx.fail("bad port: " + std::string(argv[i]));
                ctx.port = int(*p);
            }
        } else if (a == "-h" || a == "--help" || a == "help") {
            usage(stdout);
            return 0;
        } else {
            break;
        }
    }
    if (i >= argc) {
        usage(stderr);
        return 2;
    }
    std::string word = argv[i++];
    for (; i < argc; ++i) ctx.args.emplace_back(argv[i]);
    for (const auto& c : qv::cli::commands()) {
        if (c.name == word) {
            // Picture reading and writing goes through Qt's image plugins;
            // they need an application object for the plugin paths, but no
            // display and no platform plugin.
            int qargc = 1;
            char* qargv[] = {argv[0], nullptr};
            QCoreApplication app(qargc, qargv);
            return c.run(ctx);
        }
    }
    return ctx.fail("unknown command: " + word + " (try qvispctl help)");
}
