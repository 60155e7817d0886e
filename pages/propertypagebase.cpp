#include "pages/propertypagebase.h"

#include <QDir>
#include <QFileInfo>
#include <QTabWidget>

#include "gui/prompter.h"
#include "link/deviceinf.h"
#include "link/socketinf.h"
#include "pages/common/cfgio.h"

namespace qv::pages {

namespace {
QString& dialogPath() {
    static QString path;
    return path;
}
}  // namespace

void setDialogCfgPath(const QString& cfgPath) { dialogPath() = cfgPath; }
QString dialogCfgPath() { return dialogPath(); }

TMyIspPropertyPage::TMyIspPropertyPage(QWidget* parent) : QWidget(parent) {
    // Pages stack inside the tuning window's page panel; each paints its own
    // background so the one in front hides the ones behind.
    setAutoFillBackground(true);
}

TMyIspPropertyPage::~TMyIspPropertyPage() = default;

bool TMyIspPropertyPage::PageHide() {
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
    if (!cfg.isEmpty()) proposed = QFileInfo(cfg).absoluteDir().filePath(fileName);
    QString path = gui::prompter().saveFile(QStringLiteral("Dump Cfg"), proposed, filter);
    if (path.isEmpty()) return false;
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".cfg");
    if (!cfgio::fileWritable(path)) {
        gui::prompter().message(QStringLiteral("Cannot write \"%1\".").arg(path), QStringLiteral("Error"),
                                gui::Icon::Error);
        return false;
    }
    SaveCfg(path);
    cfgio::convertToLf(path);
    return true;
}

bool TMyIspPropertyPage::sendValue(uint32_t code, int32_t value) {
    if (!sendEnabled || !device) return false;
    return CmdWrite(device->commandConnection, code, 0, &value, 4);
}

bool TMyIspPropertyPage::ioctlWriteValue(uint32_t code, int32_t value) {
    return device && device->IoctlWrite(code, &value, 4);
}

bool TMyIspPropertyPage::ioctlReadValue(uint32_t code, int32_t& value) {
    return device && device->IoctlRead(code, &value, 4);
}

bool TMyIspPropertyPage::connectionUp() const { return device && IsChannelActive(device->commandConnection); }

}  // namespace qv::pages
