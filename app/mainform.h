#pragma once
// TFormMain: the main window. It owns the two camera connections, both device
// objects and the current configuration path, and orchestrates the parts:
// the controls (mainui.h), the image session with its frame ring and threads
// (imagesession.h), the picture area with zoom, ROI and readout
// (pictureview.h) and the device step of the connect flow (deviceopen.h).
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/imagesession.h"
#include "app/infogrid.h"
#include "app/mainhooks.h"
#include "app/mainui.h"
#include "app/options.h"
#include "app/pictureview.h"
#include "app/settings.h"
#include "imaging/imgprocessthread.h"
#include "link/deviceinf.h"
#include "link/socketinf.h"

class QSettings;

namespace qv::app {

class TdlgSetServer;
class TFormConnecting;
struct DeviceOpenResult;

class TFormMain : public QMainWindow, public MainControls, private imaging::FrameTarget {
    Q_OBJECT
    // First, so the forwarding references below bind to a constructed view.
    TPictureView view_;

public:
    explicit TFormMain(const AppOptions& options, QWidget* parent = nullptr);
    ~TFormMain() override;

    // ---- helpers the pages and tools use -------------------------------
    void SetInfoStr(int row, const QString& text);
    QString InfoStr(int row) const;
    void SetToolbarState(int state);
    int toolbarState() const { return toolbarState_; }
    QString title() const;

    QString currentCfgPath;
    int cfgSwitchPosition = 1;
    void setCommandHooks(std::unique_ptr<MainCommandHooks> hooks);
    MainCommandHooks* commandHooks() const { return hooks_.get(); }

    // Device and connections.
    qv::TMyInputDev* device() const { return device_; }
    qv::TMyInputDev* deviceOfKind(int kind) const;
    int deviceKind() const { return deviceKind_; }
    bool connected() const { return link_.connected.load(std::memory_order_acquire); }
    qv::LinkSession& link() { return link_; }
    qv::SocketConnection& ClientSocketImg() { return link_.imageConnection; }
    qv::SocketConnection& ClientSocketCmd() { return link_.commandConnection; }
    QString host() const { return host_; }
    int port() const { return port_; }
    int connectMode() const { return connectMode_; }
    QString streamUrl() const { return streamUrl_; }
    // The setting SerialPorts: serial devices offered after the machine's own.
    QString serialPorts() const { return serialPorts_; }
    QString toolDir() const { return toolDir_; }
    QString toolFile(const QString& name) const;
    // Where a file dialog of this kind starts: the folder it used last, if it
    // still exists, else fallback.
    QString startFolder(FolderKind kind, const QString& fallback) const;
    // Keeps the folder of a file the user chose in a dialog of this kind.
    void rememberFolder(FolderKind kind, const QString& chosenFile);
    // A message box over this window, captioned "Error".
    void error(const QString& text);

    // ---- commands -------------------------------------------------------
    void BtnInputModuleClick();   // "Connect"
    void BtnStartClick();         // "Preview"
    void BtnStopClick();          // "Stop"
    void ToolButtonPauseImageClick();
    void BtnControlClick();
    void TimerFpsTimer();
    void RadioGroupYUVLevelClick();
    void BtnZoomInClick();
    void BtnZoomOutClick();
    void BtnZoomResetClick();
    void BtnLoadImageClick();
    void BtnPictureSaveClick();
    void BtnSaveRawClick();
    void UtilityClick(int item);  // 0..6: the "Utilities" items in order

    // ---- image session --------------------------------------------------
    bool OpenImageSession();
    // Copies one raw grabbed frame (frameLen bytes) into dest; false with a
    // message when acquisition stops, pauses or ends first.
    bool GetRawFromReadThrd(std::uint8_t* dest);
    // Saves the next drawn frame to fileName as a 24-bit BMP; false with a
    // message when acquisition stops, pauses or ends first.
    bool SaveNextFrame(const QString& fileName);
    bool paused() const { return paused_; }
    bool hasSession() const { return session_.exists(); }
    bool previewing() const { return toolbarState_ == kPreviewing && hasSession(); }
    const TImageSession& session() const { return session_; }
    bool scaledStream = false;
    // The stream player's shared memory (tests give each window its own).
    std::string streamMapName = qv::kStreamMapName;
    std::uint32_t lastFrameCount = 0;
    std::uint32_t frameCount() const { return session_.frameCount(); }
    imaging::TImgReadThread* readThread() const { return session_.readThread(); }
    imaging::TImgProcessThread* processThread() const { return session_.processThread(); }

    // ---- picture area (the view's state under its own names) --------------
    TPictureView& view() { return view_; }
    QImage& sourceImage;
    std::array<QImage, 2>& roiImages;
    int& roiIndex;
    TRect& roiRect;
    float& zoom;
    int& zoomIndex;
    int& anchorX;
    int& anchorY;
    int& frameWidth;
    int& frameHeight;
    bool roiDrawing() const { return view_.roiDrawing(); }  // drawing flag (Tag of ShapeROI)
    bool roiVisible() const { return view_.roiVisible(); }
    void SourceImageChanged() { view_.SourceImageChanged(); }
    const QImage& displayImage() { return view_.displayImage(); }

    TdlgSetServer* dlgSetServer;
    TFormConnecting* FormConnecting;

    // ---- seams for tests and the bench ------------------------------------
    // Runs the connection dialog; the default shows it modally.
    std::function<int(TdlgSetServer&)> serverDialogRunner;
    // Milliseconds "Save Raw" lets the camera settle after switching its output.
    int rawSettleMs = 1000;
    // Main-thread time spent per frame (row copy + display refresh) and painting.
    struct MainThreadCost {
        qint64 drawNs = 0, paintNs = 0, frames = 0, paints = 0;
    };
    MainThreadCost cost;
    QString lastLoadedPicture;
    static constexpr int kZoomOne = kZoomOneIndex;
    static constexpr int kConnected = 2;
    static constexpr int kPreviewing = 3;

signals:
    void frameDrawn(quint32 count);
    // A "Utilities" item passed its gate: 0 "Level Meter" ... 6 "Temporal Noise".
    void utilityRequested(int item);
    void sessionEnded();
    // The window has closed: the tool ends.
    void closed();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The "Utilities" are usable only while a measurement window listens.
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    // FrameTarget (DrawFrame, main thread).
    std::uint8_t* targetRow(int r) override;
    void targetChanged() override { view_.SourceImageChanged(); }
    void frameCounted(std::uint32_t c) override;
    bool saveTarget(const std::string& fileName) override;

    void wireUi();
    void installNotifier();
    void firstShow();
    void readSettings();
    void writeSettings();
    std::unique_ptr<QSettings> openSettings() const;
    bool askAddress();
    bool openConnections();
    bool connectOne(qv::SocketConnection& conn, bool blocking, int timeoutMs);
    void showOpenedDevice(const DeviceOpenResult& r);
    bool startStream(std::uint32_t frameBytes);
    int chooseFrameSource(int& w, int& h);
    void setPauseButton(bool paused);
    void closeConnections();
    void onSessionEnded();
    void postToMain(std::function<void()> fn);
    void updateUtilities();

    AppOptions options_;
    QString toolDir_;
    TImageSession session_;
    std::unique_ptr<MainCommandHooks> hooks_;
    std::unique_ptr<qv::TMyInputDev> devices_[2];
    qv::TMyInputDev* device_ = nullptr;
    qv::LinkSession link_;
    int toolbarState_ = 0;
    int deviceKind_ = 2;
    QString host_;
    int port_ = 8888;
    QString streamUrl_;
    int connectMode_ = 0;
    QString serialPorts_;
    std::atomic<bool> socketEventSeen_{false};
    bool firstShown_ = false;
    bool paused_ = false;
};

}  // namespace qv::app
