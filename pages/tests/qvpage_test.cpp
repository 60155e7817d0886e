// qvpage run as a program against a simulated camera in the test: every page
// of both windows lists, describes, saves and applies like the page itself.
// A new page adds its row to kPages; nothing else is needed for it here.
#include <gtest/gtest.h>

#include <QProcess>

#include "pages/pagerunner.h"
#include "pages/propertypagebase.h"
#include "pages/propertypageqv5310.h"
#include "pages/propertypageqv5320.h"
#include "pages/tests/simrig.h"

namespace qv::pages {
namespace {

using test::SimRig;
using test::Write;

// Result of one qvpage run; status stays -1 unless the process exits normally.
struct Ran {
    int status = -1;
    QString out, err;
};

// Runs the built qvpage program on the offscreen Qt platform, waits up to 60 seconds and keeps
// both output streams.
Ran qvpage(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QVPAGE_PATH), args);
    p.waitForFinished(60000);
    // A crash reports -1 instead of an exit code, so no status check passes by accident.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Ties a chip to the simulated camera's chip id, the command-line name and the ISP type a matching
// configuration names in [INFO].
struct ChipArg {
    Chip chip;
    std::uint32_t simChip;
    const char* arg;
    const char* ispType;
};
constexpr ChipArg kQV5310{Chip::QV5310, 0x5330, "qv5310", "ISP610"};
constexpr ChipArg kQV5320{Chip::QV5320, 0x5320, "qv5320", "ISP618"};

// One row per page and chip: a control the page must list and a key its
// save must write.
struct PageRow {
    ChipArg chip;
    const char* page;
    const char* control;
    const char* key;
    bool connected = false;  // a page the window makes only while connected
};
// Lets gtest print a row as chip and page name in failure messages.
void PrintTo(const PageRow& r, std::ostream* os) { *os << r.chip.arg << " " << r.page; }
const PageRow kPages[] = {
    {kQV5310, "User Setting", "ScrollBarDRCStr", "drc_strength"},
    {kQV5320, "User Setting", "CheckBoxAutoContrast", "auto_contrast"},
    {kQV5310, "ColorOB", "ScrollBarR", "ob", true},
    {kQV5320, "ColorOB", "ScrollBarR", "ob"},
    {kQV5310, "Lens Shading", "CheckBoxLSC", "lsc_rdsparam_b"},
    {kQV5320, "Lens Shading", "TeditXR", "lsc_vepm"},
    {kQV5310, "Auto Exposure", "ScrollBarAESpeed", "speed"},
    {kQV5320, "Auto Exposure", "EditConverge", "converge_th"},
    {kQV5310, "Gamma", "ScrollBarGamma", "VirtualGamma"},
    {kQV5320, "Gamma", "RadioGroupFormat", "VirtualControls"},
    {kQV5310, "Dynamic Range", "ScrollBarFDelta", "wdr_qcoef1"},
    {kQV5320, "Dynamic Range", "ComboBoxGlobalGamma", "wdr_max_gain_ratio"},
    {kQV5320, "Color Interpolation", "ScrollBarFreqBlend", "freq_blend"},
    {kQV5320, "Contrast Enhancement", "EditBlendRato", "ce_strength"},
    {kQV5310, "Chroma Suppression", "scrCbTh", "cs_slope4"},
    {kQV5320, "Chroma Suppression", "EditCbTh", "cs_cr_th"},
    {kQV5320, "Sharpness", "ScrollBarDarkHaloClip", "DarkHaloClip"},
    {kQV5310, "Auto Adjustment", "StringGridMRNRY", "Y_NoiseLevel_8"},
    {kQV5320, "Auto Adjustment", "ScrollBarContrast", "tmnr_lvl"},
    {kQV5310, "Auto White Balance", "EditMaxB2G", "awb_th9"},
    {kQV5320, "Auto White Balance", "BitBtn_C4_D65", "VirutalGainRatio"},
    {kQV5310, "Color Correction", "EditCCM22", "cc_2"},
    {kQV5320, "Color Correction", "RadioGroup5320ColorTemperature", "rb_ratio"},
    {kQV5310, "Color Mapping", "EditSat8", "ia_saturation"},
    {kQV5320, "Color Mapping", "Edit5310IAHueThres", "ia_poster_y"},
};

// Runs each kPages row as its own test, with a simulated camera of that row's chip.
class QvPageTest : public ::testing::TestWithParam<PageRow> {
protected:
    void SetUp() override { ASSERT_TRUE(rig.ready()); }
    const PageRow& row() const { return GetParam(); }
    // A configuration of the page's chip with values off the defaults and a
    // section no page owns.
    QString cfg() const {
        // CRLF endings, brightness, AE speed and the contrast settings off their defaults, and
        // [MINE], which the saves below must keep.
        return rig.file("in.cfg", QByteArray("[INFO]\r\nISP=") + row().chip.ispType +
                                      "\r\n[USER]\r\nbrightness=77\r\n[AE]\r\nspeed=0x30\r\nauto_contrast=1\r\n"
                                      "auto_drc=12\r\n[MINE]\r\nkeep=1\r\n");
    }
    QStringList pageOnly() const {
        QStringList args{row().chip.arg, "--page", row().page};
        // Rows for pages made only while connected pass --connected, or qvpage refuses them.
        if (row().connected) args << "--connected";
        return args;
    }
    QStringList pageArgs() const { return pageOnly() << "--cfg" << cfg(); }
    // The page itself, opened in this process on the same file.
    std::unique_ptr<TMyIspPropertyPage> openHere() {
        // This page is given no device; it serves for listing and saving.
        auto page = runner::createPage(row().chip.chip, row().page, row().connected);
        page->PageOpen(cfg());
        return page;
    }

    SimRig rig{GetParam().chip.simChip};
};

// Every page lays its controls out within the size it is made at (the
// tuning window scrolls a page only when the window is made smaller).
TEST(Pages, EveryPageFitsTheSizeItIsMadeAt) {
    test::app();
    for (Chip chip : {Chip::QV5310, Chip::QV5320})
        for (const QString& name : runner::pageNames(chip, true)) {
            const std::unique_ptr<TMyIspPropertyPage> page = runner::createPage(chip, name, true);
            ASSERT_TRUE(page) << name.toStdString();
            // minimumSizeHint is what the layout needs; it must fit within the size the page gives
            // itself, for connected-only pages too.
            const QSize made = page->size(), needed = page->minimumSizeHint();
            EXPECT_LE(needed.width(), made.width()) << name.toStdString();
            EXPECT_LE(needed.height(), made.height()) << name.toStdString();
        }
}

TEST_P(QvPageTest, ObjectsListTheControlsOfThePageAsItShowsThem) {
    const Ran r = qvpage(pageArgs() << "--objects");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Each listed control starts a line and is followed by a tab.
    EXPECT_TRUE(r.out.contains(QString("\n%1\t").arg(row().control))) << r.out.toStdString();
    auto page = openHere();
    // The whole listing must equal the in-process page's description, one control per line with a
    // final newline.
    EXPECT_EQ(r.out, runner::describeControls(*page).join('\n') + '\n');
}

TEST_P(QvPageTest, SaveWritesThePageKeysOntoACopyOfTheFile) {
    const QString out = rig.dir.filePath("out.cfg");
    const Ran r = qvpage(pageArgs() << "--save" << out);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray saved = SimRig::read(out);
    // The copy is written with LF endings only, though the input has CRLF.
    EXPECT_FALSE(saved.contains('\r'));
    EXPECT_TRUE(saved.contains("[MINE]\nkeep=1\n"));
    EXPECT_TRUE(saved.contains(QByteArray("\n") + row().key + "="));
    // Exactly what the page's own save writes onto the same file.
    const QString here = rig.file("here.cfg", SimRig::read(cfg()));
    openHere()->writeCfgFile(here);
    EXPECT_EQ(saved, SimRig::read(here));
}

TEST_P(QvPageTest, ApplySendsWhatTheOpenedPageSends) {
    // qvpage reaches the rig's server on localhost by its port.
    const Ran r = qvpage(pageArgs() << "--apply" << QString("127.0.0.1:%1").arg(rig.server.port()));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::vector<Write> sent = rig.writes();
    // The writes are taken and cleared before the in-process page sends, so each list holds one
    // run.
    rig.server.clearRequests();
    // The page as a connected window makes it: the device set, PageOpen, ApplyAll.
    auto page = runner::createPage(row().chip.chip, row().page, true);
    page->device = rig.dev.get();
    page->PageOpen(cfg());
    page->ApplyAll();
    // Same writes in the same order.
    EXPECT_EQ(sent, rig.writes());
}

TEST_P(QvPageTest, AFileOfTheOtherChipIsRefusedWithTheToolsMessage) {
    // Each row is given the ISP type of the other chip.
    const char* other = row().chip.chip == Chip::QV5310 ? "ISP618" : "ISP610";
    const Ran r = qvpage(pageOnly() << "--cfg" << rig.file("other.cfg", QByteArray("[INFO]\nISP=") + other + "\n"));
    EXPECT_EQ(r.status, 1);
    // Refused input exits 1, unlike the usage errors below, which exit 2.
    EXPECT_TRUE(r.err.contains("Error: Config file do")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("not match!"));
}

TEST_P(QvPageTest, AnUnreachableCameraFailsClearly) {
    // The port is read before the server stops, so qvpage is pointed at a closed port.
    const quint16 port = rig.server.port();
    rig.session.disconnect();
    rig.server.stop();
    const Ran r = qvpage(pageArgs() << "--apply" << QString("127.0.0.1:%1").arg(port));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("connect fail")) << r.err.toStdString();
}

TEST_P(QvPageTest, ACameraOfTheOtherChipIsRefused) {
    // A second rig of the other chip; qvpage must refuse it before writing anything to it.
    SimRig other{row().chip.simChip == 0x5320 ? 0x5330u : 0x5320u};
    ASSERT_TRUE(other.ready());
    const Ran r = qvpage(pageArgs() << "--apply" << QString("127.0.0.1:%1").arg(other.server.port()));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("these pages are for the")) << r.err.toStdString();
    EXPECT_TRUE(other.writes().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryPage, QvPageTest, ::testing::ValuesIn(kPages), [](const auto& info) {
    // Test names are chip and page with spaces removed, since gtest names may not contain spaces.
    std::string name = std::string(info.param.chip.arg) + "_" + info.param.page;
    std::erase(name, ' ');
    return name;
});

// The names of the window's function list, as the window itself makes them.
QStringList windowNames(Chip chip, bool connected) {
    std::unique_ptr<TuningWindow> w;
    if (chip == Chip::QV5320)
        w = std::make_unique<TFormQv5320Control>();
    else
        w = std::make_unique<TFormQv5310Control>();
    // The probe fixed to the given answer makes the window build its connected or unconnected page
    // list.
    w->setConnectedProbe([connected] { return connected; });
    w->ShowTuningWindow("");
    QStringList names;
    for (int i = 0; i < w->pageCount(); ++i) names << w->name(i);
    return names;
}

TEST(QvPage, ListGivesTheWindowsFunctionsInSlotOrder) {
    test::app();
    for (const ChipArg& c : {kQV5310, kQV5320}) {
        for (bool connected : {false, true}) {
            QStringList args{c.arg, "--list"};
            if (connected) args << "--connected";
            const Ran r = qvpage(args);
            EXPECT_EQ(r.status, 0);
            // The --list output must be the window's page names in order, one per line, for both
            // chips in both connection states.
            EXPECT_EQ(r.out, windowNames(c.chip, connected).join('\n') + '\n') << c.arg << connected;
        }
    }
}

TEST(QvPage, MisuseAndUnknownPagesExitTwoAndSayWhy) {
    const Ran unknown = qvpage({"qv5320", "--page", "Nope"});
    EXPECT_EQ(unknown.status, 2);
    // An unknown page exits 2 and lists the chip's page names, starting with User Setting.
    EXPECT_TRUE(unknown.err.contains("unknown page \"Nope\"; the pages are: User Setting, ")) << unknown.err.toStdString();
    // The QV5310's black level page is there only as a connected window makes it.
    const Ran unconnected = qvpage({"qv5310", "--page", "ColorOB", "--objects"});
    // Asking for a connected-only page without --connected also exits 2 and prints nothing on
    // standard output.
    EXPECT_EQ(unconnected.status, 2);
    EXPECT_TRUE(unconnected.err.contains("only while the main window is connected: add --connected"))
        << unconnected.err.toStdString();
    EXPECT_TRUE(unconnected.out.isEmpty());
    // Each of these usage errors, an unknown chip, no action, an address without a port, a --page
    // with no name, exits 2 with the usage line.
    for (const QStringList& args : {QStringList{"qv9999", "--list"}, QStringList{"qv5310"},
                                    QStringList{"qv5310", "--page", "User Setting", "--apply", "nohost"},
                                    QStringList{"qv5310", "--page"}}) {
        const Ran r = qvpage(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage: qvpage")) << args.join(' ').toStdString();
    }
}

TEST(QvPage, ShotPicturesThePageAtItsNaturalSize) {
    test::app();
    QTemporaryDir dir;
    const QString png = dir.filePath("p.png");
    const Ran r = qvpage({"qv5310", "--page", "Auto Exposure", "--shot", png});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage shot(png);
    // The picture's size must equal the size the unconnected page is made at.
    EXPECT_EQ(shot.size(), runner::createPage(Chip::QV5310, "Auto Exposure", false)->size());
}

}  // namespace
}  // namespace qv::pages
