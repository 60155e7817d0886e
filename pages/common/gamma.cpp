/*
 * Shows and edits the ISP gamma curve, keeping one analysis::gamma context for each sensor mode
 * (Linear, Wdr), each with its parameters, format, tables, Manual curve and control points. The
 * sensor-mode radio leads to sensorModeSwitch, which selects the context's format and calls
 * formatSwitch; that loads the sliders, lets parametersChanged rebuild the Manual curve, redraws
 * and sends the current table through ApplyAll. Init reads the sensor mode, saves and zeroes
 * several device values, then switches mode with device checks on; Restore writes the saved values
 * back. Chart presses, moves and releases edit the Manual control points through analysis::gamma
 * and send on release.
 */
#include "pages/common/gamma.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/common/curvechart.h"
#include "pages/pagekit.h"
#include "pages/radiogroup.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace g = analysis::gamma;

namespace {
// Indexed by Mode, so the Linear context is stored under "QV" and the Wdr context under "QV_WDR".
constexpr const char* kSections[2] = {"QV", "QV_WDR"};
// The gamma slider holds ten times the exponent's denominator, so showParameterTexts shows 22 as
// "1/2.2"; the contrast slider holds hundredths, so 100 reads "1".
constexpr SliderRow kGammaRow{"Gamma", "ScrollBarGamma", "EditGamma", g::kGammaMin, g::kGammaMax, 14};
constexpr SliderRow kBlackRow{"Black", "ScrollBarBlack", "EditBlack", g::kBlackMin, g::kBlackMax, 0};
constexpr SliderRow kContrastRow{"Contrast", "ScrollBarContrast", "EditContrast", g::kContrastMin,
                                 g::kContrastMax, 100};
constexpr int kOnCurvePixels = 3;  // a press this close to the Manual curve adds a point
constexpr int kYAxisMax = 256;

// The low byte becomes red, the next green and the third blue, and the top byte is ignored:
// 0x00FF0000 gives pure blue.
QColor fromColourWord(std::uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The Manual curve at input x, between its samples every 16 codes.
double curveAt(const g::Curve& c, double x) {
    // Samples lie every 16 codes, and j0 is capped at kSamples - 1 so that j0 + 1 stays a valid
    // index. Example: x = 40 gives j = 2.5 and j0 = 2, so the result is c[2] + 0.5·(c[3] - c[2]).
    // Past the end, j = kSamples and j0 = kSamples - 1, so the result is c[kSamples].
    const double j = std::clamp(x / 16.0, 0.0, double(g::kSamples));
    const int j0 = std::min(int(j), g::kSamples - 1);
    return c[j0] + (c[j0 + 1] - c[j0]) * (j - j0);
}
}  // namespace

GammaPage::GammaPage(const GammaDesc& desc, QWidget* parent) : ProcedurePage(parent), desc_(desc) {
    pageName = QStringLiteral("Gamma");
    setWindowTitle(pageName);
    resize(598, 572);

    QGroupBox* procedure = procedureGroup(this, "GroupBox1");
    procedure->setTitle(QStringLiteral("Procedure"));
    init_ = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    addArrow(procedure);
    addArrow(procedure, QStringLiteral("Adjust Gamma"));
    addArrow(procedure);
    restore_ = addButton(procedure, "ButtonRestore", QStringLiteral("Restore"));
    addToGroup(procedure, dumpCfgButton(procedure, "btnSave", QStringLiteral("Gamma.cfg")));
    // Init and Restore are gated on this procedure: running(), enter() and leave() below decide
    // whether either button acts.
    procedure_ = std::make_unique<InitProcedure>(init_, std::initializer_list<QWidget*>{restore_});
    connect(init_, &QPushButton::clicked, this, &GammaPage::ButtonInitClick);
    connect(restore_, &QPushButton::clicked, this, &GammaPage::ButtonRestoreClick);

    dataFormat_ = new RadioGroup(QStringLiteral("Sensor Mode"), {QStringLiteral("Linear"), QStringLiteral("Wdr")}, 2,
                                 this);
    dataFormat_->setObjectName(QStringLiteral("RadioGroupDataFormat"));
    dataFormat_->setItemIndex(kLinear);
    format_ = new RadioGroup(QStringLiteral("Gamma Format"),
                             {QStringLiteral("BT.709"), QStringLiteral("sRGB"), QStringLiteral("Manual")}, 3, this);
    format_->setObjectName(QStringLiteral("RadioGroupFormat"));
    // The page starts with Manual selected, which keeps the adjustment group visible.
    format_->setItemIndex(g::kManual);
    auto* reset = new QPushButton(QStringLiteral("Reset"), this);
    reset->setObjectName(QStringLiteral("ButtonReset"));

    adjust_ = new QGroupBox(QStringLiteral("Gamma Adjustment"), this);
    adjust_->setObjectName(QStringLiteral("GroupBoxGammaAdjust"));
    RowGrid rows(adjust_);
    gamma_ = rows.slider(kGammaRow);
    black_ = rows.slider(kBlackRow);
    contrast_ = rows.slider(kContrastRow);
    rows.finish();
    // Beside the sensor mode and format groups within the page's 598 px.
    rows.layout()->setColumnMinimumWidth(0, 60);
    for (ScrollEditPair* p : {gamma_, black_, contrast_}) p->bar()->setFixedWidth(160);
    for (ScrollEditPair* p : {gamma_, black_, contrast_}) {
        // These texts are written only by showParameterTexts, so they are not meant to be typed
        // into.
        p->edit()->setReadOnly(true);
        // After the pair's own mirror, so the page's texts win.
        connect(p->bar(), &QScrollBar::valueChanged, this, [this] { parametersChanged(); });
        // A committed slider change sends the current context's table to the device.
        connect(p, &ScrollEditPair::committed, this, [this] { ApplyAll(); });
    }
    showParameterTexts();

    chart_ = new CurveChart({QStringLiteral("Gamma"), QStringLiteral("Input (12-bit code)"),
                             QStringLiteral("Output (8-bit)"), double(g::kMaxX), double(kYAxisMax)},
                            this);
    chart_->setObjectName(QStringLiteral("Chart1"));
    chart_->addLine(QStringLiteral("BT709"), Qt::red)->setObjectName(QStringLiteral("Series_BT709"));
    chart_->addLine(QStringLiteral("sRGB"), Qt::darkGreen)->setObjectName(QStringLiteral("Series_SRGB"));
    chart_->addLine(QStringLiteral("Manual"), Qt::blue)->setObjectName(QStringLiteral("Series_Manual"));
    chart_->addPoints(QStringLiteral("Control"), Qt::red)->setObjectName(QStringLiteral("Control"));
    // The Manual curve's value at the pressed x is mapped to pixels. The press counts as on the
    // curve when it is within kOnCurvePixels vertically of that point.
    chart_->pressed = [this](QPointF v, QPoint pixel) {
        const QPointF onCurve = chart_->pixelAt({v.x(), curveAt(ctx().curve, v.x())});
        chartPress(v, std::abs(onCurve.y() - pixel.y()) <= kOnCurvePixels);
    };
    chart_->moved = [this](QPointF v, QPoint) { chartMove(v); };
    chart_->released = [this](QPointF v, QPoint) { chartRelease(v); };

    connect(dataFormat_, &RadioGroup::itemIndexChanged, this, &GammaPage::sensorModeSwitch);
    connect(format_, &RadioGroup::itemIndexChanged, this, &GammaPage::formatSwitch);
    connect(reset, &QPushButton::clicked, this, &GammaPage::ButtonResetClick);

    auto* left = new QVBoxLayout;
    left->addWidget(dataFormat_);
    left->addWidget(format_);
    left->addWidget(reset, 0, Qt::AlignLeft);
    left->addStretch(1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left);
    middle->addWidget(adjust_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(procedure);
    layout->addLayout(middle);
    layout->addWidget(chart_, 1);
}

GammaPage::~GammaPage() = default;

// ---- configuration -------------------------------------------------------

void GammaPage::LoadCfg(const QString& cfgPath) {
    // Each mode's context is filled from its own section by g::load.
    for (int m : {kLinear, kWdr}) contexts_[m] = cfgio::loadSection(cfgPath, kSections[m], g::load);
}

void GammaPage::SaveCfg(const QString& cfgPath) {
    for (int m : {kLinear, kWdr}) cfgio::saveSection(cfgPath, kSections[m], g::keys(contexts_[m]));
}

void GammaPage::FillControls() {
    TMyIspPropertyPage::FillControls();
    // updating_ stays set while the controls are filled, so parametersChanged keeps any loaded
    // Manual table instead of rebuilding it.
    updating_ = true;
    selectQuietly(dataFormat_, kLinear);
    // Called directly because selectQuietly blocked the radio's signal. Outside Init no
    // sensor-mode ioctl is made.
    sensorModeSwitch(kLinear);
    updating_ = false;
    redraw();
}

void GammaPage::ApplyAll() {
    // Nothing is sent while sending is off or no device is attached.
    if (!sendEnabled || !device) return;
    const g::Context& c = ctx();
    RegList list;
    // The type is clamped to 0..2 so it always indexes one of the three tables. That table's
    // register writes go out in a single WriteRegList.
    for (const analysis::RegWrite& w : g::registers(c.tables[std::clamp(c.type, 0, 2)])) list.add(w.address, w.value);
    device->WriteRegList(list.data(), list.byteLength());
}

// ---- sensor mode, format, parameters -------------------------------------

void GammaPage::selectQuietly(RadioGroup* group, int index) {
    // Blocking the group keeps setItemIndex from re-entering sensorModeSwitch or formatSwitch
    // through itemIndexChanged.
    QSignalBlocker block(group);
    group->setItemIndex(index);
}

void GammaPage::sensorModeSwitch(int index) {
    // Any index other than kWdr is treated as Linear.
    mode_ = index == kWdr ? kWdr : kLinear;
    // During Init the mode is written to the device and read back, and the page follows what the
    // device reports. Example: WDR is requested, 0 is reported, so mode_ becomes Linear, "Not
    // support WDR mode!" is shown and the radio is reset quietly.
    if (inInit_) {
        ioctlWriteValue(desc_.codes.setSensorMode, mode_);
        int32_t reported = mode_;
        ioctlReadValue(desc_.codes.getSensorMode, reported);
        if (reported != mode_) {
            mode_ = reported == 1 ? kWdr : kLinear;
            gui::prompter().message(reported != 1 ? QStringLiteral("Not support WDR mode!")
                                                  : QStringLiteral("Not support Linear mode!"),
                                    QStringLiteral("Warning!"), gui::Icon::Warning);
            selectQuietly(dataFormat_, mode_);
        }
    }
    // The format radio follows the new context's stored type, and formatSwitch is called directly
    // because the signal is blocked.
    selectQuietly(format_, ctx().type);
    formatSwitch(ctx().type);
}

void GammaPage::formatSwitch(int format) {
    // A negative index means no selection and is ignored.
    if (format < 0) return;
    updating_ = true;
    {
        // The blockers stop each setValue from calling parametersChanged; it runs once afterwards
        // with all three values in place.
        const QSignalBlocker b1(gamma_->bar()), b2(black_->bar()), b3(contrast_->bar());
        gamma_->setValue(ctx().gamma);
        black_->setValue(ctx().black);
        contrast_->setValue(ctx().contrast);
    }
    parametersChanged();
    adjust_->setVisible(format == g::kManual);
    // The type is set before redraw, which uses it to pick the solid line, and updating_ is
    // cleared before the table is sent.
    ctx().type = format;
    redraw();
    updating_ = false;
    ApplyAll();
}

void GammaPage::showParameterTexts() {
    gamma_->edit()->setText(QStringLiteral("1/") + QString::number(gamma_->value() / 10.0));
    black_->edit()->setText(QString::number(black_->value()));
    contrast_->edit()->setText(QString::number(contrast_->value() / 100.0));
}

void GammaPage::parametersChanged() {
    showParameterTexts();
    // While sending is off only the texts change; the context and its curve stay as they are.
    if (!sendEnabled) return;
    g::Context& c = ctx();
    c.gamma = gamma_->value();
    c.black = black_->value();
    c.contrast = contrast_->value();
    // While the page fills its controls a loaded table stays as it is.
    if (!(updating_ && c.loaded)) g::rebuildManual(c);
    redraw();
}

void GammaPage::ButtonResetClick() {
    g::reset(ctx());
    redraw();
    ApplyAll();
}

// ---- chart ----------------------------------------------------------------

void GammaPage::redraw() {
    // The series are in the order the constructor added them: the BT.709, sRGB and Manual lines
    // are indexed by format, and the Control scatter is index 3.
    const auto series = chart_->chart()->series();
    const g::Context& c = ctx();
    for (int f : {g::kBt709, g::kSrgb, g::kManual}) {
        auto* line = static_cast<QLineSeries*>(series[f]);
        CurveChart::setSolid(line, f == c.type);
        line->setPointsVisible(f != g::kManual);  // the 32 table points
        QList<QPointF> pts;
        if (f == g::kManual) {
            // The Manual curve is drawn from sample 1 at x = 16 up to sample kSamples at x =
            // 16·kSamples.
            for (int j = 1; j <= g::kSamples; ++j) pts.append({16.0 * j, double(c.curve[j])});
        } else {
            // Table curves start at the origin, followed by the table's kPoints points.
            pts.append({0, 0});
            const g::Table& t = c.tables[f];
            for (int i = 0; i < g::kPoints; ++i) pts.append({double(t.x[i]), double(t.value[i])});
        }
        line->replace(pts);
    }
    auto* control = static_cast<QScatterSeries*>(series[3]);
    QList<QPointF> pts;
    for (const auto& [key, p] : c.controls) pts.append({double(p.x), double(p.y)});
    control->replace(pts);
    // Colours are set after replace and in the same map order as the points, so point i takes the
    // colour of the i-th control.
    int i = 0;
    for (const auto& [key, p] : c.controls)
        control->setPointConfiguration(i++, QXYSeries::PointConfiguration::Color, fromColourWord(p.colour));
}

void GammaPage::chartPress(QPointF value, bool onCurve) {
    g::Context& c = ctx();
    // Only the Manual format is editable, and a press during a drag is ignored.
    if (c.type != g::kManual || dragged_ >= 0) return;
    const int px = int(std::lround(value.x())), py = int(std::lround(value.y()));
    int key = g::findNear(c.controls, px, py);
    if (key < 0) {
        // A press that is near neither a control nor the curve does nothing.
        if (!onCurve) return;
        const int x = std::clamp(int(value.x()), 0, g::kMaxX);
        const int y = std::clamp(int(curveAt(c.curve, x)), 0, 255);
        // A new control is keyed by its x and placed on the curve. If a control already has that
        // x, emplace leaves it in place and key then refers to it.
        c.controls.emplace(x, g::Control{x, y, g::kColourNormal});
        key = x;
    } else {
        c.controls[key].colour = g::kColourHovered;
    }
    dragged_ = key;
    redraw();
}

void GammaPage::chartMove(QPointF value) {
    g::Context& c = ctx();
    if (c.type != g::kManual) return;
    const int px = int(std::lround(value.x())), py = int(std::lround(value.y()));
    if (dragged_ >= 0) {
        // dragStep returns the key under which the dragged point now lies, so dragged_ follows it
        // as its x changes.
        dragged_ = g::dragStep(c, dragged_, px, py);
        redraw();
        return;
    }
    const int near = g::findNear(c.controls, px, py);
    // The hover only changes when the nearest control changes. The old hovered control, if it
    // still exists, goes back to the normal colour.
    if (near == hovered_) return;
    if (auto it = c.controls.find(hovered_); it != c.controls.end()) it->second.colour = g::kColourNormal;
    if (near >= 0) c.controls[near].colour = g::kColourHovered;
    hovered_ = near;
    redraw();
}

void GammaPage::chartRelease(QPointF value) {
    if (dragged_ < 0) return;
    const int px = int(std::lround(value.x())), py = int(std::lround(value.y()));
    // The drag is finished in the context, both indexes are cleared, and the new table is drawn
    // and sent.
    g::releaseDrag(ctx(), dragged_, px, py);
    dragged_ = -1;
    hovered_ = -1;
    redraw();
    ApplyAll();
}

// ---- Init / Restore -------------------------------------------------------

void GammaPage::ButtonInitClick() {
    // Init is ignored without a connection or while the procedure already runs.
    if (!connectionUp() || procedure_->running()) return;
    updating_ = true;
    int32_t mode = 0;
    ioctlReadValue(desc_.codes.getSensorMode, mode);
    // Any reported mode other than 0 or 1 is taken as Linear.
    if (mode != kLinear && mode != kWdr) mode = kLinear;
    saved_.mode = mode;
    selectQuietly(dataFormat_, mode);
    // The current value is read into its saved slot before 0 is written, so Restore can put it
    // back.
    auto clear = [this](uint32_t get, uint32_t set, int32_t& keep) {
        ioctlReadValue(get, keep);
        ioctlWriteValue(set, 0);
    };
    clear(desc_.codes.getAdjustEnable, desc_.codes.setAdjustEnable, saved_.adjustEnable);
    clear(AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC, saved_.autoDrc);
    if (desc_.autoContrast) clear(AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST, saved_.autoContrast);
    clear(desc_.codes.getFunc4B, desc_.codes.setFunc4B, saved_.func4B);
    // Set before sensorModeSwitch so the mode is written to the device and checked against what it
    // reports.
    inInit_ = true;
    sensorModeSwitch(mode);
    // updating_ stays set through the switch so loaded Manual tables survive the Init.
    updating_ = false;
    procedure_->enter();
}

void GammaPage::ButtonRestoreClick() {
    // Restoring without an Init would write values never read.
    if (!procedure_->running()) return;
    ioctlWriteValue(desc_.codes.setAdjustEnable, saved_.adjustEnable);
    ioctlWriteValue(desc_.codes.setSensorMode, saved_.mode);
    ioctlWriteValue(AE_IOC_SET_AUTO_DRC, saved_.autoDrc);
    if (desc_.autoContrast) ioctlWriteValue(AE_IOC_SET_AUTO_CONTRAST, saved_.autoContrast);
    ioctlWriteValue(desc_.codes.setFunc4B, saved_.func4B);
    // After Restore, sensor-mode changes stay on the page and are not written to the device.
    inInit_ = false;
    procedure_->leave();
}

// Procedure start and end run the same paths as the Init and Restore buttons.
void GammaPage::startProcedure() {
    ButtonInitClick();
}

void GammaPage::endProcedure() { ButtonRestoreClick(); }

}  // namespace qv::pages
