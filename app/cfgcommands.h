#pragma once
// The main window's configuration-file commands: "Load cfg", "Save cfg",
// "Upload", the "Config Switch" between the configuration the camera had at
// connect (default.tmp) and the edited one (current.tmp), and "Control",
// which opens the chip's tuning window. They reach the pages only through the
// device's operations (LoadCfgToPages, SaveCfgFromPages, EnableTuning,
// IsInInitMode, SetInitMode); a page in its Init mode leaves it around each
// command and enters it again afterwards.
#include "app/mainhooks.h"

namespace qv::app {

class TFormMain;

class CfgCommands : public MainCommandHooks {
public:
    explicit CfgCommands(TFormMain& form);

    void BtnSetIniClick() override;
    void BtnSaveAsClick() override;
    void BtnUploadClick() override;
    void RadioGroupCfgClick(int index) override;
    bool BtnControlClick() override;
    void DeviceOpened(bool downloaded) override;

private:
    TFormMain& form_;
    bool windowOpened_[2] = {false, false};  // per device kind: "Control" showed its window
};

// Installs the commands above on the main window.
void InstallCfgCommands(TFormMain& form);

}  // namespace qv::app
