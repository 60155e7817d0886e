#pragma once
// What qvpage does: any page of either chip's tuning window opened on a
// configuration file, listed control by control, saved, applied to a camera
// and pictured, without the main window. A page works here as soon as it has
// its line in its window's page table; nothing else is needed.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "link/codes.h"

class QTextStream;
class QWidget;

namespace qv::pages {
class TMyIspPropertyPage;
}

namespace qv::pages::runner {

struct Options {
    Chip chip = Chip::QV5310;
    bool list = false;
    bool connected = false;  // --connected
    bool objects = false;
    bool show = false;       // --show: the tuning window on the display until closed
    QString page, cfg, save, apply, shot;
    QString windowShot;      // --window-shot: the tuning window on the page, with its function list
};

extern const char* const kUsage;

// The arguments after the program name; nullopt with `error` set on misuse.
std::optional<Options> parseArgs(const QStringList& args, QString& error);

// The page names of the chip's tuning window in slot order; the pages the
// window builds only while the main window is connected only with `connected`.
QStringList pageNames(Chip chip, bool connected);

// The page called `name`, made as the window makes it (hidden tab sheets
// hidden); nullptr when the window has no such page.
std::unique_ptr<TMyIspPropertyPage> createPage(Chip chip, const QString& name, bool connected);

// Every named control of the page in creation order, one a line:
// objectName TAB class TAB state, where state is the value (an edit's, a
// label's, a button's or a group's text in double quotes; a scroll bar's
// position; a check or radio box's 0/1; a radio group's or a combo box's
// item index), then "visible"/"hidden" and "enabled"/"disabled".
QStringList describeControls(const QWidget& page);

// Does what the options ask; messages go to err. Returns the exit status:
// 0 done, 1 failed (err says why), 2 misuse.
int run(const Options& options, QTextStream& out, QTextStream& err);

}  // namespace qv::pages::runner
