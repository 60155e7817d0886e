// Random sequences of writes and removals, checked against a plain map of
// folded names: the editor, the per-key calls and a reload all read the same.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>

#include "cfg/ini.h"
#include "cfg/tests/testfiles.h"

using namespace qv::cfg;

namespace {

// Folds ASCII letters only; bytes above 0x7F pass through unchanged, so "\xC4X" and "\xC4x" fold
// to the same name.
std::string fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Holds the expected content: sections and keys under their folded names, with trimmed values. A
// write under any spelling of a name overwrites that single entry.
struct Model {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::optional<std::string> get(const std::string& s, const std::string& k) const {
        auto si = sections.find(fold(s));
        if (si == sections.end()) return std::nullopt;
        auto ki = si->second.find(fold(k));
        if (ki == si->second.end()) return std::nullopt;
        return ki->second;
    }
};

// Strips blanks and tabs at both ends, as a read gives the value back; a value made only of blanks
// becomes empty.
std::string trimmed(const std::string& v) {
    std::size_t b = v.find_first_not_of(" \t"), e = v.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
}

}  // namespace

TEST(IniProperty, RandomWritesReadBackLikeAMap) {
    // The pools mix upper and lower case and include an 8-bit byte, so case folding and high bytes
    // are both exercised.
    const std::vector<std::string> sectionPool = {"AE", "awb", "Gamma", "LS", "\xC4X"};
    const std::vector<std::string> keyPool = {"target", "gain", "Table", "x1", "mode", "\xE9t\xE9"};
    qv::cfg::test::TempDir dir(/*inMemory=*/true);

    // Each seed gets its own file and a reproducible sequence, and failure messages print the
    // seed.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](const std::vector<std::string>& pool) {
            std::string s = pool[rng() % pool.size()];
            for (char& c : s) {
                // Each letter's case is picked at random, so one name shows up in several
                // spellings within a run.
                if (rng() % 2 && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            }
            return s;
        };
        auto randomValue = [&]() {
            // The alphabet holds separators, '=', ';', brackets, '#' and high bytes. sizeof-1
            // leaves out the terminating NUL.
            static const char alphabet[] = "0123456789abcXYZ ,\t=;[]#\xB0\xFF";
            std::string v;
            const int len = int(rng() % 12);
            for (int i = 0; i < len; ++i) v.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
            return v;
        };

        // Start from a file with line ends of every kind and stray lines.
        const std::string start = "; head\r\n[AE]\r\ntarget=5\nodd\r\n\r\n[other]\nq=1";
        const std::string file = dir.file("prop" + std::to_string(seed) + ".cfg");
        qv::cfg::test::writeBytes(file, start);
        Model model;
        // The model is seeded with the two keys of the starting text; "odd" has no '=', so it is
        // not a key.
        model.sections["ae"]["target"] = "5";
        model.sections["other"]["q"] = "1";

        IniFile editor(file);
        for (int step = 0; step < 200; ++step) {
            const std::string s = pick(sectionPool), k = pick(keyPool);
            const unsigned op = rng() % 10;
            // About 70% of steps are writes, 20% are removals and 10% are probes.
            if (op < 7) {
                const std::string v = randomValue();
                ASSERT_TRUE(editor.set(s, k, v));
                // Each write goes both to the in-memory editor and to the file through the per-key
                // call, so the two paths must stay in step.
                ASSERT_TRUE(WritePrivateProfileString(file, s, k, v));
                model.sections[fold(s)][fold(k)] = trimmed(v);
            } else if (op < 9) {
                const bool had = model.get(s, k).has_value();
                // removeKey is expected to return true only when the model had the key.
                EXPECT_EQ(editor.removeKey(s, k), had);
                if (had) model.sections[fold(s)].erase(fold(k));
                // The file side of a removal loads a fresh IniFile from disk, edits it and saves
                // it at once.
                IniFile f(file);
                f.removeKey(s, k);
                ASSERT_TRUE(f.save());
            } else {
                const std::string probe = pick(sectionPool), pk = pick(keyPool);
                const auto expected = model.get(probe, pk);
                EXPECT_EQ(editor.value(probe, pk), expected);
                EXPECT_EQ(GetPrivateProfileString(file, probe, pk, "<none>"), expected.value_or("<none>"));
            }
        }
        // The editor's content is saved to a second file so that both results are reloaded from
        // disk before comparing.
        ASSERT_TRUE(editor.saveAs(file + ".editor"));
        IniFile fromEditor(file + ".editor"), fromCalls(file);
        for (const auto& s : sectionPool) {
            for (const auto& k : keyPool) {
                const auto expected = model.get(s, k);
                EXPECT_EQ(fromEditor.value(s, k), expected) << "seed " << seed << " [" << s << "] " << k;
                EXPECT_EQ(fromCalls.value(s, k), expected) << "seed " << seed << " [" << s << "] " << k;
            }
        }
        // Beyond equal values, the two texts must match byte for byte, so line placement and line
        // ends from both paths must agree.
        EXPECT_EQ(fromEditor.text(), fromCalls.text()) << "seed " << seed;
        // [other] is never drawn from the pools, so its key from the starting text must survive
        // every step.
        EXPECT_EQ(fromCalls.value("other", "q"), model.get("other", "q"));
    }
}
