// Closed loops: a setting made through a page, measured in the live picture
// of the simulated camera (noise off, exposure held), against what the lab
// knows. Each test prints its figures.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "analysis/gamma.h"
#include "link/codes.h"
#include "pages/qv5310/qv5310_chromasupp.h"
#include "pages/qv5310/qv5310_drc.h"
#include "pages/qv5310/qv5310_gamma.h"
#include "pages/qv5320/qv5320_chromasupp.h"
#include "pages/qv5320/qv5320_drc.h"
#include "pages/qv5320/qv5320_gamma.h"
#include "pages/qv5320/qv5320_sharp.h"
#include "pages/radiogroup.h"
#include "pages/tests/simrig.h"
#include "sim/model.h"
#include "sim/scene.h"

namespace qv::pages {
namespace {

using test::SimRig;

// One live frame, fetched over the image connection like the tool does.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> yuv;  // U, Y0, V, Y1
    int Y(int x, int y) const { return yuv[2 * (std::size_t(y) * w + x) + 1]; }
    int U(int x, int y) const { return yuv[2 * (std::size_t(y) * w + (x & ~1))]; }
    int V(int x, int y) const { return yuv[2 * (std::size_t(y) * w + (x & ~1)) + 2]; }
};

struct Mean {
    double y = 0, u = 0, v = 0;
};

// The middle half of a rectangle, away from its edges.
sim::Rect inner(sim::Rect r) { return {r.x + r.w / 4, r.y + r.h / 4, std::max(2, r.w / 2), std::max(1, r.h / 2)}; }

Mean mean(const Picture& p, sim::Rect r) {
    Mean m;
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x, ++n) {
            m.y += p.Y(x, y);
            m.u += p.U(x, y);
            m.v += p.V(x, y);
        }
    m.y /= n;
    m.u /= n;
    m.v /= n;
    return m;
}

// The page of the chip: the QV5310's or the QV5320's twin.
template <class Base, class Page5310, class Page5320>
std::unique_ptr<Base> pageFor(SimRig& rig, std::uint32_t chip) {
    std::unique_ptr<Base> page;
    if (chip == 0x5320) page = std::make_unique<Page5320>();
    else page = std::make_unique<Page5310>();
    page->device = rig.dev.get();
    return page;
}

class Lab {
public:
    explicit Lab(SimRig& rig) : rig_(rig) {}

    Picture grab() {
        Picture p;
        EXPECT_TRUE(rig_.dev->GetFrameSize(p.w, p.h));
        p.yuv.resize(std::size_t(p.w) * p.h * 2);
        EXPECT_EQ(rig_.dev->GrabFrame(p.yuv.data(), std::uint32_t(p.yuv.size())), p.yuv.size());
        return p;
    }
    // Clean frames of `scene` at a settled exposure that then stays put, so
    // a change in the picture is the page's doing.
    void settle(sim::Scene scene) {
        rig_.server.camera().withModel([scene](sim::Model& m) {
            m.setNoise(false);
            m.setScene(scene);
            return 0;
        });
        for (int i = 0; i < 12; ++i) grab();
        writeValue(AE_IOC_SET_ENABLE, 0);
    }
    void writeValue(std::uint32_t code, std::int32_t v) { rig_.dev->IoctlWrite(code, &v, 4); }
    // What the camera's gamma stage takes in at a pixel: the lab's truth.
    sim::Rgb gammaInput(int x, int y) {
        return rig_.server.camera().withModel([&](sim::Model& m) { return m.gammaInput(x, y); });
    }

private:
    SimRig& rig_;
};

// ---- chroma suppression ---------------------------------------------------------

class ChromaSuppressionLoop : public ::testing::TestWithParam<std::uint32_t> {};

// Full strength (gain 0 at the darkest grey's luma, every chroma let in)
// takes the colour out of the darkest grey patch and leaves the mid greys
// as they were. White balance is held at unity gains so the greys carry
// the sensor's cast.
TEST_P(ChromaSuppressionLoop, FullStrengthTakesTheColourOutOfTheDarkestGreyOnly) {
    SimRig rig{GetParam()};
    ASSERT_TRUE(rig.ready());
    Lab lab(rig);
    lab.writeValue(AWB_IOC_SET_ENABLE, 0);
    const std::int32_t unity[3] = {1024, 1024, 1024};
    rig.dev->IoctlWrite(AWB_IOC_SET_GAIN_A, unity, sizeof unity);
    lab.settle(sim::Scene::Chart);
    const Picture before = lab.grab();
    auto patch = [&](const Picture& p, int i) { return mean(p, inner(sim::chartPatchRect(i, p.w, p.h))); };
    constexpr int kDarkest = 23, kMids[] = {20, 21};
    const Mean dark = patch(before, kDarkest);
    const int mid = int(std::min(patch(before, 20).y, patch(before, 21).y));
    ASSERT_LT(dark.y + 24, mid);
    ASSERT_GT(std::hypot(dark.u - 128, dark.v - 128), 2) << "the darkest grey has colour to take";

    auto page = pageFor<ChromaSuppressionPage, TfrmQV5310ChromaSupp, TfrmQV5320ChromaSupp>(rig, GetParam());
    // Gain 0 up to just above the darkest grey, rising to 1 well below the mids.
    const int i1 = int(dark.y) + 4, i2 = (i1 + mid) / 2;
    page->PageOpen(rig.file("cs.cfg", QString("[CS]\ncs_o0=0\ncs_o1=0\ncs_i1=%1\ncs_i2=%2\ncs_i3=250\ncs_i4=255\n"
                                              "cs_o4=256\n")
                                          .arg(i1)
                                          .arg(i2)
                                          .toLatin1()));
    auto* th = page->findChild<QLineEdit*>("EditCbTh");
    th->setText("65535");
    QTest::keyClick(th, Qt::Key_Return);

    const Picture after = lab.grab();
    const Mean d = patch(after, kDarkest);
    std::printf("darkest grey (Y %.1f): Cb-128 %+.2f -> %+.2f, Cr-128 %+.2f -> %+.2f\n", dark.y, dark.u - 128,
                d.u - 128, dark.v - 128, d.v - 128);
    EXPECT_LE(std::abs(d.u - 128), 1.0);
    EXPECT_LE(std::abs(d.v - 128), 1.0);
    for (int i : kMids) {
        const Mean b = patch(before, i), a = patch(after, i);
        std::printf("mid grey %d (Y %.1f): Cb-128 %+.2f -> %+.2f, Cr-128 %+.2f -> %+.2f\n", i, b.y, b.u - 128,
                    a.u - 128, b.v - 128, a.v - 128);
        EXPECT_NEAR(a.u, b.u, 1.0) << i;
        EXPECT_NEAR(a.v, b.v, 1.0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(BothChips, ChromaSuppressionLoop, ::testing::Values(0x5330u, 0x5320u));

// ---- sharpening ----------------------------------------------------------------

// The 10-90 % rise of the slanted edge, in pixels across the edge: every
// pixel of the target's middle rows binned by its distance from the edge
// (which the lab knows: 5 degrees from vertical through the target's
// centre) in quarter pixels, the bins' mean luma normalised between the
// plateaus on either side, and the distance from the last 10 % crossing
// before the first 90 % crossing to that one.
double edgeRise(const Picture& p) {
    const sim::Rect e = sim::chartEdgeRect(p.w, p.h);
    const double tilt = std::tan(5.0 * M_PI / 180.0), cx = e.x + e.w * 0.5, cy = e.y + e.h * 0.5;
    constexpr double kBin = 0.25, kReach = 6, kPlateau = 4;
    constexpr int kBins = int(2 * kReach / kBin);
    std::vector<double> sum(kBins, 0);
    std::vector<int> count(kBins, 0);
    for (int y = e.y + e.h / 4; y < e.y + 3 * e.h / 4; ++y)
        for (int x = e.x; x < e.x + e.w; ++x) {
            const double d = x + 0.5 - (cx + (y + 0.5 - cy) * tilt);
            const int b = int(std::floor((d + kReach) / kBin));
            if (b < 0 || b >= kBins) continue;
            sum[b] += p.Y(x, y);
            ++count[b];
        }
    std::vector<double> esf(kBins);
    double lo = 0, hi = 0;
    int nlo = 0, nhi = 0;
    for (int b = 0; b < kBins; ++b) {
        esf[b] = count[b] ? sum[b] / count[b] : 0;
        const double d = (b + 0.5) * kBin - kReach;
        if (d < -kPlateau) lo += esf[b], ++nlo;
        if (d > kPlateau) hi += esf[b], ++nhi;
    }
    lo /= nlo;
    hi /= nhi;
    const double p10 = lo + 0.1 * (hi - lo), p90 = lo + 0.9 * (hi - lo);
    auto at = [&](int b, double level) {  // where the ESF crosses level between bins b and b + 1
        return (b + 0.5 + (level - esf[b]) / (esf[b + 1] - esf[b])) * kBin;
    };
    int b90 = 1;
    while (b90 < kBins && esf[b90] < p90) ++b90;
    int b10 = b90 - 1;
    while (b10 > 0 && esf[b10] > p10) --b10;
    return at(b90 - 1, p90) - at(b10, p10);
}

// A high peaking gain set on the page's "Standard" tab and applied shortens
// the edge's rise.
TEST(SharpeningLoop, HighPeakingGainShortensTheSlantedEdgesRise) {
    SimRig rig{0x5320};
    ASSERT_TRUE(rig.ready());
    Lab lab(rig);
    lab.settle(sim::Scene::Chart);
    const double before = edgeRise(lab.grab());

    TfrmQV5320Sharp page;
    page.device = rig.dev.get();
    page.PageOpen(rig.file("sp.cfg", ""));
    page.ButtonInitClick();
    page.SettleTimerTimer();
    auto* gain = page.findChild<QLineEdit*>("EditPeakingGain");
    gain->setText("96");
    QTest::keyClick(gain, Qt::Key_Return);
    page.ButtonApplyClick();
    const double after = edgeRise(lab.grab());
    std::printf("slanted edge 10-90 %% rise: %.2f px before, %.2f px with peaking gain 96\n", before, after);
    EXPECT_LT(after, before * 0.8);
}

// ---- gamma -------------------------------------------------------------------------

class GammaLoop : public ::testing::TestWithParam<std::uint32_t> {};

// BT.709 chosen on the page: the chart's grey ramp in the live picture
// follows the BT.709 curve of what the camera's gamma stage takes in, at 16
// points along the ramp, through the camera's RGB to Y.
TEST_P(GammaLoop, Bt709OnThePageShapesTheLiveGreyRamp) {
    namespace g = analysis::gamma;
    SimRig rig{GetParam()};
    ASSERT_TRUE(rig.ready());
    Lab lab(rig);
    lab.settle(sim::Scene::Chart);
    auto page = pageFor<GammaPage, TfrmQV5310Gamma, TfrmQV5320Gamma>(rig, GetParam());
    page->PageOpen(rig.file("g.cfg", ""));
    page->findChild<RadioGroup*>("RadioGroupFormat")->setItemIndex(g::kBt709);
    const Picture p = lab.grab();
    const sim::Rect ramp = sim::chartRampRect(p.w, p.h);
    const int y = ramp.y + ramp.h / 2;
    constexpr int kPointsOnRamp = 16;
    constexpr int kLuma[3] = {76, 150, 30};  // the camera's RGB to Y, x 256
    double worst = 0;
    for (int k = 0; k < kPointsOnRamp; ++k) {
        const int x = ramp.x + (2 * k + 1) * ramp.w / (2 * kPointsOnRamp);
        const sim::Rgb in = lab.gammaInput(x, y);
        double expect = 0;
        for (int c = 0; c < 3; ++c) expect += kLuma[c] * g::bt709(std::clamp(double(in[c]), 0.0, 1.0) * g::kMaxX);
        expect /= 256;
        const int measured = p.Y(x, y);
        worst = std::max(worst, std::abs(measured - expect));
        std::printf("ramp point %2d: linear G %.4f  BT.709 %6.2f  measured %3d\n", k, in[1], expect, measured);
        EXPECT_NEAR(measured, expect, 2.0) << "point " << k;
    }
    std::printf("largest difference from BT.709: %.2f codes\n", worst);
}

INSTANTIATE_TEST_SUITE_P(BothChips, GammaLoop, ::testing::Values(0x5330u, 0x5320u));

// ---- dynamic range compression ---------------------------------------------------

class DrcLoop : public ::testing::TestWithParam<std::uint32_t> {};

// The dark room with a bright window, exposed for the window: the page's
// strength at its top lifts the room by at least 20 codes and clips no more
// of the window than before.
TEST_P(DrcLoop, HighStrengthLiftsTheDarkRoomWithoutClippingTheWindow) {
    SimRig rig{GetParam()};
    ASSERT_TRUE(rig.ready());
    Lab lab(rig);
    lab.settle(sim::Scene::Hdr);
    constexpr int kWindowExposure = 8;  // 0.8 ms: the window just below full scale
    lab.writeValue(SENSOR_IOC_SET_EXPOSURE, kWindowExposure);
    lab.writeValue(SENSOR_IOC_SET_GAIN, 64);
    auto clipped = [](const Picture& p, sim::Rect r) {
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) n += p.Y(x, y) >= 255;
        return n;
    };
    const Picture before = lab.grab();
    const sim::Rect room = inner(sim::hdrRoomRect(before.w, before.h)), window = sim::hdrWindowRect(before.w, before.h);

    auto page = pageFor<DrcPage, TfrmQV5310Drc, TfrmQV5320Drc>(rig, GetParam());
    page->PageOpen(rig.file("d.cfg", ""));
    page->findChild<QScrollBar*>("ScrollBarVirtualStrength")->triggerAction(QAbstractSlider::SliderToMaximum);
    ASSERT_EQ(rig.server.reg(reg::kDrcStrength) & 0x3FF, 255u);

    const Picture after = lab.grab();
    const double lift = mean(after, room).y - mean(before, room).y;
    const int clipBefore = clipped(before, window), clipAfter = clipped(after, window);
    std::printf("dark room Y %.1f -> %.1f (lift %.1f codes); window Y %.1f -> %.1f, clipped pixels %d -> %d of %d\n",
                mean(before, room).y, mean(after, room).y, lift, mean(before, window).y, mean(after, window).y,
                clipBefore, clipAfter, window.w * window.h);
    EXPECT_GE(lift, 20.0);
    EXPECT_LE(clipAfter, clipBefore);
}

INSTANTIATE_TEST_SUITE_P(BothChips, DrcLoop, ::testing::Values(0x5330u, 0x5320u));

}  // namespace
}  // namespace qv::pages
