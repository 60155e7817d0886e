/*
 * Keeps the optical-black model, shows it on three slider rows and writes it to the ISP registers.
 * LoadCfg fills the model and the bars. Every committed scroll runs ApplyAll, which reads the
 * offsets back from the edit texts into the model and then writes the registers. With "Sync RGB"
 * checked, the G and B bars follow R. Init stores each camera value it can read into saved_ before
 * changing it. Restore writes back only the values that were stored, and only while the procedure
 * is running.
 */
#include "pages/common/colorob.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "analysis/ispinit.h"
#include "link/deviceinf.h"
#include "pages/common/cfgio.h"
#include "pages/pagekit.h"
#include "pages/radiogroup.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace ob = analysis::ob;

namespace {
// Indices into rows_ and kRows.
constexpr int kRowR = 0, kRowG = 1, kRowB = 2;
constexpr SliderRow kRows[3] = {
    {"R Offset", "ScrollBarR", "EditR", 0, ob::kMaxPosition, 0},
    {"G Offset", "ScrollBarG", "EditG", 0, ob::kMaxPosition, 0},
    {"B Offset", "ScrollBarB", "EditB", 0, ob::kMaxPosition, 0},
};
constexpr const char* kEditColours[3] = {"red", "green", "blue"};
constexpr int kSettleMs = 1000;     // the exposure loop settles once before it is frozen
constexpr std::int32_t kUnityGain = 64;  // sensor gain in 1/64 steps
constexpr std::uint32_t kAutoContrastSlot = 3;

// The switches Init reads, clears and Restore writes back, in that order:
// DRC strength, auto adjust enable, auto DRC, auto contrast, FUNC48.
struct SwitchCode {
    std::uint32_t get, set;
};
// The order must match Saved::switches and kAutoContrastSlot (index 3).
std::array<SwitchCode, 5> switchCodes(const ChipCodes& c) {
    return {{{c.getDrcStrength, c.setDrcStrength},
             {c.getAdjustEnable, c.setAdjustEnable},
             {AE_IOC_GET_AUTO_DRC, AE_IOC_SET_AUTO_DRC},
             {AE_IOC_GET_AUTO_CONTRAST, AE_IOC_SET_AUTO_CONTRAST},
             {c.getFunc48, c.setFunc48}}};
}

// The offset an edit box shows (its text is -4 x the bar's position).
std::int32_t editOffset(const ScrollEditPair* row) { return row->edit()->text().trimmed().toInt(); }
}  // namespace

ColorObPage::ColorObPage(const ColorObDesc& desc, QWidget* parent) : ProcedurePage(parent), desc_(desc) {
    pageName = QStringLiteral("ColorOB");
    setWindowTitle(pageName);
    resize(615, 375);
    // The default blocks the calling thread for the whole wait; setSettleWait replaces it.
    settleWait_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

    QGroupBox* procedure = procedureGroup(this);
    procedure->setTitle(QStringLiteral("Procedure"));
    init_ = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    addArrow(procedure);
    addArrow(procedure, QStringLiteral("Adjust RGB offset"));
    addArrow(procedure);
    addToGroup(procedure, dumpCfgButton(procedure, "ButtondumpCfg", QStringLiteral("COB.cfg")));
    addArrow(procedure);
    restore_ = addButton(procedure, "ButtonRestore", QStringLiteral("Restore"), false);
    auto* startPixel = new RadioGroup(QStringLiteral("Start pixel"),
                                      {QStringLiteral("R"), QStringLiteral("Gr "), QStringLiteral("Gb "), QStringLiteral("B")},
                                      4, procedure);
    startPixel->setObjectName(QStringLiteral("RadioGroupStartPixel"));
    startPixel->setItemIndex(0);
    startPixel->setVisible(false);  // kept for the form's sake; the offsets do not depend on it
    // running() on this object gates both Init (must not be running) and Restore (must be
    // running).
    procedure_ = std::make_unique<InitProcedure>(init_, std::initializer_list<QWidget*>{restore_},
                                                 std::initializer_list<QWidget*>{}, false);
    connect(init_, &QPushButton::clicked, this, &ColorObPage::ButtonInitClick);
    connect(restore_, &QPushButton::clicked, this, &ColorObPage::ButtonRestoreClick);

    auto* offsets = new QWidget(this);
    offsets->setObjectName(QStringLiteral("PanelOffsets"));
    RowGrid grid(offsets);
    sync_ = grid.check(nullptr, "CheckBoxSyncRGB", "Sync RGB");
    sync_->setChecked(true);
    for (int i = 0; i < 3; ++i) {
        ScrollEditPair* row = grid.slider(kRows[i]);
        // The edit shows the bar position multiplied by kStep, and ApplyAll reads that shown
        // value.
        row->setShownFactor(ob::kStep);
        row->edit()->setReadOnly(true);
        row->edit()->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; }").arg(kEditColours[i]));
        // Each committed scroll sends all three offsets, not just the row that moved.
        connect(row, &ScrollEditPair::committed, this, [this] { ApplyAll(); });
        rows_[std::size_t(i)] = row;
    }
    grid.finish();
    // After the R pair's own mirror: G and B follow, their own change events show their offsets.
    connect(rows_[kRowR]->bar(), &QScrollBar::valueChanged, this, &ColorObPage::syncFromR);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(procedure);
    layout->addWidget(offsets, 1);
}

ColorObPage::~ColorObPage() = default;

void ColorObPage::syncFromR(int position) {
    if (!sync_->isChecked()) return;
    rows_[kRowG]->setValue(position);
    rows_[kRowB]->setValue(position);
}

void ColorObPage::showOffsets() {
    // The G bar takes its value from Gr; ApplyAll later sets both greens from G.
    rows_[kRowR]->setValue(ob::positionOf(model_.ob[ob::kR]));
    rows_[kRowG]->setValue(ob::positionOf(model_.ob[ob::kGr]));
    rows_[kRowB]->setValue(ob::positionOf(model_.ob[ob::kB]));
}

void ColorObPage::PageOpen(const QString& cfgPath) {
    // Sending is enabled before ApplyAll. The Restore call returns at once unless a procedure is
    // running.
    LoadCfg(cfgPath);
    sendEnabled = true;
    ApplyAll();
    ButtonRestoreClick();
}

void ColorObPage::LoadCfg(const QString& cfgPath) {
    model_ = cfgio::loadSection(cfgPath, ob::kSection, ob::load);
    // What the bars show is what the next ApplyAll sends and the next save writes.
    showOffsets();
}

void ColorObPage::SaveCfg(const QString& cfgPath) { cfgio::saveSection(cfgPath, ob::kSection, ob::keys(model_)); }

void ColorObPage::ApplyAll() {
    // The model is updated even when nothing is sent, so SaveCfg writes what the edits show.
    model_.ob = {editOffset(rows_[kRowR]), editOffset(rows_[kRowG]), editOffset(rows_[kRowG]), editOffset(rows_[kRowB])};
    // Only the device pointer is checked here, not connectionUp.
    if (!sendEnabled || !device) return;
    for (const analysis::RegWrite& w : ob::registers(model_.ob)) device->WriteReg(w.address, w.value);
}

void ColorObPage::startProcedure() {
    // If Init returns early (no connection, or already running), ApplyAll still runs.
    ButtonInitClick();
    ApplyAll();
}

void ColorObPage::endProcedure() { ButtonRestoreClick(); }

// ---- Init / Restore -------------------------------------------------------

void ColorObPage::ButtonInitClick() {
    if (!connectionUp() || procedure_->running()) return;
    const ChipCodes& c = desc_.codes;
    // Clears values kept by an earlier run, so Restore never writes stale values.
    saved_ = {};
    std::int32_t mode = 0;
    // If the read fails, mode stays 0 and the sensor mode is neither saved nor written.
    if (ioctlReadValue(c.getSensorMode, mode)) saved_.sensorMode = mode;
    if (mode != 0) ioctlWriteValue(c.setSensorMode, 0);
    initSwitches();
    // The exposure loop settles once on the dark frame, then stays frozen
    // at that exposure with the sensor gain at 1x.
    ioctlWriteValue(AE_IOC_SET_ENABLE, 1);
    settleWait_(kSettleMs);
    ioctlWriteValue(AE_IOC_SET_ENABLE, 0);
    std::int32_t exposure = 0;
    // The value read after the loop settles becomes the fixed sensor exposure. This step is
    // skipped if the read fails.
    if (ioctlReadValue(AE_IOC_GET_PARAM7, exposure)) ioctlWriteValue(SENSOR_IOC_SET_EXPOSURE, exposure);
    ioctlWriteValue(SENSOR_IOC_SET_GAIN, kUnityGain);
    // DRC strength and sensor mode are kept a second time, in their own slots. Restore writes
    // these copies first and the first-kept values later (switches[0], sensorMode), so the values
    // from before Init are the ones that remain.
    keepAndWrite(c.getDrcStrength, c.setDrcStrength, saved_.drcAgain);
    keepAndWrite(c.getSensorMode, c.setSensorMode, saved_.sensorModeAgain);
    initRegisters();
    procedure_->enter();
}

void ColorObPage::initSwitches() {
    const auto codes = switchCodes(desc_.codes);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // When the chip has no auto contrast, its slot in saved_.switches stays empty.
        if (i == kAutoContrastSlot && !desc_.autoContrast) continue;
        keepAndWrite(codes[i].get, codes[i].set, saved_.switches[i]);
    }
}

void ColorObPage::initRegisters() {
    std::uint32_t v = 0;
    // initControl gives, for this chip, the value to keep and the value to write. Nothing happens
    // if the read fails.
    if (device->ReadReg(reg::kControl, v)) {
        const ob::ControlInit c = ob::initControl(desc_.codes.chip, v);
        saved_.reg8 = c.kept;
        device->WriteReg(reg::kControl, c.written);
    }
    // Only chips whose description sets keepsReg12 change register 12; the value is masked with
    // kReg12InitMask.
    if (desc_.keepsReg12 && device->ReadReg(ob::kReg12, v)) {
        saved_.reg12 = v;
        device->WriteReg(ob::kReg12, v & ob::kReg12InitMask);
    }
    std::uint32_t r254 = 0, r258 = 0;
    // Both registers must read successfully before either one is kept. The pair writes are derived
    // from r258.
    if (device->ReadReg(reg::kInit254, r254) && device->ReadReg(reg::kInit258, r258)) {
        saved_.reg254 = r254;
        saved_.reg258 = r258;
        for (const analysis::RegWrite& w : analysis::initPairRegisters(r258)) device->WriteReg(w.address, w.value);
    }
    // These matrix writes happen every time and are not saved, so Restore does not undo them.
    for (const analysis::RegWrite& w : analysis::initMatrixRegisters()) device->WriteReg(w.address, w.value);
}

void ColorObPage::ButtonRestoreClick() {
    if (!connectionUp() || !procedure_->running()) return;
    const ChipCodes& c = desc_.codes;
    RegList list;
    // Only registers with a kept value go into the list, and they are sent in one list write; an
    // empty list sends nothing.
    for (const auto& [address, value] : {std::pair{reg::kControl, saved_.reg8}, std::pair{ob::kReg12, saved_.reg12},
                                         std::pair{reg::kInit254, saved_.reg254}, std::pair{reg::kInit258, saved_.reg258}})
        if (value) list.add(address, *value);
    if (list.count()) device->WriteRegList(list.data(), list.byteLength());
    // The exposure loop is enabled again whether or not it was enabled before Init.
    ioctlWriteValue(AE_IOC_SET_ENABLE, 1);
    writeKept(c.setDrcStrength, saved_.drcAgain);
    writeKept(c.setSensorMode, saved_.sensorModeAgain);
    writeKept(c.setSensorMode, saved_.sensorMode);
    const auto codes = switchCodes(c);
    // Writes the switches back in the same order Init kept them.
    for (std::size_t i = 0; i < codes.size(); ++i) writeKept(codes[i].set, saved_.switches[i]);
    procedure_->leave();
}

}  // namespace qv::pages
