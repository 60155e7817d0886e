#pragma once
// TFormMain: the main window. Owns the two camera connections, both device
// objects, the current configuration path, the image session (frame ring and
// both frame threads) and the picture area with zoom, ROI and readout.
#include <QImage>
#include <QMainWindow>
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/mainhooks.h"
#include "app/options.h"
#include "imaging/imgprocessthread.h"
#include "imaging/imgreadthread.h"
#include "link/deviceinf.h"
#include "link/socketinf.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSettings;
class QSplitter;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QDialog;

namespace qv::app {

class TdlgSetServer;
class TFormConnecting;
class TImgDisplay;
class TScrollBoxDisplay;
class TShapeROI;

// Left, Top, Right, Bottom in picture pixels (Right and Bottom inclusive ends of a drag).
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// Rows of the information grid.
enum InfoRow {
    RowDevice = 1, RowIspVersion, RowSensor, RowDeviceIP, RowDevicePort, RowConfigFile, RowMode,
    RowFrameCount, RowFPS, RowPixel, RowRGB, RowYUV, RowHSV, RowZoom
};

class TFormMain : public QMainWindow, private imaging::FrameTarget {
    Q_OBJECT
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
    QString toolDir() const { return toolDir_; }
    QString toolFile(const QString& name) const;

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
    bool hasSession() const { return readThread_ != nullptr; }
    bool previewing() const { return toolbarState_ == 3 && hasSession(); }
    bool scaledStream = false;
    int frameWidth = 0, frameHeight = 0;
    std::uint32_t lastFrameCount = 0;
    std::uint32_t frameCount() const;
    imaging::TImgReadThread* readThread() const { return readThread_.get(); }
    imaging::TImgProcessThread* processThread() const { return processThread_.get(); }

    // ---- picture area ---------------------------------------------------
    QImage sourceImage;
    std::array<QImage, 2> roiImages;
    int roiIndex = 0;
    TRect roiRect;
    float zoom = 1.0f;
    int zoomIndex = kZoomOne;
    int anchorX = 0, anchorY = 0;
    bool roiDrawing() const;   // drawing flag (Tag of ShapeROI)
    bool roiVisible() const;
    void SourceImageChanged();
    // The picture as shown (scaled), for the readout.
    const QImage& displayImage();

    // ---- named controls ---------------------------------------------------
    QToolBar* ToolBar1;
    QToolButton *BtnInputModule, *BtnSetIni, *BtnSaveAs, *BtnUpload, *BtnStart, *BtnStop, *BtnControl,
        *BtnLoadImage, *BtnPictureSave, *BtnSaveRaw, *BtnZoomIn, *BtnZoomReset, *BtnZoomOut,
        *ToolButtonPauseImage;
    QGroupBox* RadioGroupCfg;
    QButtonGroup* RadioGroupCfgButtons;
    QGroupBox* RadioGroupYUVLevel;
    QButtonGroup* RadioGroupYUVLevelButtons;
    QTableWidget* StrGridInfo;
    QGroupBox* CategoryButtons1;
    QSplitter* Splitter1;
    TScrollBoxDisplay* ScrBoxDisplay;
    TImgDisplay* ImgDisplay;
    TShapeROI* ShapeROI;
    QTimer* TimerFps;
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
    static constexpr int kZoomOne = 5;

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

private:
    // FrameTarget (DrawFrame, main thread).
    std::uint8_t* targetRow(int r) override;
    void targetChanged() override { SourceImageChanged(); }
    void frameCounted(std::uint32_t c) override;
    bool saveTarget(const std::string& fileName) override;

    void buildUi();
    void firstShow();
    void readSettings();
    void writeSettings();
    std::unique_ptr<QSettings> openSettings() const;
    bool connectOne(qv::SocketConnection& conn, bool blocking, int timeoutMs);
    void endImageSession();
    bool waitWorkersIdle(int timeoutMs);
    void onReadThreadSessionEnd(quint64 generation);
    void redrawDisplay();
    void replaceRoiFrame();
    void setZoomIndex(int index, const char* format);
    void pixelReadout(int x, int y);
    void finishRoi();
    void setFrameGeometry(int left, int top, int width, int height);
    void ImgDisplayMouseDown(int x, int y);
    void ImgDisplayMouseMove(int x, int y);
    void ImgDisplayMouseUp(int x, int y);
    void ShapeROIMouseDown(int x, int y);
    void ShapeROIMouseMove(int x, int y);
    void ShapeROIMouseUp(int x, int y);
    void postToMain(std::function<void()> fn);

    AppOptions options_;
    QString toolDir_;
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
    std::atomic<bool> socketEventSeen_{false};
    bool firstShown_ = false;
    bool closing_ = false;
    bool paused_ = false;
    bool waiting_ = false;  // a raw capture or a frame save is under way

    // Image session.
    std::shared_ptr<imaging::FrameRing> ring_;
    std::unique_ptr<imaging::TImgReadThread> readThread_;
    std::unique_ptr<imaging::TImgProcessThread> processThread_;
    quint64 sessionGeneration_ = 0;
    int bytesPerPixel_ = 2;
    QImage scaled_;
    bool scaledDirty_ = true;
    // ROI frame in display coordinates (width and height may be negative mid-drag).
    int frameLeft_ = 0, frameTop_ = 0, frameW_ = 0, frameH_ = 0;
};

}  // namespace qv::app
