#pragma once
// Process start: the windows that live for the whole run, created in their
// order after the main window (which makes its own connection dialog and
// progress window). Only the main window is shown.
#include <memory>

namespace qv::pages {
class TFormQv5310Control;
class TFormQv5320Control;
}  // namespace qv::pages

namespace qv::app {

class TFormMain;

struct LongLivedWindows {
    std::unique_ptr<pages::TFormQv5310Control> FormQv5310Control;
    std::unique_ptr<pages::TFormQv5320Control> FormQv5320Control;
    LongLivedWindows();
    ~LongLivedWindows();
};

// Creates the tuning windows and hands each to its device object.
std::unique_ptr<LongLivedWindows> CreateLongLivedWindows(TFormMain& formMain);

}  // namespace qv::app
