/*
 * Runs the tool's main window, which owns the two device kinds, the link's command and image
 * connections, and one TImageSession, and drives them from the tool-bar buttons. Connecting asks
 * for an address in the server dialog, then opens the image connection and the command connection
 * while the progress window runs. OpenDevice then picks the device kind, and an image session is
 * opened that starts previewing at once. Frames come back through targetRow, frameCounted and
 * saveTarget on the main thread, and transport messages arrive through the notifier. Settings are
 * read at construction and written when the window closes.
 */
#include "app/mainform.h"
#include "app/utilitywindows.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageWriter>
#include <QMetaMethod>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <thread>
#include <vector>

#include "app/connectingform.h"
#include "app/deviceopen.h"
#include "app/icons.h"
#include "app/serveripdialog.h"
#include "app/settings.h"
#include "cfg/fileio.h"
#include "gui/prompter.h"
#include "imaging/formatconversion.h"
#include "link/deviceqv5310.h"
#include "link/deviceqv5320.h"

namespace qv::app {

namespace {

// Display names indexed by device kind 0 and 1; every caller checks the kind before indexing.
const char* const kKindNames[2] = {qv::kQV5310Codes.displayName, qv::kQV5320Codes.displayName};
// The image connection is opened non-blocking with this limit; the command connection blocks and
// uses kConnectTimeoutMs.
constexpr int kImageConnectTimeoutMs = 1000;
// "Stop" closes the connections once the reader is out of its request.
constexpr int kStopIdleTimeoutMs = 4000;

// Where "SaveImage" and "Save Raw" propose to save.
QString pictureFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the platform gives no pictures folder or the folder does
    // not exist.
    return dir.isEmpty() || !QFileInfo(dir).isDir() ? QDir::homePath() : dir;
}

}  // namespace

TFormMain::TFormMain(const AppOptions& options, QWidget* parent)
    : QMainWindow(parent),
      sourceImage(view_.sourceImage), roiImages(view_.roiImages), roiIndex(view_.roiIndex),
      roiRect(view_.roiRect), zoom(view_.zoom), zoomIndex(view_.zoomIndex), anchorX(view_.anchorX),
      anchorY(view_.anchorY), frameWidth(view_.frameWidth), frameHeight(view_.frameHeight),
      options_(options), toolDir_(ResolveToolDir(options)) {
    setObjectName(QStringLiteral("FormMain"));
    // Index 0 and 1 are the two kinds OpenDevice tries, in that order. deviceKind_ and kKindNames
    // use the same numbering, with 2 meaning no device.
    devices_[0] = std::make_unique<qv::TMyIspDevQV5310>();
    devices_[1] = std::make_unique<qv::TMyIspDevQV5320>();
    for (auto& d : devices_) {
        d->setStreamPlayerPath((toolDir_ + QLatin1Char('/') + QLatin1String(qv::kStreamPlayerRelPath)).toStdString());
        // The stream player takes up to a few seconds to start; the window stays live meanwhile.
        d->setEventPump([] { QCoreApplication::processEvents(); });
    }
    // The widgets must exist before view_ attaches to them and before wireUi connects their
    // signals.
    BuildMainUi(*this, *this);
    view_.attach(ScrBoxDisplay, ImgDisplay, ShapeROI, [this](int row, const QString& t) { SetInfoStr(row, t); });
    // Paint time and the paint count add into cost, alongside the draw time that targetRow
    // records.
    view_.paintTimed = [this](qint64 ns) {
        cost.paintNs += ns;
        ++cost.paints;
    };
    wireUi();
    // The server dialog and the progress window are children of this window, so Qt deletes them
    // with it. FormConnecting reads socketEventSeen_ to close as soon as connectOne's worker
    // finishes.
    dlgSetServer = new TdlgSetServer(this);
    dlgSetServer->setToolDir(toolDir_);
    FormConnecting = new TFormConnecting(this);
    FormConnecting->setEventFlag(&socketEventSeen_);
    new TUtilityWindows(*this);  // the "Utilities" buttons' measurement windows
    // The buttons start enabled only if a receiver is already connected to utilityRequested;
    // connectNotify keeps them in step later.
    updateUtilities();

    // Settings are read first so the info grid and the title show the remembered device,
    // configuration and address.
    readSettings();
    // Any kind other than 1 shows the first kind's name, including the no-device value 2.
    SetInfoStr(RowDevice, QString::fromLatin1(kKindNames[deviceKind_ == 1 ? 1 : 0]));
    SetInfoStr(RowConfigFile, QFileInfo(currentCfgPath).fileName());
    SetInfoStr(RowDeviceIP, host_);
    SetInfoStr(RowDevicePort, QString::number(port_));
    setWindowTitle(title());
    installNotifier();
}

TFormMain::~TFormMain() {
    // Same order as closeEvent: the threads are told to end before the connections close under
    // them, and are joined afterwards. The notifier is cleared last because its callback captures
    // this.
    session_.terminate();
    closeConnections();
    session_.end();
    qv::SetNotifier({});
}

// Messages of the transport and the device classes. GrabFrame reports from
// the frame-reading thread: those hop to the main thread without blocking it.
void TFormMain::installNotifier() {
    qv::SetNotifier([this](const std::string& text, const std::string& caption) {
        const QString t = QString::fromStdString(text), c = QString::fromStdString(caption);
        // The check is made per message, because the same callback serves both the main thread and
        // the frame-reading thread.
        if (QThread::currentThread() == qApp->thread()) {
            gui::prompter().message(this, t, c, gui::Icon::Error);
        } else {
            QMetaObject::invokeMethod(this, [this, t, c] { gui::prompter().message(this, t, c, gui::Icon::Error); },
                                      Qt::QueuedConnection);
        }
    });
}

void TFormMain::wireUi() {
    using Handler = void (TFormMain::*)();
    // Each plain command button maps to a member handler. The lambda copies the pointer-to-member,
    // so the local table may go out of scope.
    const std::pair<QToolButton*, Handler> commands[] = {
        {BtnInputModule, &TFormMain::BtnInputModuleClick}, {BtnStart, &TFormMain::BtnStartClick},
        {BtnStop, &TFormMain::BtnStopClick},               {BtnControl, &TFormMain::BtnControlClick},
        {BtnLoadImage, &TFormMain::BtnLoadImageClick},     {BtnPictureSave, &TFormMain::BtnPictureSaveClick},
        {BtnSaveRaw, &TFormMain::BtnSaveRawClick},         {BtnZoomIn, &TFormMain::BtnZoomInClick},
        {BtnZoomReset, &TFormMain::BtnZoomResetClick},     {BtnZoomOut, &TFormMain::BtnZoomOutClick},
        {ToolButtonPauseImage, &TFormMain::ToolButtonPauseImageClick},
    };
    for (const auto& [button, handler] : commands)
        connect(button, &QToolButton::clicked, this, [this, h = handler] { (this->*h)(); });
    // The configuration-file commands belong to the tuning pages (MainCommandHooks).
    connect(BtnSetIni, &QToolButton::clicked, this, [this] { if (hooks_) hooks_->BtnSetIniClick(); });
    connect(BtnSaveAs, &QToolButton::clicked, this, [this] { if (hooks_) hooks_->BtnSaveAsClick(); });
    connect(BtnUpload, &QToolButton::clicked, this, [this] { if (hooks_) hooks_->BtnUploadClick(); });
    // Without hooks the click is still recorded in cfgSwitchPosition; with hooks they handle it
    // instead.
    connect(RadioGroupCfgButtons, &QButtonGroup::idClicked, this, [this](int id) {
        if (hooks_) hooks_->RadioGroupCfgClick(id);
        else cfgSwitchPosition = id;
    });
    connect(RadioGroupYUVLevelButtons, &QButtonGroup::idClicked, this, [this] { RadioGroupYUVLevelClick(); });
    for (int i = 0; i < kUtilityCount; ++i)
        connect(Utilities[std::size_t(i)], &QPushButton::clicked, this, [this, i] { UtilityClick(i); });
    connect(TimerFps, &QTimer::timeout, this, [this] { TimerFpsTimer(); });
}

void TFormMain::connectNotify(const QMetaMethod& signal) {
    // Deferred by a zero-delay timer, so updateUtilities reads isSignalConnected after the connect
    // or disconnect call has finished.
    if (signal == QMetaMethod::fromSignal(&TFormMain::utilityRequested)) QTimer::singleShot(0, this, [this] { updateUtilities(); });
}

void TFormMain::disconnectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&TFormMain::utilityRequested)) QTimer::singleShot(0, this, [this] { updateUtilities(); });
}

void TFormMain::updateUtilities() {
    // The buttons are enabled exactly when any receiver is connected to utilityRequested.
    const bool windows = isSignalConnected(QMetaMethod::fromSignal(&TFormMain::utilityRequested));
    for (QPushButton* b : Utilities) {
        b->setEnabled(windows);
        b->setToolTip(windows ? QString() : QStringLiteral("The measurement windows are not part of this version yet."));
    }
}

QString TFormMain::title() const {
#ifdef QV_VERSION_STRING
    // The caption carries the build's version only when QV_VERSION_STRING is defined.
    return QStringLiteral("QV ISP Tool V") + QStringLiteral(QV_VERSION_STRING);
#else
    return QStringLiteral("()");
#endif
}

QString TFormMain::toolFile(const QString& name) const { return toolDir_ + QLatin1Char('/') + name; }

void TFormMain::error(const QString& text) {
    gui::prompter().message(this, text, QStringLiteral("Error"), gui::Icon::Error);
}

QString TFormMain::startFolder(FolderKind kind, const QString& fallback) const {
    // A remembered folder is used only while it still exists as a directory; otherwise the
    // caller's fallback is used.
    const QString kept = ReadLastFolder(*openSettings(), kind);
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : fallback;
}

void TFormMain::rememberFolder(FolderKind kind, const QString& chosenFile) {
    WriteLastFolder(*openSettings(), kind, QFileInfo(chosenFile).absolutePath());
}

qv::TMyInputDev* TFormMain::deviceOfKind(int kind) const {
    // Any kind other than 0 or 1 yields nullptr.
    return kind == 0 || kind == 1 ? devices_[kind].get() : nullptr;
}

void TFormMain::setCommandHooks(std::unique_ptr<MainCommandHooks> hooks) { hooks_ = std::move(hooks); }

void TFormMain::SetInfoStr(int row, const QString& text) {
    // Rows outside the grid are ignored.
    if (row < 0 || row >= StrGridInfo->rowCount()) return;
    QTableWidgetItem* it = StrGridInfo->item(row, 1);
    // Text and tooltip are set only when they change, so repeated per-frame updates with the same
    // value do nothing.
    if (it->text() != text) {
        it->setText(text);
        it->setToolTip(text);
    }
}

QString TFormMain::InfoStr(int row) const {
    if (row < 0 || row >= StrGridInfo->rowCount()) return QString();
    return StrGridInfo->item(row, 1)->text();
}

void TFormMain::SetToolbarState(int state) {
    toolbarState_ = state;
    // ApplyToolbarState also learns whether the current device's stream is active; this is false
    // when there is no device.
    ApplyToolbarState(*this, state, device_ && device_->streamActive);
}

// ---------------------------------------------------------------------------
// Settings, start and close

std::unique_ptr<QSettings> TFormMain::openSettings() const {
    // A settings path from the options selects an INI file; otherwise the platform's per-user
    // store under the organisation and application names is used.
    if (!options_.settingsPath.isEmpty())
        return std::make_unique<QSettings>(options_.settingsPath, QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("QVRAVOruz"), QStringLiteral("AP"));
}

void TFormMain::readSettings() {
    auto s = openSettings();
    const ToolSettings v = ReadToolSettings(*s);
    currentCfgPath = v.configFile;
    deviceKind_ = v.sourceType;
    host_ = v.deviceIP;
    port_ = v.portNo;
    streamUrl_ = v.stream;
    connectMode_ = v.connectMode;
    serialPorts_ = v.serialPorts;
    // Command-line serial ports, host and a positive port override the stored values for this run.
    // writeSettings later stores whatever is in use at close.
    if (!options_.serialPorts.isEmpty()) serialPorts_ = options_.serialPorts.join(QLatin1Char(','));
    if (!options_.host.isEmpty()) host_ = options_.host;
    if (options_.port > 0) port_ = options_.port;
}

void TFormMain::writeSettings() {
    auto s = openSettings();
    ToolSettings v;
    v.configFile = currentCfgPath;
    v.sourceType = deviceKind_;
    v.deviceIP = host_;
    v.portNo = port_;
    v.stream = streamUrl_;
    v.connectMode = connectMode_;
    v.serialPorts = serialPorts_;
    WriteToolSettings(*s, v);
}

void TFormMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Only the first show schedules the connect. It is queued, so the window is on screen before
    // the modal dialogs appear.
    if (firstShown_) return;
    firstShown_ = true;
    QTimer::singleShot(0, this, [this] { firstShow(); });
}

void TFormMain::firstShow() {
    BtnInputModuleClick();
    // A cancelled or failed first connect ends the tool.
    if (toolbarState_ == 0) close();
}

void TFormMain::closeConnections() {
    link_.commandConnection.close();
    link_.imageConnection.close();
}

void TFormMain::closeEvent(QCloseEvent* e) {
    // The threads are asked to end before the connections and stream players close, and end()
    // joins them only afterwards. Settings are written and closed is emitted last, which main
    // turns into quitting the application.
    session_.terminate();
    closeConnections();
    for (auto& d : devices_) d->StopStreamSource();
    session_.end();
    writeSettings();
    e->accept();
    emit closed();
}

// ---------------------------------------------------------------------------
// Connect

bool TFormMain::connectOne(qv::SocketConnection& conn, bool blocking, int timeoutMs) {
    // The old connection is closed and the flag cleared before the worker starts, so the progress
    // window cannot see a stale event.
    conn.close();
    socketEventSeen_.store(false);
    bool ok = false;
    const std::string h = host_.toStdString();
    const auto p = std::uint16_t(port_);
    // The connection is made off the window's thread so the progress window
    // keeps running; its end is the "connection event" that closes it early.
    std::thread worker([&] {
        ok = conn.open(h, p, blocking, timeoutMs);
        socketEventSeen_.store(true, std::memory_order_release);
    });
    FormConnecting->SetTimeout(timeoutMs);
    FormConnecting->exec();
    // Joined only after the progress window closes, whether on the event or on its time-out. The
    // worker captured ok, h and p by reference, so it must finish before they go out of scope.
    worker.join();
    // Success needs both open's result and the connection still being active afterwards.
    return ok && conn.isActive();
}

// The connection dialog; true when it closed with "Connect" and a usable port.
bool TFormMain::askAddress() {
    dlgSetServer->setWindowTitle(title());
    dlgSetServer->addressYuv = host_;
    dlgSetServer->addressStream = streamUrl_;
    dlgSetServer->edtPort->setText(QString::number(port_));
    dlgSetServer->mode = connectMode_;
    dlgSetServer->btnCancel->setText(QStringLiteral("Cancel"));
    dlgSetServer->prepare();
    // When serverDialogRunner is set, it runs the dialog in place of exec, and its return value is
    // read like exec's.
    const int result = serverDialogRunner ? serverDialogRunner(*dlgSetServer) : dlgSetServer->exec();
    if (result != QDialog::Accepted) return false;
    // The dialog closes with "Connect" only on a usable port.
    if (!TdlgSetServer::IsTcpPort(dlgSetServer->portText)) return false;
    // The address, port, mode and stream change only after a valid Connect; a cancel leaves them
    // untouched.
    host_ = dlgSetServer->resultHost;
    port_ = dlgSetServer->portText.toInt();
    connectMode_ = dlgSetServer->mode;
    streamUrl_ = dlgSetServer->addressStream;
    SetInfoStr(RowDeviceIP, host_);
    SetInfoStr(RowDevicePort, QString::number(port_));
    return true;
}

// The image connection, then the command connection, to the same address.
bool TFormMain::openConnections() {
    // If the image connection fails, the command connection is never tried.
    if (!connectOne(link_.imageConnection, false, kImageConnectTimeoutMs)) {
        link_.imageConnection.close();
        error(QStringLiteral("ISP device connect fail!"));
        return false;
    }
    link_.connected.store(true);
    if (!connectOne(link_.commandConnection, true, qv::kConnectTimeoutMs)) {
        link_.commandConnection.close();
        link_.connected.store(false);  // what the connection error handler does
        error(QStringLiteral("Command interface connect fail!"));
        return false;
    }
    return true;
}

void TFormMain::showOpenedDevice(const DeviceOpenResult& r) {
    if (r.downloaded) {
        currentCfgPath = r.cfgPath;
        SetInfoStr(RowConfigFile, QFileInfo(r.cfgPath).fileName());
        // The download still counts when the copies fail; the user is only told that the working
        // files could not be written.
        if (!r.workingFilesOk)
            error(QStringLiteral("Cannot write the working files in %1.").arg(QDir::toNativeSeparators(toolDir_)));
    }
    // device_ must already be set by the caller.
    SetInfoStr(RowDevice, QString::fromStdString(device_->DisplayName()));
    SetInfoStr(RowSensor, QString::fromStdString(device_->sensorName));
    SetInfoStr(RowIspVersion, QString::fromStdString(device_->VersionString()));
}

void TFormMain::BtnInputModuleClick() {
    // Ignored while a raw capture or frame save waits, because ending the session then would end
    // the threads those waits depend on.
    if (session_.busy()) return;
    // Kind 2 marks no device while connecting. The Device row shows the last loaded picture's
    // name, or nothing.
    deviceKind_ = 2;
    link_.connected.store(false);
    SetInfoStr(RowDevice, lastLoadedPicture.isEmpty() ? QString() : QFileInfo(lastLoadedPicture).fileName());
    if (!askAddress()) return;
    session_.end();  // the threads of the earlier session never run again
    if (!openConnections()) return;

    // The Config Switch is reset to position 1 with the group's signals blocked, so this reset
    // does not reach the hooks' RadioGroupCfgClick.
    cfgSwitchPosition = 1;
    {
        QSignalBlocker block(RadioGroupCfgButtons);
        RadioGroupCfgButtons->button(1)->setChecked(true);
    }
    const DeviceOpenResult r = OpenDevice({devices_[0].get(), devices_[1].get()}, link_, currentCfgPath, toolDir_);
    // Both kinds refused: the connections stay open, but no device is current.
    if (r.kind < 0) {
        deviceKind_ = 2;
        device_ = nullptr;
        error(QStringLiteral("Input device init fail!"));
        return;
    }
    deviceKind_ = r.kind;
    device_ = r.device;
    showOpenedDevice(r);

    // Connected is set and the tool bar updated before the hooks hear of the device. The picture
    // starts only if the session opens.
    setPauseButton(false);
    link_.connected.store(true);
    SetToolbarState(kConnected);
    if (hooks_) hooks_->DeviceOpened(r.downloaded);
    if (OpenImageSession()) BtnStartClick();
}

void TFormMain::BtnControlClick() {
    // When the hooks handle the click they return true, and the built-in tuning window is skipped.
    if (hooks_ && hooks_->BtnControlClick()) return;
    if (!device_) return;
    if (device_->ShowTuningWindow(currentCfgPath.toStdString())) {
        RadioGroupCfg->setEnabled(true);
        device_->EnableTuning(true);
    }
}

// ---------------------------------------------------------------------------
// Image session

void TFormMain::postToMain(std::function<void()> fn) {
    // Queued on this window, so the function runs on the main thread and is dropped if the window
    // has been destroyed.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Chooses the frame source: the stream when asked for and it opens, else
// the ISP's YUV output. Returns the bytes per pixel of a grabbed frame; w and
// h become the stream's size when it differs.
int TFormMain::chooseFrameSource(int& w, int& h) {
    // The slot size is three bytes a pixel at the ISP size; the stream player is told this many
    // bytes per frame.
    const std::size_t slotSize = std::size_t(w) * std::size_t(h) * 3;
    scaledStream = false;
    device_->sourceType = qv::kSourceIsp;
    device_->streamActive = false;
    int bytesPerPixel = 2;
    if (connectMode_ == 1 && startStream(std::uint32_t(slotSize))) {
        bytesPerPixel = 3;
        int sw = 0, sh = 0;
        // Either side differing makes it another picture, not just another width.
        if (device_->GetFrameSize(sw, sh) && sw > 0 && sh > 0 && (sw != w || sh != h)) {
            w = sw;
            h = sh;
            scaledStream = true;
        }
    } else {
        // Without a stream, the ISP is set to output format 2 and frames stay at two bytes a
        // pixel.
        device_->SetOutputFormat(2);
    }
    // The 240/256 level switch only applies to two-byte frames, so it is disabled for the stream.
    RadioGroupYUVLevel->setEnabled(bytesPerPixel == 2);
    SetInfoStr(RowMode, (bytesPerPixel == 2 ? QStringLiteral("YUV") : QStringLiteral("Stream")) +
                            QString::asprintf("(%d x %d)", w, h));
    return bytesPerPixel;
}

// Runs the stream player; the window takes no input while it starts, so no
// command can run in the middle of opening the session.
bool TFormMain::startStream(std::uint32_t frameBytes) {
    setEnabled(false);
    const bool ok = device_->StartStreamSource(streamUrl_.toStdString(), streamMapName, frameBytes);
    setEnabled(true);
    return ok;
}

bool TFormMain::OpenImageSession() {
    if (!device_) return false;
    // Any earlier threads are joined before the frame size is asked for.
    session_.end();
    int w = 0, h = 0;
    if (!device_->GetFrameSize(w, h) || w <= 0 || h <= 0) {
        error(QStringLiteral("The camera did not report its frame size."));
        return false;
    }
    const std::size_t ispSlot = std::size_t(w) * std::size_t(h) * 3;
    const int bytesPerPixel = chooseFrameSource(w, h);
    TImageSession::Setup s;
    s.width = w;
    s.height = h;
    // slotSize keeps the larger of the ISP size and the chosen size at three bytes a pixel. For
    // example, an ISP at 1920 x 1080 with a stream at 1280 x 720 gives 6,220,800 bytes, while
    // frameLen is 1280 x 720 x 3 = 2,764,800.
    s.slotSize = std::max(ispSlot, std::size_t(w) * std::size_t(h) * 3);
    // frameLen follows the chosen size and bytes per pixel: two-byte frames at 1920 x 1080 are
    // 4,147,200 bytes.
    s.frameLen = std::size_t(w) * std::size_t(h) * std::size_t(bytesPerPixel);
    s.sourceKind = deviceKind_;
    s.dataFormat = device_->sourceType;
    // The grab lambda captures the device pointer rather than this, so the read thread calls
    // GrabFrame without touching the window. The length is narrowed to 32 bits for GrabFrame.
    qv::TMyInputDev* dev = device_;
    s.grab = [dev](std::uint8_t* buf, std::size_t len) { return std::size_t(dev->GrabFrame(buf, std::uint32_t(len))); };
    s.target = this;
    s.convert = {[](const std::uint8_t* src, std::uint8_t* d, int cw, int ch) { qv::UyvyToBgrLimited(src, d, cw, ch, true); },
                 [](const std::uint8_t* src, std::uint8_t* d, int cw, int ch) { qv::UyvyToBgrFull(src, d, cw, ch, true); }};
    s.post = [this](std::function<void()> f) { postToMain(std::move(f)); };
    s.onEnded = [this] { onSessionEnded(); };
    // The threads wait suspended until BtnStartClick calls start.
    session_.open(std::move(s));
    view_.startFrames(w, h);
    // A new session converts at 240 levels; the switch shows it.
    RadioGroupYUVLevelButtons->button(0)->setChecked(true);
    return true;
}

// The read thread's last step after a failed grab.
void TFormMain::onSessionEnded() {
    // Reached on the main thread through post after a failed grab. It drops back to Connected,
    // lowers connected and closes both connections.
    TimerFps->stop();
    SetToolbarState(kConnected);
    link_.connected.store(false);
    closeConnections();
    // The last frame stays, plainly marked as no longer live.
    view_.setNoSignal(true);
    SetInfoStr(RowFPS, QString());
    emit sessionEnded();
}

void TFormMain::setPauseButton(bool paused) {
    paused_ = paused;
    ToolButtonPauseImage->setIcon(MakeToolIcon(paused ? ToolIcon::Play : ToolIcon::Pause));
    ToolButtonPauseImage->setText(paused ? QStringLiteral("Play Image") : QStringLiteral("Pause Image"));
}

void TFormMain::BtnStartClick() {
    // Three checks: connected, the configuration file exists, and a session is open. The first and
    // last give the same message.
    if (!connected()) {
        error(QStringLiteral("Input device not connected!"));
        return;
    }
    if (!QFileInfo::exists(currentCfgPath)) {
        error(QStringLiteral("Config file not exists!"));
        return;
    }
    if (!hasSession()) {
        error(QStringLiteral("Input device not connected!"));
        return;
    }
    setPauseButton(false);
    session_.start();
    TimerFps->start();
    // The base restarts at 0 with the timer, so the first FPS reading counts every frame since
    // start.
    lastFrameCount = 0;
    SetToolbarState(kPreviewing);
}

void TFormMain::BtnStopClick() {
    TimerFps->stop();
    SetToolbarState(kConnected);
    // The timer and tool bar change first. The threads are then suspended, with a wait of up to 4
    // s for them to go idle before the connections close.
    session_.stop(kStopIdleTimeoutMs);
    closeConnections();
    // The stream player is stopped only when this device's stream is active.
    if (device_ && device_->streamActive) device_->StopStreamSource();
    view_.hideRoiFrame();
}

void TFormMain::ToolButtonPauseImageClick() {
    // paused_ chooses the action and is then flipped; the button shows Play while paused.
    if (paused_) session_.play();
    else session_.pause();
    setPauseButton(!paused_);
}

void TFormMain::TimerFpsTimer() {
    const std::uint32_t c = frameCount();
    // A count lower than the last reading, as after a new session, only resets the base.
    if (c < lastFrameCount) {
        lastFrameCount = c;
        return;
    }
    // New frames per interval, scaled to a second: 30 frames over a 1000 ms interval give 30.00,
    // and over 500 ms give 60.00.
    const float fps = float(c - lastFrameCount) * 1000.0f / float(TimerFps->interval());
    lastFrameCount = c;
    SetInfoStr(RowFPS, QString::asprintf("fps = %2.2f", double(fps)));
}

void TFormMain::RadioGroupYUVLevelClick() {
    // Button id 1 selects 256 levels; any other checked id, including none, gives 240.
    session_.setYuvLevel(RadioGroupYUVLevelButtons->checkedId() == 1 ? 256 : 240);
}

bool TFormMain::GetRawFromReadThrd(std::uint8_t* dest) {
    switch (session_.captureRaw(dest)) {
    case TImageSession::HandOff::Done: return true;
    case TImageSession::HandOff::NotRunning: error(QStringLiteral("No raw frame: the picture is not running.")); break;
    // Abandoned lands here; captureRaw never yields WriteFailed.
    default: error(QStringLiteral("No raw frame: the picture stopped before the frame arrived.")); break;
    }
    return false;
}

bool TFormMain::SaveNextFrame(const QString& fileName) {
    switch (session_.saveNextFrame(fileName.toStdString())) {
    case TImageSession::HandOff::Done: return true;
    case TImageSession::HandOff::NotRunning: error(QStringLiteral("The picture is not running: no frame to save.")); break;
    case TImageSession::HandOff::Abandoned:
        error(QStringLiteral("The picture stopped before the next frame arrived; nothing was saved."));
        break;
    case TImageSession::HandOff::WriteFailed:
        error(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(fileName)));
        break;
    }
    return false;
}

// FrameTarget: DrawFrame's steps, on the main thread. Row -1 closes the frame.
std::uint8_t* TFormMain::targetRow(int r) {
    // thread_local keeps one timer per thread. Row 0 starts it and row -1, sent by frameCounted,
    // reads it, both on the main thread.
    static thread_local QElapsedTimer drawTimer;
    if (r == -1) {
        cost.drawNs += drawTimer.nsecsElapsed();
        ++cost.frames;
        return nullptr;
    }
    if (r == 0) {
        drawTimer.start();
        // Row 0 asks view_ for the live target at the session's size and returns its first row, or
        // nullptr when the session has no size.
        if (session_.width() <= 0 || session_.height() <= 0) return nullptr;
        return view_.liveTarget(session_.width(), session_.height()).scanLine(0);
    }
    // Rows after 0 are read from sourceImage directly.
    return sourceImage.scanLine(r);
}

void TFormMain::frameCounted(std::uint32_t c) {
    SetInfoStr(RowFrameCount, QString::number(c));
    // Draw timing is closed here, after the count is shown.
    targetRow(-1);
    emit frameDrawn(c);
}

bool TFormMain::saveTarget(const std::string& fileName) {
    // Saves the frame on screen; formats other than RGB888 and BGR888 are converted to RGB888
    // first.
    QImage img = sourceImage;
    if (img.format() != QImage::Format_RGB888 && img.format() != QImage::Format_BGR888)
        img = img.convertToFormat(QImage::Format_RGB888);
    QImageWriter writer(QString::fromStdString(fileName), "bmp");
    return writer.write(img);
}

// ---------------------------------------------------------------------------
// Picture commands

void TFormMain::BtnZoomInClick() { view_.setZoomIndex(zoomIndex + 1, "%1.2fX"); }
// Zoom out steps the index down by one, as zoom in steps it up. Both show two decimals, while
// reset jumps to kZoomOneIndex and shows one.
void TFormMain::BtnZoomOutClick() { view_.setZoomIndex(zoomIndex - 1, "%1.2fX"); }
void TFormMain::BtnZoomResetClick() { view_.setZoomIndex(kZoomOneIndex, "%1.1fX"); }

void TFormMain::UtilityClick(int item) {
    // Out-of-range items and an unusable region of interest are ignored before the request is
    // emitted.
    if (item < 0 || item >= kUtilityCount || !view_.roiUsable()) return;
    emit utilityRequested(item);
}

void TFormMain::BtnLoadImageClick() {
    QString dir;
    // The dialog opens in the remembered picture folder, else the last loaded picture's folder,
    // else an empty path.
    if (!lastLoadedPicture.isEmpty() && QFileInfo::exists(lastLoadedPicture))
        dir = QFileInfo(lastLoadedPicture).absolutePath();
    const QString f = gui::prompter().openFile(
        this, QStringLiteral("Load Image"), startFolder(FolderKind::Picture, dir),
        QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.gif);;All files (*)"));
    if (f.isEmpty() || !QFileInfo(f).isFile()) return;
    rememberFolder(FolderKind::Picture, f);
    QImage img;
    if (!img.load(f)) {
        error(QStringLiteral("Cannot read the picture %1.").arg(QDir::toNativeSeparators(f)));
        return;
    }
    // Depths other than 24 and 32 bits are converted to 32-bit RGB before display.
    if (img.depth() != 24 && img.depth() != 32) img = img.convertToFormat(QImage::Format_RGB32);
    lastLoadedPicture = f;
    view_.showPicture(img);
}

void TFormMain::BtnPictureSaveClick() {
    // Refused while a hand-off waits, so two saves, or a save and a capture, never overlap.
    if (session_.busy()) return;
    if (sourceImage.isNull()) {
        error(QStringLiteral("There is no picture to save."));
        return;
    }
    const QString kind = deviceKind_ == 0 || deviceKind_ == 1 ? QString::fromLatin1(kKindNames[deviceKind_])
                                                              : QStringLiteral("Image");
    // The suggested name is the kind's name, or Image, followed by the local date and time as
    // yyyyMMdd_HHmmss.
    const QString name = kind + QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString f = gui::prompter().saveFile(this, QStringLiteral("SaveImage"),
                                         startFolder(FolderKind::SaveImage, pictureFolder()) + QLatin1Char('/') + name,
                                         QStringLiteral("Bitmap (*.bmp)"));
    if (f.isEmpty()) return;
    rememberFolder(FolderKind::SaveImage, f);
    // A name typed without a suffix gets .bmp. A name with another suffix is kept and is still
    // written as BMP.
    if (QFileInfo(f).suffix().isEmpty()) f += QStringLiteral(".bmp");
    // While the picture runs, the next drawn frame is saved; otherwise the frame on screen is
    // written directly.
    if (session_.running()) {
        SaveNextFrame(f);
    } else if (!saveTarget(f.toStdString())) {  // paused: the frame on screen
        error(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(f)));
    }
}

void TFormMain::BtnSaveRawClick() {
    if (!hasSession() || !device_ || session_.busy()) return;
    // The raw length is two bytes a pixel at the view's frame size, so 1920 x 1080 gives 4,147,200
    // bytes.
    const std::size_t length = std::size_t(frameWidth) * std::size_t(frameHeight) * 2;
    const QString f = gui::prompter().saveFile(this, QStringLiteral("Save Raw"),
                                               startFolder(FolderKind::Raw, pictureFolder()) + QLatin1Char('/'),
                                               QStringLiteral("raw file (*.raw)"));
    if (f.isEmpty()) return;
    rememberFolder(FolderKind::Raw, f);
    // The buffer is at least the session's frameLen, because the read thread copies a whole frame
    // into it.
    std::vector<std::uint8_t> buffer(std::max(length, session_.frameLen()));
    const int w = frameWidth, h = frameHeight;
    // The device is kept in dev, so format 2 is restored only if the same device is still current
    // after the waits, which run the event loop.
    qv::TMyInputDev* dev = device_;
    dev->SetOutputFormat(0);  // raw sensor output
    keepResponsive(rawSettleMs);
    const bool ok = GetRawFromReadThrd(buffer.data());
    if (device_ == dev) dev->SetOutputFormat(2);  // back to YUV
    keepResponsive(rawSettleMs);
    if (!ok) return;

    const QFileInfo fi(f);
    QString base = f;
    // The chosen suffix is dropped and the size added, so photo.raw at 1920 x 1080 becomes
    // photo_1920x1080.raw.
    if (!fi.suffix().isEmpty()) base.chop(fi.suffix().size() + 1);
    const QString rawName = base + QString::asprintf("_%dx%d.raw", w, h);
    // The camera's byte order within each pair is the other way round.
    for (std::size_t i = 0; i + 1 < length; i += 2) std::swap(buffer[i], buffer[i + 1]);
    const std::string bytes(reinterpret_cast<const char*>(buffer.data()), length);
    // Only length bytes are written, even when the buffer is larger, and the name is passed in the
    // local 8-bit encoding.
    if (!cfg::WriteFileAtomic(rawName.toLocal8Bit().toStdString(), bytes)) {
        error(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(rawName)));
    }
}

}  // namespace qv::app
