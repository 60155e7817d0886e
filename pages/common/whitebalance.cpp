/*
 * Tunes the auto white balance zone: twelve threshold words per mode, shown both as edit boxes and
 * as lines on a B/G against R/G chart. In manual mode each sample button fills one of fifteen
 * slots with the statistics view's mean RGB, and Analysis turns the samples into thresholds. In
 * auto mode a serial light box is found, and a timer steps its levels and takes one sample per
 * tick before analysing. Init saves several driver values and registers, sets them to neutral
 * values and enables live zone writes. Apply writes the zone, restores the saved values and ends
 * the procedure. The edit boxes, model_ and chart lines are kept in step through readEdits and
 * drawLines.
 */
#include "pages/common/whitebalance.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTimer>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/ispinit.h"
#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "link/serialport/qserialports.h"
#include "pages/common/cfgio.h"
#include "pages/common/curvechart.h"
#include "pages/radiogroup.h"
#include "tools/showimawbform.h"

namespace qv::pages {

namespace awb = analysis::awb;

namespace {

constexpr QSize kFormSize(604, 592);
// The share of the picture preselected as the region for an automatic run.
constexpr int kPreselectPercent = 25;
constexpr int kPickPixels = 5;  // how near the mouse must be to a line or point
// The levels the light box is left at when a run completes.
constexpr std::array<int, 4> kIdleLevels{10, 10, 10, 10};

const QString kSearching = QStringLiteral("Searching IPL-L100W .....");
// Shown both when a search fails and when the box stops answering during a run.
const QString kNotFound =
    QStringLiteral("Could not find current IPL-L100W. Please make sure you have connected it and turn on.");
const QString kGrabbing = QStringLiteral("Grabing Now! Please do not move your chart.....");
const QString kDone = QStringLiteral("Finish grabing and Analysis is done! ");

// The threshold boxes in zone word order 0..11, with the threshold each holds.
struct EditRow {
    const char* name;
    // The number in the box's "TH n" label. Word 2, for example, is labelled TH 7.
    int th;
    const char* meaning;  // the box's tooltip
};
// The array index is the zone word, which is also the grid position in buildThresholds.
constexpr EditRow kEdits[12] = {
    {"EditMaxY", 1, "maximum Y"},           {"EditMinY", 0, "minimum Y"},
    {"EditMaxR2G", 7, "maximum R/G"},       {"EditMinR2G", 6, "minimum R/G"},
    {"EditMaxB2G", 9, "maximum B/G"},       {"EditMinB2G", 8, "minimum B/G"},
    {"EditMaxRmB2G", 5, "maximum (R-B)/G"}, {"EditMinRmB2G", 4, "minimum (R-B)/G"},
    {"EditMaxRaB2G", 3, "maximum (R+B)/G"}, {"EditMinRaB2G", 2, "minimum (R+B)/G"},
    {"EditMaxR2GmB2G", 11, "maximum (R/G)x(B/G)"}, {"EditMinR2GmB2G", 10, "minimum (R/G)x(B/G)"},
};
// Edit box texts Clear puts in, in zone word order.
const std::array<std::string, 12> kClearTexts{"245", "30", "1.3", "0.45", "1.25", "0.45",
                                              "0.7", "-0.4", "2.55", "0.9", "0.65", "0.35"};

// Lines 0..9 (zone words 2..11): name and colour.
struct LineRow {
    const char* name;
    QColor colour;
};
// Line i draws zone word i + 2. Each maximum and its minimum share a colour.
const LineRow kLines[10] = {
    {"line_R2G_max", Qt::red},          {"line_R2G_min", Qt::red},
    {"line_B2G_max", Qt::blue},         {"line_B2G_min", Qt::blue},
    {"line_RmB2G_max", Qt::darkGreen},  {"line_RmB2G_min", Qt::darkGreen},
    {"line_RaB2G_max", QColor(128, 128, 0)}, {"line_RaB2G_min", QColor(128, 128, 0)},
    {"line_R2GmB2G_max", QColor(128, 0, 128)}, {"line_R2GmB2G_min", QColor(128, 0, 128)},
};
// The colour of a zone word's label: its line's, grey for the Y bounds.
QColor wordColour(int word) { return word < 2 ? QColor(Qt::black) : kLines[word - 2].colour; }

// The manual buttons all chips share: (name, caption) of slots 0..14, with
// nullptr where the chip's description gives them.
struct SlotButton {
    const char* name;
    const char* caption;
};
// Slot g*5+i puts A in 0..4, CWF in 5..9 and D65 in 10..14. Slots 4, 10 and 11 come from the
// description in buildManualSheet.
constexpr SlotButton kSlots[awb::kSlots] = {
    {"BitBtn_C12_A", "C12"},   {"BitBtn_C6_A", "C6"},     {"BitBtn_A", "non-filter"},   {"BitBtn_W6_A", "W6"},
    {nullptr, nullptr},        {"BitBtn_C12_CWF", "C12"}, {"BitBtn_C6_CWF", "C6"},      {"BitBtn_CWF", "non-filter"},
    {"BitBtn_W6_CWF", "W6"},   {"BitBtn_W12_CWF", "W12"}, {nullptr, nullptr},           {nullptr, nullptr},
    {"BitBtn_D65", "non-filter"}, {"BitBtn_W6_D65", "W6"}, {"BitBtn_W12_D65", "W12"},
};
const char* const kGroups[3] = {"A", "CWF", "D65"};

// A port list installed by setLightBoxPorts. While it is null, the real ports are used.
serial::SerialPortList* installedPorts = nullptr;

// The chart label for a point: "non-filter" is shortened to "Non".
QString pointLabel(const QString& caption) { return caption == QLatin1String("non-filter") ? QStringLiteral("Non") : caption; }

}  // namespace

void setLightBoxPorts(serial::SerialPortList* ports) { installedPorts = ports; }

// The static list is built on first use and stays in use whenever no list is installed.
serial::SerialPortList& lightBoxPorts() {
    static serial::QtSerialPortList machine;
    return installedPorts ? *installedPorts : machine;
}

WhiteBalancePage::WhiteBalancePage(const WhiteBalanceDesc& desc, QWidget* parent)
    : TMyIspPropertyPage(parent), desc_(desc), codes_(chipCodes(desc.chip)) {
    pageName = QStringLiteral("Auto White Balance");
    setWindowTitle(QStringLiteral("Auto white balance"));
    resize(kFormSize);
    // This must run before the layout is built, because the layout fetches the procedure group by
    // its name, "GroupBox6".
    buildProcedure();

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));
    tabs_->addTab(buildManualSheet(), QStringLiteral("Manual"));
    tabs_->addTab(buildAutoSheet(), QStringLiteral("Auto"));
    // The sheets are named after they are added, by their tab position.
    tabs_->widget(0)->setObjectName(QStringLiteral("TabSheet1"));
    tabs_->widget(1)->setObjectName(QStringLiteral("TabSheet2"));
    connect(tabs_, &QTabWidget::currentChanged, this, &WhiteBalancePage::PageControl1Change);

    buildChart();
    auto* lower = new QHBoxLayout;
    lower->addWidget(chart_, 1);
    lower->addWidget(buildThresholds());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(findChild<QGroupBox*>(QStringLiteral("GroupBox6")));
    layout->addWidget(tabs_);
    layout->addLayout(lower, 1);

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kSampleMs);
    // Each tick takes one automatic sample (Timer1Timer).
    connect(timer_, &QTimer::timeout, this, &WhiteBalancePage::Timer1Timer);
}

WhiteBalancePage::~WhiteBalancePage() {
    // The listener is released here so the statistics view no longer calls into this page.
    closeLightBox();
    listen(false);
}

// Takes the statistics view over (its notices come to OnStatisticsView) or
// gives it up.
void WhiteBalancePage::listen(bool on) {
    // Giving up when not listening does nothing, so the empty listener is registered only by a
    // page that registered its own.
    if (!on && !listening_) return;
    listening_ = on;
    if (on)
        tools::FormShowAWB().RegisterListener([this](int m, int w, int l) { OnStatisticsView(m, w, l); }, kMessage);
    else
        tools::FormShowAWB().RegisterListener({}, kMessage);
}

void WhiteBalancePage::buildProcedure() {
    QGroupBox* group = procedureGroup(this, "GroupBox6");
    init_ = addButton(group, "ButtonAWBInit", QStringLiteral("Init"));
    addArrow(group);
    addArrow(group, QStringLiteral("Load Image"))->setObjectName(QStringLiteral("Label5"));
    addArrow(group);
    analysis_ = addButton(group, "Analysis", QStringLiteral("Analysis"));
    addArrow(group);
    apply_ = addButton(group, "ButtonApply", QStringLiteral("Apply"), false);
    addArrow(group);
    addToGroup(group, dumpCfgButton(group, "ButtonSaveCfg", QStringLiteral("AWB.cfg"),
                                    QStringLiteral("Config Filt *.cfg (*.cfg)")));
    // The procedure is tied to Init, with Apply in its widget list.
    procedure_.emplace(init_, std::initializer_list<QWidget*>{apply_});
    connect(init_, &QPushButton::clicked, this, &WhiteBalancePage::ButtonAWBInitClick);
    connect(apply_, &QPushButton::clicked, this, &WhiteBalancePage::ButtonApplyClick);
    connect(analysis_, &QPushButton::clicked, this, &WhiteBalancePage::AnalysisClick);
}

QWidget* WhiteBalancePage::buildManualSheet() {
    auto* sheet = new QWidget;
    auto* load = new QGroupBox(QStringLiteral("Load Image"), sheet);
    load->setObjectName(QStringLiteral("GroupBox7"));
    auto* row = new QHBoxLayout(load);
    auto* left = new QVBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear"), load);
    clear->setObjectName(QStringLiteral("ButtonClear"));
    connect(clear, &QPushButton::clicked, this, &WhiteBalancePage::ButtonClearClick);
    // Item 0 grabs the main window's picture and item 1 loads a file; SampleButtonClick reads
    // which one is set.
    source_ = new RadioGroup(QStringLiteral("Image source"), {QStringLiteral("Grab image"), QStringLiteral("Load from file")},
                             1, load);
    source_->setObjectName(QStringLiteral("RadioGroupImSourceOption"));
    source_->setItemIndex(0);
    left->addWidget(clear);
    left->addWidget(source_);
    row->addLayout(left);
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(QString::fromLatin1(kGroups[g]), load);
        box->setObjectName(QStringLiteral("GroupBox%1").arg(kGroups[g]));
        auto* col = new QVBoxLayout(box);
        col->setSpacing(2);
        for (int i = 0; i < 5; ++i) {
            // For example, the CWF group with i = 2 gives slot 7, "non-filter".
            const int slot = g * 5 + i;
            SlotButton b = kSlots[slot];
            if (slot == 4) b = {desc_.slot4.name, desc_.slot4.caption};
            if (slot == 10) b = {desc_.slot10.name, desc_.slot10.caption};
            if (slot == 11) b = {desc_.slot11.name, desc_.slot11.caption};
            auto* button = new QPushButton(QString::fromLatin1(b.caption), box);
            button->setObjectName(QString::fromLatin1(b.name));
            // The "Tag" property records the button's slot.
            button->setProperty("Tag", slot);
            connect(button, &QPushButton::clicked, this, [this, slot] { SampleButtonClick(slot); });
            col->addWidget(button);
            // Kept for colouring after a sample and for the hover labels.
            sampleButtons_[std::size_t(slot)] = button;
        }
        row->addWidget(box);
    }
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(load);
    return sheet;
}

QWidget* WhiteBalancePage::buildAutoSheet() {
    auto* sheet = new QWidget;
    start_ = new QPushButton(QStringLiteral("Start"), sheet);
    start_->setObjectName(QStringLiteral("Button1"));
    connect(start_, &QPushButton::clicked, this, &WhiteBalancePage::Button1Click);
    progress_ = new QProgressBar(sheet);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, awb::sampleCount(awb::kAuto));
    progress_->setValue(0);
    status_ = new QLineEdit(sheet);
    status_->setObjectName(QStringLiteral("EditStatus"));
    status_->setReadOnly(true);
    auto* grid = new QGridLayout(sheet);
    grid->addWidget(start_, 0, 0);
    grid->addWidget(progress_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Status :"), sheet), 1, 0);
    grid->addWidget(status_, 1, 1);

    // Hidden at design, working when shown: the light box tried on a port of
    // the engineer's choice, and the live picture put in the statistics view.
    auto* ipl = new QGroupBox(QStringLiteral("IPL Connection"), sheet);
    ipl->setObjectName(QStringLiteral("GroupBoxIPLConnection"));
    port_ = new QComboBox(ipl);
    port_->setObjectName(QStringLiteral("ComboBoxPort"));
    // Item k is COM(k+1), which is why ButtonConnectClick adds 1 to the index.
    for (int n = 1; n <= kHandPorts; ++n) port_->addItem(QStringLiteral("COM%1").arg(n));
    auto* connectButton = new QPushButton(QStringLiteral("Connect"), ipl);
    connectButton->setObjectName(QStringLiteral("ButtonConnect"));
    connect(connectButton, &QPushButton::clicked, this, &WhiteBalancePage::ButtonConnectClick);
    auto* iplRow = new QHBoxLayout(ipl);
    iplRow->addWidget(port_);
    iplRow->addWidget(connectButton);
    ipl->hide();
    auto* grab = new QPushButton(QStringLiteral("Grab Image"), sheet);
    grab->setObjectName(QStringLiteral("ButtonGrabImage"));
    connect(grab, &QPushButton::clicked, this, &WhiteBalancePage::ButtonGrabImageClick);
    grab->hide();
    grid->addWidget(ipl, 2, 0, 1, 2);
    grid->addWidget(grab, 3, 0);
    grid->setRowStretch(4, 1);
    return sheet;
}

void WhiteBalancePage::ButtonConnectClick() {
    if (timer_->isActive()) return;  // a run in progress keeps its box
    closeLightBox();
    // The search is limited to the chosen port alone: both ends of the range are n.
    const int n = port_->currentIndex() + 1;
    lightBox_ = serial::FindLightBox(lightBoxPorts(), n, n);
    lightBoxFound_ = bool(lightBox_);
    status_->setText(lightBox_ ? QStringLiteral("IPL-L100W connected on COM%1.").arg(n) : kNotFound);
}

void WhiteBalancePage::ButtonGrabImageClick() {
    tools::TFormShowAWB& view = tools::FormShowAWB();
    // Loads the main window's current picture into the statistics view.
    view.SetImages(mainWindowPicture());
    view.show();
}

QWidget* WhiteBalancePage::buildThresholds() {
    auto* box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("GroupBox5"));
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(3);
    // Word w goes to row w/2, with even words in columns 0–1 and odd words in 2–3. Word 5 lands in
    // row 2, columns 2 and 3.
    for (int w = 0; w < 12; ++w) {
        auto* label = new QLabel(QStringLiteral("TH %1").arg(kEdits[w].th), box);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, wordColour(w));
        label->setPalette(pal);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(QString::fromLatin1(kEdits[w].name));
        edit->setToolTip(QString::fromLatin1(kEdits[w].meaning));
        label->setToolTip(edit->toolTip());
        edit->setFixedWidth(52);
        // Enter in any box re-reads all twelve boxes (ThresholdEnter).
        connect(edit, &QLineEdit::returnPressed, this, &WhiteBalancePage::ThresholdEnter);
        // One row per limit pair in zone word order, the maximum left of the
        // minimum: six rows leave the chart its height within the page.
        grid->addWidget(label, w / 2, (w % 2) * 2);
        grid->addWidget(edit, w / 2, (w % 2) * 2 + 1);
        edits_[std::size_t(w)] = edit;
        editLabels_[std::size_t(w)] = label;
    }
    // Row 6, below the six pairs, takes any spare height.
    grid->setRowStretch(6, 1);
    return box;
}

void WhiteBalancePage::buildChart() {
    CurveChart::Axes axes{QString(), QStringLiteral("B/G"), QStringLiteral("R/G"), 2.5, 3.0, 8, 9, -1.0, -0.28, "%.1f",
                          false};
    chart_ = new CurveChart(axes, this);
    chart_->setObjectName(QStringLiteral("Chart1"));
    chart_->setMinimumSize(320, 240);
    // Ticks on round ratios, every 0.5 from 0, whatever the axes' ends.
    for (QAbstractAxis* a : chart_->chart()->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a)) {
            // Ticks are placed every 0.5, anchored at 0, whatever the axis ends are.
            v->setTickType(QValueAxis::TicksDynamic);
            v->setTickAnchor(0);
            v->setTickInterval(0.5);
        }
    for (int i = 0; i < 10; ++i) {
        lines_[std::size_t(i)] = chart_->addLine(QString::fromLatin1(kLines[i].name), kLines[i].colour);
        lines_[std::size_t(i)]->setObjectName(QString::fromLatin1(kLines[i].name));
    }
    // One series per mode. showPoint keeps one entry per slot in each, so a point's index is its
    // slot.
    series_[awb::kManual] = chart_->addPoints(QStringLiteral("SeriesManual"), Qt::red);
    series_[awb::kAuto] = chart_->addPoints(QStringLiteral("SeriesAuto"), Qt::darkCyan);
    for (QScatterSeries* s : series_) s->setMarkerSize(6);
    // A child of the chart, so it floats over the plot and labels whatever the pointer is near or
    // dragging.
    symbol_ = new QLabel(chart_);
    symbol_->setObjectName(QStringLiteral("LabelSymbol"));
    QFont bold = symbol_->font();
    bold.setBold(true);
    symbol_->setFont(bold);
    symbol_->hide();
    chart_->pressed = [this](QPointF v, QPoint p) { chartPress(v, p); };
    chart_->moved = [this](QPointF v, QPoint p) { chartMove(v, p); };
    chart_->released = [this](QPointF, QPoint) { chartRelease(); };
}

// ---- life cycle ---------------------------------------------------------

void WhiteBalancePage::PageOpen(const QString& cfgPath) {
    // open_ is set last, so ApplyAll writes nothing until the page has loaded and shown its
    // settings.
    LoadCfg(cfgPath);
    refresh();
    open_ = true;
}

void WhiteBalancePage::LoadCfg(const QString& cfgPath) {
    model_ = cfgio::loadSection(cfgPath, "AWB", awb::load);
}

void WhiteBalancePage::SaveCfg(const QString& cfgPath) { cfgio::saveSection(cfgPath, "AWB", awb::keys(model_)); }

void WhiteBalancePage::refresh() {
    progress_->setRange(0, awb::sampleCount(awb::kAuto));
    symbol_->hide();
    showPoints();
    const int mode = model_.mode;
    {
        // Blocked so that changing the tab does not call switchMode; it is called once,
        // explicitly, just below.
        const QSignalBlocker quiet(tabs_);
        tabs_->setCurrentIndex(mode);
    }
    switchMode(mode);
}

void WhiteBalancePage::PageControl1Change(int sheet) {
    // An index of -1 (no sheet) is ignored.
    if (sheet >= 0) switchMode(sheet);
}

void WhiteBalancePage::switchMode(int mode) {
    // The model switches first, so the boxes, lines and series below show the new mode's zone.
    awb::switchMode(model_, mode);
    analysis_->setEnabled(model_.mode == awb::kManual);
    showEdits(awb::zoneTexts(model_.modes[model_.mode].zone));
    drawLines();
    series_[awb::kManual]->setVisible(model_.mode == awb::kManual);
    series_[awb::kAuto]->setVisible(model_.mode == awb::kAuto);
}

void WhiteBalancePage::showEdits(const std::array<std::string, 12>& texts) {
    for (int w = 0; w < 12; ++w) edits_[std::size_t(w)]->setText(QString::fromStdString(texts[std::size_t(w)]));
}

bool WhiteBalancePage::readEdits() {
    std::array<std::string, 12> texts;
    for (int w = 0; w < 12; ++w) texts[std::size_t(w)] = edits_[std::size_t(w)]->text().trimmed().toStdString();
    const int bad = awb::readEdits(model_, texts);
    // A negative index means every box parsed and the model holds the new values.
    if (bad < 0) return true;
    // Words 0 and 1 (the Y bounds) take integers; all other boxes take decimals.
    gui::prompter().message(this, QStringLiteral("'%1' is not a valid %2 value")
                                      .arg(edits_[std::size_t(bad)]->text(), bad < 2 ? "integer" : "floating point"),
                            QStringLiteral("Error"), gui::Icon::Error);
    return false;
}

// ---- chart ----------------------------------------------------------------

void WhiteBalancePage::drawLines() {
    for (int i = 0; i < 10; ++i) drawLine(i);
}

void WhiteBalancePage::drawLine(int i) {
    // Each line's position comes from its own zone word in the current mode.
    const float t = model_.modes[model_.mode].zone.w[std::size_t(awb::lineZoneWord(i))];
    QList<QPointF> pts;
    for (const auto& [x, y] : awb::linePoints(i, double(t))) pts.append(QPointF(x, y));
    lines_[std::size_t(i)]->replace(pts);
}

QColor WhiteBalancePage::groupColour(int slot) const {
    static const QColor a(Qt::red), cwf(Qt::darkGreen);
    // Slot 12 gives g = 2, so it takes the description's D65 colour.
    const int g = slot / 5;
    return g == 0 ? a : g == 1 ? cwf : desc_.d65Colour;
}

void WhiteBalancePage::showPoints() {
    for (int mode = 0; mode < 2; ++mode) {
        // The series is emptied and refilled slot by slot, so entry k stays slot k.
        series_[mode]->clear();
        for (int slot = 0; slot < awb::kSlots; ++slot) showPoint(mode, slot);
    }
}

void WhiteBalancePage::showPoint(int mode, int slot) {
    const awb::Sample& s = model_.modes[std::size_t(mode)].samplePoint[std::size_t(slot)];
    QScatterSeries* series = series_[mode];
    // One entry per slot, at its place; a slot without a sample sits far off
    // the axes, which is how the chart hides it.
    while (series->count() <= slot) series->append(QPointF(-100, -100));
    // A sample whose bg and rg are both 0 counts as empty.
    const bool shown = s.bg != 0 || s.rg != 0;
    // Values are stored scaled by 128: a bg of 192 plots at 1.5.
    series->replace(slot, shown ? QPointF(s.bg / 128.0, s.rg / 128.0) : QPointF(-100, -100));
    // Only manual points get per-slot group colours. Auto points keep the series colour.
    if (mode == awb::kManual && shown)
        series->setPointConfiguration(slot, {{QXYSeries::PointConfiguration::Color, groupColour(slot)}});
}

int WhiteBalancePage::hitLine(QPoint pixel) const {
    for (int i = 0; i < 10; ++i) {
        const QList<QPointF> pts = lines_[std::size_t(i)]->points();
        for (int k = 0; k + 1 < pts.size(); ++k) {
            const QPointF a = chart_->pixelAt(pts[k]), b = chart_->pixelAt(pts[k + 1]);
            const QPointF ab = b - a, ap = QPointF(pixel) - a;
            const double len2 = QPointF::dotProduct(ab, ab);
            // t is the pixel's projection onto the segment, clamped to 0..1, so the distance is
            // measured to the nearest point of the segment. A zero-length segment uses its start
            // point.
            const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / len2, 0.0, 1.0) : 0.0;
            const QPointF d = QPointF(pixel) - (a + t * ab);
            // Lines are tried in index order, and the first within kPickPixels wins.
            if (std::hypot(d.x(), d.y()) <= kPickPixels) return i;
        }
    }
    return -1;
}

// The chart has no zoom of its own, so a drag needs nothing switched off.
bool WhiteBalancePage::chartPress(QPointF, QPoint pixel) {
    // A press that misses every line starts no drag.
    draggedLine_ = hitLine(pixel);
    if (draggedLine_ < 0) return false;
    QPen pen = lines_[std::size_t(draggedLine_)]->pen();
    // A dashed pen marks the line being dragged until release.
    pen.setStyle(Qt::DashLine);
    lines_[std::size_t(draggedLine_)]->setPen(pen);
    showSymbol(editLabels_[std::size_t(awb::lineZoneWord(draggedLine_))]->text(), kLines[draggedLine_].colour, pixel);
    return true;
}

void WhiteBalancePage::showSymbol(const QString& text, const QColor& colour, QPoint pixel) {
    symbol_->setText(text);
    QPalette pal = symbol_->palette();
    pal.setColor(QPalette::WindowText, colour);
    symbol_->setPalette(pal);
    symbol_->adjustSize();
    // The label sits a little above and to the left of the pointer.
    symbol_->move(pixel.x() - 5, pixel.y() - 15);
    symbol_->show();
}

void WhiteBalancePage::chartMove(QPointF value, QPoint pixel) {
    if (draggedLine_ < 0) {
        // With no drag in progress, a move only updates the hover label.
        hoverLabel(value, pixel);
        return;
    }
    bool unlimited = false;
    const int word = awb::lineZoneWord(draggedLine_);
    // dragValue turns the pointer position into that word's threshold, using the current zone, and
    // reports whether the value was unlimited.
    const float t = awb::dragValue(draggedLine_, float(value.x()), float(value.y()),
                                   model_.modes[model_.mode].zone, &unlimited);
    // Two decimals are used, so 0.876 becomes "0.88". readEdits then re-reads every box, keeping
    // the model and boxes the same.
    edits_[std::size_t(word)]->setText(QString::asprintf("%.2f", double(t)));
    if (!readEdits()) return;
    drawLine(draggedLine_);
    // The label follows the pointer only when dragValue reported the value unlimited.
    if (unlimited) symbol_->move(pixel.x() - 5, pixel.y() - 15);
}

void WhiteBalancePage::chartRelease() {
    if (draggedLine_ < 0) return;
    QPen pen = lines_[std::size_t(draggedLine_)]->pen();
    pen.setStyle(Qt::SolidLine);
    lines_[std::size_t(draggedLine_)]->setPen(pen);
    draggedLine_ = -1;
    symbol_->hide();
    // Registers are written once, on release, not on every move.
    liveWrite();
}

void WhiteBalancePage::hoverLabel(QPointF, QPoint pixel) {
    auto show = [&](const QString& text, const QColor& colour) { showSymbol(text, colour, pixel); };
    const int mode = model_.mode;
    // Only slots counted for the current mode are checked. Sample points take precedence over
    // lines.
    for (int slot = 0; slot < awb::sampleCount(mode); ++slot) {
        const awb::Sample& s = model_.modes[std::size_t(mode)].samplePoint[std::size_t(slot)];
        if (s.bg == 0 && s.rg == 0) continue;
        const QPointF at = chart_->pixelAt(QPointF(s.bg / 128.0, s.rg / 128.0));
        if (std::hypot(at.x() - pixel.x(), at.y() - pixel.y()) > kPickPixels) continue;
        if (mode == awb::kAuto)
            show(QStringLiteral("L%1").arg(slot), series_[awb::kAuto]->color());
        else
            show(pointLabel(sampleButtons_[std::size_t(slot)]->text()), groupColour(slot));
        return;
    }
    const int line = hitLine(pixel);
    if (line >= 0) {
        show(editLabels_[std::size_t(awb::lineZoneWord(line))]->text(), kLines[line].colour);
        return;
    }
    symbol_->hide();
}

void WhiteBalancePage::ThresholdEnter() {
    if (!readEdits()) return;
    drawLines();
    // The live write happens only when every box has parsed.
    liveWrite();
}

// ---- camera ---------------------------------------------------------------

void WhiteBalancePage::writeZone(bool live) {
    // Registers are built from model_.th, which readEdits keeps current.
    for (const analysis::RegWrite& w : awb::zoneRegisters(model_.th, desc_.chip, live))
        device->WriteReg(w.address, w.value);
}

void WhiteBalancePage::liveWrite() {
    // Live writes go out only during Init.
    if (!device || !connectionUp() || !inInit_) return;
    writeZone(true);
}

void WhiteBalancePage::ApplyAll() {
    if (!open_ || !device || !connectionUp()) return;
    writeZone(false);
    // Outside Init the zone is written and nothing else changes.
    if (!inInit_) return;
    restoreDrivers();
    inInit_ = false;
    // Whoever applied (the button, an upload), the procedure is over.
    procedure_->leave();
}

void WhiteBalancePage::restoreDrivers() {
    // The control register is restored first, then the saved driver values in the order they were
    // saved.
    if (savedReg8_) device->WriteReg(reg::kControl, *savedReg8_);
    for (const Saved& s : saved_) {
        // AWB goes back on whatever it was; the others as they were read.
        const std::optional<std::int32_t> v = s.set == AWB_IOC_SET_ENABLE ? std::optional(1) : s.value;
        // A value whose read failed is not written back. AWB enable is the exception and always
        // goes back as 1.
        if (v) ioctlWriteValue(s.set, *v);
    }
    // Cleared so a second restore writes nothing.
    saved_.clear();
    savedReg8_.reset();
}

void WhiteBalancePage::ButtonAWBInitClick() {
    if (!device || !connectionUp()) return;
    // The sensor mode is forced linear only when it is not already.
    saved_ = {{codes_.getSensorMode, codes_.setSensorMode, 0, {}},
              {codes_.getDrcStrength, codes_.setDrcStrength, 0, {}},
              {AWB_IOC_GET_ENABLE, AWB_IOC_SET_ENABLE, 0, {}},
              {AE_IOC_GET_TARGET_Y, AE_IOC_SET_TARGET_Y, 128, {}},
              {AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC, 0, {}}};
    // One chip also saves auto contrast before the entry added last.
    if (desc_.chip == Chip::QV5310) saved_.push_back({AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST, 0, {}});
    saved_.push_back({codes_.getFunc48, codes_.setFunc48, 0, {}});
    for (Saved& s : saved_) {
        std::int32_t v = 0;
        if (!ioctlReadValue(s.get, v)) continue;  // never write back what nobody read
        s.value = v;
        // Each read value is replaced by its neutral value, except sensor mode when it already
        // reads 0. A sensor mode of 2 gets 0 written; a 0 is left alone.
        if (s.set != codes_.setSensorMode || v != 0) ioctlWriteValue(s.set, s.neutral);
    }
    std::uint32_t reg8 = 0, reg258 = 0;
    // The control register is masked only if it could be read, and only then is its old value kept
    // for restoring.
    if (device->ReadReg(reg::kControl, reg8)) {
        savedReg8_ = reg8;
        device->WriteReg(reg::kControl, reg8 & analysis::initControlMask(desc_.chip, analysis::InitPage::WhiteBalance));
    }
    // The pair writes are derived from the value just read.
    if (device->ReadReg(reg::kInit258, reg258))
        for (const analysis::RegWrite& w : analysis::initPairRegisters(reg258)) device->WriteReg(w.address, w.value);
    // The matrix list is sent in two halves of kMatrixRegs entries, one list write per half, so it
    // needs 2*kMatrixRegs entries.
    const std::vector<analysis::RegWrite> m = analysis::initMatrixRegisters();
    for (std::size_t half = 0; half < 2; ++half) {
        RegList list;
        for (std::size_t k = 0; k < reg::kMatrixRegs; ++k) list.add(m[half * reg::kMatrixRegs + k].address, m[half * reg::kMatrixRegs + k].value);
        device->WriteRegList(list.data(), list.byteLength());
    }
    // Setting this enables liveWrite and makes ApplyAll restore and end the procedure.
    inInit_ = true;
    procedure_->enter();
}

void WhiteBalancePage::ButtonApplyClick() {
    ApplyAll();
    // Without a connection ApplyAll does nothing; the procedure still ends.
    if (inInit_) {
        inInit_ = false;
        saved_.clear();
        savedReg8_.reset();
    }
    procedure_->leave();
}

// ---- samples --------------------------------------------------------------

void WhiteBalancePage::SampleButtonClick(int slot) {
    // Tells OnStatisticsView which slot the next notice fills.
    sampleIndex_ = slot;
    tools::TFormShowAWB& view = tools::FormShowAWB();
    listen(true);
    if (source_->itemIndex() == 1) {
        const QString file = gui::prompter().openFile(this, QStringLiteral("Open picture"), dialogCfgPath(),
                                                      QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.tif *.tiff)"));
        // A cancelled dialog leaves the view as it was.
        if (!file.isEmpty()) {
            if (view.LoadPicture(file))
                view.show();
            else
                gui::prompter().message(this, QStringLiteral("Cannot read the picture %1").arg(file),
                                        QStringLiteral("Error"), gui::Icon::Error);
        }
    } else {
        view.SetImages(mainWindowPicture());
        view.show();
    }
    // The view is shown until a region has been chosen.
    if (!view.regionChosen) view.show();
    QPushButton* b = sampleButtons_[std::size_t(slot)];
    QPalette pal = b->palette();
    // The clicked button takes its group's colour. ButtonClearClick resets these colours.
    pal.setColor(QPalette::ButtonText, groupColour(slot));
    b->setPalette(pal);
}

void WhiteBalancePage::OnStatisticsView(int message, int, int) {
    if (message != kMessage) return;
    tools::TFormShowAWB& view = tools::FormShowAWB();
    // In auto mode the view's notice starts the timed run instead of storing a sample, and
    // listening stops.
    if (model_.mode == awb::kAuto) {
        listen(false);
        timer_->start();
        status_->setText(kGrabbing);
        return;
    }
    // The point is redrawn only when setSample takes the mean values.
    if (awb::setSample(model_, sampleIndex_, view.meanR, view.meanG, view.meanB)) showPoint(awb::kManual, sampleIndex_);
}

void WhiteBalancePage::ButtonClearClick() {
    const int mode = model_.mode;
    model_.modes[std::size_t(mode)].sampleRgb = {};
    // Manual points are cleared whatever the mode; the RGB means of the current mode only.
    model_.modes[awb::kManual].samplePoint = {};
    model_.modes[std::size_t(mode)].samplePoint = {};
    tools::FormShowAWB().regionChosen = false;
    showPoints();
    showEdits(kClearTexts);
    // The default texts are parsed into the model before the lines are redrawn.
    if (readEdits()) drawLines();
    if (mode != awb::kManual) return;
    for (QPushButton* b : sampleButtons_) b->setPalette(QPalette());
}

void WhiteBalancePage::AnalysisClick() {
    // The region check applies only to chips whose description asks for it.
    if (desc_.analysisNeedsRoi && !tools::FormShowAWB().regionChosen) {
        gui::prompter().message(this, QStringLiteral("Choose ROI first!!"), QStringLiteral("Warning!"),
                                gui::Icon::Warning);
        return;
    }
    runAnalysis();
}

void WhiteBalancePage::runAnalysis() {
    const awb::AnalysisResult r = awb::analyse(model_);
    // An error message stops the analysis before the boxes or lines change.
    if (!r.error.empty()) {
        gui::prompter().message(this, QString::fromStdString(r.error), QStringLiteral("Error"), gui::Icon::Error);
        return;
    }
    showEdits(r.texts);
    drawLines();
}

// ---- the automatic run --------------------------------------------------

void WhiteBalancePage::Button1Click() {
    timer_->stop();  // a run in progress ends here
    lightBoxFound_ = false;
    status_->setText(kSearching);
    closeLightBox();
    // Every port from 1 to kLastPort is searched.
    lightBox_ = serial::FindLightBox(lightBoxPorts(), 1, kLastPort);
    if (!lightBox_) {
        status_->setText(kNotFound);
        return;
    }
    lightBoxFound_ = true;
    sampleIndex_ = 0;
    // The box is set to the first sample's levels before the view opens.
    serial::LightBoxSetLevels(lightBox_.get(), awb::lightBoxLevels(0));
    ButtonClearClick();
    // Set again after ButtonClearClick, so the run always starts at sample 0.
    sampleIndex_ = 0;
    progress_->setValue(0);
    tools::TFormShowAWB& view = tools::FormShowAWB();
    listen(true);
    view.regionChosen = false;
    view.SetImages(mainWindowPicture());
    view.show();
    // The region is preselected; the view's notice then starts the timer through OnStatisticsView.
    view.PreselectRegion(kPreselectPercent);
}

void WhiteBalancePage::Timer1Timer() {
    // With no box, the timer stops and no sample is taken.
    if (!lightBox_) {
        timer_->stop();
        return;
    }
    // Each tick stores the sample for the levels set on the previous tick, then moves on. With N
    // samples, the Nth tick leaves sampleIndex_ at N and finishes the run.
    takeAutoSample();
    if (sampleIndex_ < awb::sampleCount(awb::kAuto)) {
        bool isBox = false;
        // A box that takes no levels or no longer answers ends the run.
        if (!serial::LightBoxSetLevels(lightBox_.get(), awb::lightBoxLevels(sampleIndex_)) ||
            !serial::LightBoxQuery(lightBox_.get(), isBox) || !isBox)
            endRun(kNotFound);
        return;
    }
    // The box is left at the idle levels before the results are analysed.
    serial::LightBoxSetLevels(lightBox_.get(), kIdleLevels);
    tools::FormShowAWB().close();
    timer_->stop();
    runAnalysis();
    endRun(kDone);
}

void WhiteBalancePage::takeAutoSample() {
    tools::TFormShowAWB& view = tools::FormShowAWB();
    view.SetImages(mainWindowPicture());
    awb::ModeState& ms = model_.modes[awb::kAuto];
    const int i = sampleIndex_;
    // The raw means are always kept. The chart point is updated only when sampleFromRgb returns
    // one.
    ms.sampleRgb[std::size_t(i)] = {view.meanR, view.meanG, view.meanB};
    if (const auto s = awb::sampleFromRgb(view.meanR, view.meanG, view.meanB)) ms.samplePoint[std::size_t(i)] = *s;
    showPoint(awb::kAuto, i);
    ++sampleIndex_;
    progress_->setValue(sampleIndex_);
}

void WhiteBalancePage::endRun(const QString& status) {
    // Stops the timer, releases the statistics view, shows the status and closes the box, for both
    // success and failure.
    timer_->stop();
    listen(false);
    status_->setText(status);
    closeLightBox();
}

void WhiteBalancePage::closeLightBox() { serial::ClosePort(lightBox_); }

void WhiteBalancePage::closeEvent(QCloseEvent* e) {
    // The port is released before the page closes.
    closeLightBox();
    TMyIspPropertyPage::closeEvent(e);
}

}  // namespace qv::pages
