// qvispctl cfg and convert, run as a program on files in a temporary folder.
#include <gtest/gtest.h>

#include "cli/tests/qvispctl_run.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using qv::test::RunResult;

// No additions; files live in the test's temporary folder.
class QvispctlFiles : public qv::test::QvispctlRun {};

}  // namespace

TEST_F(QvispctlFiles, CfgGetSetAndLf) {
    const std::string cfg = path("a.cfg");
    // A comment line and CRLF line ends, which must survive the edits.
    write(cfg, "; kept\r\n[INFO]\r\nISP=ISP610\r\n");
    // A key in a missing section appends that section after a blank line. It uses the file's CRLF
    // style and the section name as given.
    EXPECT_EQ(qvispctl({"cfg", "set", cfg, "ae", "Target", "56"}).status, 0);
    // Section and key match regardless of case. The existing [INFO] and ISP spellings are kept and
    // only the value changes.
    EXPECT_EQ(qvispctl({"cfg", "set", cfg, "info", "isp", "ISP618"}).status, 0);
    EXPECT_EQ(read(cfg), "; kept\r\n[INFO]\r\nISP=ISP618\r\n\r\n[ae]\r\nTarget=56\r\n");

    // get also ignores case, and prints the value followed by a newline.
    auto r = qvispctl({"cfg", "get", cfg, "AE", "TARGET"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "56\n");
    r = qvispctl({"cfg", "get", cfg, "AE", "gain"});
    EXPECT_EQ(r.status, 1) << "a missing key without a default is an error";
    EXPECT_EQ(r.out, "");
    // A trailing default is printed when the key is absent, with status 0.
    r = qvispctl({"cfg", "get", cfg, "AE", "gain", "16"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "16\n");
    r = qvispctl({"cfg", "get", cfg, "INFO", "ISP", "--json"});
    // --json echoes the file, section and key as given, plus found and value.
    EXPECT_EQ(r.out, "{\"file\":\"" + cfg + "\",\"section\":\"INFO\",\"key\":\"ISP\",\"found\":true,\"value\":\"ISP618\"}\n");

    // lf turns every CRLF into LF and changes nothing else.
    EXPECT_EQ(qvispctl({"cfg", "lf", cfg}).status, 0);
    EXPECT_EQ(read(cfg), "; kept\n[INFO]\nISP=ISP618\n\n[ae]\nTarget=56\n");

    // lf on a missing file fails and does not create it.
    EXPECT_NE(qvispctl({"cfg", "lf", path("missing.cfg")}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(path("missing.cfg")));
    // A value holding a newline is refused, and so is an unknown cfg verb.
    EXPECT_NE(qvispctl({"cfg", "set", cfg, "AE", "bad", "two\nlines"}).status, 0);
    EXPECT_NE(qvispctl({"cfg", "frob", cfg}).status, 0);
    // A new file gets LF line ends, since there is no existing style to follow.
    EXPECT_EQ(qvispctl({"cfg", "set", path("new.cfg"), "LS", "table", "1,2,3"}).status, 0);
    EXPECT_EQ(read(path("new.cfg")), "[LS]\ntable=1,2,3\n");
}

TEST_F(QvispctlFiles, ConvertWritesABitmapInBothLevels) {
    // Row 0: black and white pairs; row 1: strong red chroma at mid grey.
    const std::string yuv = path("f.yuv");
    // Two bytes per pixel, chroma and luma alternating, so 4 x 2 takes 16 bytes.
    const unsigned char frame[] = {128, 16, 128, 235, 128, 16, 128, 235,
                                   128, 128, 255, 128, 128, 128, 255, 128};
    write(yuv, std::string(reinterpret_cast<const char*>(frame), sizeof frame));

    auto pixel = [](const std::string& bmp, int x, int y) {
        // 24-bit BMP, rows bottom up; 4 pixels make 12 bytes, no padding.
        const std::size_t offset = std::size_t(std::uint8_t(bmp[10])) | std::size_t(std::uint8_t(bmp[11])) << 8;
        // There are two rows stored bottom up, so picture row y is file row 1 - y.
        const std::size_t at = offset + std::size_t(1 - y) * 12 + std::size_t(x) * 3;
        // The stored blue, green, red is returned as red, green, blue.
        return std::vector<int>{std::uint8_t(bmp[at + 2]), std::uint8_t(bmp[at + 1]), std::uint8_t(bmp[at])};
    };
    ASSERT_EQ(qvispctl({"convert", yuv, "4x2", path("l.bmp")}).status, 0);
    const std::string limited = read(path("l.bmp"));
    // 54 header bytes plus two 12-byte rows.
    ASSERT_GE(limited.size(), 54u + 24u);
    // At the default limited level, luma 16 maps to 0 and 235 maps to 255.
    EXPECT_EQ(pixel(limited, 0, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(pixel(limited, 1, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(pixel(limited, 2, 1), (std::vector<int>{255, 27, 130}));

    ASSERT_EQ(qvispctl({"convert", yuv, "4x2", path("f.bmp"), "--level", "256"}).status, 0);
    const std::string full = read(path("f.bmp"));
    // With --level 256, luma 16 stays at 16.
    EXPECT_EQ(pixel(full, 0, 0), (std::vector<int>{16, 16, 16}));
    EXPECT_EQ(pixel(full, 3, 1), (std::vector<int>{255, 37, 128}));

    ASSERT_EQ(qvispctl({"convert", yuv, "4x2", path("p.png")}).status, 0);
    // A PNG signature has "PNG" at bytes 1 to 3.
    EXPECT_EQ(read(path("p.png")).substr(1, 3), "PNG");

    // 4x3 would need 24 bytes, but the file has 16.
    EXPECT_NE(qvispctl({"convert", yuv, "4x3", path("x.bmp")}).status, 0) << "size does not match the file";
    EXPECT_NE(qvispctl({"convert", yuv, "4by2", path("x.bmp")}).status, 0);
    // Level 255 is refused; 256 and the default are accepted.
    EXPECT_NE(qvispctl({"convert", yuv, "4x2", path("x.bmp"), "--level", "255"}).status, 0);
    EXPECT_NE(qvispctl({"convert", path("none.yuv"), "4x2", path("x.bmp")}).status, 0);
    // None of the failed runs leaves x.bmp behind.
    EXPECT_FALSE(std::filesystem::exists(path("x.bmp")));
}
