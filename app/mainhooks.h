#pragma once
// The configuration-file commands of the main window ("Load cfg",
// "Save cfg", "Upload", the "Config Switch") and "Control" live with the
// tuning pages. They reach the main window through its public API and are
// installed with TFormMain::setCommandHooks. Without hooks those buttons do
// nothing except "Control", which shows the device's tuning window itself.
namespace qv::app {

class MainCommandHooks {
public:
    virtual ~MainCommandHooks() = default;
    virtual void BtnSetIniClick() = 0;               // "Load cfg"
    virtual void BtnSaveAsClick() = 0;               // "Save cfg"
    virtual void BtnUploadClick() = 0;               // "Upload"
    virtual void RadioGroupCfgClick(int index) = 0;  // "Config Switch": 0 Default, 1 Current
    // "Control"; return false to let the main window do its own handling.
    virtual bool BtnControlClick() { return false; }
    // A connect opened the device of the main window's deviceKind();
    // downloaded: the camera's configuration is the new current file.
    virtual void DeviceOpened(bool downloaded) {}
};

}  // namespace qv::app
