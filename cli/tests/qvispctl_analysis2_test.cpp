// qvispctl measure and lsc: the measurement and lens shading commands run as a program.
#include <gtest/gtest.h>

#include "cli/tests/qvispctl_run.h"
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

using qv::test::RunResult;

// Adds a BMP writer, so each test can draw the exact picture it measures.
class QvispctlAnalysis2 : public qv::test::QvispctlRun {
protected:
    // A 24-bit bottom-up BMP of w x h pixels, pixel (x, y) = f(x, y) -> {r, g, b}.
    static void writeBmp(const std::string& p, int w, int h, const std::function<std::array<int, 3>(int, int)>& f) {
        // Rows are padded to 4 bytes: w = 30 gives 90 bytes padded to 92, while w = 40 and w = 320
        // need no padding.
        const int stride = (w * 3 + 3) / 4 * 4;
        // The size is multiplied in size_t, so it does not wrap in int for large pictures.
        std::string b(54 + std::size_t(stride) * std::size_t(h), '\0');
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
        };
        b[0] = 'B';
        b[1] = 'M';
        put32(2, std::uint32_t(b.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, std::uint32_t(w));
        put32(22, std::uint32_t(h));
        b[26] = 1;
        b[28] = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // f is called once per pixel, row by row, top row first.
                auto c = f(x, y);
                // Picture row y is file row h-1-y, and the channels are stored blue, green, red.
                std::size_t at = 54 + std::size_t(h - 1 - y) * std::size_t(stride) + std::size_t(x) * 3;
                b[at] = char(c[2]);
                b[at + 1] = char(c[1]);
                b[at + 2] = char(c[0]);
            }
        write(p, b);
    }

};

}  // namespace

TEST_F(QvispctlAnalysis2, MeasureAvgInfoModesAndErrors) {
    // Two uniform pictures one step apart in every channel, used as the current and the previous
    // frame.
    const std::string a = path("a.bmp"), b = path("b.bmp");
    writeBmp(a, 40, 30, [](int, int) { return std::array<int, 3>{100, 60, 200}; });
    writeBmp(b, 40, 30, [](int, int) { return std::array<int, 3>{99, 61, 201}; });
    // --roi is left, top, right, bottom with exclusive right and bottom, so this region is 38 x
    // 28. Later, 0,0,20,10 covers 200 pixels.
    auto r = qvispctl({"measure", "avginfo", "--mode", "1", a, "--roi", "2,2,40,30"});
    ASSERT_EQ(r.status, 0);
    // A uniform picture has no spread, so the deviation prints 0.000 and the noise level 0.
    EXPECT_NE(r.out.find(R"j(["StdDev. Y","0.000"])j"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"j(["NoiseLevel. Y","0"])j"), std::string::npos);
    EXPECT_NE(r.out.find(R"j("caption":"Spatial Noise")j"), std::string::npos);
    r = qvispctl({"measure", "avginfo", "--mode", "3", a, "--prev", b, "--roi", "0,0,40,30"});
    ASSERT_EQ(r.status, 0);
    char snr[64];
    // The expected SNR is formatted to three decimals like the output: 20·log10(√2·60) ≈ 38.573.
    std::snprintf(snr, sizeof snr, R"j(["SNR. G","%.3f"])j", 20 * std::log10(std::sqrt(2.0) * 60));
    EXPECT_NE(r.out.find(snr), std::string::npos) << r.out;
    r = qvispctl({"measure", "avginfo", "--mode", "2", a, "--roi", "0,0,19,30"});
    ASSERT_EQ(r.status, 0);
    // In mode 2 a 19-pixel-wide region gives an error row, not a failing status.
    EXPECT_NE(r.out.find(R"j(["Error (Too Small)","Width(19), Height(30)"])j"), std::string::npos) << r.out;
    // Mode 3 needs --prev. A region past the 40-pixel width, a missing picture and the colours
    // subcommand also end non-zero.
    EXPECT_NE(qvispctl({"measure", "avginfo", "--mode", "3", a}).status, 0);               // no --prev
    EXPECT_NE(qvispctl({"measure", "levelmeter", a, "--roi", "0,0,50,10"}).status, 0);     // leaves the picture
    EXPECT_NE(qvispctl({"measure", "histogram", path("none.png")}).status, 0);
    EXPECT_NE(qvispctl({"measure", "colours", a}).status, 0);
}

TEST_F(QvispctlAnalysis2, MeasureHistogramAndVectorScope) {
    const std::string a = path("g.bmp");
    // Uniform mid grey, so every pixel falls in one histogram bin and on one vector scope point.
    writeBmp(a, 30, 20, [](int, int) { return std::array<int, 3>{128, 128, 128}; });
    auto r = qvispctl({"measure", "histogram", a, "--roi", "0,0,20,10"});
    ASSERT_EQ(r.status, 0);
    // 20 x 10 = 200 pixels, the count of the fullest bin in each of the four columns.
    EXPECT_NE(r.out.find(R"j(["Max Num.","200","200","200","200"])j"), std::string::npos) << r.out;
    r = qvispctl({"measure", "vectorscope", a, "--roi", "0,0,20,10", "--zoom", "2"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(R"j("caption":"Vector Scope - Total 200 points")j"), std::string::npos) << r.out;
    // With --zoom 2, all 200 grey pixels land on one dot at (400, 400).
    EXPECT_NE(r.out.find(R"j("dots":[{"x":400,"y":400,"count":200,"grey":128}])j"), std::string::npos) << r.out;
    r = qvispctl({"measure", "levelmeter", a, "--roi", "0,0,10,20"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(R"j(["R:","128.00","128.00","128.00","128.00","0.00"])j"), std::string::npos) << r.out;
}

TEST_F(QvispctlAnalysis2, LscAnalyseWritesTheSectionAndKeepsTheRest) {
    const std::string flat = path("flat.bmp"), cfg = path("unit.cfg"), out = path("out.cfg"), corr = path("corr.png");
    // A flat field that darkens away from (160, 120). It is 200 at the centre; at a corner d2 =
    // 160^2 + 120^2, so the value is 200 * (1 - 0.4) = 120.
    writeBmp(flat, 320, 240, [](int x, int y) {
        const double d2 = (x - 160.0) * (x - 160.0) + (y - 120.0) * (y - 120.0);
        const int v = int(std::lround(200 * (1 - 0.4 * d2 / (160.0 * 160 + 120.0 * 120))));
        return std::array<int, 3>{v, v, v};
    });
    // CRLF line ends, an [INFO] section, and an [LS] section with enable=0, to check what is kept
    // and what changes.
    write(cfg, "[INFO]\r\nname=unit7\r\n[LS]\r\nlsc_adjust=3\r\nenable=0\r\n");
    auto r = qvispctl({"lsc", "analyse", flat, "--cfg", cfg, "--smooth", "3", "--enable-lsc", "1", "--write", out,
                       "--corrected", corr});
    // On failure, the message shows the child's stderr file.
    ASSERT_EQ(r.status, 0) << read(path("stderr.txt"));
    // The red centre that is found matches the centre of the falloff.
    EXPECT_NE(r.out.find(R"j("pixelCentre":{"R":[160,120])j"), std::string::npos) << r.out.substr(0, 400);
    const std::string text = read(out);
    EXPECT_EQ(text.find('\r'), std::string::npos);  // LF line ends
    EXPECT_NE(text.find("[INFO]\nname=unit7\n"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("lsc_adjust=3\n"), std::string::npos);
    // --enable-lsc 1 rewrites enable in place, while lsc_adjust keeps its value.
    EXPECT_NE(text.find("enable=1\n"), std::string::npos);
    EXPECT_NE(text.find("lsc_ctr_r=512, 512\n"), std::string::npos);
    EXPECT_NE(text.find("lsc_rdsparam_b="), std::string::npos);
    EXPECT_FALSE(read(corr).empty());
    EXPECT_EQ(read(cfg).substr(0, 8), "[INFO]\r\n");  // the input is untouched

    // Errors: the page's own message, nothing written.
    r = qvispctl({"lsc", "analyse", flat, "--setting", "manual", "--center-type", "R", "--center-r", "0,5",
                  "--write", path("bad.cfg")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(read(path("stderr.txt")).find("Center coordinate value are error!"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(path("bad.cfg")));
    // --smooth 4 is refused, although 3 is accepted above. A --cfg that does not exist also fails.
    EXPECT_NE(qvispctl({"lsc", "analyse", flat, "--smooth", "4"}).status, 0);
    EXPECT_NE(qvispctl({"lsc", "analyse", flat, "--cfg", path("missing.cfg")}).status, 0);

    // The config written above feeds lsc plan directly.
    r = qvispctl({"lsc", "plan", "--cfg", out, "--chip", "qv5320", "--size", "320x240"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(R"j("paramCode":"0x40046806","paramLength":2148)j"), std::string::npos) << r.out.substr(0, 300);
    r = qvispctl({"lsc", "plan", "--chip", "qv5310", "--driver", "1.2.2", "--size", "320x240", "--reg8", "0x10"});
    ASSERT_EQ(r.status, 0);
    // 272 is 0x110: the --reg8 value 0x10 with 0x100 set.
    EXPECT_NE(r.out.find(R"j({"registers":[{"address":8,"value":272})j"), std::string::npos) << r.out.substr(0, 300);
}
