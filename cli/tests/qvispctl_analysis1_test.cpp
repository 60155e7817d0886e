// qvispctl gamma, drc, awb, patches and ccm: the analysis commands run as a
// program.
#include <gtest/gtest.h>

#include "cli/tests/qvispctl_run.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using qv::test::RunResult;

// Adds nothing to QvispctlRun: each test gets its own temporary folder and runs the built binary
// there.
class QvispctlAnalysis : public qv::test::QvispctlRun {
protected:
};

}  // namespace

TEST_F(QvispctlAnalysis, GammaTableOfTheDefaultManualCurve) {
    auto r = qvispctl({"gamma", "table", "--format", "manual", "--gamma", "22"});
    ASSERT_EQ(r.status, 0);
    // The manual curve gives a 32-entry table. The whole list is matched in one search, so any
    // single changed entry fails.
    EXPECT_NE(r.out.find("\"value\":[27,38,45,52,57,62,67,71,86,98,109,119,136,151,164,176,187,197,207,216,224,233,240,"
                         "248,249,250,251,251,252,253,254,255]"),
              std::string::npos);
    EXPECT_NE(r.out.find("{\"address\":996,\"value\":201984000}"), std::string::npos);  // 0x0C0A0800
    // A zero gamma, and an srgb request with two --controls values, both end with a non-zero
    // status. Their output is not examined.
    EXPECT_NE(qvispctl({"gamma", "table", "--gamma", "0"}).status, 0);
    EXPECT_NE(qvispctl({"gamma", "table", "--format", "srgb", "--controls", "100,10"}).status, 0);
}

TEST_F(QvispctlAnalysis, GammaLoadReadsTheSection) {
    const std::string cfg = path("g.cfg");
    // LF line ends and only the section asked for, so the values can only come from QV_WDR.
    write(cfg, "[QV_WDR]\nVirtualType=0\nVirtualGamma=18\n");
    auto r = qvispctl({"gamma", "load", cfg, "--section", "QV_WDR"});
    ASSERT_EQ(r.status, 0);
    // Type 0 is reported with the format name bt709, next to the gamma read from VirtualGamma.
    EXPECT_NE(r.out.find("\"type\":0,\"format\":\"bt709\",\"gamma\":18"), std::string::npos) << r.out.substr(0, 200);
    EXPECT_NE(qvispctl({"gamma", "load", path("none.cfg")}).status, 0);
}

TEST_F(QvispctlAnalysis, DrcBackgroundWindowAndApply) {
    // A 1280 x 720 picture split 6 by 6 into background windows.
    auto r = qvispctl({"drc", "bgwin", "--imgW", "1280", "--imgH", "720", "--bghno", "6", "--bgvno", "6"});
    ASSERT_EQ(r.status, 0);
    // 0x007700CD and 0x03017866
    EXPECT_NE(r.out.find("\"reg928\":7798989,\"reg932\":50428006,\"error\":null"), std::string::npos) << r.out;
    r = qvispctl({"drc", "apply", "--chip", "5320", "--width", "16", "--fDelta", "0.01"});
    ASSERT_EQ(r.status, 0);
    // Under these settings only the register at address 936 and its value 48 are pinned.
    EXPECT_NE(r.out.find("\"address\":936,\"value\":48"), std::string::npos);
    EXPECT_NE(qvispctl({"drc", "apply", "--fDelta", "0"}).status, 0);
    // Width 14 is refused even though 12, 16 and 20 succeed here, so the accepted widths are not a
    // plain range.
    EXPECT_NE(qvispctl({"drc", "apply", "--width", "14"}).status, 0);
    // Entering manual F mode gives the two end points of the width.
    for (const auto& [width, n] : {std::pair{"12", "4096"}, std::pair{"20", "1048576"}}) {
        r = qvispctl({"drc", "apply", "--width", width, "--fManual"});
        ASSERT_EQ(r.status, 0);
        // The expected text is built as "0,0,n,n", two control points, and the streamed width
        // names the failing case.
        EXPECT_NE(r.out.find("{\"key\":\"Virtual_ControlNum\",\"value\":\"2\"},{\"key\":\"Virtual_Controls\","
                             "\"value\":\"0,0," + std::string(n) + "," + n + "\"}"),
                  std::string::npos)
            << width;
    }
}

TEST_F(QvispctlAnalysis, AwbAnalyseFromASamplesFile) {
    const std::string s = path("s.json");
    // Three samples at slots 2, 7 and 12: one reddish, one near neutral and one bluish, each with
    // g at 100.
    write(s, R"({"samples":[{"slot":2,"r":140,"g":100,"b":50},{"slot":7,"r":100,"g":100,"b":80},)"
             R"({"slot":12,"r":80,"g":100,"b":110}]})");
    auto r = qvispctl({"awb", "analyse", s, "--mode", "0"});
    ASSERT_EQ(r.status, 0);
    // Only the first two texts are pinned; the rest of the list is left free.
    EXPECT_NE(r.out.find("\"texts\":[\"245\",\"15\","), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"applyAll\":[{\"address\":748,"), std::string::npos);
    // The same file is overwritten, so the empty list and then the broken JSON must each fail on
    // their own.
    write(s, "{\"samples\":[]}");
    EXPECT_NE(qvispctl({"awb", "analyse", s}).status, 0);
    write(s, "{not json");
    EXPECT_NE(qvispctl({"awb", "analyse", s}).status, 0);
}

namespace {

// A 24-bit BMP of a colour chart: the reference colours with their chroma
// scaled by 0.7 in a 6 x 4 grid over x 200..1099, y 150..649.
std::string chartBmp(int w, int h) {
    // Twenty-four colours in row-major order, six per chart row, picked by the grid index below.
    static const int ref[24][3] = {
        {114, 81, 68},   {195, 148, 128}, {93, 122, 156},  {91, 108, 65},   {129, 128, 176}, {97, 191, 171},
        {221, 123, 48},  {71, 91, 170},   {193, 82, 97},   {92, 57, 106},   {160, 189, 62},  {228, 161, 41},
        {40, 63, 147},   {71, 150, 73},   {174, 51, 57},   {237, 198, 20},  {188, 84, 151},  {0, 138, 168},
        {245, 245, 242}, {200, 202, 202}, {161, 163, 163}, {121, 121, 122}, {83, 84, 86},    {49, 49, 51}};
    // BMP rows are padded to a multiple of 4 bytes. For w = 1280 a row is 3840 bytes and needs no
    // padding.
    const int rowSize = (w * 3 + 3) / 4 * 4;
    // 54 bytes is the 14-byte file header plus the 40-byte info header; h padded rows follow.
    std::string b(54 + std::size_t(rowSize) * h, '\0');
    // Stores v little-endian, which is how BMP header fields are kept.
    auto put32 = [&](int off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[off + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    // The fields are total size, pixel data offset 54, info header size 40, width, then height. A
    // positive height means the rows are stored bottom up.
    put32(2, std::uint32_t(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    // One colour plane at 24 bits per pixel. The other header bytes stay zero, which means no
    // compression.
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Outside the chart the picture is a dark grey of 30 in each channel.
            int rgb[3] = {30, 30, 30};
            if (x >= 200 && x < 1100 && y >= 150 && y < 650) {
                // Each patch is 900 / 6 = 150 pixels wide and 500 / 4 = 125 high. For x = 238, y =
                // 181 the row is 31*4/500 = 0 and the column is 38*6/900 = 0, so it is patch 0.
                const int* c = ref[((y - 150) * 4 / 500) * 6 + (x - 200) * 6 / 900];
                // Luma uses the BT.601 weights, which sum to 1. Moving each channel 70% of the way
                // from Y therefore keeps the luma (before rounding) and only cuts the chroma.
                const double Y = 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
                for (int k = 0; k < 3; ++k) rgb[k] = int(std::lround(Y + (c[k] - Y) * 0.7));
            }
            // Picture row y goes to file row h-1-y, because rows are stored bottom up.
            char* p = &b[54 + std::size_t(h - 1 - y) * rowSize + std::size_t(x) * 3];
            // Each pixel is stored as blue, green, red.
            p[0] = char(rgb[2]), p[1] = char(rgb[1]), p[2] = char(rgb[0]);
        }
    return b;
}

}  // namespace

TEST_F(QvispctlAnalysis, PatchesAndCcmFitOnAChartPicture) {
    const std::string chart = path("chart.bmp");
    write(chart, chartBmp(1280, 720));
    // The drag rectangle is exactly the chart area, in display pixels at scale 1.
    auto r = qvispctl({"patches", chart, "--drag", "200,150,1100,650"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"display\":{\"width\":1280,\"height\":720,\"scale\":1}"), std::string::npos);
    // Patch 0's box lies inside its grid cell, x 200..349 and y 150..274, inset from the cell
    // edges.
    EXPECT_NE(r.out.find("{\"index\":0,\"left\":238,\"top\":181,\"right\":311,\"bottom\":243,"), std::string::npos)
        << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("\"warning\":null"), std::string::npos);
    // the same chart marked on the viewer's two-thirds display
    r = qvispctl({"patches", chart, "--drag", "133,100,733,433", "--width-display"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"scale\":1.5"), std::string::npos);

    r = qvispctl({"ccm", "fit", chart, "--drag", "200,150,1100,650", "--method", "cv"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"converged\":true"), std::string::npos);
    EXPECT_NE(r.out.find("\"q\":[77,151,29,"), std::string::npos) << r.out;  // the luma row is fixed
    EXPECT_NE(r.out.find("Ref. \u0394C00: Mean <= 10, Max <= 15"), std::string::npos);
    // The cc method under illuminant a; with --eab the report gives the ΔE*ab figures.
    r = qvispctl({"ccm", "fit", chart, "--drag", "200,150,1100,650", "--method", "cc", "--illuminant", "a", "--eab"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"address\":1080,"), std::string::npos);  // 0x438
    EXPECT_NE(r.out.find("\u0394E*ab: mean = "), std::string::npos);

    // A drag with left greater than right is refused.
    EXPECT_NE(qvispctl({"patches", chart, "--drag", "400,100,100,300"}).status, 0);
    // A drag of three numbers is refused, and so is a picture that does not exist.
    EXPECT_NE(qvispctl({"ccm", "fit", chart, "--drag", "1,2,3"}).status, 0);
    EXPECT_NE(qvispctl({"ccm", "fit", path("none.bmp"), "--drag", "200,150,1100,650"}).status, 0);
}
