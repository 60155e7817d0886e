/*
 * Runs the connection dialog, which keeps one address per data type: a camera address in mode 0
 * and a stream address in mode 1. Both a user's choice of data type and showing the dialog go
 * through ComboBox1Change, which fills the caption, the example and the edit text from the stored
 * values of that mode. Before that, prepare removes or restores the Stream entry depending on
 * whether the stream player is found. Connect checks the port and the address, and only then
 * updates the stored address, resultHost and portText and accepts the dialog.
 */
#include "app/serveripdialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/prompter.h"

namespace qv::app {

namespace {
// A sample address of the cameras' factory network, shown as an example only.
const char* kSampleCameraAddress = "192.168.1.100";
}  // namespace

TdlgSetServer::TdlgSetServer(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgSetServer"));
    setFixedSize(269, 191);
    setModal(true);
    const QString sample = QString::fromLatin1(kSampleCameraAddress);
    exampleYuv = sample;
    exampleStream = QStringLiteral("rtsp://%1/live/ch00_0\nhttp://%1/live/ch00_0").arg(sample);

    Label4 = new QLabel(QStringLiteral("Data Type:"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("YUV"), QStringLiteral("Stream")});
    LabelServerIP = new QLabel(QStringLiteral("Camera IP address:"), this);
    LabelServerIP->setObjectName(QStringLiteral("LabelServerIP"));
    edtServerIP = new QLineEdit(this);
    edtServerIP->setObjectName(QStringLiteral("edtServerIP"));
    LabelServerIP->setBuddy(edtServerIP);
    LabelExample = new QLabel(QStringLiteral("e.g.,"), this);
    LabelExample->setObjectName(QStringLiteral("LabelExample"));
    LabelIPExample = new QLabel(this);
    LabelIPExample->setObjectName(QStringLiteral("LabelIPExample"));
    LabelIPExample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelPort = new QLabel(QStringLiteral("Port:"), this);
    LabelPort->setObjectName(QStringLiteral("LabelPort"));
    edtPort = new QLineEdit(this);
    edtPort->setObjectName(QStringLiteral("edtPort"));
    // The port row stays hidden, but edtPort still supplies the port when the address names none,
    // and Connect writes the accepted port back into it.
    LabelPort->hide();
    edtPort->hide();
    btnOK = new QPushButton(QStringLiteral("Connect"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto* grid = new QGridLayout;
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(LabelServerIP, 1, 0, 1, 2);
    grid->addWidget(edtServerIP, 2, 0, 1, 2);
    grid->addWidget(LabelExample, 3, 0, Qt::AlignTop);
    grid->addWidget(LabelIPExample, 3, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(14, 12, 14, 12);
    top->addLayout(grid);
    top->addStretch();
    top->addLayout(buttons);

    // activated fires only on a user choice, not on setCurrentIndex, so prepare calls
    // ComboBox1Change itself.
    connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TdlgSetServer::streamPlayerExists() const {
    // With no tool folder set the answer is false without touching the file system; otherwise the
    // player's relative path is joined under the folder with '/'.
    return !toolDir_.isEmpty() &&
           qv::IsExecutableFile((toolDir_ + QLatin1Char('/') + QLatin1String(qv::kStreamPlayerRelPath)).toStdString());
}

QString TdlgSetServer::StreamHost(const QString& url) {
    const int p = url.indexOf(QLatin1String("://"));
    if (p < 0) return QString();
    const QString rest = url.mid(p + 3);
    const int slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash < 0 ? rest : rest.left(slash);
    authority = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);  // user:password@
    if (authority.startsWith(QLatin1Char('[')))  // [IPv6 address]:port
        return authority.mid(1, authority.indexOf(QLatin1Char(']')) - 1);
    const int colon = authority.indexOf(QLatin1Char(':'));
    return colon < 0 ? authority : authority.left(colon);
}

void TdlgSetServer::prepare() {
    if (streamPlayerExists()) {
        // Restores a Stream entry that an earlier prepare removed, then reselects the stored mode.
        if (ComboBox1->count() < 2) ComboBox1->addItem(QStringLiteral("Stream"));
        ComboBox1->setCurrentIndex(mode == 1 ? 1 : 0);
    } else {
        // Without the player only YUV remains, and the stored mode is forced back to 0.
        mode = 0;
        ComboBox1->setCurrentIndex(0);
        while (ComboBox1->count() > 1) ComboBox1->removeItem(1);
    }
    ComboBox1Change();
}

void TdlgSetServer::showEvent(QShowEvent* e) {
    // Runs before the base class shows the dialog, so the controls already hold the stored texts
    // when it appears.
    prepare();
    QDialog::showEvent(e);
}

void TdlgSetServer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A vertical gradient over the full height replaces the default background; nothing else is
    // drawn here.
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf7, 0xf9, 0xfc));
    g.setColorAt(1, QColor(0xe3, 0xea, 0xf2));
    p.fillRect(rect(), g);
}

void TdlgSetServer::ComboBox1Change() {
    mode = ComboBox1->currentIndex() < 0 ? 0 : ComboBox1->currentIndex();
    LabelIPExample->setText(mode == 1 ? exampleStream : exampleYuv);
    LabelServerIP->setText(mode == 1 ? QStringLiteral("Stream address:") : QStringLiteral("Camera IP address:"));
    // Switching modes replaces whatever was typed with the stored address of the new mode.
    edtServerIP->setText(mode == 1 ? addressStream : addressYuv);
}

bool TdlgSetServer::IsTcpPort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // E.g. " 80 " passes after trimming, while "0", "65536" and "abc" fail.
    return ok && port >= 1 && port <= 65535;
}

void TdlgSetServer::btnOKClick() {
    const QString text = edtServerIP->text().trimmed();
    QString port = edtPort->text().trimmed();
    const int colon = text.indexOf(QLatin1Char(':'));
    // A camera address "host:port" names the port too (one colon only: not an IPv6 address).
    const bool withPort = mode == 0 && colon >= 0 && text.lastIndexOf(QLatin1Char(':')) == colon;
    // E.g. "cam:8080" in mode 0 takes port 8080 and host cam; an address with two colons keeps the
    // hidden port field's value.
    if (withPort) port = text.mid(colon + 1).trimmed();
    // The port is checked in both modes, so a stream connection also needs a valid port in the
    // hidden field.
    if (!IsTcpPort(port)) {
        gui::prompter().message(this, QStringLiteral("The port \"%1\" is not a TCP port number (1 to 65535).").arg(port),
                                QStringLiteral("Error"), gui::Icon::Error);
        return;
    }
    if (mode == 1) {
        // Without a scheme there is no host part to connect to.
        if (!text.contains(QLatin1String("://"))) {
            gui::prompter().message(this, 
                QStringLiteral("The stream address must start with a scheme, for example rtsp://%1/live/ch00_0")
                    .arg(QString::fromLatin1(kSampleCameraAddress)),
                QStringLiteral("Error"), gui::Icon::Error);
            return;
        }
        addressStream = text;
        // The connections use only the host part; the full address is kept for the next show.
        resultHost = StreamHost(text);
    } else {
        addressYuv = withPort ? text.left(colon).trimmed() : text;
        resultHost = addressYuv;
    }
    portText = port;
    // Writing the port back lets a later Connect without a port in the address reuse it.
    edtPort->setText(port);
    accept();
}

}  // namespace qv::app
