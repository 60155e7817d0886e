/*
 * Edits a set of image adjustments for each gain level and sends each change to the camera: noise
 * reduction, DPC, sharpening, saturation, contrast, 3D NR and the post NR Y, Cb and Cr values.
 * Each slider row is described by a Control whose pointer-to-member picks an AdjSet array, and its
 * level index is read when the value is used, so one binding follows level_. A commit sends one
 * Fn: register writes or ioctls on the QV5310 family, one ioctl per value on the QV5320. Editing
 * is open only between Init and Finish or a failed poll. Init saves and clears the camera's
 * automatic settings, derives the levels from the maximum gain and starts a one-second poll of
 * gain and Y; Finish restores those settings. The post NR cells, the Cb and Cr rows and the shared
 * noise chart all edit the level's y, cb and cr arrays, which are sent together as one MRNR block.
 */
#include "pages/common/autoadjust.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/common/noiselevelchart.h"
#include "pages/pagekit.h"
#include "pages/radiogroup.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace adj = analysis::adj;
using adj::AdjSet;
using adj::Levels;
using Fn = AutoAdjustPage::Fn;

// How a control shows the level's value it edits.
enum class Show { Plain, Noise, Flip, Var, Tmnr };

// One slider row: its layout, the AdjSet per-level array it edits through a pointer-to-member, the
// conversion refOf applies between stored and shown values, the shift that only Show::Noise uses,
// and the Fn a commit sends.
struct AutoAdjustPage::Control {
    SliderRow row;
    Levels AdjSet::*field;
    Show show;
    int shift;  // Show::Noise
    Fn fn;      // what a commit sends
};

namespace {
using C = AutoAdjustPage::Control;
// Timer1 polls the sensor gain and current Y once a second while calibrating.
constexpr int kPollMs = 1000;
constexpr int kNoiseMax = adj::kNoiseLevelMax;

// QV5310 family.
constexpr C kDpcStr{{"Strength", "ScrollBarDPCStr", "EditDPCStr", 0, 255, 0}, &AdjSet::dpcTh1, Show::Flip, 0,
                    Fn::DpcStrength};
constexpr C kDpcn{{"DPCN", "ScrollBarDpcn", "EditDpcn", 0, 255, 0}, &AdjSet::dpcDpcn, Show::Plain, 0, Fn::Dpcn};
// Show::Noise rows pass the stored value and their shift through adj::shownNoise and
// adj::storedNoise; Raw NR and De-CTK use 9, CI NR 6, the HB rows 5.
constexpr C kRawNr{{"Raw NR", "ScrollBarRawNR", "EditRawNR", 0, 255, 0}, &AdjSet::nlRaw, Show::Noise, 9, Fn::RawNr};
constexpr C kDeCtk{{"De-CTK", "ScrollBarDeCTK", "EditDeCTK", 0, 255, 0}, &AdjSet::nlCtk, Show::Noise, 9, Fn::Ctk};
constexpr C kCiNr{{"CI NR", "ScrollBarCINR", "EditCINR", 0, 255, 0}, &AdjSet::nlCi, Show::Noise, 6, Fn::CiNr};
constexpr C kHbY{{" Y", "ScrollBarHBY", "EditHBY", 10, 512, 10}, &AdjSet::nlHbl, Show::Noise, 5, Fn::HbY};
constexpr C kHbC{{"C", "ScrollBarHBC", "EditHBC", 10, 512, 10}, &AdjSet::nlHbc, Show::Noise, 5, Fn::HbC};
constexpr C kSharpen{{"Sharpen", "ScrollBarSharpen", "EditSharpen", 0, 48, 0}, &AdjSet::spLvl, Show::Plain, 0,
                     Fn::Sharpen};
constexpr C kSaturation{{"Saturation", "ScrollBarSaturation", "EditSaturation", 0, 255, 128},
                        &AdjSet::saturationLvl, Show::Plain, 0, Fn::Saturation};
// The Var rows map bar positions through adj::varPosition and adj::varValue; their edits show the
// stored value, -1 as AutoLearnON, and a sent Y value of -1 also switches TMNR learning on.
constexpr C kYVar{{"Y Var Th.", "ScrollBarYVar", "EditYVar", -1, 17, -1}, &AdjSet::yVar, Show::Var, 0, Fn::Var};
constexpr C kCVar{{"C Var Th.", "ScrollBarCVar", "EditCVar", 0, 17, 0}, &AdjSet::cVar, Show::Var, 0, Fn::Var};
// buildGroup keeps this row's pair, found by its address, so Init can enable it by driver version.
constexpr C kEdgeTh{{"Edge Th.", "ScrollBarEdgeTh", "EditEdgeTh", 0, 256, 0}, &AdjSet::edgeTh, Show::Plain, 0,
                    Fn::EdgeTh};
// Cb and Cr are plain rows that buildPostNr binds to the first entry of each level's cb and cr
// arrays; their range starts at 1, like the Y cells' clamp.
constexpr SliderRow kCbRow{"Cb", "ScrollBarMRNRCb", "EditMRNRCb", 1, kNoiseMax, 1};
constexpr SliderRow kCrRow{"Cr", "ScrollBarMRNRCr", "EditMRNRCr", 1, kNoiseMax, 1};

// QV5320: the values travel as the set table holds them.
constexpr C kRawNr20{{"Raw NR", "ScrollBarRawNR", "EditRawNR", 0, 255, 0}, &AdjSet::nlRaw, Show::Plain, 0,
                     Fn::RawNr};
constexpr C kCiNr20{{"CI NR", "ScrollBarCINR", "EditCINR", 0, 255, 0}, &AdjSet::nlCi, Show::Plain, 0, Fn::CiNr};
constexpr C kDpc20{{"DPC Str", "ScrollBarDPCStr", "EditDPCStr", 0, 255, 0}, &AdjSet::nlDpc, Show::Plain, 0, Fn::Dpc};
constexpr C kSharpen20{{"Sharpen", "ScrollBarSharpen", "EditSharpen", 0, 255, 0}, &AdjSet::spLvl, Show::Plain, 0,
                       Fn::Sharpen};
constexpr C kContrast20{{"Contrast", "ScrollBarContrast", "EditContrast", 0, 50, 0}, &AdjSet::ceLvl, Show::Plain,
                        0, Fn::Contrast};
// The QV5320's only 3D NR row edits tmnrLvl in positions 0 to kTmnrPositions - 1; its commit sends
// Fn::Var, which kRequests5320 maps to setTmnr.
constexpr C kTmnr20{{"Y Var Th.", "ScrollBarYVar", "EditYVar", 0, adj::kTmnrPositions - 1, 0}, &AdjSet::tmnrLvl,
                    Show::Tmnr, 0, Fn::Var};
constexpr SliderRow kCbRow20{"Post NR Cb", "ScrollBarMRNRCb", "EditMRNRCb", 1, kNoiseMax, 1};
constexpr SliderRow kCrRow20{"Post NR Cr", "ScrollBarMRNRCr", "EditMRNRCr", 1, kNoiseMax, 1};

// What a level change sends, in order.
constexpr Fn kLevelSends5310[] = {Fn::DpcMode, Fn::DpcStrength, Fn::Dpcn,    Fn::RawNr,      Fn::Ctk, Fn::CiNr,
                                  Fn::HbY,     Fn::HbC,         Fn::Sharpen, Fn::Saturation, Fn::Var, Fn::EdgeTh};
// The QV5320's requests, one per value, in the order a level change sends them.
struct Request {
    // code picks the ioctl in desc_.adj for this value; field picks the AdjSet array whose
    // current-level entry is sent.
    Fn fn;
    std::uint32_t AutoAdjustCodes::*code;
    Levels AdjSet::*field;
};
// SharpenNr has no slider, so its value goes out only when sendLevel walks the whole table; each
// Fn appears once, so a commit issues one ioctl.
constexpr Request kRequests5320[] = {
    {Fn::Dpc, &AutoAdjustCodes::setDpc, &AdjSet::nlDpc},
    {Fn::RawNr, &AutoAdjustCodes::setRawNr, &AdjSet::nlRaw},
    {Fn::Ctk, &AutoAdjustCodes::setCtk, &AdjSet::nlCtk},
    {Fn::CiNr, &AutoAdjustCodes::setCiNr, &AdjSet::nlCi},
    {Fn::Sharpen, &AutoAdjustCodes::setSharpen, &AdjSet::spLvl},
    {Fn::SharpenNr, &AutoAdjustCodes::setSharpenNr, &AdjSet::spNrLvl},
    {Fn::Contrast, &AutoAdjustCodes::setContrast, &AdjSet::ceLvl},
    {Fn::Saturation, &AutoAdjustCodes::setSaturation, &AdjSet::saturationLvl},
    {Fn::Var, &AutoAdjustCodes::setTmnr, &AdjSet::tmnrLvl},
};

QString varText(std::int32_t v) { return v == -1 ? QStringLiteral("AutoLearnON") : QString::number(v); }
}  // namespace

AutoAdjustPage::AutoAdjustPage(const AutoAdjustDesc& desc, QWidget* parent)
    : TMyIspPropertyPage(parent), desc_(desc), levels_(adj::defaultGainLevels()) {
    pageName = QStringLiteral("Auto Adjustment");
    setWindowTitle(pageName);
    resize(598, 592);
    // Loading from four empty readers fills set_ before the controls are built and bound to it;
    // the slots match LoadCfg's ADJ, MRNR, TMNR and CO sections.
    adj::load(set_, desc_.chip, {cfg::emptyReader(), cfg::emptyReader(), cfg::emptyReader(), cfg::emptyReader()});
    // Must run first: it creates the page's vertical layout and the gain and Y edits that
    // buildGroups places.
    buildProcedure();
    buildGroups();
    // Groups, the level choice among them, stay disabled and the readings hidden until Init, which
    // also starts the timer.
    setEditing(false);
    showReadings(false);
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, &AutoAdjustPage::Timer1Timer);
}

AutoAdjustPage::~AutoAdjustPage() = default;

// ---- layout -----------------------------------------------------------------

void AutoAdjustPage::buildProcedure() {
    QGroupBox* procedure = procedureGroup(this);
    procedureBox_ = procedure;
    procedure->setTitle(QStringLiteral("Procedure"));
    init_ = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    addArrow(procedure);
    addArrow(procedure, QStringLiteral("Adjust RGB offset"));
    addArrow(procedure);
    apply_ = addButton(procedure, "ButtonApply", QStringLiteral("Apply"), false);
    finish_ = addButton(procedure, "ButtonFinish", QStringLiteral("Finish"), false);
    addToGroup(procedure, dumpCfgButton(procedure, "ButtonDumpCfg", QStringLiteral("AutoAdjust.cfg")));
    // Narrower than the style's buttons: the QV5320's "Tables" joins the row.
    for (QPushButton* b : procedure->findChildren<QPushButton*>()) b->setFixedWidth(70);
    // procedure_ holds the Init state that IsInInitMode reports; Init enters it and endCalibration
    // leaves it.
    procedure_ = std::make_unique<InitProcedure>(init_, std::initializer_list<QWidget*>{finish_},
                                                 std::initializer_list<QWidget*>{}, false);
    connect(init_, &QPushButton::clicked, this, &AutoAdjustPage::ButtonInitClick);
    connect(finish_, &QPushButton::clicked, this, &AutoAdjustPage::ButtonFinishClick);
    connect(apply_, &QPushButton::clicked, this, &AutoAdjustPage::ButtonApplyClick);

    QStringList labels;
    for (const std::string& l : adj::gainLabels(levels_)) labels << QString::fromStdString(l);
    // The labels come from the default levels_; Init rebuilds them once the maximum gain is known.
    gainLevel_ = new RadioGroup(QStringLiteral("Gain Level"), labels, adj::kLevels, this);
    gainLevel_->setObjectName(QStringLiteral("RadioGroupGainLevel"));
    gainLevel_->setItemIndex(0);
    connect(gainLevel_, &RadioGroup::itemIndexChanged, this, &AutoAdjustPage::RadioGroupGainLevelClick);
    const bool is20 = desc_.chip == Chip::QV5320;
    gain_ = new QLineEdit(is20 ? QStringLiteral("Gain :") : QStringLiteral("Total Gain :"), this);
    gain_->setObjectName(QStringLiteral("EditGain"));
    y_ = new QLineEdit(is20 ? QStringLiteral(" Y:") : QStringLiteral("Current Y:"), this);
    y_->setObjectName(QStringLiteral("EditY"));
    for (QLineEdit* e : {gain_, y_}) e->setReadOnly(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    // Nine levels across the page's width.
    if (auto* items = qobject_cast<QGridLayout*>(gainLevel_->layout())) items->setHorizontalSpacing(2);
    layout->addWidget(procedure);
    layout->addWidget(gainLevel_);
    // The level choice joins groups_, so setEditing disables it together with the value groups
    // outside calibration.
    groups_.push_back(gainLevel_);
}

QGroupBox* AutoAdjustPage::buildGroup(const char* title, const char* name, const std::vector<const Control*>& rows) {
    auto* box = new QGroupBox(QString::fromLatin1(title), this);
    box->setObjectName(QLatin1String(name));
    RowGrid grid(box);
    // The first row selects extras by address: kDpcStr adds the DPC mode combo box, a null entry
    // adds the post NR rows.
    if (!rows.empty() && rows.front() == &kDpcStr) {
        dpcMode_ = new QComboBox(box);
        dpcMode_->setObjectName(QStringLiteral("ComboBoxDPCMode"));
        dpcMode_->addItems({QStringLiteral("Mode 0"), QStringLiteral("Mode 1")});
        grid.add("Mode", dpcMode_);
        // activated fires only on the user's choice, so FillControls setting the index never
        // sends; the choice is stored for the current level and sent at once.
        connect(dpcMode_, &QComboBox::activated, this, [this](int index) {
            set_.dpcMode[level_] = index;
            sendFn(Fn::DpcMode);
        });
    }
    // A null row stands for the post NR rows.
    if (!rows.empty() && rows.front() == nullptr) buildPostNr(grid);
    for (const Control* c : rows) {
        if (!c) continue;
        ScrollEditPair* pair = grid.slider(c->row);
        // The pair reads and writes through refOf at the current level_, so a level change needs
        // only a refill, not a rebind.
        bind(pair, refOf(*c), {0, Route::Keep});
        connect(pair, &ScrollEditPair::committed, this, [this, fn = c->fn] { sendFn(fn); });
        // Read-only because a bar position stands for a value that showVarTexts writes as text,
        // AutoLearnON included.
        if (c->show == Show::Var || c->show == Show::Tmnr) {
            pair->edit()->setReadOnly(true);
            pair->edit()->setMinimumWidth(84);  // "AutoLearnON"
            // After the pair's own mirror: the edit shows the value the position stores.
            connect(pair->bar(), &QScrollBar::valueChanged, this, [this] { showVarTexts(); });
            varPairs_.push_back({c->show == Show::Var, pair});
        }
        if (c == &kEdgeTh) edgeTh_ = pair;
    }
    grid.finish();
    // Tighter rows than other pages: the groups stand in two columns of half
    // the page, where the scroll bars take what the labels and edits leave.
    QGridLayout* g = grid.layout();
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(4);
    g->setColumnMinimumWidth(0, 0);
    // A null first row marks the post NR rows, which span the page; the other groups stand in two
    // columns with bars that stretch.
    const bool acrossPage = !rows.empty() && rows.front() == nullptr;
    if (acrossPage && desc_.chip != Chip::QV5320) {
        g->setColumnStretch(3, 0);
        g->setColumnStretch(6, 1);
    }
    if (!acrossPage) {
        g->setColumnMinimumWidth(0, 64);  // the bars of a column line up
        g->setColumnStretch(3, 0);
        g->setColumnStretch(1, 1);
        for (QScrollBar* bar : box->findChildren<QScrollBar*>()) {
            bar->setMinimumWidth(60);
            bar->setMaximumWidth(QWIDGETSIZE_MAX);
            bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
    }
    groups_.push_back(box);
    return box;
}

void AutoAdjustPage::buildPostNr(RowGrid& grid) {
    QWidget* box = grid.box();
    auto* row = new QWidget(box);
    postNrY_ = new QTableWidget(1, adj::kTones, row);
    postNrY_->setObjectName(QStringLiteral("StringGridMRNRY"));
    postNrY_->horizontalHeader()->hide();
    postNrY_->verticalHeader()->hide();
    constexpr int kCellWidth = 44;
    postNrY_->horizontalHeader()->setDefaultSectionSize(kCellWidth);
    postNrY_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    postNrY_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sized to its cells exactly, with no scroll bars: kTones cells of 44 px plus the frame on
    // both sides.
    const int frame = 2 * postNrY_->frameWidth();
    postNrY_->setFixedSize(adj::kTones * kCellWidth + frame, postNrY_->rowHeight(0) + frame);
    for (int k = 0; k < adj::kTones; ++k) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        postNrY_->setItem(0, k, item);
    }
    // fillPostNr and PostNrCellChanged set filling_ while writing cells, so their own writes are
    // not taken as edits.
    connect(postNrY_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_) PostNrCellChanged(item->column());
    });
    const bool is20 = desc_.chip == Chip::QV5320;
    auto* chartButton = new QPushButton(is20 ? QStringLiteral("Adjust") : QStringLiteral("..."), row);
    chartButton->setObjectName(QStringLiteral("ButtonNoiseChart"));
    chartButton->setMaximumWidth(is20 ? 56 : 28);
    connect(chartButton, &QPushButton::clicked, this, &AutoAdjustPage::ButtonNoiseChartClick);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(postNrY_);
    h->addWidget(chartButton);
    h->addStretch(1);
    grid.add(is20 ? "Post NR Y" : "Y", row, 5);  // over the bar and edit columns, not widening them

    cb_ = grid.slider(is20 ? kCbRow20 : kCbRow);
    cr_ = grid.slider(is20 ? kCrRow20 : kCrRow);
    // On the QV5310 family the Cr label, bar and edit move from their own row into columns 3 to 5
    // of the Cb row.
    if (!is20) {
        // Cb and Cr side by side under the Y cells.
        QGridLayout* g = grid.layout();
        QWidget* moved[] = {grid.labelOf(2), cr_->bar(), cr_->edit()};
        for (int i = 0; i < 3; ++i) {
            g->removeWidget(moved[i]);
            g->addWidget(moved[i], 1, 3 + i);
        }
        g->setColumnMinimumWidth(3, 24);
    }
    bind(cb_, {[this] { return set_.cb[level_][0]; }, [this](std::int32_t v) { set_.cb[level_][0] = v; }},
         {0, Route::Keep});
    bind(cr_, {[this] { return set_.cr[level_][0]; }, [this](std::int32_t v) { set_.cr[level_][0] = v; }},
         {0, Route::Keep});
    // A Cb or Cr commit redraws the chart on the current values, then sends the level's whole MRNR
    // block.
    for (ScrollEditPair* p : {cb_, cr_})
        connect(p, &ScrollEditPair::committed, this, [this] {
            refreshChart(false);
            sendMrnr();
        });
}

void AutoAdjustPage::buildGroups() {
    // The groups share the page's 598 px: two columns of short rows, the
    // post NR values (eight Y cells and the chart button) across the width.
    auto* layout = qobject_cast<QVBoxLayout*>(this->layout());
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    auto* readings = new QHBoxLayout;
    readings->addWidget(gain_);
    readings->addWidget(y_);
    // On the QV5320 the noise reduction group leads with a null row, so it carries the post NR
    // rows across the page; other chips add a separate Post NR group last.
    if (desc_.chip == Chip::QV5320) {
        layout->addWidget(buildGroup("Noise Reduction", "GroupBoxNR", {nullptr, &kRawNr20, &kCiNr20, &kDpc20}));
        left->addWidget(buildGroup("Image Adjust", "GroupBoxImageAdjust", {&kSharpen20, &kSaturation, &kContrast20}));
        right->addWidget(buildGroup("3D NR", "GroupBox3DNR", {&kTmnr20}));
        right->addLayout(readings);
    } else {
        left->addWidget(buildGroup("DPC", "GroupBoxDPC", {&kDpcStr, &kDpcn}));
        left->addWidget(buildGroup("", "GroupBoxNR", {&kRawNr, &kDeCtk, &kCiNr}));
        left->addLayout(readings);
        right->addWidget(buildGroup("HB NR", "GroupBoxHBNR", {&kHbY, &kHbC}));
        right->addWidget(buildGroup("Image Adjust", "GroupBoxImageAdjust", {&kSharpen, &kSaturation}));
        right->addWidget(buildGroup("3D NR", "GroupBox3DNR", {&kYVar, &kCVar, &kEdgeTh}));
    }
    left->addStretch(1);
    right->addStretch(1);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    layout->addLayout(columns);
    if (desc_.chip != Chip::QV5320) layout->addWidget(buildGroup("Post NR", "GroupBoxPostNR", {nullptr}));
    layout->addStretch(1);
}

// at() indexes with level_ when called, not when bound, so every getter and setter follows the
// selected level; Show picks the conversion pair, Plain stores the shown value as it is.
ValueRef AutoAdjustPage::refOf(const Control& c) {
    Levels AdjSet::*f = c.field;
    auto at = [this, f]() -> std::int32_t& { return (set_.*f)[level_]; };
    switch (c.show) {
        case Show::Noise:
            return {[at, s = c.shift] { return adj::shownNoise(at(), s); },
                    [at, s = c.shift](std::int32_t v) { at() = adj::storedNoise(v, s); }};
        case Show::Flip:
            return {[at] { return adj::flip255(at()); }, [at](std::int32_t v) { at() = adj::flip255(v); }};
        case Show::Var:
            return {[at] { return adj::varPosition(at()); }, [at](std::int32_t p) { at() = adj::varValue(p); }};
        case Show::Tmnr:
            return {[at] { return adj::tmnrPosition(at()); }, [at](std::int32_t p) { at() = adj::tmnrValue(p); }};
        case Show::Plain: break;
    }
    return {[at] { return at(); }, [at](std::int32_t v) { at() = v; }};
}

// Rewrites each Var or Tmnr edit with the value its bar position stands for, so a stored -1 reads
// AutoLearnON.
void AutoAdjustPage::showVarTexts() {
    for (const auto& [isVar, pair] : varPairs_) {
        const int p = pair->value();
        pair->edit()->setText(varText(isVar ? adj::varValue(p) : adj::tmnrValue(p)));
    }
}

void AutoAdjustPage::setEditing(bool on) {
    for (QWidget* g : groups_) g->setEnabled(on);
}

void AutoAdjustPage::showReadings(bool on) {
    gain_->setVisible(on);
    y_->setVisible(on);
}

// ---- configuration ------------------------------------------------------------

void AutoAdjustPage::LoadCfg(const QString& cfgPath) {
    const cfg::IniFile file = cfgio::openIni(cfgPath);
    // The four readers go in the order adj::load expects, the same as in the constructor.
    adj::load(set_, desc_.chip,
              {cfg::sectionReader(file, "ADJ"), cfg::sectionReader(file, "MRNR"), cfg::sectionReader(file, "TMNR"),
               cfg::sectionReader(file, "CO")});
}

// CO is read by LoadCfg but not written here, and TMNR is written only for chips other than the
// QV5320.
void AutoAdjustPage::SaveCfg(const QString& cfgPath) {
    cfgio::saveSection(cfgPath, "ADJ", adj::adjKeys(set_, desc_.chip));
    cfgio::saveSection(cfgPath, "MRNR", adj::mrnrKeys(set_));
    if (desc_.chip != Chip::QV5320) cfgio::saveSection(cfgPath, "TMNR", adj::tmnrKeys(set_));
}

void AutoAdjustPage::FillControls() {
    TMyIspPropertyPage::FillControls();
    // dpcMode & 1 picks one of the two modes.
    if (dpcMode_) dpcMode_->setCurrentIndex(set_.dpcMode[level_] & 1);
    fillPostNr();
    {
        // The blocker keeps setItemIndex from running RadioGroupGainLevelClick, which would send
        // the whole level.
        const QSignalBlocker block(gainLevel_);
        gainLevel_->setItemIndex(level_);
    }
    refreshChart(true);
}

void AutoAdjustPage::fillPostNr() {
    showVarTexts();
    // filling_ keeps the cell writes from reaching PostNrCellChanged.
    filling_ = true;
    for (int k = 0; k < adj::kTones; ++k) postNrY_->item(0, k)->setText(QString::number(set_.y[level_][k]));
    cb_->setValue(set_.cb[level_][0]);
    cr_->setValue(set_.cr[level_][0]);
    filling_ = false;
}

// ---- sending ----------------------------------------------------------------------

void AutoAdjustPage::writeReg(std::uint32_t address, std::uint32_t value) { device->WriteReg(address, value); }

// All of a function's registers go out in one WriteRegList call.
void AutoAdjustPage::writeRegs(const std::vector<analysis::RegWrite>& regs) {
    RegList list;
    for (const analysis::RegWrite& r : regs) list.add(r.address, r.value);
    device->WriteRegList(list.data(), list.byteLength());
}

// Changes only the masked bits: old 0x06, mask 1, bits 1 gives 0x07; if the read fails nothing is
// written.
void AutoAdjustPage::modifyReg(std::uint32_t address, std::uint32_t mask, std::uint32_t bits) {
    std::uint32_t old = 0;
    if (device->ReadReg(address, old)) device->WriteReg(address, (old & ~mask) | (bits & mask));
}

void AutoAdjustPage::sendFn(Fn f) {
    // Nothing is sent while sendEnabled is false, without a device or without a connection; the
    // level is fixed for the rest of the call.
    if (!sendEnabled || !device || !connectionUp()) return;
    const int c = level_;
    const AdjSet& s = set_;
    if (desc_.chip == Chip::QV5320) {
        // Every request matching f is sent, its ioctl code and value both chosen by
        // pointer-to-member.
        for (const Request& r : kRequests5320)
            if (r.fn == f) ioctlWriteValue(desc_.adj.*(r.code), (s.*(r.field))[c]);
        return;
    }
    std::uint32_t old = 0;
    switch (f) {
        case Fn::DpcMode: modifyReg(reg::kDpcMode, 1, std::uint32_t(s.dpcMode[c])); break;
        case Fn::DpcStrength:
            // The register's current contents go into dpcStrengthRegister together with both of
            // the level's thresholds.
            device->ReadReg(reg::kDpcStrength, old);
            writeReg(reg::kDpcStrength, adj::dpcStrengthRegister(old, s.dpcTh1[c], s.dpcTh2[c]));
            break;
        case Fn::Dpcn: writeReg(reg::kDpcn, std::uint32_t(s.dpcDpcn[c]) & 0xFF); break;
        case Fn::RawNr: writeRegs(adj::rawNrRegisters(s.nlRaw[c])); break;
        case Fn::Ctk:
            // The register at kCtkNr + 16 is read and passed to ctkRegisters, which builds the
            // list to write.
            device->ReadReg(reg::kCtkNr + 16, old);
            writeRegs(adj::ctkRegisters(s.nlCtk[c], old));
            break;
        case Fn::CiNr: writeRegs(adj::ciNrRegisters(s.nlCi[c])); break;
        case Fn::HbY: writeRegs(adj::hbRegisters(reg::kHbLuma, s.nlHbl[c])); break;
        case Fn::HbC: writeRegs(adj::hbRegisters(reg::kHbChroma, s.nlHbc[c])); break;
        case Fn::Sharpen:
            // Written only when the read succeeded, since sharpenRegister builds the new value
            // from the old one.
            if (device->ReadReg(reg::kSharpen, old)) writeReg(reg::kSharpen, adj::sharpenRegister(old, s.spLvl[c]));
            break;
        case Fn::Saturation: ioctlWriteValue(desc_.adj.setSaturation, s.saturationLvl[c]); break;
        case Fn::Var: {
            // The Y and C thresholds go out as one block; learning is on when Y is -1 and off
            // otherwise.
            const auto v = adj::tmnrVar(s.yVar[c], s.cVar[c]);
            device->IoctlWrite(desc_.adj.setTmnrVar, v.data(), sizeof v);
            ioctlWriteValue(desc_.adj.setTmnrLearn, s.yVar[c] == -1 ? 1 : 0);
            break;
        }
        case Fn::EdgeTh: ioctlWriteValue(desc_.adj.setTmnrEdgeTh, s.edgeTh[c]); break;
        // Dpc, SharpenNr and Contrast have no case, so on the QV5310 family they send nothing.
        default: break;
    }
}

void AutoAdjustPage::sendLevel() {
    if (desc_.chip == Chip::QV5320) {
        // Each sendFn call rescans kRequests5320, so every value is sent once, in table order.
        for (const Request& r : kRequests5320) sendFn(r.fn);
    } else {
        for (Fn f : kLevelSends5310) sendFn(f);
    }
}

void AutoAdjustPage::sendMrnr() {
    if (!sendEnabled || !device || !connectionUp()) return;
    // The level's y, cb and cr values go as 32-bit words, so the byte length is four times the
    // word count.
    const std::vector<std::uint32_t> block = adj::mrnrBlock(set_, level_);
    device->IoctlWrite(desc_.adj.setMrnr, block.data(), std::uint32_t(block.size() * 4));
}

void AutoAdjustPage::ButtonApplyClick() {
    // Apply sends the whole table for every level and does not check sendEnabled; Init enables its
    // button only from driver 1.3.0.
    if (!device || !connectionUp()) return;
    const std::vector<std::uint32_t> table = adj::adjTable(set_, desc_.chip);
    device->IoctlWrite(desc_.adj.table.code, table.data(), std::uint32_t(table.size() * 4));
}

// ---- the post NR values and the chart ------------------------------------------------

void AutoAdjustPage::refreshChart(bool fromScratch) {
    // The chart window is shared between pages; setTarget points its edit notice at this page
    // before each redraw.
    TFormNoiseLevelChart& chart = FormNoiseLevelChart();
    chart.setTarget(this, [this] { noiseChartEdited(); });
    chart.setThresholdGain(set_.gainTh[level_]);
    // From scratch after a level change, a refill or a new target; a plain redraw after an edit of
    // the current values.
    if (fromScratch)
        chart.redrawFromScratch(set_.y[level_], set_.cb[level_], set_.cr[level_]);
    else
        chart.redraw(set_.y[level_], set_.cb[level_], set_.cr[level_]);
}

void AutoAdjustPage::noiseChartEdited() {
    const TFormNoiseLevelChart& chart = FormNoiseLevelChart();
    // The chart's edited arrays replace the current level's, the cells and rows are refilled and
    // the block is sent.
    set_.y[level_] = chart.y();
    set_.cb[level_] = chart.cb();
    set_.cr[level_] = chart.cr();
    fillPostNr();
    sendMrnr();
}

void AutoAdjustPage::PostNrCellChanged(int column) {
    QTableWidgetItem* item = postNrY_->item(0, column);
    bool ok = false;
    const int v = item->text().trimmed().toInt(&ok);
    // Clamped to 1 to kNoiseMax, so typing 0 keeps 1; text that is not a number leaves the old
    // value and sends nothing.
    if (ok) set_.y[level_][column] = std::clamp(v, 1, kNoiseMax);
    // The cell shows what is kept, whatever was typed.
    filling_ = true;
    item->setText(QString::number(set_.y[level_][column]));
    filling_ = false;
    if (!ok) return;
    refreshChart(false);
    sendMrnr();
}

void AutoAdjustPage::ButtonNoiseChartClick() {
    TFormNoiseLevelChart& chart = FormNoiseLevelChart();
    // A chart last drawn for another page is redrawn from scratch for this one before it is shown.
    if (chart.target() != this) refreshChart(true);
    if (!chart.shown()) chart.show();
    chart.raise();
}

// ---- values from outside the page's controls -------------------------------------------

std::int32_t AutoAdjustPage::valueOf(Field f, int level) const {
    // The level goes through adj::clampLevel against kTopLevel, whereas setValue ignores a level
    // outside 0 to kTopLevel.
    level = adj::clampLevel(level, adj::kTopLevel);
    switch (f) {
        case Field::Cb: return set_.cb[level][0];
        case Field::Cr: return set_.cr[level][0];
        case Field::RawNr: return set_.nlRaw[level];
        case Field::CiNr: return set_.nlCi[level];
        case Field::Dpc: return set_.nlDpc[level];
        case Field::Sharpen: return set_.spLvl[level];
        case Field::Saturation: return set_.saturationLvl[level];
        case Field::Contrast: return set_.ceLvl[level];
        case Field::Tmnr: return set_.tmnrLvl[level];
    }
    return 0;
}

void AutoAdjustPage::setValue(Field f, int level, std::int32_t v) {
    if (level < 0 || level > adj::kTopLevel) return;
    struct Target {
        Levels AdjSet::*field;
        Fn fn;
    };
    // Cb and Cr return a null field here and take the MRNR path below.
    auto target = [f]() -> Target {
        switch (f) {
            case Field::RawNr: return {&AdjSet::nlRaw, Fn::RawNr};
            case Field::CiNr: return {&AdjSet::nlCi, Fn::CiNr};
            case Field::Dpc: return {&AdjSet::nlDpc, Fn::Dpc};
            case Field::Sharpen: return {&AdjSet::spLvl, Fn::Sharpen};
            case Field::Saturation: return {&AdjSet::saturationLvl, Fn::Saturation};
            case Field::Contrast: return {&AdjSet::ceLvl, Fn::Contrast};
            case Field::Tmnr: return {&AdjSet::tmnrLvl, Fn::Var};
            default: return {nullptr, Fn::Var};
        }
    }();
    if (f == Field::Cb) set_.cb[level][0] = v;
    if (f == Field::Cr) set_.cr[level][0] = v;
    if (target.field) (set_.*target.field)[level] = v;
    // Values for other levels are only stored; the controls refill and the value is sent only for
    // the current level.
    if (level != level_) return;
    {
        // SendPause keeps the refill of the bound controls from sending; the one send follows
        // after it.
        const SendPause quiet(*this);
        TMyIspPropertyPage::FillControls();
        fillPostNr();
    }
    if (target.field) {
        sendFn(target.fn);
    } else {
        refreshChart(false);
        sendMrnr();
    }
}

// ---- levels, Init, Finish --------------------------------------------------------

void AutoAdjustPage::RadioGroupGainLevelClick(int index) {
    // While calibrating, the AE maximum gain follows the selected level's threshold.
    level_ = adj::clampLevel(index, levels_.top);
    if (calibrating_ && sendEnabled) ioctlWriteValue(AE_IOC_SET_MAX_GAIN, set_.gainTh[level_]);
    {
        const SendPause quiet(*this);
        TMyIspPropertyPage::FillControls();
        if (dpcMode_) dpcMode_->setCurrentIndex(set_.dpcMode[level_] & 1);
        fillPostNr();
    }
    refreshChart(true);  // the chart's notice sends the level's post NR block
    // sendLevel then sends every function of the level in table order, and levelSelected follows
    // all sends.
    sendLevel();
    levelSelected();
}

void AutoAdjustPage::rebuildLevelItems() {
    QStringList labels;
    for (const std::string& l : adj::gainLabels(levels_)) labels << QString::fromStdString(l);
    // Keeps replacing the items from running the click handler.
    const QSignalBlocker block(gainLevel_);
    gainLevel_->setItems(labels);
}

// Blocks the GUI thread for the settle time; 0 or less skips it.
void AutoAdjustPage::settle(int ms) {
    if (ms > 0) QThread::msleep(std::uint32_t(ms));
}

bool AutoAdjustPage::readMaximumGain(std::int64_t& m) {
    std::int32_t sensorMax = 0, ispLimit = 0, aeMax = 0;
    // Only the sensor maximum decides success; when it fails m is 0 whatever the other two reads
    // gave.
    const bool ok = ioctlReadValue(SENSOR_IOC_GET_MAX_GAIN, sensorMax);
    ioctlReadValue(AE_IOC_GET_ISP_GAIN_LIMIT, ispLimit);
    ioctlReadValue(AE_IOC_GET_MAX_GAIN, aeMax);
    m = ok ? adj::maximumGain(sensorMax, ispLimit, aeMax) : 0;
    return ok;
}

void AutoAdjustPage::ButtonInitClick() {
    if (!device || !connectionUp() || calibrating_) return;
    const ChipCodes& k = desc_.codes;
    // Keeps the camera's current value for Finish, then switches the setting off.
    auto clear = [this](std::uint32_t get, std::uint32_t set, std::int32_t& keep) {
        ioctlReadValue(get, keep);
        ioctlWriteValue(set, 0);
    };
    clear(AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC, saved_.autoDrc);
    clear(AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST, saved_.autoContrast);
    // Read as the camera expects before auto adjust goes off; not used further.
    std::int32_t unused = 0;
    for (std::uint32_t code : {SENSOR_IOC_GET_EXPOSURE, SENSOR_IOC_GET_GAIN, AE_IOC_GET_PARAM7})
        ioctlReadValue(code, unused);
    // Adjust enable is saved and cleared after auto DRC and auto contrast, and the settle wait
    // comes before the maximum gain is read.
    clear(k.getAdjustEnable, k.setAdjustEnable, saved_.adjustEnable);
    if (desc_.adj.aeOnAtInitAndFinish) ioctlWriteValue(AE_IOC_SET_ENABLE, 1);
    settle(initSettleMs);

    std::int64_t maxGain = 0;
    readMaximumGain(maxGain);
    const std::optional<adj::GainLevels> levels = adj::gainLevels(maxGain);
    if (!levels) {
        // No level list without a maximum gain: put the camera back as it was.
        ioctlWriteValue(k.setAdjustEnable, saved_.adjustEnable);
        ioctlWriteValue(AE_IOC_SET_AUTO_DRC, saved_.autoDrc);
        ioctlWriteValue(AE_IOC_SET_AUTO_CONTRAST, saved_.autoContrast);
        gui::prompter().message(QStringLiteral("The sensor's maximum gain reads %1: the gain levels cannot be set.")
                                    .arg(maxGain),
                                QStringLiteral("Error"), gui::Icon::Error);
        return;
    }
    levels_ = *levels;
    set_.gainTh = levels_.threshold;
    // From here the page is calibrating: editing opens, Apply and the edge threshold depend on the
    // driver version, and level 0 is selected.
    calibrating_ = true;
    rebuildLevelItems();
    setEditing(true);
    procedure_->enter();
    apply_->setEnabled(device->DriverVersionAtLeast(1, 3, 0));
    if (edgeTh_) edgeTh_->setEnabled(device->DriverVersionAtLeast(0, 0, 2));
    levelsChanged();
    {
        const QSignalBlocker block(gainLevel_);
        // Set under the blocker and the handler called directly, so level 0 is sent exactly once
        // even if it was already selected.
        gainLevel_->setItemIndex(0);
    }
    RadioGroupGainLevelClick(0);
    timer_->start();
    showReadings(true);
}

// Used by Finish and by a failed poll: stops polling, hides the readings, locks editing, then
// emits calibrationEnded.
void AutoAdjustPage::endCalibration() {
    timer_->stop();
    showReadings(false);
    calibrating_ = false;
    procedure_->leave();
    apply_->setEnabled(false);
    setEditing(false);
    calibrationEnded();
}

void AutoAdjustPage::ButtonFinishClick() {
    if (!calibrating_) return;
    const ChipCodes& k = desc_.codes;
    // Restores the three saved settings and sets the AE maximum gain to the top level's threshold;
    // copyUp runs after calibration has ended.
    ioctlWriteValue(k.setAdjustEnable, saved_.adjustEnable);
    ioctlWriteValue(AE_IOC_SET_AUTO_DRC, saved_.autoDrc);
    ioctlWriteValue(AE_IOC_SET_AUTO_CONTRAST, saved_.autoContrast);
    ioctlWriteValue(AE_IOC_SET_MAX_GAIN, set_.gainTh[levels_.top]);
    if (desc_.adj.aeOnAtInitAndFinish) ioctlWriteValue(AE_IOC_SET_ENABLE, 1);
    settle(finishSettleMs);
    endCalibration();
    adj::copyUp(set_, levels_.top);
}

bool AutoAdjustPage::IsInInitMode() { return procedure_->running(); }

// Each handler keeps its own guard: Init does nothing while calibrating or without a connection,
// Finish nothing outside calibration.
void AutoAdjustPage::SetInitMode(bool enter) {
    if (enter)
        ButtonInitClick();
    else
        ButtonFinishClick();
}

void AutoAdjustPage::Timer1Timer() {
    if (!calibrating_) return;
    std::int32_t gain = 0, y = 0, isp = 0;
    // Gain and Y must both read; the ISP gain read is not checked and enters the total gain with
    // the sensor gain.
    if (!ioctlReadValue(SENSOR_IOC_GET_GAIN, gain) || !ioctlReadValue(AE_IOC_GET_CURRENTY, y)) {
        // The camera stopped answering: the live display ends, "Init" is offered again.
        endCalibration();
        return;
    }
    ioctlReadValue(desc_.adj.getIspGain, isp);
    const bool is20 = desc_.chip == Chip::QV5320;
    gain_->setText(QString::asprintf(is20 ? "Gain : %.2fX" : "Total Gain: %.2fX", adj::totalGain(gain, isp)));
    y_->setText(QString::asprintf(is20 ? " Y: %d" : "Current Y: %d", y));
    // The chart gets the sensor gain alone, not the total.
    FormNoiseLevelChart().setSensorGain(gain);
}

}  // namespace qv::pages
