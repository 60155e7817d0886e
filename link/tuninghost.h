#pragma once
// What a device object needs from its chip's tuning window. The tuning
// window (pages/) implements it and registers itself with
// TMyInputDev::setTuningHost; until one is set the device behaves as if its
// tuning window had no pages.
//
// The device does the configuration-file type check and keeps cfgPath and
// sensorName itself before it forwards; the host only deals with its window
// and pages.
#include <string>

namespace qv {

class TuningHost {
public:
    virtual ~TuningHost() = default;
    // Shows the tuning window (brings it to the front if showing, window state
    // normal). The first show creates the pages and opens them on cfgPath.
    virtual bool ShowTuningWindow(const std::string& cfgPath) = 0;
    // Enables or disables the function tree and the page currently shown.
    virtual void EnableTuning(bool enable) = 0;
    // LoadCfg(cfgPath) then PageOpen(cfgPath) on every page slot holding a page.
    virtual bool LoadCfgToPages(const std::string& cfgPath) = 0;
    // SaveCfg(cfgPath) on every page.
    virtual bool SaveCfgFromPages(const std::string& cfgPath) = 0;
    // Forwarded to the page currently shown; false / nothing without a page.
    virtual bool IsInInitMode() = 0;
    virtual void SetInitMode(bool enter) = 0;
    // Hides the window; the pages keep their state (a hidden page does not poll).
    virtual void HideTuningWindow() {}
};

}  // namespace qv
