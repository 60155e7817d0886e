/*
 * Dynamic range compression page with Init/Restore procedure buttons, a "Standard" tab of simple
 * sliders, an "Enhanced" tab of full parameters and a chart of the G, F and pre-gamma curves with
 * draggable F control points. It keeps two contexts, linear and WDR, loaded from their own cfg
 * sections; ctx() selects the one in use. Control edits flow through takeControls into that
 * context, then through recompute to the curve tables, then redraw, and ApplyAll turns the context
 * into register operations. Standard sliders preview while scrolling and apply on commit; Enhanced
 * edit boxes apply on Enter.
 */
#include "pages/common/drc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/common/curvechart.h"
#include "pages/pagekit.h"
#include "pages/radiogroup.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace d = analysis::drc;

namespace {
// Indexed by context: kLinear and kWdr pick both the section and the entry in contexts_.
constexpr const char* kSections[2] = {"DRC", "DRC_WDR"};
constexpr SliderRow kFDeltaRow{"Global Gamma", "ScrollBarFDelta", "EditVirtualFDelta", 1, 37, 11};
// Same object names as kFDeltaRow; only the label differs, chosen by the chip description.
constexpr SliderRow kFDelta5320Row{"F-Delta", "ScrollBarFDelta", "EditVirtualFDelta", 1, 37, 11};
constexpr SliderRow kADeltaRow{"Dark Threshold", "ScrollBarADelta", "EditVirtualADelta", 1, 20, 1};
constexpr SliderRow kAMinRow{"Bright Enhance", "ScrollBarAMin", "EditVirtualAMin", 0, 10, 2};
constexpr SliderRow kVirtualStrengthRow{"Strength", "ScrollBarVirtualStrength", "EditVirtualStrength", 0, 255, 160};
// Held in hundredths: slider 100 to 240 shows 1 to 2.4 through showScaled, and the raw hundredths
// go into the context. Contrast works the same way. F contrast is in tenths and is divided by 10
// when taken.
constexpr SliderRow kPreGammaRow{"Gamma:", "ScrollBarPreGammaValue", "TEdit5310PreGammaGammaValue", 100, 240, 100};
constexpr SliderRow kPgBlackRow{"Black", "ScrollBarBlack", "EditFactorA", 0, 15, 0};
constexpr SliderRow kPgContrastRow{"Contrast", "ScrollBarContrast", "EditContrast", 100, 200, 100};
constexpr SliderRow kFContrastRow{"F contrast", "ScrollBarFContrast", "EditFContrast", 10, 20, 10};
constexpr SliderRow kStrengthRow{"Strength", "ScrollBarStrength", "Edit_Strength", 0, 255, 0};
constexpr SliderRow kIntBlendRow{"Blend", "ScrollBarIntBlend", "EditIntBlend", 0, 8, 0};
constexpr SliderRow kIntVarThRow{"VarTh", "ScrollBarIntVarTh", "EditIntVarTh", 0, 4095, 0};
constexpr const char* kQCoeffNames[3] = {"EditQCoeff1", "EditQCoeff2", "EditQCoeff3"};
// Default of the display selector; redraw tests against it to choose knots or sampled curves.
constexpr int kCurveSegment = 1;  // "Display Curve select": 0 "Curve", 1 "Segment"
// Cap on plotted samples per curve. With 16 bits, n is 65536, the step is 16 and 4097 points are
// drawn; with 12 bits every code is drawn.
constexpr int kPlotPoints = 4096;
// A press within this many pixels vertically of the F curve counts as a press on it.
constexpr int kOnCurvePixels = 3;
constexpr int kChartMinHeight = 240;

// Both axes over the code range of `bits`, up to its top tick (4096 for 12
// bits, so every quarter is labelled), with ticks at each quarter.
void quarterTicks(CurveChart* chart, int bits) {
    // For 16 bits both axes run to 65536 with a tick every 16384.
    chart->setRanges(1 << bits, 1 << bits);
    for (QAbstractAxis* a : chart->chart()->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a)) {
            v->setTickType(QValueAxis::TicksDynamic);
            v->setTickAnchor(0);
            v->setTickInterval((1 << bits) / 4);
        }
}
const QString kEnterHint = QStringLiteral("Press \"Eenter\" to apply");

QString num(double v) { return QString::number(v); }

// What a scroll bar's edit box shows for a value in hundredths or tenths.
void showScaled(ScrollEditPair* p, double scale) { p->edit()->setText(num(p->value() / scale)); }

// Adds a labelled edit row and fills it with its starting text.
QLineEdit* edit(RowGrid& rows, const char* label, const char* name, const QString& text) {
    QLineEdit* e = rows.value(label, name, true);
    e->setText(text);
    return e;
}

QGroupBox* group(QWidget* parent, const char* name, const QString& title) {
    auto* g = new QGroupBox(title, parent);
    // A null name leaves the object name unset.
    if (name) g->setObjectName(QString::fromLatin1(name));
    return g;
}
}  // namespace

DrcPage::DrcPage(const DrcDesc& desc, QWidget* parent) : ProcedurePage(parent), desc_(desc) {
    pageName = QStringLiteral("Dynamic Range");
    // The height comes from the description, so each chip variant sizes the page itself.
    resize(624, desc.height);

    QGroupBox* procedure = procedureGroup(this, "GroupBox2");
    init_ = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    addArrow(procedure);
    addArrow(procedure, QStringLiteral("Adjust DRC parameters"));
    addArrow(procedure);
    restore_ = addButton(procedure, "ButtonRestore", QStringLiteral("Restore"));
    addToGroup(procedure, dumpCfgButton(procedure, "btnDumpCfg", QStringLiteral("drc.cfg")));
    procedure_ = std::make_unique<InitProcedure>(init_, std::initializer_list<QWidget*>{restore_});
    connect(init_, &QPushButton::clicked, this, &DrcPage::ButtonInitClick);
    connect(restore_, &QPushButton::clicked, this, &DrcPage::ButtonRestoreClick);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl1"));

    // ---- "Standard" ----
    auto* standard = new QWidget;
    standard->setObjectName(QStringLiteral("TabSheetStandard"));
    auto* standardLayout = new QVBoxLayout(standard);
    // The QV5320 puts the F slider with its mode box in a "Global Gamma" group.
    QWidget* fBox = desc_.globalGammaCombo
                        ? static_cast<QWidget*>(group(standard, "GroupBoxGlobalGamma", QStringLiteral("Global Gamma")))
                        : new QWidget(standard);
    // With the combo, the F slider and combo sit in their own group and the other sliders in a
    // second grid below it. Without it, all sliders share one grid.
    standardLayout->addWidget(fBox);
    RowGrid fRows(fBox);
    if (desc_.globalGammaCombo) {
        globalGamma_ = new QComboBox(fBox);
        globalGamma_->setObjectName(QStringLiteral("ComboBoxGlobalGamma"));
        globalGamma_->addItems({QStringLiteral("Fast Tune"), QStringLiteral("Manual Mode")});
        fRows.add(nullptr, globalGamma_);
    }
    fDeltaBar_ = fRows.slider(desc_.globalGammaCombo ? kFDelta5320Row : kFDeltaRow);
    // rest points at whichever grid takes the remaining sliders; restRows owns the second grid for
    // the rest of the constructor.
    RowGrid* rest = &fRows;
    std::unique_ptr<RowGrid> restRows;
    if (desc_.globalGammaCombo) {
        // The F grid is finished before the second grid is built below it.
        fRows.finish();
        auto* w = new QWidget(standard);
        standardLayout->addWidget(w);
        restRows = std::make_unique<RowGrid>(w);
        rest = restRows.get();
    }
    aDeltaBar_ = rest->slider(kADeltaRow);
    aMinBar_ = rest->slider(kAMinRow);
    virtualStrength_ = rest->slider(kVirtualStrengthRow);
    rest->finish();
    standardLayout->addStretch(1);
    tabs_->addTab(standard, QStringLiteral("Standard"));

    // ---- "Enhanced" ----
    auto* enhanced = new QWidget;
    enhanced->setObjectName(QStringLiteral("TabSheetEnhanced"));
    // Item index i stands for a data width of 12 + 4i bits, the mapping used by widthChange,
    // PageOpen and ButtonInitClick.
    dataFormat_ = new RadioGroup(QStringLiteral("Data Format"),
                                 {QStringLiteral("12bit"), QStringLiteral("16bit"), QStringLiteral("20bit")}, 3,
                                 enhanced);
    dataFormat_->setObjectName(QStringLiteral("RadioGroupDataFormat"));
    dataFormat_->setItemIndex(0);

    QGroupBox* bg = group(enhanced, "GroupBox1", QStringLiteral("Background Window"));
    RowGrid bgRows(bg);
    imgW_ = edit(bgRows, "Image Wdith", "Edit_ImgW", QStringLiteral("1280"));
    imgH_ = edit(bgRows, "Image Height", "Edit_ImgH", QStringLiteral("720"));
    divW_ = edit(bgRows, "H block no", "Edit_DivW", QStringLiteral("6"));
    divH_ = edit(bgRows, "V block no", "Edit_DivH", QStringLiteral("6"));
    // One character, so only block counts 0 to 9 can be typed.
    divW_->setMaxLength(1);
    divH_->setMaxLength(1);
    bgRows.finish();

    QGroupBox* pg = group(enhanced, "GroupBoxPreGamma", QStringLiteral("Pre-gamma"));
    RowGrid pgRows(pg);
    preGamma_ = pgRows.slider(kPreGammaRow);
    preGammaText_ = preGamma_->edit();
    pgBlack_ = pgRows.slider(kPgBlackRow);
    pgContrast_ = pgRows.slider(kPgContrastRow);
    pgRows.finish();

    QGroupBox* curve = group(enhanced, "GroupBox3", QStringLiteral("Curve"));
    RowGrid curveRows(curve);
    manualF_ = curveRows.check(nullptr, "CheckBoxManualF", "F Manual  Mode");
    fDelta_ = edit(curveRows, "F- Delta", "Edit_FDelta", QStringLiteral("0.001"));
    fContrast_ = curveRows.slider(kFContrastRow);
    aDelta_ = edit(curveRows, "A- Delta", "Edit_ADelta", QStringLiteral("0.1"));
    aMin_ = edit(curveRows, "A-Min", "Edit_AMin", QStringLiteral("0.2"));
    strength_ = curveRows.slider(kStrengthRow);
    curveRows.finish();
    fDelta_->setToolTip(kEnterHint);
    aDelta_->setToolTip(kEnterHint);

    QGroupBox* intensity = group(enhanced, "GroupBox6", QStringLiteral("Intensity"));
    RowGrid intRows(intensity);
    intBlend_ = intRows.slider(kIntBlendRow);
    intVarTh_ = intRows.slider(kIntVarThRow);
    intRows.finish();

    QGroupBox* q = group(enhanced, "GroupBox5", QStringLiteral("Q coeff. (0 ~ 8191)"));
    RowGrid qRows(q);
    const char* qDefaults[3] = {"2364", "1831", "1548"};
    for (int i = 0; i < 3; ++i) qCoeff_[i] = edit(qRows, nullptr, kQCoeffNames[i], QString::fromLatin1(qDefaults[i]));
    qRows.finish();
    // Hidden, but showContext still fills these boxes and takeControls still reads them, so a bad
    // value there still fails takeControls.
    q->setVisible(false);

    curveSel_ = new RadioGroup(QStringLiteral("Display Curve select"), {QStringLiteral("Curve"), QStringLiteral("Segment")},
                               2, enhanced);
    curveSel_->setObjectName(QStringLiteral("RadioGroupCurveSel"));
    curveSel_->setItemIndex(kCurveSegment);

    auto* enhancedLayout = new QHBoxLayout(enhanced);
    auto* leftCol = new QVBoxLayout;
    auto* rightCol = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(dataFormat_), static_cast<QWidget*>(bg), static_cast<QWidget*>(pg)})
        leftCol->addWidget(w);
    for (QWidget* w : {static_cast<QWidget*>(curve), static_cast<QWidget*>(intensity), static_cast<QWidget*>(q),
                       static_cast<QWidget*>(curveSel_)})
        rightCol->addWidget(w);
    leftCol->addStretch(1);
    rightCol->addStretch(1);
    enhancedLayout->addLayout(leftCol);
    enhancedLayout->addLayout(rightCol);
    tabs_->addTab(enhanced, QStringLiteral("Enhanced"));

    // ---- chart ----
    chart_ = new CurveChart({QString(), QStringLiteral("Input code"), QStringLiteral("Output code"), 4096, 4096, 5, 5},
                            this);
    chart_->setObjectName(QStringLiteral("Chart1"));
    chart_->chart()->legend()->setAlignment(Qt::AlignTop);
    // Reversed so the legend lists the series in the opposite order to how they are added.
    chart_->chart()->legend()->setReverseMarkers(true);
    // The order G, F, Gamma, Control is relied on by redraw, which takes series 0 to 3 by
    // position.
    chart_->addLine(QStringLiteral("G"), Qt::red)->setObjectName(QStringLiteral("G_Curve"));
    chart_->addLine(QStringLiteral("F"), Qt::darkGreen)->setObjectName(QStringLiteral("F_Curve"));
    chart_->addLine(QStringLiteral("Gamma"), Qt::blue)->setObjectName(QStringLiteral("PreGammaCurve"));
    chart_->addPoints(QStringLiteral("Control"), Qt::red)->setObjectName(QStringLiteral("Control"));
    // The press x is clamped to 0..n and F is looked up there. For example, with 12 bits, an x of
    // 1000.7 reads F[1000]. That point is mapped back to pixels, and the vertical distance to the
    // click decides whether it was on the curve.
    chart_->pressed = [this](QPointF v, QPoint pixel) {
        const int n = (1 << width_);
        const int i = std::clamp(int(v.x()), 0, n);
        const QPointF on = chart_->pixelAt({double(i), double(curves_.F.empty() ? 0 : curves_.F[i])});
        chartPress(v, std::abs(on.y() - pixel.y()) <= kOnCurvePixels);
    };
    chart_->moved = [this](QPointF v, QPoint) { chartMove(v); };
    chart_->released = [this](QPointF v, QPoint) { chartRelease(v); };

    // The initial width_ sets the axis range before any configuration is read.
    quarterTicks(chart_, width_);
    chart_->setMinimumHeight(kChartMinHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(procedure);
    layout->addWidget(tabs_);
    layout->addWidget(chart_, 1);
    // Called once here so the starting tab gets the right size policies before any tab change.
    fitTabsToCurrent();

    // ---- reactions ----
    for (ScrollEditPair* p : {fDeltaBar_, aDeltaBar_, aMinBar_, virtualStrength_}) {
        // These edit boxes only display the real value derived from the slider position.
        p->edit()->setReadOnly(true);
        // Scrolling previews; only a commit sends registers.
        connect(p->bar(), &QScrollBar::valueChanged, this, [this] { standardChanged(); });
        connect(p, &ScrollEditPair::committed, this, [this] { ApplyAll(); });
    }
    for (ScrollEditPair* p : {preGamma_, pgBlack_, pgContrast_, fContrast_, strength_, intBlend_, intVarTh_})
        connect(p, &ScrollEditPair::committed, this, [this] { ApplyAll(); });
    preGammaText_->setReadOnly(true);
    // The scaled texts are set once here because valueChanged does not fire for the starting
    // values.
    connect(preGamma_->bar(), &QScrollBar::valueChanged, this, [this] { showScaled(preGamma_, 100); });
    connect(pgContrast_->bar(), &QScrollBar::valueChanged, this, [this] { showScaled(pgContrast_, 100); });
    connect(fContrast_->bar(), &QScrollBar::valueChanged, this, [this] { showScaled(fContrast_, 10); });
    showScaled(preGamma_, 100);
    showScaled(pgContrast_, 100);
    showScaled(fContrast_, 10);
    // Enter in any of these boxes applies, including the background window sizes and block counts.
    for (QLineEdit* e : {fDelta_, aDelta_, aMin_, imgW_, imgH_, divW_, divH_})
        connect(e, &QLineEdit::returnPressed, this, [this] { ApplyAll(); });
    connect(manualF_, &QCheckBox::toggled, this, &DrcPage::manualFChanged);
    if (globalGamma_)
        connect(globalGamma_, &QComboBox::currentIndexChanged, this,
                [this](int i) { manualF_->setChecked(i == 1); });
    connect(dataFormat_, &RadioGroup::itemIndexChanged, this, &DrcPage::widthChange);
    connect(curveSel_, &RadioGroup::itemIndexChanged, this, [this] { redraw(); });
    // The pre-gamma line and control points are shown only on "Enhanced", so a tab switch redraws
    // as well as resizing.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        fitTabsToCurrent();
        redraw();
    });
    // Fills the Standard and Enhanced boxes from the slider defaults.
    standardChanged();
}

DrcPage::~DrcPage() = default;

// The tab sheets ask for the room of the one shown, so the chart keeps its
// share of the page when the larger "Enhanced" sheet is hidden.
void DrcPage::fitTabsToCurrent() {
    for (int i = 0; i < tabs_->count(); ++i) {
        // An ignored policy lets the hidden sheet's size be left out of the tab widget's size
        // hint.
        const auto policy = i == tabs_->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        tabs_->widget(i)->setSizePolicy(policy, policy);
    }
    tabs_->updateGeometry();
}

// ---- configuration -------------------------------------------------------

void DrcPage::LoadCfg(const QString& cfgPath) {
    // The frame size falls back to 1280x720 unless a connected camera reports a positive width and
    // height.
    int w = 1280, h = 720;
    int fw = 0, fh = 0;
    if (device && connectionUp() && device->GetFrameSize(fw, fh) && fw > 0 && fh > 0) {
        w = fw;
        h = fh;
    }
    for (int c : {kLinear, kWdr}) {
        // The wide context is checked against the camera's width, 16 bits without one.
        const int width = c == kLinear ? 12 : (width_ == 12 ? 16 : width_);
        contexts_[c] = cfgio::loadSection(cfgPath, kSections[c], [this, width](const cfg::KeyReader& r) {
            return d::load(r, chip(), width);
        });
        // The loaded image size is always replaced by the camera frame size or the fallback.
        contexts_[c].imgW = w;
        contexts_[c].imgH = h;
    }
}

void DrcPage::SaveCfg(const QString& cfgPath) {
    // Only a context that recompute has marked as loaded is written, so an unused context leaves
    // its section untouched.
    for (int c : {kLinear, kWdr})
        if (loaded_[c]) cfgio::saveSection(cfgPath, kSections[c], d::keys(contexts_[c], chip()));
}

void DrcPage::PageOpen(const QString& cfgPath) {
    // Sending stays off while the contexts are read and shown, so nothing is computed from
    // half-loaded controls.
    sendEnabled = false;
    loaded_ = {false, false};
    width_ = readWidth();
    LoadCfg(cfgPath);
    {
        const QSignalBlocker block(dataFormat_);
        // 12 bits gives index 0, 16 gives 1 and 20 gives 2. The blocker stops widthChange from
        // running here.
        dataFormat_->setItemIndex((width_ - 12) / 4);
    }
    showContext();
    sendEnabled = true;
    // Runs once with sending on: recomputes curves and marks the context loaded, but writes no
    // registers.
    widthChange(dataFormat_->itemIndex());
}

int DrcPage::readWidth() {
    std::uint32_t r8 = 0, r12 = 0;
    // No device, no link or a failed read of register 8 gives 12 bits. Bit 0 set with register 12
    // unreadable gives 16.
    if (!device || !connectionUp() || !device->ReadReg(8, r8)) return 12;
    if ((r8 & 1) && !device->ReadReg(12, r12)) return 16;
    return d::widthFromRegisters(r8, r12);
}

void DrcPage::widthChange(int index) {
    // A negative index means no button is selected.
    if (!sendEnabled || index < 0) return;
    width_ = 12 + 4 * index;
    if (curves_.width != width_) curves_.resize(width_);
    quarterTicks(chart_, width_);
    showContext();
    recompute();
}

// ---- controls and context --------------------------------------------------

void DrcPage::showContext() {
    // showing_ makes standardChanged and manualFChanged ignore the signals fired by these
    // programmatic sets.
    showing_ = true;
    const d::Context& c = ctx();
    fDeltaBar_->setValue(d::sliderFromFDelta(c.fDelta));
    aDeltaBar_->setValue(d::sliderFromADelta(c.aDelta));
    aMinBar_->setValue(d::sliderFromAMin(c.aMin));
    virtualStrength_->setValue(c.strength);
    fContrast_->setValue(d::sliderFromFContrast(c.fContrast));
    preGamma_->setValue(c.preGamma);
    pgBlack_->setValue(c.pgBlack);
    pgContrast_->setValue(c.pgContrast);
    strength_->setValue(c.strength);
    intBlend_->setValue(c.intensityBlend);
    intVarTh_->setValue(c.intensityVarTh);
    fDelta_->setText(num(c.fDelta));
    aDelta_->setText(num(c.aDelta));
    aMin_->setText(num(c.aMin));
    // The Standard edit texts are set directly because standardChanged, which normally fills them,
    // is suppressed here.
    fDeltaBar_->edit()->setText(num(c.fDelta));
    aDeltaBar_->edit()->setText(num(c.aDelta));
    aMinBar_->edit()->setText(num(c.aMin));
    imgW_->setText(QString::number(c.imgW));
    imgH_->setText(QString::number(c.imgH));
    divW_->setText(QString::number(c.bghno));
    divH_->setText(QString::number(c.bgvno));
    for (int i = 0; i < 3; ++i) qCoeff_[i]->setText(QString::number(c.qCoeff[i]));
    {
        // Blocked so loading a context does not trigger manualFChanged and a recompute.
        const QSignalBlocker b(manualF_);
        manualF_->setChecked(c.fManual);
    }
    if (globalGamma_) {
        const QSignalBlocker b(globalGamma_);
        globalGamma_->setCurrentIndex(c.fManual ? 1 : 0);
    }
    showing_ = false;
}

// The controls into the current context; false (and the user told) when an
// edit box does not hold a number.
bool DrcPage::takeControls() {
    bool ok = true;
    auto integer = [&](QLineEdit* e) {
        bool good = false;
        // Base 0 accepts C prefixes, so "0x10" reads as 16.
        const int v = e->text().trimmed().toInt(&good, 0);
        // Only the first bad box produces a message; later failures only keep ok false.
        if (!good && ok) {
            ok = false;
            gui::prompter().message(QStringLiteral("'%1' is not a valid integer value").arg(e->text()),
                                    QStringLiteral("Error"), gui::Icon::Error);
        }
        return v;
    };
    auto real = [&](QLineEdit* e) {
        bool good = false;
        const double v = e->text().trimmed().toDouble(&good);
        if (!good && ok) {
            ok = false;
            gui::prompter().message(QStringLiteral("'%1' is not a valid floating point value").arg(e->text()),
                                    QStringLiteral("Error"), gui::Icon::Error);
        }
        return v;
    };
    // Work is done on a copy, so a parse failure leaves the context unchanged.
    d::Context c = ctx();
    c.imgW = integer(imgW_);
    c.imgH = integer(imgH_);
    c.bghno = integer(divW_);
    c.bgvno = integer(divH_);
    c.fDelta = real(fDelta_);
    c.aDelta = real(aDelta_);
    c.aMin = real(aMin_);
    // Clamped silently, so 9000 is stored as 8191.
    for (int i = 0; i < 3; ++i) c.qCoeff[i] = std::clamp(integer(qCoeff_[i]), 0, 8191);
    if (!ok) return false;
    c.fContrast = fContrast_->value() / 10.0;
    c.preGamma = preGamma_->value();
    c.pgBlack = pgBlack_->value();
    c.pgContrast = pgContrast_->value();
    c.strength = strength_->value();
    c.intensityBlend = intBlend_->value();
    c.intensityVarTh = intVarTh_->value();
    c.fManual = manualF_->isChecked();
    ctx() = c;
    return true;
}

bool DrcPage::recompute() {
    if (!takeControls()) return false;
    // With sending off, only the controls are taken and the context is marked loaded; no curves
    // are computed.
    if (sendEnabled) {
        if (curves_.width != width_) curves_.resize(width_);
        const d::RecomputeResult r = d::recompute(ctx(), width_, curves_);
        // The block counts are shown again from the context after the curve computation.
        divW_->setText(QString::number(ctx().bghno));
        divH_->setText(QString::number(ctx().bgvno));
        redraw();
        if (r.error) {
            gui::prompter().message(QString::fromStdString(*r.error), QStringLiteral("error"), gui::Icon::Error);
            // A parameter the curves cannot take leaves the tables as they were.
            if (r.error->rfind("HDR raw internal error", 0) != 0) return false;
        }
    }
    // Reached on success, when sending is off, and after an "HDR raw internal error"; only the
    // last still lets ApplyAll send.
    loaded_[current()] = true;
    return true;
}

void DrcPage::ApplyAll() {
    // Registers are written only when recompute succeeds, sending is on and a device is present.
    if (!recompute() || !sendEnabled || !device) return;
    runOps(d::applyOps(ctx(), chip()));
}

void DrcPage::runOps(const std::vector<d::RegOp>& ops) {
    for (const d::RegOp& op : ops) {
        switch (op.kind) {
            case d::RegOp::kList: {
                RegList list;
                for (const analysis::RegWrite& w : op.list) list.add(w.address, w.value);
                // A list operation goes out as one batched write of every address/value pair.
                device->WriteRegList(list.data(), list.byteLength());
                break;
            }
            case d::RegOp::kWrite: device->WriteReg(op.address, op.value); break;
            case d::RegOp::kModify: {
                // The other bits stay as the camera holds them; without a
                // reading there is nothing safe to write.
                std::uint32_t old = 0;
                // For example, mask 0xF0 with value 0x30 turns 0x12A4 into 0x1234. A failed read
                // skips the write entirely.
                if (device->ReadReg(op.address, old)) device->WriteReg(op.address, (old & ~op.mask) | op.value);
                break;
            }
        }
    }
}

// A "Standard" slider moved: its value into the "Enhanced" controls and the
// chart follows at once; the end of the scroll applies.
void DrcPage::standardChanged() {
    // Ignored while showContext is loading controls.
    if (showing_) return;
    const double fd = d::fDeltaFromSlider(fDeltaBar_->value());
    const double ad = d::aDeltaFromSlider(aDeltaBar_->value());
    const double am = d::aMinFromSlider(aMinBar_->value());
    fDeltaBar_->edit()->setText(num(fd));
    fDelta_->setText(num(fd));
    aDeltaBar_->edit()->setText(num(ad));
    aDelta_->setText(num(ad));
    aMinBar_->edit()->setText(num(am));
    aMin_->setText(num(am));
    // The Standard strength slider drives the Enhanced one, since both hold the same context
    // field.
    strength_->setValue(virtualStrength_->value());
    // Preview only: curves and chart are updated, no registers are written.
    if (sendEnabled) previewCurves();
}

void DrcPage::previewCurves() {
    if (!takeControls()) return;
    const d::CurveParams p = d::paramsOf(ctx(), width_);
    // A parameter error quietly skips the preview, unlike recompute, which reports it.
    if (d::checkParams(p)) return;
    if (curves_.width != width_) curves_.resize(width_);
    d::computeCurves(p, curves_);
    // In manual mode the F curve comes from its log table rather than from the computed curve.
    if (ctx().fManual) d::curveFromLogTable(ctx().f, width_, curves_.F);
    redraw();
}

void DrcPage::manualFChanged(bool on) {
    if (showing_) return;
    ctx().fManual = on;
    if (on) d::ensureFControls(ctx(), width_);
    // With sending off, only the context flag and controls change.
    if (sendEnabled) recompute();
}

// ---- chart ------------------------------------------------------------------

void DrcPage::redraw() {
    const auto series = chart_->chart()->series();
    auto* g = static_cast<QLineSeries*>(series[0]);
    auto* f = static_cast<QLineSeries*>(series[1]);
    auto* pgLine = static_cast<QLineSeries*>(series[2]);
    auto* control = static_cast<QScatterSeries*>(series[3]);
    const bool enhanced = tabs_->currentIndex() == 1;
    // Pre-gamma line and control points appear only on "Enhanced", and control points only in
    // manual F mode; their legend entries follow.
    pgLine->setVisible(enhanced);
    control->setVisible(enhanced && ctx().fManual);
    for (QLegendMarker* m : chart_->chart()->legend()->markers(pgLine)) m->setVisible(enhanced);
    for (QLegendMarker* m : chart_->chart()->legend()->markers(control)) m->setVisible(enhanced && ctx().fManual);
    const int n = 1 << width_;
    const int max = n - 1;
    // Until F has n + 1 entries the series keep their old points, though visibility is already
    // updated.
    if (curves_.F.size() < std::size_t(n + 1)) return;
    const d::Context& c = ctx();
    QList<QPointF> gp, fp, pp;
    // Segment mode plots table knots instead of the curves, each series capped at 32 points.
    if (curveSel_->itemIndex() == kCurveSegment) {
        fp.append({0, 0});
        pp.append({0, 0});
        gp.append({0, double(max)});
        const std::vector<int> fx = d::logTablePositions(c.f, width_), px = d::logTablePositions(c.pg, width_);
        for (std::size_t i = 0; i < fx.size() && i < 32; ++i) fp.append({double(fx[i]), double(c.f.value[i])});
        for (std::size_t i = 0; i < px.size() && i < 32; ++i) pp.append({double(px[i]), double(c.pg.value[i])});
        // G knots: 16 segments of width n/16. Segment s has exponent e = bits 8..11 of its index,
        // giving 2^e knots spaced (n/16) >> e. For example, with 12 bits and e = 2, knots fall at
        // 64, 128, 192 and 256 into the segment.
        const int l0 = n / 16;
        int i = 0;
        for (int s = 0; s < 16; ++s) {
            const int e = (c.a.index[s] >> 8) & 0xF;
            for (int k = 1; k <= (1 << e) && i < 32; ++k, ++i)
                gp.append({double(l0 * s + k * (l0 >> e)), double(c.a.value[i])});
        }
    } else {
        // Curve mode samples every step codes from 0 to n inclusive, which needs n + 1 entries in
        // each table.
        const int step = std::max(1, n / kPlotPoints);
        for (int i = 0; i <= n; i += step) {
            fp.append({double(i), double(curves_.F[i])});
            gp.append({double(i), double(curves_.A[i])});
            pp.append({double(i), double(curves_.PG[i])});
        }
    }
    g->replace(gp);
    f->replace(fp);
    pgLine->replace(pp);
    QList<QPointF> cp;
    // Control points come from the context's map of controls.
    for (const auto& [key, p] : c.controls) cp.append({double(p.x), double(p.y)});
    control->replace(cp);
}

void DrcPage::chartPress(QPointF value, bool onCurve) {
    d::Context& c = ctx();
    // Dragging works only in manual F mode, on the "Enhanced" tab, and when no drag is already
    // under way.
    if (!c.fManual || tabs_->currentIndex() != 1 || dragged_ >= 0) return;
    const int n = 1 << width_;
    const int px = int(std::lround(value.x())), py = int(std::lround(value.y()));
    // A press near an existing control point picks it up. Otherwise a new point is made only when
    // the press was on the F curve.
    int key = analysis::controlpoints::findNear(c.controls, px, py, d::fSpace(width_));
    if (key < 0) {
        if (!onCurve) return;
        const int x = std::clamp(int(value.x()), 0, n);
        // The new point sits on the F curve at the clamped x, keyed by that x.
        c.controls.emplace(x, d::CurveControl{x, curves_.F[x], 0x0000FF});
        key = x;
    }
    dragged_ = key;
    redraw();
}

void DrcPage::chartMove(QPointF value) {
    if (dragged_ < 0) return;
    // dragF returns the key of the dragged point, which is stored for the next move.
    dragged_ = d::dragF(ctx(), dragged_, int(std::lround(value.x())), int(std::lround(value.y())), width_, curves_);
    redraw();
}

void DrcPage::chartRelease(QPointF value) {
    if (dragged_ < 0) return;
    d::releaseF(ctx(), dragged_, int(std::lround(value.x())), int(std::lround(value.y())), width_);
    dragged_ = -1;
    // Releasing ends the drag and applies the new curve to the camera.
    ApplyAll();
}

// ---- Init / Restore ---------------------------------------------------------

void DrcPage::ButtonInitClick() {
    if (!connectionUp() || procedure_->running()) return;
    // Each automatic function's current value is saved for Restore, then switched off by writing
    // 0.
    auto clear = [this](uint32_t get, uint32_t set, int32_t& keep) {
        ioctlReadValue(get, keep);
        ioctlWriteValue(set, 0);
    };
    clear(desc_.codes.getAdjustEnable, desc_.codes.setAdjustEnable, saved_.adjustEnable);
    // Auto contrast is touched only on chips whose description asks for it.
    if (desc_.autoContrast) clear(AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST, saved_.autoContrast);
    clear(AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC, saved_.autoDrc);
    width_ = readWidth();
    const int index = (width_ - 12) / 4;
    {
        const QSignalBlocker block(dataFormat_);
        dataFormat_->setItemIndex(index);
    }
    // 12-bit data offers only 12 bits; wide data only its own width.
    dataFormat_->button(1)->setEnabled(index == 1);
    // Index 0 disables both wide formats, index 1 leaves 16 bits enabled, and index 2 leaves 20
    // bits enabled; 12 bits always stays selectable.
    dataFormat_->button(2)->setEnabled(index == 2);
    if (curves_.width != width_) curves_.resize(width_);
    quarterTicks(chart_, width_);
    showContext();
    // The procedure is entered before ApplyAll, so the first write happens inside it.
    procedure_->enter();
    ApplyAll();
}

void DrcPage::ButtonRestoreClick() {
    // Restore does nothing unless Init has started the procedure.
    if (!procedure_->running()) return;
    ioctlWriteValue(desc_.codes.setAdjustEnable, saved_.adjustEnable);
    if (desc_.autoContrast) ioctlWriteValue(AE_IOC_SET_AUTO_CONTRAST, saved_.autoContrast);
    ioctlWriteValue(AE_IOC_SET_AUTO_DRC, saved_.autoDrc);
    // Every data format is selectable again once tuning ends.
    for (int i = 0; i < dataFormat_->count(); ++i) dataFormat_->button(i)->setEnabled(true);
    procedure_->leave();
}

// Starting the procedure from outside runs the same path as the Init button.
void DrcPage::startProcedure() {
    ButtonInitClick();  // ends with ApplyAll
}

// Ending the procedure from outside runs the same path as the Restore button.
void DrcPage::endProcedure() { ButtonRestoreClick(); }

}  // namespace qv::pages
