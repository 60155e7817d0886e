#pragma once
// Process start: the windows that live for the whole run, created in their
// order after the main window (which makes its own connection dialog and
// progress window). Only the main window is shown.
#include <memory>

namespace qv::pages {
class TFormQv5310Control;
class TFormQv5320Control;
}  // namespace qv::pages
namespace qv::tools {
class TColorErrorMapForm;
class TFormShowAWB;
class TFormShowImage;
}
namespace qv::serial {
class SerialPortList;
}

namespace qv::app {

class TFormMain;

struct LongLivedWindows {
    std::unique_ptr<pages::TFormQv5310Control> FormQv5310Control;
    std::unique_ptr<tools::TFormShowImage> FormShowImage;
    std::unique_ptr<tools::TColorErrorMapForm> ColorErrorMapForm;
    std::unique_ptr<tools::TFormShowAWB> FormShowAWB;
    std::unique_ptr<pages::TFormQv5320Control> FormQv5320Control;
    // The serial ports the white balance page searches for the light box.
    std::unique_ptr<serial::SerialPortList> serialPorts;
    LongLivedWindows();
    ~LongLivedWindows();
};

// Creates the tuning windows (handing each to its device object) and the
// white balance statistics view, and installs what the pages reach of the
// main window: its upload controls, its current picture, the serial ports.
// The shared colour windows go to tools/colourwindows.h for the colour pages.
std::unique_ptr<LongLivedWindows> CreateLongLivedWindows(TFormMain& formMain);

}  // namespace qv::app
