#include "app/cfgcommands.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QToolButton>

#include "app/mainform.h"
#include "cfg/fileio.h"
#include "cfg/lineends.h"
#include "gui/prompter.h"

namespace qv::app {

namespace {

std::string local(const QString& path) { return path.toLocal8Bit().toStdString(); }

QString dirOf(const QString& path) {
    QFileInfo fi(path);
    return fi.exists() ? fi.absolutePath() : QString();
}

// Leaves the shown page's Init mode for the life of the guard and enters it
// again afterwards, so whole-file commands see the page's real values.
class InitModePause {
public:
    explicit InitModePause(TMyInputDev* dev) : dev_(dev), was_(dev && dev->IsInInitMode()) {
        if (was_) dev_->SetInitMode(false);
    }
    ~InitModePause() {
        if (was_) dev_->SetInitMode(true);
    }
    InitModePause(const InitModePause&) = delete;
    InitModePause& operator=(const InitModePause&) = delete;

private:
    TMyInputDev* dev_;
    bool was_;
};

}  // namespace

CfgCommands::CfgCommands(TFormMain& form) : form_(form) {}

void CfgCommands::BtnSetIniClick() {
    const QString path = gui::prompter().openFile(&form_, QStringLiteral("Load cfg"),
                                                  form_.startFolder(FolderKind::Cfg, dirOf(form_.currentCfgPath)),
                                                  QStringLiteral("Config File (*.cfg);;Any File (*)"));
    if (path.isEmpty()) return;
    form_.rememberFolder(FolderKind::Cfg, path);
    TMyInputDev* dev = form_.device();
    if (!dev) return;
    InitModePause pause(dev);
    if (dev->LoadCfgToPages(local(path))) {
        form_.currentCfgPath = path;
        form_.SetInfoStr(RowConfigFile, QFileInfo(path).fileName());
        dev->UploadCfg(local(path));  // a failed upload here is not reported
    } else {
        form_.error(QStringLiteral("Config file doest not match!"));
    }
}

void CfgCommands::BtnSaveAsClick() {
    const QString dir = form_.startFolder(FolderKind::Cfg, dirOf(form_.currentCfgPath));
    QString path = gui::prompter().saveFile(&form_, QStringLiteral("Save cfg"), dir.isEmpty() ? QString() : dir + '/',
                                            QStringLiteral("ini File (*.cfg)"));
    if (path.isEmpty()) return;
    form_.rememberFolder(FolderKind::Cfg, path);
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".cfg");
    if (QFileInfo::exists(path)) {
        if (!gui::prompter().question(&form_, QStringLiteral("Are you sure to overwrite?"), QStringLiteral("Overwrite")))
            return;
    } else if (QFileInfo::exists(form_.currentCfgPath)) {
        // A new file starts as a copy of the current one, so keys no page
        // owns are kept.
        if (!cfg::CopyFileAtomic(local(form_.currentCfgPath), local(path))) {
            form_.error(QStringLiteral("Cannot write \"%1\".").arg(path));
            return;
        }
    }
    if (TMyInputDev* dev = form_.device()) dev->SaveCfgFromPages(local(path));
    cfg::ConvertToLfLineEnds(local(path));
}

void CfgCommands::BtnUploadClick() {
    TMyInputDev* dev = form_.device();
    if (!dev) return;
    InitModePause pause(dev);
    const std::string path = local(form_.currentCfgPath);
    dev->SaveCfgFromPages(path);
    cfg::ConvertToLfLineEnds(path);
    if (!dev->UploadCfg(path))
        gui::prompter().message(&form_, QStringLiteral("Fail to upload CFG !"), QStringLiteral("Error!"),
                                gui::Icon::None);
}

void CfgCommands::RadioGroupCfgClick(int index) {
    if (index == form_.cfgSwitchPosition) return;
    TMyInputDev* dev = form_.device();
    if (!dev) return;
    InitModePause pause(dev);
    form_.cfgSwitchPosition = index;
    const std::string current = local(form_.toolFile(QStringLiteral("current.tmp")));
    if (index == 1) {  // "Current"
        dev->LoadCfgToPages(current);
        dev->UploadCfg(current);
        dev->EnableTuning(true);
        form_.BtnSetIni->setEnabled(true);
        form_.BtnUpload->setEnabled(true);
    } else {  // "Default": keep the edits, then show the camera's own configuration
        const std::string def = local(form_.toolFile(QStringLiteral("default.tmp")));
        dev->SaveCfgFromPages(current);
        cfg::ConvertToLfLineEnds(current);
        dev->LoadCfgToPages(def);
        dev->UploadCfg(def);
        dev->EnableTuning(false);
        form_.BtnSetIni->setEnabled(false);
        form_.BtnUpload->setEnabled(false);
    }
}

bool CfgCommands::BtnControlClick() {
    TMyInputDev* dev = form_.device();
    if (!dev) return true;
    if (dev->ShowTuningWindow(local(form_.currentCfgPath))) {
        windowOpened_[form_.deviceKind() == 1 ? 1 : 0] = true;
        form_.RadioGroupCfg->setEnabled(true);
        // While the switch stands on "Default" the pages stay read-only.
        dev->EnableTuning(form_.cfgSwitchPosition == 1);
    }
    return true;
}

void CfgCommands::DeviceOpened(bool downloaded) {
    TMyInputDev* dev = form_.device();
    if (!dev) return;
    for (int kind = 0; kind < 2; ++kind) {
        TMyInputDev* other = form_.deviceOfKind(kind);
        if (other == dev || !other->tuningHost()) continue;
        // The other chip's window belongs to a camera that is gone.
        other->EnableTuning(false);
        other->tuningHost()->HideTuningWindow();
    }
    // The switch reads "Current" after a connect, and the tool acts on "Current".
    form_.BtnSetIni->setEnabled(true);
    form_.BtnUpload->setEnabled(true);
    form_.RadioGroupCfg->setEnabled(windowOpened_[form_.deviceKind() == 1 ? 1 : 0]);
    // Pages still holding the earlier session's values would overwrite the
    // fresh configuration on the next "Upload".
    if (downloaded) dev->LoadCfgToPages(local(form_.currentCfgPath));
    dev->EnableTuning(true);
}

void InstallCfgCommands(TFormMain& form) { form.setCommandHooks(std::make_unique<CfgCommands>(form)); }

}  // namespace qv::app
