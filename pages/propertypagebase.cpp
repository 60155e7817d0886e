/*
 * The base of all tuning pages, plus process-wide hooks kept in function-local statics: the dialog
 * cfg path, the main window's upload-control switch and its picture source. A page binds controls
 * to values with bind; each Bound keeps fill and take closures, the value accessors and a Send
 * route, and a control's change signal calls commit, which stores the value and sends it. PageOpen
 * loads the cfg and fills the controls with sendEnabled off, so only IoctlAlways routes reach the
 * device during filling. The rest writes cfg files through the prompter and carries 4-byte values
 * to and from the device.
 */
#include "pages/propertypagebase.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>

#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "link/socketinf.h"
#include "pages/common/cfgio.h"
#include "pages/radiogroup.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace {
QString& dialogPath() {
    static QString path;
    return path;
}
std::function<void(bool)>& uploadControlsHook() {
    static std::function<void(bool)> hook;
    return hook;
}
MainPictureSource& pictureSource() {
    static MainPictureSource source;
    return source;
}
}  // namespace

void setMainPictureSource(MainPictureSource source) { pictureSource() = std::move(source); }
// Without a source set, or without its picture callback, this gives an empty image.
QImage mainWindowPicture() { return pictureSource().picture ? pictureSource().picture() : QImage(); }
// An unset callback counts as false.
bool mainWindowScaledStream() { return pictureSource().scaledStream && pictureSource().scaledStream(); }

void setDialogCfgPath(const QString& cfgPath) { dialogPath() = cfgPath; }
QString dialogCfgPath() { return dialogPath(); }

void setUploadControlsHook(std::function<void(bool enabled)> hook) { uploadControlsHook() = std::move(hook); }
void enableUploadControls(bool enabled) {
    // Without a hook, as when no main window exists, nothing happens.
    if (uploadControlsHook()) uploadControlsHook()(enabled);
}

TMyIspPropertyPage::TMyIspPropertyPage(QWidget* parent) : QWidget(parent) {
    // Pages stack inside the tuning window's page panel; each paints its own
    // background so the one in front hides the ones behind.
    setAutoFillBackground(true);
}

TMyIspPropertyPage::~TMyIspPropertyPage() = default;

void TMyIspPropertyPage::PageOpen(const QString& cfgPath) {
    LoadCfg(cfgPath);
    // Filling fires the controls' change signals; with sendEnabled off those commits still store
    // values, but Cmd and Ioctl sends are skipped.
    sendEnabled = false;
    FillControls();
    sendEnabled = true;
}

void TMyIspPropertyPage::bind(ScrollEditPair* pair, ValueRef value, Send send) {
    bound_.push_back({[pair, get = value.get] { pair->setValue(get()); },
                      [pair, set = value.set] { set(pair->value()); }, value, send});
    // The lambda captures a copy of the Bound, not a reference into bound_, so a later push_back
    // that moves the vector leaves it valid.
    connect(pair, &ScrollEditPair::committed, this, [this, b = bound_.back()](int v) { commit(b, v); });
}

void TMyIspPropertyPage::bind(QCheckBox* box, ValueRef value, Send send) {
    bound_.push_back({[box, get = value.get] { box->setChecked(get() != 0); },
                      [box, set = value.set] { set(box->isChecked() ? 1 : 0); }, value, send});
    // Filling changes the check too; with sendEnabled false only IoctlAlways sends.
    connect(box, &QCheckBox::toggled, this, [this, b = bound_.back()](bool on) { commit(b, on ? 1 : 0); });
}

void TMyIspPropertyPage::bind(RadioGroup* group, ValueRef value, Send send) {
    bound_.push_back({[group, get = value.get] { group->setItemIndex(get()); },
                      [group, set = value.set] { set(group->itemIndex()); }, value, send});
    connect(group, &RadioGroup::itemIndexChanged, this, [this, b = bound_.back()](int i) { commit(b, i); });
}

void TMyIspPropertyPage::commit(const Bound& b, int32_t value) {
    b.value.set(value);
    sendBy(b.send, value);
}

bool TMyIspPropertyPage::sendBy(Send send, int32_t value) {
    // Code 0 means the value has no device target.
    if (send.code == 0) return false;
    switch (send.route) {
        case Route::Cmd: return sendValue(send.code, value);
        // Ioctl is held back while filling; IoctlAlways is not. Cmd is held back too, inside
        // sendValue.
        case Route::Ioctl: return sendEnabled && ioctlWriteValue(send.code, value);
        case Route::IoctlAlways: return ioctlWriteValue(send.code, value);
        case Route::Keep: return false;
    }
    return false;
}

void TMyIspPropertyPage::FillControls() {
    for (const Bound& b : bound_) b.fill();
}

void TMyIspPropertyPage::TakeControls() {
    for (const Bound& b : bound_) b.take();
}

void TMyIspPropertyPage::SendBound() {
    for (const Bound& b : bound_) {
        // Every bound value with a code goes over the command route, whatever its Route, and only
        // when sendEnabled and a device are set.
        if (b.send.code != 0) sendValue(b.send.code, b.value.get());
    }
}

QPushButton* TMyIspPropertyPage::dumpCfgButton(QWidget* parent, const char* name, const QString& fileName,
                                               const QString& filter) {
    auto* button = new QPushButton(QStringLiteral("Dump Cfg"), parent);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [this, fileName, filter] { DumpCfg(fileName, filter); });
    return button;
}

bool TMyIspPropertyPage::PageHide() {
    // Pages share one panel, so hiding only drops this page below the others.
    lower();
    return true;
}

void TMyIspPropertyPage::PageShow() { raise(); }

void TMyIspPropertyPage::ReloadCfg() {}

bool TMyIspPropertyPage::IsInInitMode() { return false; }

void TMyIspPropertyPage::SetInitMode(bool) {}

void TMyIspPropertyPage::hideTab(const QString& caption) {
    for (QTabWidget* tabs : findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == caption) tabs->setTabVisible(i, false);
        }
    }
}

bool TMyIspPropertyPage::DumpCfg(const QString& fileName, const QString& filter) {
    QString proposed = fileName;
    const QString cfg = dialogCfgPath();
    // With a cfg path, the name is proposed in the cfg's directory; otherwise the bare name is
    // used as it is.
    if (!cfg.isEmpty()) proposed = QFileInfo(cfg).absoluteDir().filePath(fileName);
    QString path = gui::prompter().saveFile(QStringLiteral("Dump Cfg"), proposed, filter);
    if (path.isEmpty()) return false;
    // Example: fileName "awb.cfg" and a chosen "/x/out" give "/x/out.cfg"; a path that already has
    // a suffix is kept.
    if (QFileInfo(path).suffix().isEmpty()) path += '.' + QFileInfo(fileName).suffix();
    return writeCfgFile(path);
}

bool TMyIspPropertyPage::writeCfgFile(const QString& path) {
    if (!cfgio::fileWritable(path)) {
        gui::prompter().message(QStringLiteral("Cannot write \"%1\".").arg(path), QStringLiteral("Error"),
                                gui::Icon::Error);
        return false;
    }
    DumpKeys(path);
    // Line endings are turned to LF after DumpKeys has written the file.
    cfgio::convertToLf(path);
    return true;
}

bool TMyIspPropertyPage::sendValue(uint32_t code, int32_t value) {
    if (!sendEnabled || !device) return false;
    // The value goes out as its 4 raw bytes, with 0 as the second argument.
    return CmdWrite(device->commandConnection, code, 0, &value, 4);
}

bool TMyIspPropertyPage::ioctlWriteValue(uint32_t code, int32_t value) {
    return device && device->IoctlWrite(code, &value, 4);
}

bool TMyIspPropertyPage::ioctlReadValue(uint32_t code, int32_t& value) {
    return device && device->IoctlRead(code, &value, 4);
}

void TMyIspPropertyPage::keepAndWrite(uint32_t get, uint32_t set, std::optional<int32_t>& kept, int32_t value) {
    int32_t v = 0;
    // kept is nullopt when the read fails, and the new value is written anyway; writeKept then
    // restores nothing.
    kept = ioctlReadValue(get, v) ? std::optional(v) : std::nullopt;
    ioctlWriteValue(set, value);
}

void TMyIspPropertyPage::writeKept(uint32_t set, const std::optional<int32_t>& kept) {
    if (kept) ioctlWriteValue(set, *kept);
}

bool TMyIspPropertyPage::connectionUp() const { return device && IsChannelActive(device->commandConnection); }

}  // namespace qv::pages
