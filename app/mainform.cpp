#include "app/mainform.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "app/connectingform.h"
#include "app/icons.h"
#include "app/picturearea.h"
#include "app/serveripdialog.h"
#include "app/settings.h"
#include "gui/prompter.h"
#include "imaging/colorspace.h"
#include "imaging/formatconversion.h"
#include "link/deviceqv5310.h"
#include "link/deviceqv5320.h"

namespace qv::app {

namespace {

const char* const kInfoLabels[15] = {"Property", "Device", "ISP Version", "Sensor", "Device IP",
                                     "Device Port", "Config File", "Mode", "Frame Count", "FPS",
                                     "Pixel", "RGB", "YUV", "HSV", "Zoom"};
const char* const kKindNames[2] = {"QV5330", "QV5320"};
const char* const kUtilityItems[7] = {"Level Meter", "Average Info", "Vector Scope", "Spatial Noise",
                                      "Histogram", "Vignetting", "Temporal Noise"};
const char* const kUtilityNames[7] = {"UtilLevelMeter", "UtilAverageInfo", "UtilVectorScope",
                                      "UtilSpatialNoise", "UtilHistogram", "UtilVignetting",
                                      "UtilTemporalNoise"};

void error(const QString& text) { gui::prompter().message(text, QStringLiteral("Error"), gui::Icon::Error); }

// Replaces dst with a copy of src without ever leaving dst half-written.
bool CopyFileReplacing(const QString& src, const QString& dst) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path to = fs::path(dst.toStdString());
    const fs::path part = fs::path(dst.toStdString() + ".part");
    fs::copy_file(fs::path(src.toStdString()), part, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::rename(part, to, ec);
    if (ec) fs::remove(part, ec);
    return !ec;
}

// Area-averaging reduction by a whole factor (zoom 0.5 and 0.25) of a 24-bit
// picture: each shown pixel is the mean of its f x f source pixels. Qt's
// general smooth scaling gives the same picture at several times the cost.
QImage BoxReduce24(const QImage& src, int f, int destW, int destH) {
    QImage dst(destW, destH, src.format());
    if (f == 2) {  // the common 0.5: two rows at a time, no accumulator
        for (int y = 0; y < destH; ++y) {
            const std::uint8_t* a = src.constScanLine(2 * y);
            const std::uint8_t* b = src.constScanLine(2 * y + 1);
            std::uint8_t* d = dst.scanLine(y);
            for (int x = 0; x < destW; ++x, a += 6, b += 6, d += 3) {
                d[0] = std::uint8_t((a[0] + a[3] + b[0] + b[3] + 2) >> 2);
                d[1] = std::uint8_t((a[1] + a[4] + b[1] + b[4] + 2) >> 2);
                d[2] = std::uint8_t((a[2] + a[5] + b[2] + b[5] + 2) >> 2);
            }
        }
        return dst;
    }
    const int n = f * f;
    std::vector<unsigned> acc(std::size_t(destW) * 3);
    for (int y = 0; y < destH; ++y) {
        std::fill(acc.begin(), acc.end(), 0u);
        for (int k = 0; k < f; ++k) {
            const std::uint8_t* s = src.constScanLine(y * f + k);
            for (int x = 0; x < destW; ++x) {
                unsigned* a = &acc[std::size_t(x) * 3];
                const std::uint8_t* p = s + std::size_t(x) * f * 3;
                for (int j = 0; j < f; ++j, p += 3) {
                    a[0] += p[0];
                    a[1] += p[1];
                    a[2] += p[2];
                }
            }
        }
        std::uint8_t* d = dst.scanLine(y);
        const unsigned half = unsigned(n) / 2;
        for (std::size_t i = 0; i < acc.size(); ++i) d[i] = std::uint8_t((acc[i] + half) / unsigned(n));
    }
    return dst;
}

// Lets the window run for about ms milliseconds.
void KeepResponsive(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

TFormMain::TFormMain(const AppOptions& options, QWidget* parent)
    : QMainWindow(parent), options_(options), toolDir_(ResolveToolDir(options)) {
    setObjectName(QStringLiteral("FormMain"));
    devices_[0] = std::make_unique<qv::TMyIspDevQV5310>();
    devices_[1] = std::make_unique<qv::TMyIspDevQV5320>();
    buildUi();
    dlgSetServer = new TdlgSetServer(this);
    dlgSetServer->setToolDir(toolDir_);
    FormConnecting = new TFormConnecting(this);
    FormConnecting->setEventFlag(&socketEventSeen_);

    readSettings();
    SetInfoStr(RowDevice, QString::fromLatin1(kKindNames[deviceKind_ == 1 ? 1 : 0]));
    SetInfoStr(RowConfigFile, QFileInfo(currentCfgPath).fileName());
    SetInfoStr(RowDeviceIP, host_);
    SetInfoStr(RowDevicePort, QString::number(port_));
    setWindowTitle(title());

    // Messages of the transport and the device classes. GrabFrame reports from
    // the frame-reading thread: those hop to the main thread without blocking it.
    qv::SetNotifier([](const std::string& text, const std::string& caption) {
        const QString t = QString::fromStdString(text), c = QString::fromStdString(caption);
        if (QThread::currentThread() == qApp->thread()) {
            gui::prompter().message(t, c, gui::Icon::Error);
        } else {
            QMetaObject::invokeMethod(qApp, [t, c] { gui::prompter().message(t, c, gui::Icon::Error); },
                                      Qt::QueuedConnection);
        }
    });
}

TFormMain::~TFormMain() {
    if (readThread_) readThread_->Terminate();
    if (processThread_) processThread_->Terminate();
    link_.commandConnection.close();
    link_.imageConnection.close();
    endImageSession();
    qv::SetNotifier({});
}

QString TFormMain::title() const {
#ifdef QV_VERSION_STRING
    return QStringLiteral("QV ISP Tool V") + QStringLiteral(QV_VERSION_STRING);
#else
    return QStringLiteral("()");
#endif
}

QString TFormMain::toolFile(const QString& name) const { return toolDir_ + QLatin1Char('/') + name; }

qv::TMyInputDev* TFormMain::deviceOfKind(int kind) const {
    return kind == 0 || kind == 1 ? devices_[kind].get() : nullptr;
}

void TFormMain::setCommandHooks(std::unique_ptr<MainCommandHooks> hooks) { hooks_ = std::move(hooks); }

// ---------------------------------------------------------------------------
// Layout

void TFormMain::buildUi() {
    resize(1084, 746);
    setMinimumSize(800, 600);

    ToolBar1 = new QToolBar(QStringLiteral("Tools"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    auto add = [this](const char* name, const char* caption, ToolIcon icon, void (TFormMain::*slot)()) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(caption));
        b->setIcon(MakeToolIcon(icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(69, 44);
        b->setAutoRaise(true);
        ToolBar1->addWidget(b);
        if (slot) connect(b, &QToolButton::clicked, this, [this, slot] { (this->*slot)(); });
        return b;
    };
    BtnInputModule = add("BtnInputModule", "Connect", ToolIcon::Connect, &TFormMain::BtnInputModuleClick);
    BtnSetIni = add("BtnSetIni", "Load cfg", ToolIcon::LoadCfg, nullptr);
    BtnSaveAs = add("BtnSaveAs", "Save cfg", ToolIcon::SaveCfg, nullptr);
    BtnUpload = add("BtnUpload", "Upload", ToolIcon::Upload, nullptr);
    BtnStart = add("BtnStart", "Preview", ToolIcon::Preview, &TFormMain::BtnStartClick);
    BtnStop = add("BtnStop", "Stop", ToolIcon::Stop, &TFormMain::BtnStopClick);
    ToolBar1->addSeparator();
    BtnControl = add("BtnControl", "Control", ToolIcon::Control, &TFormMain::BtnControlClick);
    BtnLoadImage = add("BtnLoadImage", "Load Image", ToolIcon::LoadImage, &TFormMain::BtnLoadImageClick);
    BtnPictureSave = add("BtnPictureSave", "SaveImage", ToolIcon::SaveImage, &TFormMain::BtnPictureSaveClick);
    BtnSaveRaw = add("BtnSaveRaw", "Save Raw", ToolIcon::SaveRaw, &TFormMain::BtnSaveRawClick);
    ToolBar1->addSeparator();
    BtnZoomIn = add("BtnZoomIn", "Zoom In", ToolIcon::ZoomIn, &TFormMain::BtnZoomInClick);
    BtnZoomReset = add("BtnZoomReset", "1:1", ToolIcon::ZoomReset, &TFormMain::BtnZoomResetClick);
    BtnZoomOut = add("BtnZoomOut", "Zoom Out", ToolIcon::ZoomOut, &TFormMain::BtnZoomOutClick);
    ToolBar1->addSeparator();
    ToolButtonPauseImage = add("ToolButtonPauseImage", "Pause Image", ToolIcon::Pause,
                               &TFormMain::ToolButtonPauseImageClick);
    // The configuration-file commands belong to the tuning pages (MainCommandHooks).
    connect(BtnSetIni, &QToolButton::clicked, this, [this] { if (hooks_) hooks_->BtnSetIniClick(); });
    connect(BtnSaveAs, &QToolButton::clicked, this, [this] { if (hooks_) hooks_->BtnSaveAsClick(); });
    connect(BtnUpload, &QToolButton::clicked, this, [this] { if (hooks_) hooks_->BtnUploadClick(); });

    // Side panel.
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelLeft"));
    panel->setMinimumWidth(185);
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(4, 4, 4, 4);
    side->setSpacing(6);

    auto radioGroup = [panel](const char* name, const char* caption, const char* a, const char* b,
                              QButtonGroup*& group) {
        auto* box = new QGroupBox(QLatin1String(caption), panel);
        box->setObjectName(QLatin1String(name));
        auto* l = new QGridLayout(box);
        l->setContentsMargins(8, 4, 8, 4);
        group = new QButtonGroup(box);
        auto* r0 = new QRadioButton(QLatin1String(a), box);
        auto* r1 = new QRadioButton(QLatin1String(b), box);
        r0->setObjectName(QLatin1String(name) + QStringLiteral("Item0"));
        r1->setObjectName(QLatin1String(name) + QStringLiteral("Item1"));
        group->addButton(r0, 0);
        group->addButton(r1, 1);
        l->addWidget(r0, 0, 0);
        l->addWidget(r1, 0, 1);
        return box;
    };
    RadioGroupCfg = radioGroup("RadioGroupCfg", "Config Switch", "Default", "Current", RadioGroupCfgButtons);
    RadioGroupCfgButtons->button(1)->setChecked(true);
    RadioGroupCfg->setEnabled(false);  // usable once the tuning window is open
    connect(RadioGroupCfgButtons, &QButtonGroup::idClicked, this, [this](int id) {
        if (hooks_) hooks_->RadioGroupCfgClick(id);
        else cfgSwitchPosition = id;
    });
    RadioGroupYUVLevel = radioGroup("RadioGroupYUVLevel", "YUV Level", "240 Level", "256 Level",
                                    RadioGroupYUVLevelButtons);
    RadioGroupYUVLevelButtons->button(0)->setChecked(true);
    connect(RadioGroupYUVLevelButtons, &QButtonGroup::idClicked, this, [this] { RadioGroupYUVLevelClick(); });
    side->addWidget(RadioGroupCfg);
    side->addWidget(RadioGroupYUVLevel);

    StrGridInfo = new QTableWidget(15, 2, panel);
    StrGridInfo->setObjectName(QStringLiteral("StrGridInfo"));
    StrGridInfo->horizontalHeader()->hide();
    StrGridInfo->verticalHeader()->hide();
    StrGridInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StrGridInfo->setSelectionMode(QAbstractItemView::NoSelection);
    StrGridInfo->setFocusPolicy(Qt::NoFocus);
    StrGridInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StrGridInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The labels are never clipped, whatever the font.
    int labelWidth = 72;
    for (const char* l : kInfoLabels)
        labelWidth = std::max(labelWidth, QFontMetrics(StrGridInfo->font()).horizontalAdvance(QLatin1String(l)) + 14);
    StrGridInfo->setColumnWidth(0, labelWidth);
    panel->setMinimumWidth(std::max(185, labelWidth + 125));
    StrGridInfo->horizontalHeader()->setStretchLastSection(true);
    StrGridInfo->setWordWrap(false);
    QFont gridFont = StrGridInfo->font();
    const int rowH = std::max(18, QFontMetrics(gridFont).height() + 4);
    for (int r = 0; r < 15; ++r) {
        StrGridInfo->setRowHeight(r, rowH);
        auto* label = new QTableWidgetItem(QLatin1String(kInfoLabels[r]));
        auto* value = new QTableWidgetItem(r == 0 ? QStringLiteral("Value") : QString());
        label->setForeground(QColor(0x44, 0x4c, 0x56));
        if (r == 0) {
            QFont bold = gridFont;
            bold.setBold(true);
            label->setFont(bold);
            value->setFont(bold);
            label->setBackground(QColor(0xe4, 0xe9, 0xef));
            value->setBackground(QColor(0xe4, 0xe9, 0xef));
        }
        StrGridInfo->setItem(r, 0, label);
        StrGridInfo->setItem(r, 1, value);
    }
    StrGridInfo->setFixedHeight(rowH * 15 + 2 * StrGridInfo->frameWidth());
    side->addWidget(StrGridInfo);

    CategoryButtons1 = new QGroupBox(QStringLiteral("Image Analysis"), panel);
    CategoryButtons1->setObjectName(QStringLiteral("CategoryButtons1"));
    auto* cat = new QVBoxLayout(CategoryButtons1);
    cat->setContentsMargins(6, 4, 6, 6);
    cat->setSpacing(2);
    auto* utilities = new QLabel(QStringLiteral("Utilities"), CategoryButtons1);
    utilities->setObjectName(QStringLiteral("CategoryUtilities"));
    QFont uf = utilities->font();
    uf.setBold(true);
    utilities->setFont(uf);
    cat->addWidget(utilities);
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(QLatin1String(kUtilityItems[i]), CategoryButtons1);
        b->setObjectName(QLatin1String(kUtilityNames[i]));
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 3px 8px; }"
                                        "QPushButton:hover { background: #dbe6f3; }"));
        connect(b, &QPushButton::clicked, this, [this, i] { UtilityClick(i); });
        cat->addWidget(b);
    }
    side->addWidget(CategoryButtons1);
    side->addStretch();

    ScrBoxDisplay = new TScrollBoxDisplay;
    ImgDisplay = new TImgDisplay;
    ImgDisplay->resize(0, 0);
    ScrBoxDisplay->setWidget(ImgDisplay);
    ShapeROI = new TShapeROI(ImgDisplay);
    ScrBoxDisplay->hasPicture = [this] { return !sourceImage.isNull(); };
    ImgDisplay->picture = [this]() -> const QImage* { return sourceImage.isNull() ? nullptr : &displayImage(); };
    ImgDisplay->paintTimed = [this](qint64 ns) {
        cost.paintNs += ns;
        ++cost.paints;
    };
    ImgDisplay->handlers = {[this](int x, int y) { ImgDisplayMouseDown(x, y); },
                            [this](int x, int y) { ImgDisplayMouseMove(x, y); },
                            [this](int x, int y) { ImgDisplayMouseUp(x, y); }};
    ShapeROI->handlers = {[this](int x, int y) { ShapeROIMouseDown(x, y); },
                          [this](int x, int y) { ShapeROIMouseMove(x, y); },
                          [this](int x, int y) { ShapeROIMouseUp(x, y); }};

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(panel);
    Splitter1->addWidget(ScrBoxDisplay);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setCollapsible(0, false);
    Splitter1->setSizes({panel->minimumWidth() + 8, 880});
    setCentralWidget(Splitter1);

    TimerFps = new QTimer(this);
    TimerFps->setObjectName(QStringLiteral("TimerFps"));
    TimerFps->setInterval(10000);
    connect(TimerFps, &QTimer::timeout, this, [this] { TimerFpsTimer(); });
}

void TFormMain::SetInfoStr(int row, const QString& text) {
    if (row < 0 || row >= StrGridInfo->rowCount()) return;
    QTableWidgetItem* it = StrGridInfo->item(row, 1);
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
    ToolBar1->setEnabled(true);
    if (state == 2) {
        BtnInputModule->setEnabled(true);
        BtnSetIni->setEnabled(true);
        BtnSaveAs->setEnabled(true);
        BtnStart->setEnabled(true);
        BtnStop->setEnabled(false);
        BtnControl->setEnabled(true);
        BtnLoadImage->setEnabled(true);
        BtnZoomIn->setEnabled(true);
        BtnZoomReset->setEnabled(true);
        BtnZoomOut->setEnabled(true);
        BtnPictureSave->setEnabled(false);
        BtnSaveRaw->setEnabled(false);
    } else if (state == 3) {
        BtnInputModule->setEnabled(false);
        BtnSetIni->setEnabled(true);
        BtnSaveAs->setEnabled(true);
        BtnStart->setEnabled(false);
        BtnStop->setEnabled(true);
        BtnControl->setEnabled(true);
        BtnLoadImage->setEnabled(true);
        BtnZoomIn->setEnabled(true);
        BtnZoomReset->setEnabled(true);
        BtnZoomOut->setEnabled(true);
        BtnPictureSave->setEnabled(true);
        BtnSaveRaw->setEnabled(!(device_ && device_->streamActive));
    }
    if (state != 3) ShapeROI->hide();
}

// ---------------------------------------------------------------------------
// Settings, start and close

std::unique_ptr<QSettings> TFormMain::openSettings() const {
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
    WriteToolSettings(*s, v);
}

void TFormMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (firstShown_) return;
    firstShown_ = true;
    QTimer::singleShot(0, this, [this] { firstShow(); });
}

void TFormMain::firstShow() {
    BtnInputModuleClick();
    // A cancelled or failed first connect ends the tool.
    if (toolbarState_ == 0) close();
}

void TFormMain::closeEvent(QCloseEvent* e) {
    closing_ = true;
    if (readThread_ && !readThread_->Terminated()) readThread_->Terminate();
    if (processThread_ && !processThread_->Terminated()) processThread_->Terminate();
    link_.commandConnection.close();
    link_.imageConnection.close();
    for (auto& d : devices_) d->StopStreamSource();
    endImageSession();
    writeSettings();
    e->accept();
    emit closed();
}

// ---------------------------------------------------------------------------
// Connect

bool TFormMain::connectOne(qv::SocketConnection& conn, bool blocking, int timeoutMs) {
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
    worker.join();
    return ok && conn.isActive();
}

void TFormMain::BtnInputModuleClick() {
    if (waiting_) return;
    deviceKind_ = 2;
    link_.connected.store(false);
    SetInfoStr(RowDevice, lastLoadedPicture.isEmpty() ? QString() : QFileInfo(lastLoadedPicture).fileName());

    dlgSetServer->setWindowTitle(title());
    dlgSetServer->addressYuv = host_;
    dlgSetServer->addressStream = streamUrl_;
    dlgSetServer->edtPort->setText(QString::number(port_));
    dlgSetServer->mode = connectMode_;
    dlgSetServer->btnCancel->setText(QStringLiteral("Cancel"));
    dlgSetServer->prepare();
    const int result = serverDialogRunner ? serverDialogRunner(*dlgSetServer) : dlgSetServer->exec();
    if (result != QDialog::Accepted) return;

    bool portOk = false;
    const int newPort = dlgSetServer->portText.trimmed().toInt(&portOk);
    if (!portOk || newPort <= 0 || newPort > 65535) {
        error(QStringLiteral("The port \"%1\" is not a TCP port number (1 to 65535).").arg(dlgSetServer->portText));
        return;
    }
    host_ = dlgSetServer->resultHost;
    port_ = newPort;
    connectMode_ = dlgSetServer->mode;
    streamUrl_ = dlgSetServer->addressStream;
    SetInfoStr(RowDeviceIP, host_);
    SetInfoStr(RowDevicePort, QString::number(port_));

    // The threads of the earlier session never run again.
    endImageSession();

    if (!connectOne(link_.imageConnection, false, 1000)) {
        link_.imageConnection.close();
        error(QStringLiteral("ISP device connect fail!"));
        return;
    }
    link_.connected.store(true);
    if (!connectOne(link_.commandConnection, true, qv::kConnectTimeoutMs)) {
        link_.commandConnection.close();
        error(QStringLiteral("Command interface connect fail!"));
        return;
    }

    cfgSwitchPosition = 1;
    {
        QSignalBlocker block(RadioGroupCfgButtons);
        RadioGroupCfgButtons->button(1)->setChecked(true);
    }

    bool opened = false;
    for (int kind = 0; kind < 2 && !opened; ++kind) {
        deviceKind_ = kind;
        device_ = devices_[kind].get();
        device_->attach(link_);
        if (!device_->Open(currentCfgPath.toStdString())) continue;
        const QString autoCfg = toolFile(QStringLiteral("auto.cfg"));
        if (device_->DownloadCfg(autoCfg.toStdString())) {
            currentCfgPath = autoCfg;
            SetInfoStr(RowConfigFile, QFileInfo(autoCfg).fileName());
            const bool copied = CopyFileReplacing(autoCfg, toolFile(QStringLiteral("default.tmp"))) &&
                                CopyFileReplacing(autoCfg, toolFile(QStringLiteral("current.tmp")));
            if (!copied)
                error(QStringLiteral("Cannot write the working files in %1.").arg(QDir::toNativeSeparators(toolDir_)));
        }
        SetInfoStr(RowDevice, QString::fromStdString(device_->DisplayName()));
        SetInfoStr(RowSensor, QString::fromStdString(device_->sensorName));
        SetInfoStr(RowIspVersion, QString::fromStdString(device_->VersionString()));
        opened = true;
    }
    if (!opened) {
        deviceKind_ = 2;
        device_ = nullptr;
        error(QStringLiteral("Input device init fail!"));
        return;
    }

    paused_ = false;
    ToolButtonPauseImage->setIcon(MakeToolIcon(ToolIcon::Pause));
    ToolButtonPauseImage->setText(QStringLiteral("Pause Image"));
    link_.connected.store(true);
    SetToolbarState(2);
    if (OpenImageSession()) BtnStartClick();
}

void TFormMain::BtnControlClick() {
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
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

bool TFormMain::OpenImageSession() {
    if (!device_) return false;
    endImageSession();
    int w = 0, h = 0;
    if (!device_->GetFrameSize(w, h) || w <= 0 || h <= 0) {
        error(QStringLiteral("The camera did not report its frame size."));
        return false;
    }
    frameWidth = w;
    frameHeight = h;
    const std::size_t slotSize = std::size_t(w) * std::size_t(h) * 3;
    scaledStream = false;
    device_->sourceType = qv::kSourceIsp;
    device_->streamActive = false;
    QString modeText;
    if (connectMode_ == 1 &&
        device_->StartStreamSource(streamUrl_.toStdString(), "QV_ISP_TOOL", std::uint32_t(slotSize))) {
        modeText = QStringLiteral("Stream");
        bytesPerPixel_ = 3;
        RadioGroupYUVLevel->setEnabled(false);
        int sw = 0, sh = 0;
        if (device_->GetFrameSize(sw, sh) && sw > 0 && sh > 0 && sw != frameWidth) {
            frameWidth = sw;
            frameHeight = sh;
            scaledStream = true;
        }
    } else {
        modeText = QStringLiteral("YUV");
        device_->SetOutputFormat(2);
        bytesPerPixel_ = 2;
        RadioGroupYUVLevel->setEnabled(true);
    }
    SetInfoStr(RowMode, modeText + QString::asprintf("(%d x %d)", frameWidth, frameHeight));

    const std::size_t ringSize = std::max(slotSize, std::size_t(frameWidth) * std::size_t(frameHeight) * 3);
    ring_ = std::make_shared<imaging::FrameRing>(ringSize);
    const quint64 gen = ++sessionGeneration_;
    auto poster = [this](std::function<void()> f) { postToMain(std::move(f)); };
    qv::TMyInputDev* dev = device_;
    readThread_ = std::make_unique<imaging::TImgReadThread>(
        ring_, [dev](std::uint8_t* buf, std::size_t len) { return std::size_t(dev->GrabFrame(buf, std::uint32_t(len))); },
        poster);
    imaging::YuvConverters conv{
        [](const std::uint8_t* s, std::uint8_t* d, int cw, int ch) { qv::UyvyToBgrLimited(s, d, cw, ch, true); },
        [](const std::uint8_t* s, std::uint8_t* d, int cw, int ch) { qv::UyvyToBgrFull(s, d, cw, ch, true); }};
    processThread_ = std::make_unique<imaging::TImgProcessThread>(ring_, frameHeight, frameWidth,
                                                                  static_cast<imaging::FrameTarget*>(this),
                                                                  std::move(conv), poster);
    sourceImage = QImage(frameWidth, frameHeight, QImage::Format_BGR888);
    sourceImage.fill(Qt::black);
    BtnZoomResetClick();

    readThread_->sourceKind = deviceKind_;
    readThread_->frameLen = std::size_t(frameWidth) * std::size_t(frameHeight) * std::size_t(bytesPerPixel_);
    readThread_->onSessionEnd = [this, gen] { onReadThreadSessionEnd(gen); };
    processThread_->dataFormat = device_->sourceType;
    // A new session converts at 240 levels; the switch shows it.
    RadioGroupYUVLevelButtons->button(0)->setChecked(true);
    processThread_->yuvLevel = 240;
    return true;
}

void TFormMain::endImageSession() {
    if (!readThread_ && !processThread_) return;
    ++sessionGeneration_;
    TimerFps->stop();
    if (readThread_) {
        readThread_->CancelCapture();
        readThread_->Terminate();
    }
    if (processThread_) {
        processThread_->CancelSave();
        processThread_->Terminate();
    }
    if (readThread_) readThread_->Join();
    if (processThread_) processThread_->Join();
    readThread_.reset();
    processThread_.reset();
    ring_.reset();
}

bool TFormMain::waitWorkersIdle(int timeoutMs) {
    QElapsedTimer t;
    t.start();
    auto idle = [this] { return (!readThread_ || readThread_->Idle()) && (!processThread_ || processThread_->Idle()); };
    const quint64 gen = sessionGeneration_;
    while (!idle() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (gen != sessionGeneration_) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return idle();
}

void TFormMain::onReadThreadSessionEnd(quint64 generation) {
    if (generation != sessionGeneration_) return;
    TimerFps->stop();
    SetToolbarState(2);
    link_.connected.store(false);
    link_.commandConnection.close();
    link_.imageConnection.close();
    if (processThread_) processThread_->Terminate();
    emit sessionEnded();
}

std::uint32_t TFormMain::frameCount() const { return processThread_ ? processThread_->frameCount() : 0; }

void TFormMain::BtnStartClick() {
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
    paused_ = false;
    ToolButtonPauseImage->setIcon(MakeToolIcon(ToolIcon::Pause));
    ToolButtonPauseImage->setText(QStringLiteral("Pause Image"));
    readThread_->Resume();
    processThread_->Resume();
    TimerFps->start();
    lastFrameCount = 0;
    SetToolbarState(3);
}

void TFormMain::BtnStopClick() {
    TimerFps->stop();
    SetToolbarState(2);
    if (readThread_) readThread_->Suspend();
    if (processThread_) processThread_->Suspend();
    // Close the connections only once the reader is out of its request.
    waitWorkersIdle(4000);
    link_.commandConnection.close();
    link_.imageConnection.close();
    if (device_ && device_->streamActive) device_->StopStreamSource();
    ShapeROI->hide();
}

void TFormMain::ToolButtonPauseImageClick() {
    if (paused_) {
        if (processThread_) processThread_->Resume();
        if (readThread_) readThread_->Resume();
        paused_ = false;
        ToolButtonPauseImage->setIcon(MakeToolIcon(ToolIcon::Pause));
        ToolButtonPauseImage->setText(QStringLiteral("Pause Image"));
    } else {
        if (processThread_) processThread_->Suspend();
        if (readThread_) readThread_->Suspend();
        paused_ = true;
        ToolButtonPauseImage->setIcon(MakeToolIcon(ToolIcon::Play));
        ToolButtonPauseImage->setText(QStringLiteral("Play Image"));
    }
}

void TFormMain::TimerFpsTimer() {
    const std::uint32_t c = frameCount();
    if (c < lastFrameCount) {
        lastFrameCount = c;
        return;
    }
    const float fps = float(c - lastFrameCount) * 1000.0f / float(TimerFps->interval());
    lastFrameCount = c;
    SetInfoStr(RowFPS, QString::asprintf("fps = %2.2f", double(fps)));
}

void TFormMain::RadioGroupYUVLevelClick() {
    if (processThread_) processThread_->yuvLevel = RadioGroupYUVLevelButtons->checkedId() == 1 ? 256 : 240;
}

bool TFormMain::GetRawFromReadThrd(std::uint8_t* dest) {
    const quint64 gen = sessionGeneration_;
    auto running = [&] {
        return gen == sessionGeneration_ && readThread_ && !readThread_->Suspended() &&
               !readThread_->Terminated() && !readThread_->Finished() && toolbarState_ == 3;
    };
    if (!running()) {
        error(QStringLiteral("No raw frame: the picture is not running."));
        return false;
    }
    waiting_ = true;
    readThread_->RequestCapture(dest);
    bool done = false;
    for (;;) {
        if (!readThread_->CaptureRequested()) {
            done = true;
            break;
        }
        if (!running()) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (gen != sessionGeneration_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done && gen == sessionGeneration_ && readThread_) {
        readThread_->CancelCapture();
    }
    waiting_ = false;
    if (!done) error(QStringLiteral("No raw frame: the picture stopped before the frame arrived."));
    return done;
}

bool TFormMain::SaveNextFrame(const QString& fileName) {
    const quint64 gen = sessionGeneration_;
    auto running = [&] {
        return gen == sessionGeneration_ && processThread_ && readThread_ && !processThread_->Suspended() &&
               !readThread_->Suspended() && !processThread_->Terminated() && !processThread_->Finished() &&
               !readThread_->Finished() && toolbarState_ == 3;
    };
    if (!running()) {
        error(QStringLiteral("The picture is not running: no frame to save."));
        return false;
    }
    waiting_ = true;
    processThread_->RequestSave(fileName.toStdString());
    bool done = false;
    for (;;) {
        if (!processThread_->SaveRequested()) {
            done = true;
            break;
        }
        if (!running()) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (gen != sessionGeneration_) break;
        if (processThread_->SaveRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done && gen == sessionGeneration_ && processThread_) processThread_->CancelSave();
    waiting_ = false;
    if (!done) {
        error(QStringLiteral("The picture stopped before the next frame arrived; nothing was saved."));
        return false;
    }
    if (!processThread_->lastSaveOk()) {
        error(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(fileName)));
        return false;
    }
    return true;
}

// FrameTarget: DrawFrame's steps, on the main thread.
std::uint8_t* TFormMain::targetRow(int r) {
    static thread_local QElapsedTimer drawTimer;
    if (r == 0) {
        drawTimer.start();
        const int w = processThread_ ? processThread_->width() : 0;
        const int h = processThread_ ? processThread_->height() : 0;
        if (w <= 0 || h <= 0) return nullptr;
        // A picture loaded meanwhile gives way to the live frames.
        if (sourceImage.width() != w || sourceImage.height() != h || sourceImage.format() != QImage::Format_BGR888) {
            sourceImage = QImage(w, h, QImage::Format_BGR888);
            frameWidth = w;
            frameHeight = h;
        }
    } else if (r == -1) {
        cost.drawNs += drawTimer.nsecsElapsed();
        ++cost.frames;
        return nullptr;
    }
    return sourceImage.scanLine(r);
}

void TFormMain::frameCounted(std::uint32_t c) {
    SetInfoStr(RowFrameCount, QString::number(c));
    targetRow(-1);  // closes the timing of this frame
    emit frameDrawn(c);
}

bool TFormMain::saveTarget(const std::string& fileName) {
    QImage img = sourceImage;
    if (img.format() != QImage::Format_RGB888 && img.format() != QImage::Format_BGR888)
        img = img.convertToFormat(QImage::Format_RGB888);
    QImageWriter writer(QString::fromStdString(fileName), "bmp");
    return writer.write(img);
}

// ---------------------------------------------------------------------------
// Picture area

const QImage& TFormMain::displayImage() {
    if (zoomIndex == kZoomOne || sourceImage.isNull()) return sourceImage;
    if (scaledDirty_) {
        const int destW = int(float(frameWidth) * zoom), destH = int(float(frameHeight) * zoom);
        const double inv = 1.0 / zoomTableExact[zoomIndex];
        const int f = int(inv + 0.5);
        const bool wholeFactor = f >= 2 && std::abs(inv - f) < 1e-9;
        const bool bytes24 = sourceImage.format() == QImage::Format_BGR888 || sourceImage.format() == QImage::Format_RGB888;
        if (wholeFactor && bytes24 && destW > 0 && destH > 0 && destW * f <= sourceImage.width() &&
            destH * f <= sourceImage.height())
            scaled_ = BoxReduce24(sourceImage, f, destW, destH);
        else
            scaled_ = sourceImage.scaled(std::max(destW, 1), std::max(destH, 1), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        scaledDirty_ = false;
    }
    return scaled_;
}

void TFormMain::redrawDisplay() {
    const int destW = int(float(frameWidth) * zoom), destH = int(float(frameHeight) * zoom);
    if (ImgDisplay->width() != destW || ImgDisplay->height() != destH) ImgDisplay->resize(destW, destH);
    scaledDirty_ = true;
    ImgDisplay->update();
    ScrBoxDisplay->viewport()->update();
}

void TFormMain::SourceImageChanged() {
    if (roiRect.Right - roiRect.Left != 0 && !sourceImage.isNull()) {
        roiIndex = 1 - roiIndex;
        QImage& crop = roiImages[roiIndex];
        const int w = roiRect.Right - roiRect.Left, h = roiRect.Bottom - roiRect.Top;
        if (crop.format() != sourceImage.format() && w > 0 && h > 0)
            crop = QImage(w, h, sourceImage.format());
        if (!crop.isNull() && crop.format() == sourceImage.format()) {
            const int bpp = sourceImage.depth() / 8;
            const int x0 = std::max(roiRect.Left, 0), y0 = std::max(roiRect.Top, 0);
            const int cw = std::min({w, crop.width(), sourceImage.width() - x0});
            const int ch = std::min({h, crop.height(), sourceImage.height() - y0});
            for (int y = 0; y < ch; ++y)
                std::memcpy(crop.scanLine(y), sourceImage.constScanLine(y0 + y) + std::size_t(x0) * bpp,
                            std::size_t(std::max(cw, 0)) * bpp);
        }
    }
    redrawDisplay();
}

void TFormMain::setZoomIndex(int index, const char* format) {
    zoomIndex = std::clamp(index, 0, kZoomCount - 1);
    zoom = zoomTable[zoomIndex];
    SetInfoStr(RowZoom, QString::asprintf(format, double(zoom)));
    redrawDisplay();
    replaceRoiFrame();
}

void TFormMain::BtnZoomInClick() { setZoomIndex(zoomIndex + 1, "%1.2fX"); }
void TFormMain::BtnZoomOutClick() { setZoomIndex(zoomIndex - 1, "%1.2fX"); }
void TFormMain::BtnZoomResetClick() { setZoomIndex(kZoomOne, "%1.1fX"); }

void TFormMain::replaceRoiFrame() {
    ShapeROI->Tag = 1;
    setFrameGeometry(int(float(roiRect.Left) * zoom), int(float(roiRect.Top) * zoom),
                     int(float(roiRect.Right - roiRect.Left) * zoom), int(float(roiRect.Bottom - roiRect.Top) * zoom));
    ShapeROI->Tag = 0;
}

void TFormMain::setFrameGeometry(int left, int top, int width, int height) {
    frameLeft_ = left;
    frameTop_ = top;
    frameW_ = width;
    frameH_ = height;
    const int x = width < 0 ? left + width : left, y = height < 0 ? top + height : top;
    ShapeROI->setGeometry(x, y, std::max(std::abs(width), 1), std::max(std::abs(height), 1));
    ShapeROI->update();
}

bool TFormMain::roiDrawing() const { return ShapeROI->Tag == 1; }
bool TFormMain::roiVisible() const { return !ShapeROI->isHidden(); }

void TFormMain::pixelReadout(int x, int y) {
    if (sourceImage.isNull()) return;
    const QImage& shown = displayImage();
    if (!shown.valid(x, y)) return;
    const QRgb c = shown.pixel(x, y);
    const int R = qRed(c), G = qGreen(c), B = qBlue(c);
    SetInfoStr(RowRGB, QStringLiteral("%1,%2,%3").arg(R).arg(G).arg(B));
    int sx = x, sy = y;
    if (zoomIndex != kZoomOne) {
        sx = int(x / zoomTableExact[zoomIndex]);
        sy = int(y / zoomTableExact[zoomIndex]);
    }
    SetInfoStr(RowPixel, QStringLiteral("(%1,%2)").arg(sx).arg(sy));
    float fy, fu, fv;
    qv::RgbToYuv(float(R), float(G), float(B), fy, fu, fv);
    SetInfoStr(RowYUV, QString::asprintf("%.0f, %.0f, %.0f", double(fy), double(fu), double(fv)));
    float h, s, v;
    qv::RgbToHsv(R, G, B, h, s, v);
    SetInfoStr(RowHSV, QString::asprintf("%d, %d, %d", int(h), int(s), int(v)));
}

void TFormMain::ImgDisplayMouseDown(int x, int y) {
    anchorX = x;
    anchorY = y;
    setFrameGeometry(x, y, 1, 1);
    ShapeROI->show();
    ShapeROI->Tag = 1;
}

void TFormMain::ImgDisplayMouseMove(int x, int y) {
    if (!ShapeROI->isHidden() && ShapeROI->Tag == 1 && !sourceImage.isNull()) {
        const int X = std::min(x, ImgDisplay->width() - 1), Y = std::min(y, ImgDisplay->height() - 1);
        setFrameGeometry(frameLeft_, frameTop_, X - anchorX + 1, Y - anchorY + 1);
    }
    pixelReadout(x, y);
}

void TFormMain::ImgDisplayMouseUp(int, int) {
    if (ShapeROI->Tag != 1) return;
    finishRoi();
    ShapeROI->Tag = 0;
    ShapeROI->raise();
}

void TFormMain::ShapeROIMouseDown(int x, int y) {
    // Coordinates relative to the frame as drawn.
    const int fx = x + ShapeROI->x() - frameLeft_, fy = y + ShapeROI->y() - frameTop_;
    setFrameGeometry(frameLeft_ + fx, frameTop_ + fy, 1, 1);
    ShapeROI->Tag = 1;
}

void TFormMain::ShapeROIMouseMove(int x, int y) {
    const int dx = x + ShapeROI->x(), dy = y + ShapeROI->y();  // display point
    if (ShapeROI->Tag == 1) {
        int w = dx - frameLeft_, h = dy - frameTop_;
        if (frameLeft_ + w > ImgDisplay->width()) w = ImgDisplay->width() - frameLeft_;
        if (frameTop_ + h > ImgDisplay->height()) h = ImgDisplay->height() - frameTop_;
        setFrameGeometry(frameLeft_, frameTop_, w, h);
    }
    pixelReadout(dx, dy);
}

void TFormMain::ShapeROIMouseUp(int, int) {
    if (ShapeROI->Tag != 1) return;
    finishRoi();
    ShapeROI->Tag = 0;
}

void TFormMain::finishRoi() {
    if (ShapeROI->isHidden()) return;
    int l = frameLeft_, t = frameTop_, w = frameW_, h = frameH_;
    if (w < 0) {
        l += w;
        w = -w;
    }
    if (h < 0) {
        t += h;
        h = -h;
    }
    if (l < 0) {
        w += l;
        l = 0;
    }
    if (t < 0) {
        h += t;
        t = 0;
    }
    setFrameGeometry(l, t, w, h);
    const double z = zoomTableExact[zoomIndex];
    roiRect.Left = int(l / z);
    roiRect.Top = int(t / z);
    roiRect.Right = int((l + w - 1) / z);
    roiRect.Bottom = int((t + h - 1) / z);
    const int rw = roiRect.Right - roiRect.Left, rh = roiRect.Bottom - roiRect.Top;
    if (rw >= 4 && rh >= 4 && !sourceImage.isNull()) {
        for (auto& crop : roiImages) crop = sourceImage.copy(roiRect.Left, roiRect.Top, rw, rh);
    }
}

void TFormMain::UtilityClick(int item) {
    if (item < 0 || item > 6) return;
    if (sourceImage.isNull() || ShapeROI->isHidden() || std::abs(frameW_) <= 1) return;
    emit utilityRequested(item);
}

// ---------------------------------------------------------------------------
// Pictures and raw frames

void TFormMain::BtnLoadImageClick() {
    QString dir;
    if (!lastLoadedPicture.isEmpty() && QFileInfo::exists(lastLoadedPicture))
        dir = QFileInfo(lastLoadedPicture).absolutePath();
    const QString f = gui::prompter().openFile(
        QStringLiteral("Load Image"), dir,
        QStringLiteral("Pictures (*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.gif);;All files (*)"));
    if (f.isEmpty() || !QFileInfo(f).isFile()) return;
    QImage img;
    if (!img.load(f)) {
        error(QStringLiteral("Cannot read the picture %1.").arg(QDir::toNativeSeparators(f)));
        return;
    }
    if (img.depth() != 24 && img.depth() != 32) img = img.convertToFormat(QImage::Format_RGB32);
    lastLoadedPicture = f;
    frameWidth = img.width();
    frameHeight = img.height();
    sourceImage = img;
    zoomIndex = kZoomOne;
    zoom = 1.0f;
    SetInfoStr(RowZoom, QString::asprintf("%1.1fX", double(zoom)));
    redrawDisplay();
    replaceRoiFrame();
}

void TFormMain::BtnPictureSaveClick() {
    if (sourceImage.isNull() || waiting_) return;
    const QString kind = deviceKind_ == 0 || deviceKind_ == 1 ? QString::fromLatin1(kKindNames[deviceKind_])
                                                              : QStringLiteral("Image");
    const QString name = kind + QLatin1Char('_') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::homePath();
    QString f = gui::prompter().saveFile(QStringLiteral("SaveImage"), dir + QLatin1Char('/') + name,
                                         QStringLiteral("Bitmap (*.bmp)"));
    if (f.isEmpty()) return;
    if (QFileInfo(f).suffix().isEmpty()) f += QStringLiteral(".bmp");
    SaveNextFrame(f);
}

void TFormMain::BtnSaveRawClick() {
    if (!readThread_ || !device_ || waiting_) return;
    const std::size_t length = std::size_t(frameWidth) * std::size_t(frameHeight) * 2;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::homePath();
    const QString f = gui::prompter().saveFile(QStringLiteral("Save Raw"), dir + QLatin1Char('/'),
                                               QStringLiteral("raw file (*.raw)"));
    if (f.isEmpty()) return;
    std::vector<std::uint8_t> buffer(std::max(length, readThread_->frameLen));
    const int w = frameWidth, h = frameHeight;
    qv::TMyInputDev* dev = device_;
    dev->SetOutputFormat(0);  // raw sensor output
    KeepResponsive(rawSettleMs);
    const bool ok = GetRawFromReadThrd(buffer.data());
    if (device_ == dev) dev->SetOutputFormat(2);  // back to YUV
    KeepResponsive(rawSettleMs);
    if (!ok) return;

    const QFileInfo fi(f);
    QString base = f;
    if (!fi.suffix().isEmpty()) base.chop(fi.suffix().size() + 1);
    const QString rawName = base + QString::asprintf("_%dx%d.raw", w, h);
    // The camera's byte order within each pair is the other way round.
    for (std::size_t i = 0; i + 1 < length; i += 2) std::swap(buffer[i], buffer[i + 1]);
    QSaveFile out(rawName);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(buffer.data()), qint64(length)) != qint64(length) || !out.commit()) {
        error(QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(rawName)));
    }
}

}  // namespace qv::app
