/*
 * Builds the sharpening page and keeps the ISP's whole sharpening block in params_. Every control
 * is bound to a field of params_ with Route::Keep, so edits change only the page's copy. Init
 * saves the camera's auto adjust value, writes 0 to it and starts a one-shot timer. When the timer
 * fires, SettleTimerTimer reads the block, unpacks it into params_ and refills the controls. Apply
 * packs params_ and writes the block whole. Finish stops any pending read and writes the saved
 * auto adjust value back.
 */
#include "pages/common/sharpness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "link/codes.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/common/curvechart.h"
#include "pages/pagekit.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace sp = analysis::sharpen;

namespace {
// The configuration section that holds the three global values.
constexpr char kSection[] = "SHARPEN";
// The order here (bright, dark, peaking) must match the globals arrays in LoadCfg and DumpKeys and
// the pair indices used in standardTab.
constexpr cfgio::IntKey kGlobalKeys[] = {
    {kSection, "BrightHaloClip", "128"}, {kSection, "DarkHaloClip", "128"}, {kSection, "PeakingGain", "16"}};
// The rows appear in this order, so standardTab binds pairs[0..2] to bright clip, dark clip and
// peaking gain.
constexpr SliderRow kGlobalRows[] = {
    {"Bright Halo Clip", "ScrollBarBrightHaloClip", "EditBrightHaloClip", 0, 255, 0, true},
    {"Dark Halo Clip", "ScrollBarDarkHaloClip", "EditDarkHaloClip", 0, 255, 0, true},
    {"Peaking Gain", "ScrollBarPeakingGain", "EditPeakingGain", 0, 255, 0, true},
};
// The largest value a byte of the block holds; it bounds the byte rows and the clamp in LoadCfg.
constexpr int kByteMax = 255;
// The rows of the filter the "Enhanced" tab shows.
constexpr SliderRow kFilterRows[] = {
    {"Gain", "ScrollBarFilterGain", "EditFilterGain", std::numeric_limits<std::int16_t>::min(),
     std::numeric_limits<std::int16_t>::max(), 0},
    {"Shift", "ScrollBarFilterShift", "EditFilterShift", 0, kByteMax, 0, true},
    {"TH", "ScrollBarFilterTh", "EditFilterTh", 0, kByteMax, 0, true},
    {"Bright Halo Clip", "ScrollBarFilterBrightClip", "EditFilterBrightClip", 0, kByteMax, 0, true},
    {"Dark Halo Clip", "ScrollBarFilterDarkClip", "EditFilterDarkClip", 0, kByteMax, 0, true},
    {"Peaking Gain", "ScrollBarFilterPeakingGain", "EditFilterPeakingGain", 0, kByteMax, 0, true},
};
// The single slider row on the "Pre-filter" sheet, bound to params_.gaussShift.
constexpr SliderRow kGaussShiftRow{"Shift", "ScrollBarGaussShift", "EditGaussShift", 0, kByteMax, 0, true};
// This is the delay between Init and the block read in SettleTimerTimer.
constexpr int kSettleMs = 1000;  // the camera's auto adjust stops within a frame or two
// The width of a kernel cell in pixels; rows are half as tall. For a 5 by 5 grid the table is
// 5*44+2 = 222 by 5*22+2 = 112 pixels.
constexpr int kKernelCell = 44;
constexpr int kKernelSide = 5;
// A press picks a curve point only if its straight-line distance to that point is at most this
// many codes.
constexpr double kPickRadius = 8;  // curve codes
const QColor kCurveColour{0, 0, 0xC0};
const QColor kPointColour{0xE0, 0, 0};
// These three tables are indexed by CurveId, so 0 is the nonlinear gain and 1 is the edge weight.
constexpr const char* kCurveTitles[2] = {"Nonlinear Gain", "Edge Weight"};
constexpr const char* kChartNames[2] = {"ChartNonlinearGain", "ChartEdgeWeight"};
constexpr const char* kCurveChecks[2] = {"CheckBoxNonlinearGain", "CheckBoxEdgeWeight"};

// A check box shows a byte of the block as on or off; filling the box must
// not turn a byte the camera holds as, say, 3 into 1, so only a real change
// of on / off is stored.
ValueRef asFlag(ValueRef r) {
    // Reads pass straight through. A write goes through only when on/off changes: a held 3 filled
    // with 1 is left as 3, while unticking writes 0.
    return {r.get, [get = r.get, set = r.set](int32_t v) {
                if ((get() != 0) != (v != 0)) set(v);
            }};
}

// A tab sheet with one group box at its top.
struct Sheet {
    QWidget* tab;
    QGroupBox* box;
};
// The stretch below the box keeps the box at the top of the sheet.
Sheet sheet(const char* tabName, const char* groupName, const QString& title) {
    auto* tab = new QWidget;
    tab->setObjectName(QString::fromLatin1(tabName));
    auto* box = new QGroupBox(title, tab);
    box->setObjectName(QString::fromLatin1(groupName));
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(box);
    layout->addStretch(1);
    return {tab, box};
}

}  // namespace

SharpnessPage::SharpnessPage(QWidget* parent) : TMyIspPropertyPage(parent) {
    pageName = QStringLiteral("Sharpness");
    resize(594, 592);

    // The procedure buttons sit in a group above the tabs. InitProcedure gets Init and a list
    // holding Finish.
    QGroupBox* procedure = procedureGroup(this);
    QPushButton* init = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    QPushButton* apply = addButton(procedure, "ButtonApply", QStringLiteral("Apply"));
    QPushButton* finish = addButton(procedure, "ButtonFinish", QStringLiteral("Finish"));
    addToGroup(procedure, dumpCfgButton(procedure, "btnDumpSetting", QStringLiteral("SP.txt"),
                                        QStringLiteral("Setting File *.txt (*.txt)")));
    procedure_ = std::make_unique<InitProcedure>(init, std::initializer_list<QWidget*>{finish});
    connect(init, &QPushButton::clicked, this, &SharpnessPage::ButtonInitClick);
    connect(apply, &QPushButton::clicked, this, &SharpnessPage::ButtonApplyClick);
    connect(finish, &QPushButton::clicked, this, &SharpnessPage::ButtonFinishClick);
    // A single shot, so one Init causes exactly one block read.
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, &SharpnessPage::SettleTimerTimer);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    tabs->addTab(standardTab(), QStringLiteral("Standard"));
    tabs->addTab(enhancedTab(), QStringLiteral("Enhanced"));
    // The sheets ask for the room of the one shown: the larger "Enhanced"
    // sheet, hidden on most builds, does not stretch the page beyond its size.
    auto fitToCurrent = [tabs] {
        // Only the current sheet gets a Preferred policy. The others are Ignored, so their size
        // hints do not count toward the page's size.
        for (int i = 0; i < tabs->count(); ++i) {
            const auto policy = i == tabs->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
            tabs->widget(i)->setSizePolicy(policy, policy);
        }
        tabs->updateGeometry();
    };
    // Called once here, so the sizing holds before the first currentChanged signal.
    fitToCurrent();
    connect(tabs, &QTabWidget::currentChanged, this, fitToCurrent);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(procedure);
    layout->addWidget(tabs, 1);
}

SharpnessPage::~SharpnessPage() = default;

QWidget* SharpnessPage::standardTab() {
    const Sheet s = sheet("TabSheetStandard", "GroupBoxGlobal", QStringLiteral("Global"));
    RowGrid grid(s.box);
    const std::vector<ScrollEditPair*> pairs = grid.sliders(kGlobalRows);
    grid.finish();
    // Code 0 with Route::Keep stores the value in params_ and sends nothing. The block reaches the
    // camera only through Apply.
    bind(pairs[0], ref(params_.brightHaloClip), {0, Route::Keep});
    bind(pairs[1], ref(params_.darkHaloClip), {0, Route::Keep});
    bind(pairs[2], ref(params_.peakingGain), {0, Route::Keep});
    // The dark halo clip is taken only at the end of its scroll: Enter in
    // its edit box does nothing (eventFilter).
    darkHaloClip_ = pairs[1];
    // Lets eventFilter see key presses in the dark halo clip edit box.
    darkHaloClip_->edit()->installEventFilter(this);
    return s.tab;
}

QWidget* SharpnessPage::enhancedTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheetEnhanced"));
    auto* parts = new QTabWidget(tab);
    parts->setObjectName(QStringLiteral("PageControlEnhanced"));
    parts->addTab(filterTab(), QStringLiteral("Filters"));
    parts->addTab(gaussTab(), QStringLiteral("Pre-filter"));
    parts->addTab(curvesTab(), QStringLiteral("Curves"));
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(parts);
    return tab;
}

QWidget* SharpnessPage::filterTab() {
    const Sheet s = sheet("TabSheetFilters", "GroupBoxFilter", QStringLiteral("Filter"));
    filterBox_ = new QComboBox(s.box);
    filterBox_->setObjectName(QStringLiteral("ComboBoxFilter"));
    for (const char* name : sp::kFilterNames) filterBox_->addItem(QString::fromLatin1(name));
    // Choosing a filter moves filter_ and refills every control, so all rows and the coefficient
    // grid show that filter.
    connect(filterBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // An index of -1 (an empty box) leaves filter_ unchanged.
        if (i < 0) return;
        filter_ = i;
        // While the refill runs, the bound widgets' writes are paused.
        SendPause quiet(*this);
        FillControls();
    });
    RowGrid grid(s.box);
    grid.add("Filter", filterBox_);
    // The rows show the filter chosen in the box.
    auto field = [this](auto member) {
        using T = std::remove_reference_t<decltype(filter().*member)>;
        // The getter and setter call filter() on each use, so the same rows follow filter_ as it
        // changes. Writes are cast to the member's own type.
        return ValueRef{[this, member] { return static_cast<int32_t>(filter().*member); },
                        [this, member](int32_t v) { filter().*member = static_cast<T>(v); }};
    };
    // asFlag keeps nonzero values other than 1 intact when the box is refilled.
    bind(grid.check(nullptr, "CheckBoxFilterEnable", "Enable"), asFlag(field(&sp::Filter::enable)), {0, Route::Keep});
    bind(grid.check(nullptr, "CheckBoxUseLpf", "Use LPF"), asFlag(field(&sp::Filter::useLpf)), {0, Route::Keep});
    const std::vector<ScrollEditPair*> rows = grid.sliders(kFilterRows);
    bind(rows[0], field(&sp::Filter::gain), {0, Route::Keep});
    bind(rows[1], field(&sp::Filter::shift), {0, Route::Keep});
    bind(rows[2], field(&sp::Filter::th), {0, Route::Keep});
    bind(rows[3], field(&sp::Filter::brightClip), {0, Route::Keep});
    bind(rows[4], field(&sp::Filter::darkClip), {0, Route::Keep});
    bind(rows[5], field(&sp::Filter::peakingGain), {0, Route::Keep});
    // Coefficients are shown by showKernel and written back by kernelEdited. They are not bound
    // like the other rows.
    coeffGrid_ = kernelGrid("GridFilterCoeff", s.box);
    grid.add("Coefficients", coeffGrid_);
    grid.finish();
    return s.tab;
}

QWidget* SharpnessPage::gaussTab() {
    const Sheet s = sheet("TabSheetGauss", "GroupBoxGauss", QStringLiteral("Gaussian Pre-filter"));
    RowGrid grid(s.box);
    gaussGrid_ = kernelGrid("GridGauss", s.box);
    grid.add("Kernel", gaussGrid_);
    // The Gaussian kernel is always 5 by 5 (see FillControls). Only its shift is a bound row.
    bind(grid.slider(kGaussShiftRow), ref(params_.gaussShift), {0, Route::Keep});
    grid.finish();
    return s.tab;
}

QWidget* SharpnessPage::curvesTab() {
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheetCurves"));
    auto* layout = new QHBoxLayout(tab);
    // Indexed by CurveId, like the chart tables.
    std::uint8_t* enables[2] = {&params_.nonlinearEnable, &params_.edgeWeightEnable};
    for (int id : {kNonlinear, kEdgeWeight}) {
        auto* column = new QVBoxLayout;
        auto* check = new QCheckBox(QStringLiteral("Enable"), tab);
        check->setObjectName(QString::fromLatin1(kCurveChecks[id]));
        bind(check, asFlag(ref(*enables[id])), {0, Route::Keep});
        const CurveChart::Axes axes{QString::fromLatin1(kCurveTitles[id]), QStringLiteral("input"),
                                    QStringLiteral("output"), sp::kCurveMax, sp::kCurveMax, 6, 6};
        // Both axes span 0..kCurveMax, which is why curvePress can measure nearness in codes.
        charts_[id] = new CurveChart(axes, tab);
        charts_[id]->setObjectName(QString::fromLatin1(kChartNames[id]));
        charts_[id]->chart()->legend()->hide();
        lines_[id] = charts_[id]->addLine(QString::fromLatin1(kCurveTitles[id]), kCurveColour);
        marks_[id] = charts_[id]->addPoints(QStringLiteral("points"), kPointColour);
        // Each chart passes its id, so one set of handlers serves both curves.
        charts_[id]->pressed = [this, id](QPointF v, QPoint) { curvePress(id, v); };
        charts_[id]->moved = [this, id](QPointF v, QPoint) { curveMove(id, v); };
        charts_[id]->released = [this, id](QPointF v, QPoint) { curveRelease(id, v); };
        column->addWidget(check);
        column->addWidget(charts_[id], 1);
        layout->addLayout(column);
        // Draws params_ as it stands at build time; FillControls redraws after a read.
        drawCurve(id);
    }
    return tab;
}

QTableWidget* SharpnessPage::kernelGrid(const char* name, QWidget* parent) {
    // The table is always 5 by 5. Smaller kernels leave some cells closed (see showKernel).
    auto* g = new QTableWidget(kKernelSide, kKernelSide, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setDefaultSectionSize(kKernelCell);
    g->verticalHeader()->setDefaultSectionSize(kKernelCell / 2);
    g->setFixedSize(kKernelSide * kKernelCell + 2, kKernelSide * kKernelCell / 2 + 2);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Every cell edit goes to kernelEdited with the table it came from.
    connect(g, &QTableWidget::cellChanged, this, [this, g](int r, int c) { kernelEdited(g, r, c); });
    return g;
}

// The kernel's taps row by row; cells outside a smaller kernel stay empty
// and closed.
void SharpnessPage::showKernel(QTableWidget* grid, const std::int16_t* coeff, int rows, int cols) {
    // Without this blocker, each setItem would fire cellChanged and call kernelEdited for every
    // cell.
    const QSignalBlocker quiet(grid);
    for (int r = 0; r < kKernelSide; ++r)
        for (int c = 0; c < kKernelSide; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            if (r < rows && c < cols) {
                // Taps are stored row-major with a stride of cols. For a 3 by 3 kernel, cell (1,2)
                // shows coeff[1*3+2] = coeff[5].
                item->setText(QString::number(coeff[r * cols + c]));
            } else {
                // Closed cells cannot be edited, so kernelEdited only sees cells inside the
                // kernel.
                item->setFlags(Qt::NoItemFlags);
                item->setBackground(grid->palette().window());
            }
            grid->setItem(r, c, item);
        }
}

// A typed coefficient: an integer within 16 bits, or the old value back.
void SharpnessPage::kernelEdited(QTableWidget* grid, int row, int col) {
    const bool gauss = grid == gaussGrid_;
    // Uses the same stride as showKernel. The gauss grid is 5 wide; the filter grid uses the
    // chosen filter's column count.
    const int cols = gauss ? kKernelSide : sp::kCols[filter_];
    std::int16_t& v = gauss ? params_.gauss[row * cols + col] : filter().coeff[row * cols + col];
    bool ok = false;
    // A failed parse leaves ok false, and v keeps its old value.
    const int typed = grid->item(row, col)->text().trimmed().toInt(&ok);
    // Out-of-range input is limited, not wrapped: typing 40000 stores 32767.
    if (ok) v = std::int16_t(std::clamp<int>(typed, std::numeric_limits<std::int16_t>::min(),
                                              std::numeric_limits<std::int16_t>::max()));
    // Writing the text back would fire cellChanged again. The blocker stops that loop, and the
    // cell shows what is stored, so "abc" turns back into the old number.
    const QSignalBlocker quiet(grid);
    grid->item(row, col)->setText(QString::number(v));
}

void SharpnessPage::PageOpen(const QString& cfgPath) {
    LoadCfg(cfgPath);
    open_ = true;
    // No drag survives reopening the page.
    dragged_ = -1;
    sendEnabled = true;
}

void SharpnessPage::LoadCfg(const QString& cfgPath) {
    // Zero-filled before the load.
    int32_t v[3] = {};
    cfgio::loadInts(cfgPath, kGlobalKeys, v);
    // Same order as kGlobalKeys.
    std::uint8_t* globals[3] = {&params_.brightHaloClip, &params_.darkHaloClip, &params_.peakingGain};
    // The block holds a byte each; a file value out of range is limited, not wrapped.
    for (int i = 0; i < 3; ++i) *globals[i] = std::uint8_t(std::clamp(v[i], 0, kByteMax));
}

void SharpnessPage::DumpKeys(const QString& path) {
    // The bytes are widened to int32 in key order for saveInts.
    const int32_t v[3] = {params_.brightHaloClip, params_.darkHaloClip, params_.peakingGain};
    cfgio::saveInts(path, kGlobalKeys, v);
}

void SharpnessPage::FillControls() {
    // The base class fills the bound widgets. The lines below fill the parts that are not bound:
    // the filter box, both kernels and both curves.
    TMyIspPropertyPage::FillControls();
    {
        // Blocked so that setting the index does not call the box's handler, which would call
        // FillControls again.
        const QSignalBlocker quiet(filterBox_);
        filterBox_->setCurrentIndex(filter_);
    }
    showKernel(coeffGrid_, filter().coeff.data(), sp::kRows[filter_], sp::kCols[filter_]);
    showKernel(gaussGrid_, params_.gauss.data(), kKernelSide, kKernelSide);
    for (int id : {kNonlinear, kEdgeWeight}) drawCurve(id);
}

// The page counts as in init mode while the Init procedure is running.
bool SharpnessPage::IsInInitMode() { return procedure_->running(); }

void SharpnessPage::SetInitMode(bool enter) {
    if (enter) {
        ButtonInitClick();
        // ApplyAll is empty on this page, so entering is the same as pressing Init.
        ApplyAll();
    } else {
        ButtonFinishClick();
    }
}

void SharpnessPage::ButtonInitClick() {
    // Without a connection nothing is saved or switched off, and the procedure does not start.
    if (!connectionUp()) return;
    const ChipCodes& c = kQV5320Codes;
    // The current auto adjust value is kept in savedAdjust_ before 0 is written, so Finish can
    // restore it.
    ioctlReadValue(c.getAdjustEnable, savedAdjust_);
    ioctlWriteValue(c.setAdjustEnable, 0);
    procedure_->enter();
    settle_->start();
}

// The camera has settled: the block it holds now is the one to edit. A read
// that fails leaves the page's block as it was.
void SharpnessPage::SettleTimerTimer() {
    // Stopping here also covers a direct call while the timer is still pending.
    settle_->stop();
    if (!connectionUp()) return;
    sp::Block block{};
    // params_ is replaced only when the read succeeds. Otherwise the controls are refilled from
    // the old block.
    if (device->IoctlRead(ISP_IOC_GET_SHARPEN_PARAM, block.data(), block.size())) params_ = sp::unpack(block);
    // Pauses sending so the refill does not write the new values back through the bound widgets.
    SendPause quiet(*this);
    FillControls();
}

void SharpnessPage::ButtonApplyClick() {
    if (!connectionUp()) return;
    // The whole block is sent, including fields the "Standard" tab never shows.
    const sp::Block block = sp::pack(params_);
    device->IoctlWrite(ISP_IOC_SET_SHARPEN_PARAM, block.data(), block.size());
}

void SharpnessPage::ButtonFinishClick() {
    // Stopping the timer keeps a pending Init read from landing after Finish.
    settle_->stop();
    // The saved value is written back only with a connection. The procedure is left either way.
    if (connectionUp()) ioctlWriteValue(kQV5320Codes.setAdjustEnable, savedAdjust_);
    procedure_->leave();
}

bool SharpnessPage::eventFilter(QObject* watched, QEvent* event) {
    // Only Return and Enter in the dark halo clip edit are swallowed. Every other event goes to
    // the base class.
    if (darkHaloClip_ && watched == darkHaloClip_->edit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return TMyIspPropertyPage::eventFilter(watched, event);
}

// ---- curves ------------------------------------------------------------------

sp::Curve& SharpnessPage::curve(int id) { return id == kNonlinear ? params_.nonlinear : params_.edgeWeight; }

void SharpnessPage::drawCurve(int id) {
    QList<QPointF> line, marks;
    // pts holds the whole polyline. Indices 1..kCurvePoints are the movable points shown as marks.
    const auto pts = sp::points(curve(id));
    for (const sp::Point& p : pts) line << QPointF(p.x, p.y);
    for (int i = 1; i <= sp::kCurvePoints; ++i) marks << QPointF(pts[i].x, pts[i].y);
    lines_[id]->replace(line);
    marks_[id]->replace(marks);
}

// Both axes run over the curve's 0..255, so nearness is measured in codes.
void SharpnessPage::curvePress(int id, QPointF value) {
    // dragged_ = i refers to pts[i + 1], matching the marks drawn by drawCurve.
    const auto pts = sp::points(curve(id));
    dragged_ = -1;
    // The search starts at the pick radius, and <= lets a later point win a tie. A press at
    // (100,50) picks a point at (104,53): distance 5, which is within 8.
    double best = kPickRadius;
    for (int i = 0; i < sp::kCurvePoints; ++i) {
        const double d = std::hypot(pts[i + 1].x - value.x(), pts[i + 1].y - value.y());
        if (d <= best) {
            best = d;
            dragged_ = i;
        }
    }
}

void SharpnessPage::curveMove(int id, QPointF value) {
    // A press that picked no point makes moves do nothing.
    if (dragged_ < 0) return;
    // The pointer position is rounded to whole codes. movePoint returns the whole new curve, which
    // replaces the stored one.
    curve(id) = sp::movePoint(curve(id), dragged_, int(std::lround(value.x())), int(std::lround(value.y())));
    drawCurve(id);
}

void SharpnessPage::curveRelease(int id, QPointF value) {
    // The final position is applied before the drag ends.
    curveMove(id, value);
    dragged_ = -1;
}

}  // namespace qv::pages
