/*
 * Tests IniFile and the per-key profile calls against each other on hand-written files. The tests
 * cover reads (case folding, first match wins, trimming, cutting to a buffer size), writes that
 * keep a file's line ends and layout, in-memory edits followed by a single save, and failure
 * cases. The table cases for reads and for writes each run through both the file calls and the
 * editor, so both must give identical results. The failure tests fork a child process that drops
 * its rights or limits file size. The parent then checks that the original bytes and the folder's
 * entry count are unchanged.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "cfg/fileio.h"
#include "cfg/ini.h"
#include "cfg/tests/testfiles.h"

using namespace qv::cfg;
using qv::cfg::test::countEntries;
using qv::cfg::test::readBytes;
using qv::cfg::test::TempDir;
using qv::cfg::test::writeBytes;

namespace {

// Mixes CR LF lines, the same key in two cases, a line without '=', an empty value, a repeated
// section name in lower case, an 8-bit section name, and a header with blanks and a trailing
// comment.
const char* const kSample =
    "; tuning file\r\n"
    "[INFO]\r\n"
    "ISP = ISP610 \r\n"
    "sensor=\tsc2335\r\n"
    "\r\n"
    "[AE]\r\n"
    "target=56\r\n"
    "Target=99\r\n"
    "odd line without equals\r\n"
    "empty=\r\n"
    "hist = 1, 2,,3\t4\r\n"
    "[ae]\r\n"
    "later=1\r\n"
    "[\xC4nderung]\r\n"
    "name=gr\xFC\xDF\r\n"
    " [ LS ] ; lens shading [old]\r\n"
    "gain=3\r\n";

}  // namespace

TEST(IniRead, TableOfCases) {
    TempDir dir;
    const std::string file = dir.file("a.cfg");
    writeBytes(file, kSample);
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* def;
        std::size_t size;
        std::string expected;
    };
    // size works like a C buffer size: at most size-1 bytes come back. So 4 gives "ISP" from
    // "ISP610", and 0 gives an empty string even for a default.
    const Case cases[] = {
        {"blanks trimmed", "INFO", "ISP", "ISP", 255, "ISP610"},
        {"tab trimmed", "INFO", "sensor", "unknown", 255, "sc2335"},
        {"section case", "info", "isp", "", 255, "ISP610"},
        {"key case, first match wins", "AE", "TARGET", "0", 4096, "56"},
        {"second section of the same name is not searched", "AE", "later", "none", 4096, "none"},
        {"missing key gives the default", "AE", "gain", "16", 4096, "16"},
        {"missing section gives the default", "AWB", "gain", "x", 4096, "x"},
        {"line without '=' is no key", "AE", "odd line without equals", "d", 4096, "d"},
        {"comment is no key", "INFO", "; tuning file", "d", 4096, "d"},
        {"empty value is not missing", "AE", "empty", "d", 4096, ""},
        {"list value kept whole", "AE", "hist", "", 4096, "1, 2,,3\t4"},
        {"cut to size - 1", "INFO", "ISP", "", 4, "ISP"},
        {"default cut too", "X", "y", "abcdef", 3, "ab"},
        {"size 0 gives nothing", "INFO", "ISP", "d", 0, ""},
        {"8-bit section and value", "\xC4nderung", "NAME", "", 4096, "gr\xFC\xDF"},
        {"header with blanks and a comment", "ls", "gain", "", 4096, "3"},
    };
    IniFile ini(file);
    ASSERT_TRUE(ini.ok());
    for (const auto& c : cases) {
        // The editor and the file call must return the same text for every case.
        EXPECT_EQ(ini.get(c.section, c.key, c.def, c.size), c.expected) << c.what;
        EXPECT_EQ(GetPrivateProfileString(file, c.section, c.key, c.def, c.size), c.expected) << c.what;
    }
    // A file that does not exist reads like a missing key and gives the default.
    EXPECT_EQ(GetPrivateProfileString(dir.file("missing.cfg"), "INFO", "ISP", "ISP"), "ISP");
    char buf[5];
    // The buffer form returns the number of bytes copied, here 4, and ends the text with a NUL
    // inside the 5-byte buffer.
    EXPECT_EQ(GetPrivateProfileString(file, "INFO", "ISP", "", buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "ISP6");
}

TEST(IniRead, LineEndsOfEveryKind) {
    const std::string texts[] = {
        "[S]\nk=v\nlast=end",           // LF, no final line end
        "[S]\r\nk=v\r\nlast=end\r\n",   // CR LF
        "[S]\r\nk=v\nlast=end\r",       // mixed, lone CR at the end
        "[S]\rk=v\r\nlast=end\n",       // lone CR
    };
    // The four texts differ only in their line-end bytes; each must give the same keys and come
    // back unchanged from text().
    for (const auto& t : texts) {
        IniFile ini;
        ini.parse(t);
        EXPECT_EQ(ini.get("s", "K"), "v");
        EXPECT_EQ(ini.get("S", "last"), "end");
        EXPECT_EQ(ini.text(), t) << "unchanged text is kept byte for byte";
    }
}

TEST(IniRead, ByteOrderMarkBeforeTheFirstSection) {
    IniFile ini;
    // The three leading bytes are the UTF-8 byte order mark; they must not hide the first section
    // header.
    const std::string text = "\xEF\xBB\xBF[INFO]\r\nISP=ISP618\r\n";
    ini.parse(text);
    EXPECT_EQ(ini.get("INFO", "ISP", "ISP", 255), "ISP618");
    EXPECT_EQ(ini.text(), text);
    ASSERT_TRUE(ini.set("INFO", "sensor", "x"));
    // The new key goes after the section's last line and takes the file's CR LF line end.
    EXPECT_EQ(ini.text(), "\xEF\xBB\xBF[INFO]\r\nISP=ISP618\r\nsensor=x\r\n");
    IniFile empty;
    empty.parse("\xEF\xBB\xBF");
    ASSERT_TRUE(empty.set("A", "k", "1"));
    // With no line end in the file to follow, the new lines are LF-ended, and the mark stays
    // first.
    EXPECT_EQ(empty.text(), "\xEF\xBB\xBF[A]\nk=1\n");
}

TEST(IniRead, IntegersAndDefaults) {
    IniFile ini;
    // The values exercise the hex path, the octal path, a value with no digits, a sign after a
    // blank, and a value beyond 32 bits.
    ini.parse("[AE]\nhex=0x10\noct=010\nletters=abc\nneg= -5\nbig=99999999999\n");
    EXPECT_EQ(ini.getInt("AE", "hex", -1), 16);
    EXPECT_EQ(ini.getInt("AE", "oct", -1), 8);
    // A present key with no digits reads as 0, not as the default.
    EXPECT_EQ(ini.getInt("AE", "letters", -1), 0);
    EXPECT_EQ(ini.getInt("AE", "neg", -1), -5);
    // 99999999999 clamps to the largest 32-bit value.
    EXPECT_EQ(ini.getInt("AE", "big", -1), 2147483647);
    EXPECT_EQ(ini.getInt("AE", "missing", 1234), 1234);
}

TEST(IniWrite, TableOfCases) {
    struct Case {
        const char* what;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // Each case gives the file bytes before the write, the write itself, and the exact bytes
    // expected after it.
    const Case cases[] = {
        {"replace in place keeps spacing", "[AE]\nother=1\ntarget = 56\n; c\n", "ae", "TARGET", "60",
         "[AE]\nother=1\ntarget = 60\n; c\n"},
        {"only the first match is replaced", "[AE]\nk=1\nK=2\n", "AE", "k", "3", "[AE]\nk=3\nK=2\n"},
        {"new key after the section's last line, before the blank lines", "[A]\nx=1\n\n\n[B]\ny=2\n", "a", "z",
         "9", "[A]\nx=1\nz=9\n\n\n[B]\ny=2\n"},
        {"new key in the first of two same-named sections", "[A]\nx=1\n[a]\ny=2\n", "A", "y", "3",
         "[A]\nx=1\ny=3\n[a]\ny=2\n"},
        {"new key in an empty last section without a line end", "[A]", "A", "k", "v", "[A]\nk=v\n"},
        {"new section at the end, separated by a blank line", "[A]\nx=1", "B", "k", "v",
         "[A]\nx=1\n\n[B]\nk=v\n"},
        {"new section after a blank last line", "[A]\nx=1\n\n", "B", "k", "v", "[A]\nx=1\n\n[B]\nk=v\n"},
        {"CR LF file gets CR LF lines", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"odd lines and preamble kept", "garbage\n[[weird\n[A]\n=novalue\nx\n", "A", "x", "1",
         "garbage\n[[weird\n[A]\n=novalue\nx\nx=1\n"},
        {"empty file", "", "INFO", "ISP", "ISP610", "[INFO]\nISP=ISP610\n"},
        {"8-bit value", "[A]\nn=a\n", "A", "n", "\xE9t\xE9", "[A]\nn=\xE9t\xE9\n"},
        {"value with blanks inside kept", "[A]\nk=1\n", "A", "k", "1, 2, 3", "[A]\nk=1, 2, 3\n"},
        // A file whose first line ends in a lone CR gets CR lines; one before
        // an empty LF line is ended CR LF so the empty line stays a line.
        {"CR line before an empty LF line", "\r[A]\n\n", "A", "e", "", "\r[A]\ne=\r\n\n"},
        {"CR file gets CR lines", "[A]\rx=1\r", "A", "y", "2", "[A]\rx=1\ry=2\r"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string file = dir.file("w.cfg");
        // Every case rewrites the same file from scratch, so no state carries over between cases.
        writeBytes(file, c.before);
        EXPECT_TRUE(WritePrivateProfileString(file, c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(readBytes(file), c.after) << c.what;
        // A fresh read of the file must give the written value back.
        EXPECT_EQ(GetPrivateProfileString(file, c.section, c.key, "?"), c.value) << c.what;

        // The editor, given the same starting bytes, must produce the same text without any file.
        IniFile ini;
        ini.parse(c.before);
        EXPECT_TRUE(ini.set(c.section, c.key, c.value));
        EXPECT_EQ(ini.text(), c.after) << c.what << " (editor)";
    }
}

TEST(IniWrite, CreatesAMissingFileAndRefusesBadNames) {
    TempDir dir;
    const std::string file = dir.file("new.cfg");
    // A missing file is created holding just the new section and key, with LF line ends.
    EXPECT_TRUE(WritePrivateProfileInt(file, "AE", "target", -3));
    EXPECT_EQ(readBytes(file), "[AE]\ntarget=-3\n");
    EXPECT_EQ(GetPrivateProfileInt(file, "ae", "TARGET", 0), -3);

    const std::string before = readBytes(file);
    // A line end in the value, '=' in a key, ']' in a section, an empty section and a blank key
    // are each refused.
    EXPECT_FALSE(WritePrivateProfileString(file, "AE", "k", "a\nb"));
    EXPECT_FALSE(WritePrivateProfileString(file, "AE", "k=x", "1"));
    EXPECT_FALSE(WritePrivateProfileString(file, "A]E", "k", "1"));
    EXPECT_FALSE(WritePrivateProfileString(file, "", "k", "1"));
    EXPECT_FALSE(WritePrivateProfileString(file, "AE", " ", "1"));
    // The refused writes must leave the file's bytes identical.
    EXPECT_EQ(readBytes(file), before);
    // A folder that does not exist.
    EXPECT_FALSE(WritePrivateProfileString(dir.file("no/such/dir.cfg"), "A", "k", "1"));
}

// A key starting with '#' is a key line for the camera's reader: written and
// replaced in place by the writer, skipped (a comment) by reads.
TEST(IniWrite, HashKeyIsWrittenOnceAndReadAsAComment) {
    IniFile ini;
    ini.parse("[AWB]\nrb_ratio=1\n\n[B]\nx=1\n");
    // The '#' key is written as an ordinary key line, after the section's last key and before the
    // blank line.
    ASSERT_TRUE(ini.set("AWB", "#scene mode:", "AUTO, SUN"));
    ASSERT_TRUE(ini.set("AWB", "R_gain", "5"));
    EXPECT_EQ(ini.text(), "[AWB]\nrb_ratio=1\n#scene mode:=AUTO, SUN\nR_gain=5\n\n[B]\nx=1\n");
    // The '#' key is matched without regard to case and replaced in place, keeping its first
    // spelling.
    ASSERT_TRUE(ini.set("awb", "#SCENE MODE:", "AUTO"));
    EXPECT_EQ(ini.text(), "[AWB]\nrb_ratio=1\n#scene mode:=AUTO\nR_gain=5\n\n[B]\nx=1\n");
    // Reads skip the '#' line: value() finds nothing and keyNames() leaves it out.
    EXPECT_FALSE(ini.value("AWB", "#scene mode:"));
    EXPECT_EQ(ini.keyNames("AWB"), (std::vector<std::string>{"rb_ratio", "R_gain"}));
    IniFile fresh;
    ASSERT_TRUE(fresh.set("AWB", "#scene mode:", "AUTO"));
    // A second set on a fresh editor replaces the line it wrote rather than adding another.
    ASSERT_TRUE(fresh.set("AWB", "#scene mode:", "CLOUDY"));
    EXPECT_EQ(fresh.text(), "[AWB]\n#scene mode:=CLOUDY\n");
}

TEST(IniEditor, BatchOfReadsAndWritesIsOneWrite) {
    TempDir dir;
    const std::string file = dir.file("batch.cfg");
    writeBytes(file, "[AE]\r\ntarget=1\r\n");
    IniFile ini(file);
    // A save with nothing changed still succeeds.
    EXPECT_TRUE(ini.save()) << "nothing to write";
    for (int i = 0; i < 50; ++i) ini.setInt("AE", "k" + std::to_string(i), i);
    ini.setInt("AWB", "gain", 5);
    // All 51 edits exist only in memory until save() is called.
    EXPECT_EQ(readBytes(file), "[AE]\r\ntarget=1\r\n") << "nothing written before save()";
    EXPECT_EQ(ini.getInt("ae", "K49", -1), 49);
    ASSERT_TRUE(ini.save());
    IniFile back(file);
    EXPECT_EQ(back.getInt("AE", "k0", -1), 0);
    EXPECT_EQ(back.getInt("AWB", "gain", -1), 5);
    // The AE section holds 51 keys: the original target plus k0 through k49.
    EXPECT_EQ(back.keyNames("AE").size(), 51u);
    // Section names come back in file order, with their spelling from the file.
    EXPECT_EQ(back.sectionNames(), (std::vector<std::string>{"AE", "AWB"}));
}

TEST(IniEditor, RemoveKeyAndSection) {
    IniFile ini;
    ini.parse("[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
    EXPECT_TRUE(ini.removeKey("a", "X"));
    // A second removal of the same key finds nothing and returns false.
    EXPECT_FALSE(ini.removeKey("a", "X"));
    EXPECT_EQ(ini.get("A", "y"), "2");
    EXPECT_TRUE(ini.removeSection("b"));
    EXPECT_EQ(ini.get("C", "w"), "4");
    // Removing B drops its header together with its key lines.
    EXPECT_EQ(ini.text(), "[A]\ny=2\n[C]\nw=4\n");

    // Removing a line may bring a lone CR line end next to an empty LF line:
    // both lines stay.
    ini.parse("[A]\na=1\rb=2\n\nc=3\n");
    // After "b=2" is gone, "a=1\r" sits just before the empty LF line. It comes out as "a=1\r\n",
    // so that the empty line still counts as a line when the text is parsed again.
    EXPECT_TRUE(ini.removeKey("A", "b"));
    EXPECT_EQ(ini.text(), "[A]\na=1\r\n\nc=3\n");
    IniFile back;
    back.parse(ini.text());
    EXPECT_EQ(back.text(), ini.text());
    EXPECT_EQ(back.get("A", "c"), "3");
}

TEST(IniFailure, UnreadableFileIsNeverOverwritten) {
    TempDir dir;
    // A folder where the file should be cannot be read and must not be replaced.
    const std::string path = dir.file("sub");
    // A folder takes the place of the file.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    IniFile ini(path);
    // A folder at the path cannot be read as a file, so ok() reports false.
    EXPECT_FALSE(ini.ok());
    EXPECT_FALSE(WritePrivateProfileString(path, "A", "k", "1"));
    // The folder must still be there after the refused write.
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(IniFailure, ReadOnlyFolderLeavesTheFileUntouched) {
    TempDir dir;
    const std::string file = dir.file("ro.cfg");
    writeBytes(file, "[A]\nx=1\n");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // A read-only folder allows neither a temporary file nor a rename inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // In a child process, which gives up root's rights first (root ignores
    // folder permissions).
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // As root, the child switches to user and group 65534, and exits with 3 if that fails.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        std::string error;
        if (WritePrivateProfileString(file, "A", "x", "2")) ::_exit(1);
        if (WriteFileAtomic(file, "new", &error)) ::_exit(1);
        // The error text must name the file.
        if (error.find("ro.cfg") == std::string::npos) ::_exit(2);
        ::_exit(0);
    }
    int status = 0;
    // Write permission on the folder is restored right after the wait, before any assertion can
    // return early.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a write succeeded, 2: no file name in the error, 3: setuid failed";
    EXPECT_EQ(readBytes(file), "[A]\nx=1\n");
    // Only the original file remains, so no temporary file was left behind.
    EXPECT_EQ(countEntries(dir.path()), 1);
}

// A full disk, simulated with a file size limit in a child process: the write
// fails halfway through the temporary file.
TEST(IniFailure, DiskFullMidwayLeavesTheFileUntouched) {
    TempDir dir;
    const std::string file = dir.file("full.cfg");
    const std::string original = "[A]\nx=1\n";
    writeBytes(file, original);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ignoring SIGXFSZ makes writes past the limit fail with an error instead of ending the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {};
        // The 4096-byte limit is far below the 100000-byte value, so the save fails partway
        // through the temporary file.
        lim.rlim_cur = lim.rlim_max = 4096;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        IniFile ini(file);
        ini.set("A", "big", std::string(100000, 'v'));
        // The exit code is inverted: 0 means the save reported its failure.
        const bool saved = ini.save();
        ::_exit(saved ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must report the failure";
    EXPECT_EQ(readBytes(file), original);
    EXPECT_EQ(countEntries(dir.path()), 1) << "no temporary file left behind";
}

TEST(IniFile, KeepsPermissionsAndFollowsLinks) {
    TempDir dir;
    const std::string file = dir.file("p.cfg");
    writeBytes(file, "[A]\nx=1\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const std::string link = dir.file("link.cfg");
    // The relative target is resolved against the link's own folder.
    ASSERT_EQ(::symlink("p.cfg", link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString(link, "A", "x", "2"));
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    // The path is still a link, so the write went to its target instead of replacing the link.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The target keeps its 0640 mode after being replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readBytes(file), "[A]\nx=2\n");
}

TEST(FileCopy, ReplacesTheTargetOrLeavesItWithAReason) {
    TempDir dir;
    const std::string from = dir.file("auto.cfg"), to = dir.file("current.tmp");
    writeBytes(from, "[A]\r\nx=1\r\n");
    writeBytes(to, "old");
    // An existing target is replaced with the source's exact bytes.
    ASSERT_TRUE(CopyFileAtomic(from, to));
    EXPECT_EQ(readBytes(to), "[A]\r\nx=1\r\n");

    std::string error;
    EXPECT_FALSE(CopyFileAtomic(dir.file("missing.cfg"), to, &error));
    EXPECT_NE(error.find("missing.cfg"), std::string::npos) << error;
    EXPECT_EQ(readBytes(to), "[A]\r\nx=1\r\n");
    // Only the two files remain: the failed copy left no temporary file behind.
    EXPECT_EQ(countEntries(dir.path()), 2);
}
