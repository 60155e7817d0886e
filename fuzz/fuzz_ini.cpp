// The INI engine: a random file and a random batch of writes. Afterwards the
// text parses back to the same values, holds every write, keeps every other
// line in order, and saves and reloads byte for byte.
//
// Input: the file's text, a NUL byte, then writes separated by 0x1E, each
// "section 0x1F key 0x1F value".
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "cfg/fileio.h"
#include "cfg/ini.h"
#include "fuzz/fuzzinput.h"

namespace {

using qv::cfg::IniFile;
using qv::fuzz::check;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string fold(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Lines without their ends (CR LF, LF or a lone CR).
std::vector<std::string_view> lines(std::string_view t) {
    std::vector<std::string_view> out;
    while (!t.empty()) {
        std::size_t e = t.find_first_of("\r\n");
        if (e == std::string_view::npos) e = t.size();
        out.push_back(t.substr(0, e));
        std::size_t next = e;
        if (next < t.size()) next += (t[next] == '\r' && next + 1 < t.size() && t[next + 1] == '\n') ? 2 : 1;
        t.remove_prefix(next);
    }
    return out;
}

// Could this line hold one of the written keys? (Whatever its section.)
bool mayHoldKey(std::string_view line, const std::set<std::string>& keys) {
    const std::size_t eq = line.find('=');
    return eq != std::string_view::npos && keys.count(fold(trim(line.substr(0, eq))));
}

// Does some line of the text read "key=value" (blanks around both)?
bool holdsLine(std::string_view text, std::string_view key, std::string_view value) {
    for (std::string_view line : lines(text)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && fold(trim(line.substr(0, eq))) == fold(key) &&
            trim(line.substr(eq + 1)) == value)
            return true;
    }
    return false;
}

struct Write {
    std::string section, key, value;
};

std::vector<Write> writesOf(qv::fuzz::Input& in) {
    std::vector<Write> writes;
    while (!in.empty()) {
        qv::fuzz::Input op = [&] {
            std::string_view w = in.until('\x1e');
            return qv::fuzz::Input(reinterpret_cast<const std::uint8_t*>(w.data()), w.size());
        }();
        Write w;
        w.section = op.until('\x1f');
        w.key = op.until('\x1f');
        w.value = op.rest();
        writes.push_back(std::move(w));
    }
    return writes;
}

void checkRoundTrip(const IniFile& ini, const std::string& text) {
    static const std::string path = [] {
        char tmpl[] = "/dev/shm/fuzz_ini_XXXXXX";
        const int fd = ::mkstemp(tmpl);
        if (fd >= 0) ::close(fd);
        return std::string(tmpl);
    }();
    IniFile copy = ini;
    check(copy.saveAs(path), "save");
    std::string back;
    check(qv::cfg::ReadWholeFile(path, back) == qv::cfg::ReadStatus::Ok && back == text, "saved bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Input in(data, size);
    const std::string_view original = in.until('\0');
    const std::vector<Write> writes = writesOf(in);

    IniFile before;
    before.parse(original);
    IniFile ini;
    ini.parse(original);
    std::set<std::string> writtenKeys;
    std::set<std::pair<std::string, std::string>> written;
    for (const Write& w : writes) {
        if (!ini.set(w.section, w.key, w.value)) continue;
        if (trim(w.key).front() == '#') {
            // A '#' key is written for the camera's reader ("#name:=value");
            // our reads skip such lines as comments.
            check(!ini.value(w.section, w.key), "a '#' key stays hidden from reads");
            check(holdsLine(ini.text(), trim(w.key), trim(w.value)), "a '#' key line is written");
        } else {
            check(ini.value(w.section, w.key) == std::string(trim(w.value)), "a write reads back");
        }
        writtenKeys.insert(fold(trim(w.key)));
        written.insert({fold(trim(w.section)), fold(trim(w.key))});
    }
    const std::string text = ini.text();
    IniFile back;
    back.parse(text);
    check(back.text() == text, "text parses back to itself");

    // Every write holds (the last one of a key wins) ...
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
        if (!written.count({fold(trim(it->section)), fold(trim(it->key))})) continue;
        check(back.value(it->section, it->key) == ini.value(it->section, it->key), "write survives the text");
    }
    // ... every other key keeps its value ...
    for (const std::string& s : before.sectionNames()) {
        for (const std::string& k : before.keyNames(s)) {
            if (written.count({fold(s), fold(k)})) continue;
            check(back.value(s, k) == before.value(s, k), "other key unchanged");
        }
    }
    // ... and every other line is still there, in order (after the byte
    // order mark, which the engine keeps in front of whatever follows).
    std::string_view oldText = original, newText = text;
    if (oldText.substr(0, kBom.size()) == kBom) {
        check(newText.substr(0, kBom.size()) == kBom, "byte order mark kept");
        oldText.remove_prefix(kBom.size());
        newText.remove_prefix(kBom.size());
    }
    const auto newLines = lines(newText);
    std::size_t j = 0;
    for (std::string_view line : lines(oldText)) {
        if (mayHoldKey(line, writtenKeys)) continue;
        while (j < newLines.size() && newLines[j] != line) ++j;
        check(j < newLines.size(), "other line kept in order");
        ++j;
    }
    checkRoundTrip(ini, text);
    return 0;
}
