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
//  - the page binds each control to its model value once (bind); the base's
//    PageOpen then loads the model and fills the bound controls with
//    sendEnabled false (so filling never sends), and a commit stores the value
//    in the model and sends it the way its Send says;
//  - every numeric slider setting is a ScrollEditPair (pages/pagekit.h lays
//    them out from a table of rows);
//  - every control carries its name from the page's description as objectName.
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace qv {
class TMyInputDev;
}

namespace qv::pages {

class RadioGroup;
class ScrollEditPair;

// How a committed value reaches the camera.
enum class Route {
    Cmd,          // CmdWrite on the command connection (sendValue), only while sendEnabled
    Ioctl,        // the device's IoctlWrite, only while sendEnabled
    IoctlAlways,  // the device's IoctlWrite, even while the page fills its controls
    Keep,         // kept in the model only; the page's ApplyAll sends it
};
// The driver code of a bound value (0: never sent) and its route on commit.
struct Send {
    uint32_t code = 0;
    Route route = Route::Cmd;
};

// A model value that bound controls read and write, whatever its integer type.
struct ValueRef {
    std::function<int32_t()> get;
    std::function<void(int32_t)> set;
};
template <class T>
ValueRef ref(T& field) {
    return {[&field] { return static_cast<int32_t>(field); }, [&field](int32_t v) { field = static_cast<T>(v); }};
}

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
    // PageOpen: LoadCfg, then FillControls with sendEnabled false, then
    // sendEnabled true. Pages override FillControls, rarely PageOpen.
    virtual void PageOpen(const QString& cfgPath);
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

    // What "Dump Cfg" does once a file is chosen: this page's keys into
    // `path` (an existing file keeps everything else), then LF line ends.
    // False (and the user told) when the file cannot be written.
    bool writeCfgFile(const QString& path);

    // Hides the tab sheet captioned `caption` in any tab widget of the page
    // (the tuning window offers only part of some pages).
    void hideTab(const QString& caption);

protected:
    // ---- bound controls ---------------------------------------------------
    // A control bound to a model value: FillControls shows the value (without
    // committing), TakeControls reads it back, and the control's commit (end
    // of scroll or Enter for a pair, a change of the check or of the radio
    // item) stores it and sends it as `send` says. Bind in the order ApplyAll
    // sends: SendBound follows it.
    void bind(ScrollEditPair* pair, ValueRef value, Send send = {});
    void bind(QCheckBox* box, ValueRef value, Send send = {});
    void bind(RadioGroup* group, ValueRef value, Send send = {});
    // The model into every bound control, in binding order. Override to add
    // what follows from the values (enabled states), calling the base first.
    virtual void FillControls();
    // Every bound control into the model.
    virtual void TakeControls();
    // Every bound value that has a code, in binding order, through sendValue
    // (so nothing while sendEnabled is false): what ApplyAll usually sends.
    void SendBound();
    // What a commit does with a value: `route` decides if and how it is sent.
    bool sendBy(Send send, int32_t value);

    // "Dump Cfg" (objectName `name`) in `parent`, proposing `fileName`.
    QPushButton* dumpCfgButton(QWidget* parent, const char* name, const QString& fileName,
                               const QString& filter = kCfgFilter);
    // What "Dump Cfg" writes into its file: the page's SaveCfg unless the page
    // keeps its values out of the configuration file.
    virtual void DumpKeys(const QString& path) { SaveCfg(path); }

    // "Dump Cfg": asks for a file (proposing `fileName` next to the current
    // configuration; a name typed without extension gets `fileName`'s),
    // writes this page's keys into it (an existing file keeps everything
    // else) and rewrites it with LF line ends. False if cancelled or the file
    // could not be written (then the user was told).
    static inline const QString kCfgFilter = QStringLiteral("Config File *.cfg (*.cfg)");
    bool DumpCfg(const QString& fileName, const QString& filter = kCfgFilter);

    // One 32-bit value with CmdWrite on the device's command connection,
    // argument 0; nothing while sendEnabled is false or no device is set.
    // A connection that is down drops it silently.
    bool sendValue(uint32_t code, int32_t value);
    // The same through the device's IoctlWrite (refused when not connected),
    // regardless of sendEnabled; the caller decides.
    bool ioctlWriteValue(uint32_t code, int32_t value);
    bool ioctlReadValue(uint32_t code, int32_t& value);
    bool connectionUp() const;
    // A calibration's "Init" step: the driver value is read into `kept` (left
    // empty when the read fails, so that the end of the calibration never
    // writes a value nobody read), then `value` is written.
    void keepAndWrite(uint32_t get, uint32_t set, std::optional<int32_t>& kept, int32_t value = 0);
    // Its counterpart at "Restore": writes `kept` back when there is one.
    void writeKept(uint32_t set, const std::optional<int32_t>& kept);

private:
    struct Bound {
        std::function<void()> fill, take;
        ValueRef value;
        Send send;
    };
    void commit(const Bound& b, int32_t value);
    std::vector<Bound> bound_;
};

// Keeps a page silent while code fills its controls outside PageOpen (an
// "Init" that shows what it read); the flag is restored on leaving the scope.
class SendPause {
public:
    explicit SendPause(TMyIspPropertyPage& page) : page_(page), was_(page.sendEnabled) { page.sendEnabled = false; }
    ~SendPause() { page_.sendEnabled = was_; }
    SendPause(const SendPause&) = delete;
    SendPause& operator=(const SendPause&) = delete;

private:
    TMyIspPropertyPage& page_;
    bool was_;
};

// Dialogs of the pages start next to the configuration file the pages were
// last opened or loaded with; the tuning window keeps this up to date.
void setDialogCfgPath(const QString& cfgPath);
QString dialogCfgPath();

// The main window's "Upload", "Load cfg" and "Config Switch": a calibration
// procedure disables them while it runs. The application installs the hook;
// without one (tests, qvpage) nothing happens.
void setUploadControlsHook(std::function<void(bool enabled)> hook);
void enableUploadControls(bool enabled);

// The main window's picture as it shows it and whether its stream is a
// scaled one: the lens shading page takes its flat field from there. The
// application installs the source; without one (qvpage) there is no picture.
struct MainPictureSource {
    std::function<QImage()> picture;
    std::function<bool()> scaledStream;
};
void setMainPictureSource(MainPictureSource source);
// A null image when there is none.
QImage mainWindowPicture();
bool mainWindowScaledStream();

}  // namespace qv::pages
