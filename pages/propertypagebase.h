#pragma once
// TMyIspPropertyPage: the base of every tuning page.
//
// The page pattern (every page follows it; see pages/README.md):
//  - a pure model in pages/common/ that loads and saves the page's keys and
//    knows nothing of widgets (LoadCfg/SaveCfg go through it);
//  - one shared widget per page function in pages/common/, driven by a small
//    description of what the chips do differently (codes, keys, rows, flags);
//  - thin chip classes TfrmQV5310<Function> / TfrmQV5320<Function> in
//    pages/qv5310/ and pages/qv5320/ that hand their description over;
//  - PageOpen loads the model, fills the controls with sendEnabled false (so
//    filling never sends) and then sets sendEnabled;
//  - every numeric slider setting is a ScrollEditPair; its commit stores the
//    value in the model and sends it while sendEnabled is set;
//  - every control carries its name from the page's description as objectName.
#include <QString>
#include <QWidget>
#include <cstdint>

namespace qv {
class TMyInputDev;
}

namespace qv::pages {

class TMyIspPropertyPage : public QWidget {
    Q_OBJECT
public:
    explicit TMyIspPropertyPage(QWidget* parent = nullptr);
    ~TMyIspPropertyPage() override;

    // When false the page sends nothing to the camera.
    bool sendEnabled = false;
    // Tree entry and tuning window caption.
    QString pageName = QStringLiteral("Unknown Name");
    // Set by the tuning window right after it creates the page; not owned.
    TMyInputDev* device = nullptr;

    // The life cycle, in the order the tuning window and the device use it.
    virtual void PageOpen(const QString& cfgPath) = 0;
    virtual void LoadCfg(const QString& cfgPath) = 0;
    virtual void SaveCfg(const QString& cfgPath) = 0;
    virtual void ApplyAll() = 0;
    // Before the tuning window leaves this page; false keeps the selection.
    virtual bool PageHide();
    // After the tuning window selected this page, and when it is shown again.
    virtual void PageShow();
    virtual void ReloadCfg();
    virtual bool IsInInitMode();
    virtual void SetInitMode(bool enter);

    // Hides the tab sheet captioned `caption` in any tab widget of the page
    // (the tuning window offers only part of some pages).
    void hideTab(const QString& caption);

protected:
    // "Dump Cfg": asks for a file (proposing `fileName` next to the current
    // configuration), writes this page's keys into it (an existing file keeps
    // everything else) and rewrites it with LF line ends. False if cancelled
    // or the file could not be written (then the user was told).
    bool DumpCfg(const QString& fileName, const QString& filter = QStringLiteral("Config File *.cfg (*.cfg)"));

    // One 32-bit value with CmdWrite on the device's command connection,
    // argument 0; nothing while sendEnabled is false or no device is set.
    // A connection that is down drops it silently.
    bool sendValue(uint32_t code, int32_t value);
    // The same through the device's IoctlWrite (refused when not connected),
    // regardless of sendEnabled; the caller decides.
    bool ioctlWriteValue(uint32_t code, int32_t value);
    bool ioctlReadValue(uint32_t code, int32_t& value);
    bool connectionUp() const;
};

// Dialogs of the pages start next to the configuration file the pages were
// last opened or loaded with; the tuning window keeps this up to date.
void setDialogCfgPath(const QString& cfgPath);
QString dialogCfgPath();

}  // namespace qv::pages
