/*
 * Checks that CR LF pairs become LF, both for a file rewritten in place and for the string
 * conversion, which must agree on every case.
 */
#include <gtest/gtest.h>

#include "cfg/lineends.h"
#include "cfg/tests/testfiles.h"

using namespace qv::cfg;
using qv::cfg::test::readBytes;
using qv::cfg::test::TempDir;
using qv::cfg::test::writeBytes;

TEST(ConvertToLfLineEnds, Cases) {
    struct Case {
        std::string before, after;
    };
    // A lone CR stays, a last line without a line end gains an LF, and CR CR LF becomes a single
    // LF.
    const Case cases[] = {
        {"[A]\r\nx=1\r\n", "[A]\nx=1\n"},
        {"[A]\r\nx=1", "[A]\nx=1\n"},
        {"[A]\nx=1\ry=2\r\n", "[A]\nx=1\ry=2\n"},
        {"", ""},
        {"\r\n\r\n", "\n\n"},
        {"a\r\r\n", "a\n"},
        {"\xFF\xFE\r\n", "\xFF\xFE\n"},
    };
    TempDir dir;
    const std::string file = dir.file("lf.cfg");
    for (const auto& c : cases) {
        writeBytes(file, c.before);
        EXPECT_TRUE(ConvertToLfLineEnds(file));
        EXPECT_EQ(readBytes(file), c.after);
        EXPECT_EQ(ToLfLineEnds(c.before), c.after);
    }
    // A missing file fails and is not created.
    EXPECT_FALSE(ConvertToLfLineEnds(dir.file("missing.cfg")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.cfg")));
}
