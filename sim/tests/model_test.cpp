// The camera model: each ISP stage honours its values, the exposure loop
// converges, the lab control switches scenes, and frames are deterministic.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "sim/camera.h"
#include "sim/model.h"
#include "sim/scene.h"
#include "sim/server.h"
#include "sim/tests/client.h"

using namespace qv::sim;
using qv::sim::test::Client;

namespace {

// Statistics of a UYVY frame over a rectangle (whole pixel pairs).
struct Yuv {
    double y = 0, u = 0, v = 0, ysd = 0;
};
Yuv stats(const std::vector<std::uint8_t>& f, int W, Rect r) {
    Yuv s;
    double yy = 0;
    int n = 0, nc = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x & ~1; x < r.x + r.w; x += 2) {
            const std::uint8_t* p = f.data() + (std::size_t(y) * W + x) * 2;
            s.u += p[0];
            s.v += p[2];
            ++nc;
            for (int k : {1, 3}) {
                s.y += p[k];
                yy += double(p[k]) * p[k];
                ++n;
            }
        }
    s.y /= n;
    s.u /= nc;
    s.v /= nc;
    s.ysd = std::sqrt(std::max(0.0, yy / n - s.y * s.y));
    return s;
}

// A camera with a small frame, AE frozen and noise off unless a test wants them.
struct Cam {
    Options opt;
    std::unique_ptr<Camera> cam;
    std::vector<std::uint8_t> frame;
    Cam(int w = 96, int h = 64, const char* scene = "chart", bool noise = false, bool ae = false,
        std::uint32_t chip = kChip5330.chipId) {
        opt.chip = chip;
        opt.width = w;
        opt.height = h;
        cam = std::make_unique<Camera>(opt);
        cam->control(std::string("scene ") + scene);
        if (!noise) cam->control("noise off");
        if (!ae) write32(kAeSetEnable, 0);
    }
    void write32(std::uint32_t code, std::uint32_t v) { cam->setValue(code, Client::le({v})); }
    void reg(std::uint32_t a, std::uint32_t v) { cam->setReg(a, v); }
    const std::vector<std::uint8_t>& grab() {
        cam->produceFrame(frame);
        return frame;
    }
    Rect all() const { return {0, 1, opt.width, opt.height - 1}; }  // row 0 may hold the stamp
    Yuv whole() { return stats(grab(), opt.width, all()); }
    Yuv patch(int i) { return stats(grab(), opt.width, inner(chartPatchRect(i, opt.width, opt.height))); }
    static Rect inner(Rect r) { return {r.x + r.w / 4, r.y + r.h / 4, std::max(2, r.w / 2), std::max(1, r.h / 2)}; }
    std::uint32_t read32(std::uint32_t code) { return getLe32(cam->readValue(code, 4).data()); }
};

// A lens shading parameter block centred on the frame whose gains rise by
// 48/256 a segment along every direction.
std::vector<std::uint8_t> lscBlock(int W, int H) {
    std::vector<std::uint8_t> b(LensShadingStage::kBlockSize, 0);
    auto put16 = [&](std::size_t at, int v) {
        b[at] = std::uint8_t(v);
        b[at + 1] = std::uint8_t(v >> 8);
    };
    b[0] = 8;  // 96 x 64: d^2 up to 3200 spans 13 segments
    for (int p = 0; p < 4; ++p) {
        putLe32(b.data() + 4 + 8 * p, 512);
        putLe32(b.data() + 8 + 8 * p, 512);
        const int cx = W / 2, cy = H / 2;  // the diagonals' slopes from the centre
        const int slopes[8] = {256 * cy / cx, 256 * cx / cy, 256 * cx / cy, 256 * cy / cx,
                               256 * cy / cx, 256 * cx / cy, 256 * cx / cy, 256 * cy / cx};
        for (int k = 0; k < 8; ++k) put16(36 + 2 * (8 * p + k), slopes[k]);
        for (int d = 0; d < 8; ++d)
            for (int s = 0; s < 32; ++s) put16(100 + 2 * (256 * p + 32 * d + s), 256 + 48 * s);
    }
    return b;
}

std::uint32_t pack12(int a, int b) { return (std::uint32_t(a) & 0xFFF) | ((std::uint32_t(b) & 0xFFF) << 16); }

}  // namespace

// --- the stages, one row each: a change of value and the effect it must have.
TEST(IspStages, EachStageHonoursItsValues) {
    struct Case {
        const char* name;
        const char* scene;
        std::function<void(Cam&)> set;
        std::function<void(const Yuv& before, const Yuv& after, Cam&)> check;
    };
    const Case cases[] = {
        {"brightness raises Y", "grey", [](Cam& c) { c.write32(kChip5330.brightness, 200); },
         [](const Yuv& b, const Yuv& a, Cam&) { EXPECT_NEAR(a.y - b.y, 72, 3); }},
        {"contrast spreads Y", "chart", [](Cam& c) { c.write32(kChip5330.contrast, 220); },
         [](const Yuv& b, const Yuv& a, Cam&) { EXPECT_GT(a.ysd, b.ysd * 1.4); }},
        {"saturation 0 gives grey chroma on the chart", "chart",
         [](Cam& c) { c.write32(kChip5330.saturation, 0); },
         [](const Yuv&, const Yuv&, Cam& c) {
             for (int i = 0; i < 24; ++i) {
                 Yuv p = c.patch(i);
                 EXPECT_EQ(p.u, 128) << kChartNames[i];
                 EXPECT_EQ(p.v, 128) << kChartNames[i];
             }
         }},
        {"hue turns chroma, keeps luma", "chart", [](Cam& c) { c.write32(kChip5330.hue, 200); },
         [](const Yuv&, const Yuv&, Cam& c) {
             Cam ref(96, 64, "chart");
             Yuv r = ref.patch(14), p = c.patch(14);  // red
             EXPECT_NEAR(p.y, r.y, 1);
             EXPECT_GT(std::fabs(p.u - r.u) + std::fabs(p.v - r.v), 20);
         }},
        {"sharpness raises edge contrast", "chart", [](Cam& c) { c.write32(kChip5330.sharpness, 255); },
         [](const Yuv&, const Yuv&, Cam& c) {
             Cam ref(96, 64, "chart");
             Rect e = chartEdgeRect(96, 64);
             EXPECT_GT(stats(c.grab(), 96, e).ysd, stats(ref.grab(), 96, e).ysd + 2);
         }},
        {"colour matrix registers change the colours", "chart",
         [](Cam& c) {
             // A strong saturating matrix (rows sum to 1).
             const int m[9] = {512, -128, -128, -128, 512, -128, -128, -128, 512};
             c.reg(0x438, pack12(m[0], m[1]));
             c.reg(0x43C, pack12(m[2], m[3]));
             c.reg(0x440, pack12(m[4], m[5]));
             c.reg(0x444, pack12(m[6], m[7]));
             c.reg(0x448, pack12(m[8], 0));
         },
         [](const Yuv&, const Yuv&, Cam& c) {
             Cam ref(96, 64, "chart");
             Yuv r = ref.patch(12), p = c.patch(12);  // blue
             EXPECT_GT(p.u - 128, (r.u - 128) * 1.5);
         }},
        {"YCbCr matrix without chroma rows gives grey", "chart",
         [](Cam& c) {
             c.reg(0x44C, pack12(76, 150));
             c.reg(0x450, pack12(30, 0));
             c.reg(0x454, 0);
             c.reg(0x458, 0);
             c.reg(0x45C, 0);
         },
         [](const Yuv&, const Yuv& a, Cam&) {
             EXPECT_EQ(a.u, 128);
             EXPECT_EQ(a.v, 128);
         }},
        {"black level registers lift a covered lens", "dark",
         [](Cam& c) {
             c.reg(0x108, 0);
             c.reg(0x10C, 0);
         },
         [](const Yuv& b, const Yuv& a, Cam&) {
             EXPECT_LT(b.y, 3);   // the shipped offsets cancel the sensor's black level
             EXPECT_GT(a.y, 40);  // without them the black shows as grey
         }},
        {"lens shading table brightens the corners of the flat field", "flat",
         [](Cam& c) {
             std::array<std::vector<float>, 3> g;
             for (auto& ch : g) {
                 ch.assign(LensShadingStage::kGrid * LensShadingStage::kGrid, 1.0f);
                 for (int j = 0; j < LensShadingStage::kGrid; ++j)
                     for (int i = 0; i < LensShadingStage::kGrid; ++i) {
                         float du = i / 16.0f - 0.5f, dv = j / 16.0f - 0.5f;
                         ch[j * LensShadingStage::kGrid + i] = 1.0f + 2.0f * (du * du + dv * dv);
                     }
             }
             c.cam->withModel([&](Model& m) {
                 m.lensShading().setTable(g);
                 m.invalidate();
                 return 0;
             });
         },
         [](const Yuv&, const Yuv&, Cam& c) {
             Cam ref(96, 64, "flat");
             Rect corner{0, 1, 12, 8};
             EXPECT_GT(stats(c.grab(), 96, corner).y, stats(ref.grab(), 96, corner).y + 10);
         }},
        {"a lens shading block brightens the corners once register 8 enables it", "flat",
         [](Cam& c) {
             c.cam->setValue(kChip5330.lscParam, lscBlock(96, 64));
             Rect corner{0, 1, 12, 8};
             Cam ref(96, 64, "flat");
             EXPECT_NEAR(stats(c.grab(), 96, corner).y, stats(ref.grab(), 96, corner).y, 1)
                 << "the block alone changes nothing";
             c.reg(8, 0x100);
         },
         [](const Yuv&, const Yuv&, Cam& c) {
             Cam ref(96, 64, "flat");
             Rect corner{0, 1, 12, 8};
             EXPECT_GT(stats(c.grab(), 96, corner).y, stats(ref.grab(), 96, corner).y + 10);
         }},
        {"automatic white balance neutralises grey under A", "grey",
         [](Cam& c) { c.cam->control("light A"); },
         [](const Yuv&, const Yuv& a, Cam&) {
             EXPECT_NEAR(a.u, 128, 2);
             EXPECT_NEAR(a.v, 128, 2);
         }},
        {"manual unity gains show the sensor's cast", "grey",
         [](Cam& c) {
             c.write32(kAwbSetEnable, 0);
             c.cam->setValue(kAwbSetGainA, Client::le({1024, 1024, 1024}));
         },
         [](const Yuv&, const Yuv& a, Cam& c) {
             EXPECT_LT(a.v, 120);  // green-heavy raw sensor: red is low
             EXPECT_EQ(c.cam->readValue(kAwbGetGainA, 12), Client::le({1024, 1024, 1024}));
         }},
        {"gamma points change the tone", "grey",
         [](Cam& c) {
             c.cam->withModel([](Model& m) {
                 m.gamma().setPoints({{4096, 255}});  // linear
                 m.invalidate();
                 return 0;
             });
         },
         [](const Yuv& b, const Yuv& a, Cam&) { EXPECT_LT(a.y, b.y - 40); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cam cam(96, 64, c.scene);
        Yuv before = cam.whole();
        c.set(cam);
        Yuv after = cam.whole();
        c.check(before, after, cam);
    }
}

TEST(IspStages, GammaTableRegistersReplaceTheDefaultCurve) {
    Cam ref(64, 48, "grey"), lin(64, 48, "grey"), std_(64, 48, "grey");
    // A linear table: two points per segment, values x * 255 / 4096.
    std::vector<std::uint32_t> list = {21, 0};
    for (int k = 0; k < 4; ++k) {
        std::uint32_t w = 0;
        for (int j = 0; j < 4; ++j) w |= std::uint32_t(2 * (4 * k + j)) << (8 * j);
        list.insert(list.end(), {std::uint32_t(0x3E4 + 4 * k), w});
    }
    list.insert(list.end(), {0x3F4, 0x55555555});
    for (int k = 0; k < 16; ++k) {
        auto v = [](int idx) { return std::uint32_t((128 * (idx + 1)) * 255 / 4096); };
        list.insert(list.end(), {std::uint32_t(0x1800 + 4 * k), v(2 * k) | (v(2 * k + 1) << 16)});
    }
    std::vector<std::uint8_t> bytes(list.size() * 4);
    for (std::size_t i = 0; i < list.size(); ++i) putLe32(bytes.data() + 4 * i, list[i]);
    Camera::Scratch scratch;
    ASSERT_EQ(lin.cam->handle(kChip5330.writeRegList, kDirToCamera, bytes.data(), std::uint32_t(bytes.size()), scratch).status, 0);
    EXPECT_LT(lin.whole().y, ref.whole().y - 40);
    // The table the gamma page sends by default is close to the built-in curve.
    const std::uint32_t defaults[][2] = {
        {0x3E4, 0x0C0A0800}, {0x3E8, 0x100F0E0D}, {0x3EC, 0x14131211}, {0x3F0, 0x18171615}, {0x3F4, 0xC0000017}};
    for (auto& d : defaults) std_.reg(d[0], d[1]);
    // sRGB-like values at the default positions (32..256, 384, 512, 640, 768, 1024..3840, 3872..4096).
    std::vector<int> xs;
    for (int x = 32; x <= 256; x += 32) xs.push_back(x);
    for (int x : {384, 512, 640, 768}) xs.push_back(x);
    for (int x = 1024; x <= 3840; x += 256) xs.push_back(x);
    for (int x = 3872; x <= 4096; x += 32) xs.push_back(x);
    ASSERT_EQ(xs.size(), 32u);
    for (int k = 0; k < 16; ++k) {
        auto v = [&](int i) { return std::uint32_t(std::lround(255 * linearToSrgb(xs[i] / 4096.0f))); };
        std_.reg(0x1800 + 4 * k, v(2 * k) | (v(2 * k + 1) << 16));
    }
    EXPECT_NEAR(std_.whole().y, ref.whole().y, 3);
}

namespace {
// Chroma of a patch as a vector around 128: angle in degrees (0..360, from +Cb
// towards +Cr) and length.
struct Chroma {
    double angle, length;
};
Chroma chroma(const Yuv& p) {
    const double b = p.u - 128, r = p.v - 128;
    double a = std::atan2(r, b) * 180 / M_PI;
    return {a < 0 ? a + 360 : a, std::hypot(b, r)};
}
double angleApart(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360 - d);
}
}  // namespace

TEST(IspStages, HueAreasTurnAndScaleOnlyTheirOwnColours) {
    // The area centred nearest the red patch gets saturation x1.6 and a turn
    // of +20 degrees; a patch more than 90 degrees away keeps its colour.
    Cam ref(96, 64, "chart");
    const Chroma red = chroma(ref.patch(14));
    int far = -1;
    for (int i : {12, 13, 17, 2})  // blue, green, cyan, blue sky
        if (angleApart(chroma(ref.patch(i)).angle, red.angle) > 100) far = i;
    ASSERT_GE(far, 0);
    const int area = int(std::lround((red.angle - 22.5) / 45)) % 8;
    Cam c(96, 64, "chart");
    c.reg(HueSaturationStage::kFirstReg + 4 * area, (205u << 16) | 20u);
    const Chroma turned = chroma(c.patch(14));
    EXPECT_GT(turned.length, red.length * 1.3);
    EXPECT_GT(turned.angle - red.angle, 8);
    EXPECT_NEAR(chroma(c.patch(far)).length, chroma(ref.patch(far)).length, 1.5);
    EXPECT_NEAR(c.patch(14).y, ref.patch(14).y, 1) << "luma stays";
    // Saturation 0 in every area: no colour anywhere.
    for (int k = 0; k < 8; ++k) c.reg(HueSaturationStage::kFirstReg + 4 * k, 0);
    for (int i = 0; i < 24; ++i) EXPECT_NEAR(chroma(c.patch(i)).length, 0, 1) << kChartNames[i];
}

TEST(IspStages, TheDriversHueAndSaturationRequestsReachTheSameAreas) {
    for (const qv::ChipCodes* k : {&qv::kQV5310Codes, &qv::kQV5320Codes}) {
        Options o;
        o.chip = k->chipId;
        o.width = 96;
        o.height = 64;
        Camera cam(o);
        cam.control("scene chart");
        cam.control("noise off");
        cam.setValue(kAeSetEnable, Client::le({0}));
        // Power-on: no turn, saturation x1 in every area.
        EXPECT_EQ(cam.readValue(k->getHueAreas, 8), std::vector<std::uint8_t>(8, 0));
        EXPECT_EQ(cam.readValue(k->getSatAreas, 8), std::vector<std::uint8_t>(8, 128));
        // A register write and the driver's bytes address the same areas.
        cam.setReg(HueSaturationStage::kFirstReg + 4 * 3, (140u << 16) | 0xFBu);
        EXPECT_EQ(cam.readValue(k->getHueAreas, 8), (std::vector<std::uint8_t>{0, 0, 0, 0xFB, 0, 0, 0, 0}));
        EXPECT_EQ(cam.readValue(k->getSatAreas, 8), (std::vector<std::uint8_t>{128, 128, 128, 140, 128, 128, 128, 128}));
        cam.setValue(k->setSatAreas, std::vector<std::uint8_t>(8, 0));
        std::vector<std::uint8_t> f;
        cam.produceFrame(f);
        for (int i = 0; i < 24; ++i) {
            const Yuv p = stats(f, o.width, Cam::inner(chartPatchRect(i, o.width, o.height)));
            EXPECT_NEAR(std::hypot(p.u - 128, p.v - 128), 0, 1) << k->displayName << " " << kChartNames[i];
        }
        EXPECT_EQ(cam.readValue(k->getHueAreas, 8)[3], 0xFB) << "the hue stays";
    }
}

TEST(IspStages, ChromaSuppressionTakesColourOutOfDarkPixelsWhileEnabled) {
    // Gain 0 below luma `dark`, 1 above; the threshold lets every chroma in.
    Cam ref(96, 64, "chart");
    int dark = 0;
    for (int i : {12, 8, 14, 15}) dark = std::max(dark, int(ref.patch(i).y) + 1);  // below: blue, moderate red, red
    dark = std::min(dark, int(ref.patch(15).y) - 10);                              // above: yellow
    const double blue = chroma(ref.patch(12)).length, yellow = chroma(ref.patch(15)).length;
    ASSERT_LT(ref.patch(12).y, dark);
    Cam c(96, 64, "chart");
    const std::uint32_t first = ChromaSuppressionStage::kFirstReg;
    c.reg(first, std::uint32_t(dark) | std::uint32_t(dark + 1) << 8 | 254u << 16 | 255u << 24);  // i1..i4
    c.reg(first + 4, 255u << 16);  // o0 = 0 (slope0 0: gain 0 below i1), o1 = 255
    c.reg(first + 8, 256);         // o4
    c.reg(first + 20, 0xFFFFFFFF);      // thresholds
    EXPECT_NEAR(chroma(c.patch(12)).length, blue, 1) << "off until register 8 bit 30";
    c.reg(ChromaSuppressionStage::kRegEnable, ChromaSuppressionStage::kEnableBit);
    EXPECT_LT(chroma(c.patch(12)).length, 1.5);
    EXPECT_NEAR(chroma(c.patch(15)).length, yellow, yellow * 0.05 + 1);
    // A threshold of 0 lets no chroma in.
    c.reg(first + 20, 0);
    EXPECT_NEAR(chroma(c.patch(12)).length, blue, 1);
}

TEST(IspStages, SharpeningBlockFollowsItsStrengthAndClips) {
    constexpr std::uint32_t kQV5320 = 0x5320;
    Cam ref(96, 64, "chart", false, false, kQV5320), c(96, 64, "chart", false, false, kQV5320);
    const Rect e = chartEdgeRect(96, 64);
    // The largest luma difference to the untouched camera over the edge target.
    auto largestChange = [&] {
        const std::vector<std::uint8_t> a = c.grab(), b = ref.grab();
        int worst = 0;
        for (int y = e.y; y < e.y + e.h; ++y)
            for (int x = e.x; x < e.x + e.w; ++x) {
                const std::size_t i = (std::size_t(y) * 96 + x) * 2 + 1;
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            }
        return worst;
    };
    std::vector<std::uint8_t> block = c.cam->readValue(qv::ISP_IOC_GET_SHARPEN_PARAM, SharpenStage::kBlockSize);
    ASSERT_NE(block[116], 0) << "the driver starts with a block";
    EXPECT_EQ(largestChange(), 0) << "off until written";
    block[218] = 255;  // global peaking gain x16
    c.cam->setValue(qv::ISP_IOC_SET_SHARPEN_PARAM, block);
    const double strong = stats(c.grab(), 96, e).ysd;
    EXPECT_GT(strong, stats(ref.grab(), 96, e).ysd + 5);
    EXPECT_GT(largestChange(), 20);
    block[216] = block[217] = 2;  // the global halo clips hold the detail to 2 codes
    c.cam->setValue(qv::ISP_IOC_SET_SHARPEN_PARAM, block);
    EXPECT_LE(largestChange(), 3);
    for (int f = 0; f < SharpenStage::kFilters; ++f) block[f] = 0;  // every filter off
    block[216] = block[217] = 255;
    c.cam->setValue(qv::ISP_IOC_SET_SHARPEN_PARAM, block);
    EXPECT_EQ(largestChange(), 0);
}

// Any block a host sends is carried out without a crash: a contrast gain at
// its limit lifts the luma far beyond 255 before the sharpening block's edge
// weight looks its size up in a 256-entry table.
TEST(IspStages, SharpeningEdgeWeightAfterAnUnboundedContrastGain) {
    constexpr std::uint32_t kQV5320 = 0x5320;
    Cam c(96, 64, "chart", false, false, kQV5320);
    std::vector<std::uint8_t> block = c.cam->readValue(qv::ISP_IOC_GET_SHARPEN_PARAM, SharpenStage::kBlockSize);
    block[0] = 1;   // the first filter on
    block[13] = 1;  // edge weighting on
    for (int i = 0; i < 25; ++i) {  // its 5 x 5 kernel at the largest coefficient
        block[66 + 2 * std::size_t(i)] = 0xFF;
        block[67 + 2 * std::size_t(i)] = 0x7F;
    }
    c.cam->setValue(qv::ISP_IOC_SET_SHARPEN_PARAM, block);
    c.cam->setValue(qv::ISP_IOC_SET_CE_PARAM, Client::le({1, 1, 1, 1, 255, 0, 0x7FFFFFFF}));
    const std::vector<std::uint8_t> frame = c.grab();
    ASSERT_EQ(frame.size(), std::size_t(96) * 64 * 2);
}

TEST(IspStages, DrcLiftsTheDarkRoomOnceItsTablesAndStrengthAreWritten) {
    Cam ref(96, 64, "hdr"), c(96, 64, "hdr");
    for (Cam* k : {&ref, &c}) k->write32(kSensorSetExposure, 8);  // exposed for the window
    const Rect room = Cam::inner(hdrRoomRect(96, 64)), window = hdrWindowRect(96, 64);
    auto idx = [](int first, int e) { return std::uint32_t((first & 0x1F) | (e << 5)); };
    // F: the identity, 8 + 8 + 8 + 4 + 4 points over its five log segments.
    const int fExp[5] = {3, 3, 3, 2, 2}, fStart[5] = {0, 256, 512, 1024, 2048}, fLen[5] = {256, 256, 512, 1024, 2048};
    std::uint32_t fIndex[4] = {}, first = 0;
    for (int s = 0; s < 5; ++s) {
        fIndex[s / 4] |= idx(int(first), fExp[s]) << (8 * (s % 4));
        for (int k = 1; k <= (1 << fExp[s]); ++k) c.reg(qv::reg::kDrcFValues + 4 * first++, fStart[s] + k * (fLen[s] >> fExp[s]));
    }
    for (int i = 0; i < 4; ++i) c.reg(qv::reg::kDrcFIndex + 4 * i, fIndex[i]);
    // A: two points a segment, falling from 4000 in the dark to 400 at full scale.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t w = 0;
        for (int b = 0; b < 4; ++b) w |= idx(2 * (4 * i + b), 1) << (8 * b);
        c.reg(qv::reg::kDrcAIndex + 4 * i, w);
    }
    for (int i = 0; i < 32; ++i) c.reg(qv::reg::kDrcAValues + 4 * i, std::uint32_t(4000 - i * 3600 / 31));
    EXPECT_NEAR(stats(c.grab(), 96, room).y, stats(ref.grab(), 96, room).y, 0.01) << "no strength yet";
    c.reg(qv::reg::kDrcStrength, 0xABCDE000 | 255);  // the bits beside the strength are not its
    const double lifted = stats(c.grab(), 96, room).y, dark = stats(ref.grab(), 96, room).y;
    EXPECT_GT(lifted, dark + 20);
    auto clipped = [&](Cam& k) {
        const std::vector<std::uint8_t>& f = k.grab();
        int n = 0;
        for (int y = window.y; y < window.y + window.h; ++y)
            for (int x = window.x; x < window.x + window.w; ++x) n += f[(std::size_t(y) * 96 + x) * 2 + 1] == 255;
        return n;
    };
    EXPECT_LE(clipped(c), clipped(ref));
    c.reg(qv::reg::kDrcStrength, 128);  // half the strength, less than half the lift is left out
    const double half = stats(c.grab(), 96, room).y;
    EXPECT_GT(half, dark + 5);
    EXPECT_LT(half, lifted);
}

TEST(IspStages, ContrastEnhancementRaisesLocalContrastOnceItsBlockIsWritten) {
    constexpr std::uint32_t kQV5320 = 0x5320;
    Cam ref(96, 64, "chart", false, false, kQV5320), c(96, 64, "chart", false, false, kQV5320);
    const double flat = ref.whole().ysd;
    EXPECT_EQ(c.whole().ysd, flat) << "off until written";
    // 8 x 4 and 2 x 2 blocks, mostly the finer grid, no threshold, strength at its top.
    c.cam->setValue(qv::ISP_IOC_SET_CE_PARAM, Client::le({8, 2, 4, 2, 200, 0, 1023}));
    EXPECT_GT(c.whole().ysd, flat * 1.5);
    // Strength 0: the picture as it was.
    c.cam->setValue(qv::ISP_IOC_SET_CE_PARAM, Client::le({8, 2, 4, 2, 200, 0, 0}));
    EXPECT_NEAR(c.whole().ysd, flat, 0.01);
}

TEST(IspStages, ColourInterpolationThresholdsDecideTheFalseColourAtEdges) {
    constexpr std::uint32_t kQV5320 = 0x5320;
    Cam c(96, 64, "chart", false, false, kQV5320);
    const Rect e = chartEdgeRect(96, 64);
    // Colour where the grey edge target has none, averaged over the target.
    auto falseColour = [&] {
        const std::vector<std::uint8_t>& f = c.grab();
        double sum = 0;
        int n = 0;
        for (int y = e.y; y < e.y + e.h; ++y)
            for (int x = e.x & ~1; x < e.x + e.w; x += 2, ++n) {
                const std::uint8_t* p = f.data() + (std::size_t(y) * 96 + x) * 2;
                sum += std::abs(p[0] - 128) + std::abs(p[2] - 128);
            }
        return sum / n;
    };
    auto ci = [&](int edge, int freq, int blend) {
        c.cam->setValue(qv::ISP_IOC_SET_CI_PARAM, {std::uint8_t(edge), std::uint8_t(edge >> 8), std::uint8_t(freq),
                                                   std::uint8_t(freq >> 8), std::uint8_t(blend), 0});
        return falseColour();
    };
    const double perfect = falseColour();  // off until written: every pixel has its full colours
    // Never along edges and no detail from green, against the driver's
    // power-on values.
    const double crude = ci(8191, 1023, 0), powerOn = ci(64, 0, 8);
    EXPECT_GT(crude, perfect + 3.0);
    EXPECT_LT(powerOn, crude * 0.5);
    EXPECT_GT(powerOn, perfect);
}

TEST(IspStages, PerLightMatricesFollowTheLight) {
    // CC for D65 and CWF: identity; for A: strongly saturating.
    std::vector<std::uint8_t> cc(54);
    auto put = [&](int m, int i, int q) {
        cc[2 * (m * 9 + i)] = std::uint8_t(q);
        cc[2 * (m * 9 + i) + 1] = std::uint8_t(q >> 8);
    };
    const int sat[9] = {512, -128, -128, -128, 512, -128, -128, -128, 512};
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 9; ++i) put(m, i, m == 2 ? sat[i] : (i % 4 == 0 ? 256 : 0));
    for (const char* light : {"D65", "A"}) {
        SCOPED_TRACE(light);
        Cam ref(96, 64, "chart"), c(96, 64, "chart");
        ref.cam->control(std::string("light ") + light);
        c.cam->control(std::string("light ") + light);
        c.cam->setValue(kChip5330.ccMatrices, cc);
        Yuv r = ref.patch(12), p = c.patch(12);  // blue
        if (std::string(light) == "D65")
            EXPECT_NEAR(p.u, r.u, 1.5);
        else
            EXPECT_GT(p.u - 128, (r.u - 128) * 1.5);
    }
}

TEST(IspStages, UntouchedCameraIsNeutralOnTinyFrame) {
    // 8 x 8: no stamp, grey chart, AE frozen: U = V = 128 within rounding.
    Cam c(8, 8, "grey");
    Yuv s = stats(c.grab(), 8, {0, 0, 8, 8});
    EXPECT_NEAR(s.u, 128, 2);
    EXPECT_NEAR(s.v, 128, 2);
}

// With the lens covered the black level stage leaves the sensor's black plus
// the offsets, and nothing below 0: an offset beyond the black gives the same
// black picture as one that just reaches it, even through a colour matrix
// that subtracts channels from each other.
TEST(IspStages, ACoveredLensShowsWhatTheOffsetsLeave) {
    auto darkY = [](std::array<int, 4> ob, bool mixingMatrix) {
        Cam c(96, 64, "dark");
        if (mixingMatrix) {
            c.reg(0x438, pack12(512, -128));
            c.reg(0x43C, pack12(-128, -128));
            c.reg(0x440, pack12(512, -128));
            c.reg(0x444, pack12(-128, -128));
            c.reg(0x448, pack12(512, 0));
        }
        c.reg(0x108, pack12(ob[0], ob[1]));
        c.reg(0x10C, pack12(ob[2], ob[3]));
        return c.whole();
    };
    const Yuv atBlack = darkY({-252, -256, -256, -260}, false);
    EXPECT_LT(atBlack.y, 0.5);
    EXPECT_GT(darkY({-240, -244, -244, -248}, false).y, atBlack.y + 5) << "12 codes above black show";
    for (bool mixing : {false, true}) {
        const Yuv beyond = darkY({-320, -320, -320, -320}, mixing);
        EXPECT_NEAR(beyond.y, atBlack.y, 0.01) << mixing;
        EXPECT_NEAR(beyond.u, 128, 0.01) << mixing;
        EXPECT_NEAR(beyond.v, 128, 0.01) << mixing;
    }
    // Only the red offset beyond its black: red stays at 0, nothing turns green.
    const Yuv redBeyond = darkY({-320, -256, -256, -260}, true);
    EXPECT_NEAR(redBeyond.y, atBlack.y, 0.01);
}

// An older driver's register lists describe the same correction as the
// parameter block: the stage takes either, whichever came last.
TEST(IspStages, LensShadingRegistersCorrectLikeTheBlock) {
    const std::vector<std::uint8_t> block = lscBlock(96, 64);
    auto u16 = [&block](std::size_t at) { return std::uint32_t(block[at] | (block[at + 1] << 8)); };
    LensShadingStage byBlock, byRegs;
    for (LensShadingStage* st : {&byBlock, &byRegs}) {
        st->setFrameSize(96, 64);
        st->writeRegister(8, 0x100);
    }
    byBlock.setBlock(block.data(), block.size());
    byRegs.setBlock(block.data(), block.size());
    // Flat tables as a block first: the registers written after it win.
    std::vector<std::uint8_t> flat = block;
    for (std::size_t at = 100; at < flat.size(); at += 2) flat[at] = 0, flat[at + 1] = 1;  // 256 everywhere
    byRegs.setBlock(flat.data(), flat.size());
    for (std::uint32_t p = 0; p < 4; ++p) {
        EXPECT_TRUE(byRegs.writeRegister(0x1C0 + 4 * p, (32u << 16) | 48u));  // 512 / 1024 of 96 x 64
        for (std::uint32_t i = 0; i < 4; ++i)
            byRegs.writeRegister(0x1F0 + 0x10 * p + 4 * i, u16(36 + 2 * (8 * p + 2 * i)) | (u16(36 + 2 * (8 * p + 2 * i + 1)) << 16));
        std::uint32_t addr = 0x1000 + 0x200 * p;
        for (std::uint32_t sg = 0; sg < 32; sg += 2)
            for (std::uint32_t d = 0; d < 8; ++d, addr += 4) {
                const std::size_t at = 100 + 2 * (256 * p + 32 * d + sg);
                byRegs.writeRegister(addr, u16(at) | (u16(at + 2) << 16));
            }
    }
    byRegs.writeRegister(0x1D0, std::uint32_t(block[0]) << 24);
    byBlock.refresh();
    byRegs.refresh();
    for (int c = 0; c < 3; ++c)
        for (float u : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f})
            for (float v : {0.0f, 0.3f, 0.5f, 1.0f}) EXPECT_NEAR(byRegs.at(c, u, v), byBlock.at(c, u, v), 1e-4) << c << " " << u << " " << v;
    EXPECT_GT(byRegs.at(0, 0, 0), 1.5f);
}

TEST(Sensor, BlackLevelAppearsInACoveredLensRawFrame) {
    Cam c(64, 64, "chart");
    c.cam->control("cap on");
    c.reg(kRegOutputPath, 0x7000);
    const auto& f = c.grab();
    ASSERT_EQ(f.size(), 64u * 64 * 2);
    double sum[4] = {0, 0, 0, 0};
    int n[4] = {0, 0, 0, 0};
    for (int y = 1; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int ch = (y & 1) * 2 + (x & 1);  // R, Gr, Gb, B
            sum[ch] += f[(y * 64 + x) * 2] | (f[(y * 64 + x) * 2 + 1] << 8);
            ++n[ch];
        }
    const int black[4] = {252, 256, 256, 260};
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(sum[ch] / n[ch], black[ch], 0.5) << ch;
}

TEST(Sensor, LensShadingDarkensTheCornersOfTheFlatField) {
    Cam c(96, 64, "flat");
    Yuv centre = stats(c.grab(), 96, {42, 26, 12, 12});
    for (Rect corner : {Rect{0, 1, 10, 8}, Rect{86, 1, 10, 8}, Rect{0, 56, 10, 8}, Rect{86, 56, 10, 8}})
        EXPECT_LT(stats(c.frame, 96, corner).y, centre.y - 25);
    // Off-centre: the corners differ from one another.
    EXPECT_GT(std::fabs(stats(c.frame, 96, {0, 1, 10, 8}).y - stats(c.frame, 96, {86, 56, 10, 8}).y), 1.0);
}

TEST(Sensor, NoiseGrowsWithGain) {
    auto temporalSd = [](int gain) {
        Cam c(64, 48, "grey", true);
        c.write32(kSensorSetGain, std::uint32_t(gain));
        c.write32(kSensorSetExposure, std::uint32_t(100 * 64 / gain));
        std::vector<std::uint8_t> a = c.grab(), b = c.grab();
        double d2 = 0;
        int n = 0;
        for (std::size_t i = 64 * 2 * 2; i < a.size(); i += 2) {
            double d = double(a[i + 1]) - b[i + 1];
            d2 += d * d;
            ++n;
        }
        return std::sqrt(d2 / n / 2);
    };
    double low = temporalSd(64), high = temporalSd(512);
    EXPECT_GT(low, 0.3);
    EXPECT_GT(high, low * 2);
}

TEST(Sensor, DenoiseLowersTheNoise) {
    auto sd = [](int denoise) {
        Cam c(64, 48, "grey", true);
        c.write32(kSensorSetGain, 512);
        c.write32(kChip5330.denoise, std::uint32_t(denoise));
        return stats(c.grab(), 64, {0, 1, 64, 47}).ysd;
    };
    EXPECT_LT(sd(255), sd(0) * 0.6);
}

TEST(Sensor, RawNoiseReductionLowersTheNoise) {
    // Temporal noise of the luma at 8x gain, exposure lowered to match.
    auto sd = [](std::uint32_t threshold) {
        Cam c(64, 48, "grey", true);
        c.write32(kSensorSetGain, 512);
        c.write32(kSensorSetExposure, 100 * 64 / 512);
        c.reg(NoiseReductionStage::kFirstReg, threshold);
        std::vector<std::uint8_t> a = c.grab(), b = c.grab();
        double d2 = 0;
        int n = 0;
        for (std::size_t i = 64 * 2 * 2; i < a.size(); i += 2, ++n) d2 += std::pow(double(a[i + 1]) - b[i + 1], 2);
        return std::sqrt(d2 / n / 2);
    };
    const double off = sd(0), strong = sd(120);
    EXPECT_LT(strong, off * 0.6);
    EXPECT_GT(strong, 0.0);
}

namespace {
// A post NR block whose finest band has Y noise level `level` at every tone.
std::vector<std::uint8_t> mrnrBlock(int level, int strength) {
    std::vector<std::uint32_t> w(qv::kMrnrWords, 1);
    w[qv::kMrnrYNrStr] = std::uint32_t(strength);
    for (int k = 0; k < 8; ++k) w[std::size_t(qv::kMrnrY + k)] = std::uint32_t(level);
    std::vector<std::uint8_t> bytes(w.size() * 4);
    for (std::size_t i = 0; i < w.size(); ++i) putLe32(bytes.data() + 4 * i, w[i]);
    return bytes;
}

// Temporal (frame difference RMS / sqrt 2) and spatial noise of the luma
// in the middle of the frame, and the spread of the chart's slanted edge.
struct Noise {
    double temporal, spatial, edge;
};
Noise noiseOf(Cam& c) {
    const int W = c.opt.width, H = c.opt.height;
    const Rect middle{W / 4, H / 4, W / 2, H / 2};
    std::vector<std::uint8_t> a = c.grab(), b = c.grab();
    double d2 = 0;
    int n = 0;
    for (int y = middle.y; y < middle.y + middle.h; ++y)
        for (int x = middle.x; x < middle.x + middle.w; ++x, ++n) {
            const std::size_t i = (std::size_t(y) * W + x) * 2 + 1;
            d2 += std::pow(double(a[i]) - b[i], 2);
        }
    return {std::sqrt(d2 / n / 2), stats(b, W, middle).ysd, stats(b, W, chartEdgeRect(W, H)).ysd};
}
}  // namespace

TEST(Sensor, PostNoiseReductionSmoothsTheNoiseAndKeepsTheEdges) {
    // At 8x gain: the noise on the grey chart, the edge on the colour chart,
    // whose two sides differ by far more than three noise levels of 300 / 64
    // codes.
    auto measure = [](const std::vector<std::uint8_t>& block) {
        Noise n{};
        for (const char* scene : {"grey", "chart"}) {
            Cam c(96, 64, scene, true);
            c.write32(kSensorSetGain, 512);
            c.write32(kSensorSetExposure, 100 * 64 / 512);
            if (!block.empty()) c.cam->setValue(autoAdjust(kChip5330).setMrnr, block);
            const Noise m = noiseOf(c);
            if (scene[0] == 'g') n = m;
            else n.edge = m.edge;
        }
        return n;
    };
    const Noise off = measure({}), strong = measure(mrnrBlock(300, 16)), none = measure(mrnrBlock(300, 0)),
                weak = measure(mrnrBlock(300, 6));
    std::printf("[post NR] temporal %.2f -> %.2f (strength 6: %.2f), spatial %.2f -> %.2f, edge %.1f -> %.1f\n",
                off.temporal, strong.temporal, weak.temporal, off.spatial, strong.spatial, off.edge, strong.edge);
    EXPECT_LT(strong.temporal, off.temporal * 0.5);
    EXPECT_LT(strong.spatial, off.spatial * 2 / 3);  // the shading of the lens stays
    EXPECT_GT(weak.temporal, strong.temporal * 1.2);
    EXPECT_LT(weak.temporal, off.temporal * 0.9);
    EXPECT_NEAR(strong.edge, off.edge, off.edge * 0.05);
    EXPECT_EQ(none.temporal, off.temporal);  // strength 0: the filter is off
}

TEST(Sensor, PostNoiseReductionIsTheSameFilterOnBothHalvesOfALargeFrame) {
    // A frame large enough to be filtered in two halves at once, against the
    // filter worked out here on the same frame unfiltered: a uniform noise
    // level of 300 gives every sample the threshold 3 x 300 / 64, about 14
    // codes; at full strength a sample becomes the mean of itself and the
    // neighbours within it (rounding: one code).
    constexpr int W = 640, H = 480, kThreshold = 14;
    Cam plain(W, H, "chart", true), filtered(W, H, "chart", true);
    filtered.cam->setValue(autoAdjust(kChip5330).setMrnr, mrnrBlock(300, 16));
    const std::vector<std::uint8_t> a = plain.grab(), b = filtered.grab();
    auto luma = [&](const std::vector<std::uint8_t>& f, int x, int y) { return int(f[(std::size_t(y) * W + x) * 2 + 1]); };
    int worst = 0, changed = 0;
    for (int y = 2; y < H - 1; ++y)  // row 0 holds the frame stamp, which row 1 did not see
        for (int x = 1; x < W - 1; ++x) {
            const int c = luma(a, x, y);
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int d = luma(a, x + dx, y + dy) - c;
                    if (std::abs(d) <= kThreshold) sum += d;
                }
            const double want = c + sum / 9.0;
            worst = std::max(worst, int(std::ceil(std::fabs(luma(b, x, y) - want) - 0.5)));
            changed += luma(b, x, y) != c;
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(changed, W * H / 2);
    for (int y : {0, H - 1})  // the first and last rows keep theirs
        for (int x = 0; x < W; ++x) ASSERT_EQ(luma(b, x, y), luma(a, x, y)) << x << "," << y;
}

TEST(Sensor, PostNoiseReductionBlocksBelongToTheLevelBeingTuned) {
    // Power-on levels 1.5x, 2x, 4x, 8x, 16x ...: 8x is level 3, 16x level 4.
    Cam c(64, 48, "grey", true);
    const std::uint32_t mrnr = autoAdjust(kChip5330).setMrnr;
    auto at = [&](int gain) {
        c.write32(kSensorSetGain, std::uint32_t(gain));
        c.write32(kSensorSetExposure, std::uint32_t(100 * 64 / gain));
        return noiseOf(c).temporal;
    };
    const double plain8 = at(512), plain16 = at(1024);
    // With auto adjust on, a block goes to the level the live gain selects.
    at(512);
    c.cam->setValue(mrnr, mrnrBlock(1000, 16));
    EXPECT_LT(at(512), plain8 * 0.5);
    EXPECT_NEAR(at(1024), plain16, plain16 * 0.1);
    // With it off, to the level of the exposure loop's limit; in force at
    // once while tuning, and at that level's gain only once auto adjust is back.
    c.write32(kChip5330.setAdjustEnable, 0);
    c.write32(kAeSetMaxGain, 1024);
    c.cam->setValue(mrnr, mrnrBlock(1000, 16));
    EXPECT_LT(at(512), plain8 * 0.5);
    c.write32(kChip5330.setAdjustEnable, 1);
    EXPECT_LT(at(1024), plain16 * 0.5);
    EXPECT_LT(at(512), plain8 * 0.5);  // level 3 keeps its own
    // A configuration's MRNR keys set the levels they name.
    c.cam->setValue(mrnr, mrnrBlock(1, 16));  // level 3: next to nothing counts as noise
    EXPECT_NEAR(at(512), plain8, plain8 * 0.1);
    const std::string cfg = "[MRNR]\nY_Nr_Str=16,16,16,16\nY_NoiseLevel_3=" + std::string("900,900,900,900,900,900,900,900,") +
                            "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\n";
    c.cam->setCfg(std::vector<std::uint8_t>(cfg.begin(), cfg.end()));
    EXPECT_LT(at(512), plain8 * 0.5);
}

TEST(Sensor, AutoAdjustTakesTheNoiseLevelOfTheGainFromTheSetTable) {
    // Levels at 1.5x, 2x, 4x, 8x ...; only 8x and above carry a raw noise
    // level. The table acts only while the driver's auto adjust is on.
    for (const ChipCodes* chip : {&kChip5330, &kChip5320}) {
        SCOPED_TRACE(chip->chipId);
        auto sd = [&](int gain, bool adjust) {
            Options o;
            o.width = 64;
            o.height = 48;
            o.chip = chip->chipId;
            Camera cam(o);
            cam.control("scene grey");
            auto w32 = [&](std::uint32_t code, std::uint32_t v) { cam.setValue(code, Client::le({v})); };
            w32(kAeSetEnable, 0);
            w32(kSensorSetGain, std::uint32_t(gain));
            w32(kSensorSetExposure, std::uint32_t(100 * 64 / gain));
            const qv::AdjTableLayout& t = autoAdjust(*chip).table;
            std::vector<std::uint32_t> words(std::size_t(t.nlRaw + 9), 0);
            const int th[9] = {96, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};
            for (int i = 0; i < 9; ++i) {
                words[std::size_t(i)] = std::uint32_t(th[i]);
                words[std::size_t(t.nlRaw + i)] = i >= 3 ? 40000u : 0u;  // T1 = 183 codes
            }
            std::vector<std::uint8_t> bytes(words.size() * 4);
            for (std::size_t i = 0; i < words.size(); ++i) putLe32(bytes.data() + 4 * i, words[i]);
            cam.setValue(t.code, bytes);
            w32(chip->setAdjustEnable, adjust ? 1 : 0);
            std::vector<std::uint8_t> a, b;
            cam.produceFrame(a);
            cam.produceFrame(b);
            double d2 = 0;
            int n = 0;
            for (std::size_t i = 64 * 2 * 2; i < a.size(); i += 2, ++n) d2 += std::pow(double(a[i + 1]) - b[i + 1], 2);
            return std::sqrt(d2 / n / 2);
        };
        EXPECT_LT(sd(512, true), sd(512, false) * 0.6);          // level 3: reduced
        EXPECT_NEAR(sd(256, true), sd(256, false), 0.2);         // level 2: none
    }
}

TEST(Sensor, AutoAdjustSaturationAndSharpeningFollowTheActiveSet) {
    // Levels from 8x up carry double saturation and a strong sharpening; at
    // 8x with auto adjust on the chart's colours grow and its edge steepens.
    for (const ChipCodes* chip : {&kChip5330, &kChip5320}) {
        SCOPED_TRACE(chip->chipId);
        struct Look {
            double chroma, edge;
        };
        auto look = [&](bool adjust) {
            Cam c(96, 64, "chart", false, false, chip->chipId);
            c.write32(kSensorSetGain, 512);
            c.write32(kSensorSetExposure, 100 * 64 / 512);
            const qv::AdjTableLayout& t = autoAdjust(*chip).table;
            std::vector<std::uint8_t> bytes(std::size_t(t.words) * 4, 0);
            const int th[9] = {96, 128, 256, 512, 1024, 2048, 4096, 8192, 16384};
            for (int i = 0; i < 9; ++i) {
                putLe32(bytes.data() + 4 * i, std::uint32_t(th[i]));
                putLe32(bytes.data() + 4 * (t.saturationLvl + i), i >= 3 ? 255u : 128u);
                putLe32(bytes.data() + 4 * (t.spLvl + i), i >= 3 ? 64u : 0u);
            }
            c.cam->setValue(t.code, bytes);
            c.write32(chip->setAdjustEnable, adjust ? 1 : 0);
            const Yuv p = c.patch(14);
            const Yuv e = stats(c.grab(), 96, chartEdgeRect(96, 64));
            return Look{std::fabs(p.u - 128) + std::fabs(p.v - 128), e.ysd};
        };
        const Look off = look(false), on = look(true);
        EXPECT_GT(on.chroma, off.chroma * 1.6);
        EXPECT_GT(on.edge, off.edge * 1.02);
    }
}

// --- the exposure loop -----------------------------------------------------

TEST(AutoExposure, ConvergesOnTheGreyChartAndReportsIt) {
    for (int target : {128, 90, 170}) {
        SCOPED_TRACE(target);
        Cam c(64, 48, "grey", true, true);
        c.write32(kSensorSetExposure, 20);  // start far too dark
        c.write32(kAeSetTargetY, std::uint32_t(target));
        int frames = 0;
        for (; frames < 20 && !c.cam->withModel([](Model& m) { return m.ae().converged; }); ++frames) c.grab();
        EXPECT_LT(frames, 20) << "did not converge";
        Yuv s = c.whole();
        EXPECT_NEAR(s.y, target, 10 + 2);
        EXPECT_NEAR(double(c.read32(kAeGetCurrentY)), target, 10);
        EXPECT_GT(c.read32(kSensorGetExposure), 20u);
        EXPECT_EQ(c.read32(kSensorGetGain), 64u);  // bright enough without gain
        EXPECT_EQ(c.read32(kSensorGetMaxGain), 1024u);
        // Converged: the loop stops moving.
        std::uint32_t e = c.read32(kSensorGetExposure);
        c.grab();
        c.grab();
        EXPECT_EQ(c.read32(kSensorGetExposure), e);
    }
}

TEST(AutoExposure, ConvergesAtEverySpeed) {
    // Slow speeds take small steps; each must still add up to the band around
    // the target, from too dark and from too bright, and the loop must then
    // hold still (fast speeds must not overshoot for ever).
    constexpr int kTarget = 128, kTh = 10, kMaxFrames = 600;
    for (const char* level : {"0.3", "1"}) {
        Cam c(32, 24, "grey", false, true);
        c.cam->control(std::string("level ") + level);
        auto converged = [&] { return c.cam->withModel([](Model& m) { return m.ae().converged; }); };
        for (int startExposure : {20, 100, 333})
            for (int speed = 0; speed <= 128; ++speed) {
                SCOPED_TRACE(testing::Message() << "level " << level << ", exposure " << startExposure
                                                << ", speed " << speed);
                c.write32(kAeSetSpeed, std::uint32_t(speed));
                c.write32(kSensorSetGain, 64);
                c.write32(kSensorSetExposure, std::uint32_t(startExposure));
                c.grab();
                int frames = 1;
                for (; frames < kMaxFrames && !converged(); ++frames) c.grab();
                ASSERT_LT(frames, kMaxFrames) << "stopped at Y " << c.read32(kAeGetCurrentY);
                EXPECT_NEAR(double(c.read32(kAeGetCurrentY)), kTarget, kTh);
                const std::uint32_t e = c.read32(kSensorGetExposure), g = c.read32(kSensorGetGain);
                for (int i = 0; i < 3; ++i) c.grab();
                EXPECT_TRUE(converged());
                EXPECT_EQ(c.read32(kSensorGetExposure), e);
                EXPECT_EQ(c.read32(kSensorGetGain), g);
            }
    }
}

TEST(AutoExposure, DimLightRaisesGainUpToTheMaximum) {
    Cam c(64, 48, "grey", true, true);
    c.cam->control("level 0.02");
    for (int i = 0; i < 30; ++i) c.grab();
    EXPECT_EQ(c.read32(kSensorGetExposure), 333u);
    EXPECT_GT(c.read32(kSensorGetGain), 64u);
    EXPECT_LE(c.read32(kSensorGetGain), 1024u);
    c.cam->control("cap on");
    for (int i = 0; i < 10; ++i) c.grab();
    EXPECT_EQ(c.read32(kSensorGetGain), 1024u);
}

TEST(AutoExposure, ConfigurationSetsTargetAndSpeed) {
    Cam c(64, 48, "grey", true, true);
    std::string cfg = "[INFO]\nISP=ISP610\nsensor=x\n[AE]\ntarget_y=100\nspeed=64\n";
    c.cam->setCfg({cfg.begin(), cfg.end()});
    EXPECT_EQ(c.read32(kAeGetTargetY), 100u);
    for (int i = 0; i < 30; ++i) c.grab();
    EXPECT_NEAR(c.whole().y, 100, 12);
}

// --- determinism and the control line --------------------------------------

TEST(Frames, SameSeedAndSettingsGiveTheSameFrames) {
    auto run = [](std::uint64_t seed) {
        Options o;
        o.width = 64;
        o.height = 32;
        o.seed = seed;
        Camera c(o);
        c.control("light CWF");
        std::vector<std::uint8_t> f, all;
        for (int i = 0; i < 4; ++i) {
            c.produceFrame(f);
            all.insert(all.end(), f.begin(), f.end());
        }
        return all;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST(Control, CommandsAndErrors) {
    Options o;
    o.width = 32;
    o.height = 16;
    Camera c(o);
    struct Case { const char* line; bool ok; const char* expect; };
    const Case cases[] = {
        {"scene flat", true, "scene=flat"},
        {"light A", true, "light=A cct=2856"},
        {"cct 3200", true, "cct=3200"},
        {"level 0.5", true, "level=0.5"},
        {"cap on", true, "cap=on"},
        {"status", true, "scene=flat"},
        {"scene moon", false, "scene is one of"},
        {"scene hdr", true, "scene=hdr"},
        {"cct 1500", false, "2000 to 10000"},
        {"level -1", false, "level wants"},
        {"cap maybe", false, "on or off"},
        {"light D65 extra", false, "too many"},
        {"", false, "unknown command"},
    };
    for (const auto& k : cases) {
        std::string r = c.control(k.line);
        EXPECT_EQ(r.rfind("ok", 0) == 0, k.ok) << k.line << " -> " << r;
        EXPECT_NE(r.find(k.expect), std::string::npos) << k.line << " -> " << r;
    }
}

TEST(Control, SwitchesScenesWhileAClientStreams) {
    Options o;
    o.width = 128;
    o.height = 72;
    Server s(o);
    ASSERT_TRUE(s.start(0));
    ASSERT_TRUE(s.startControl(0));
    Client img(s.port());
    Client ctl;
    ASSERT_TRUE(ctl.connectTo(s.controlPort()));
    auto say = [&](const std::string& line) {
        std::string l = line + "\n";
        EXPECT_TRUE(ctl.sendAll(reinterpret_cast<const std::uint8_t*>(l.data()), l.size()));
        std::string reply;
        std::uint8_t ch;
        while (ctl.recvAll(&ch, 1) && ch != '\n') reply += char(ch);
        return reply;
    };
    std::vector<std::uint8_t> f;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(img.grab(s.codes(), f));
    const Rect body{0, 1, 128, 71};
    Yuv chart = stats(f, 128, body);
    EXPECT_GT(chart.y, 60);

    EXPECT_EQ(say("scene dark").rfind("ok", 0), 0u);
    ASSERT_TRUE(img.grab(s.codes(), f));
    EXPECT_LT(stats(f, 128, body).y, 20);  // the very next frame is dark

    EXPECT_EQ(say("scene flat").rfind("ok", 0), 0u);
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(img.grab(s.codes(), f));
    Yuv flat = stats(f, 128, {40, 20, 48, 32});
    EXPECT_LT(flat.ysd, 6);  // no chart edges any more
    EXPECT_GT(flat.y, 100);

    EXPECT_EQ(say("scene moon").rfind("error", 0), 0u);
    s.stop();
}

TEST(Chart, PatchesLeaveRoomAndStayInside) {
    for (auto [W, H] : {std::pair{1920, 1080}, std::pair{1280, 720}, std::pair{640, 480}}) {
        for (int i = 0; i < 24; ++i) {
            Rect r = chartPatchRect(i, W, H);
            EXPECT_GE(r.w, W / 16);
            EXPECT_GE(r.h, H / 10);
            EXPECT_LE(r.x + r.w, chartEdgeRect(W, H).x);
            EXPECT_LE(r.y + r.h, chartRampRect(W, H).y);
        }
    }
}
