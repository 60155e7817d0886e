#pragma once
// TdlgSetServer: the connection dialog. Data type "YUV" (frames from the
// ISP, address = camera address) or "Stream" (frames from the stream player,
// address = stream address, whose host part the connections use).
#include <QDialog>
#include <QString>

#include "link/streamsource.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qv::app {


class TdlgSetServer : public QDialog {
    Q_OBJECT
public:
    explicit TdlgSetServer(QWidget* parent = nullptr);

    // Where the stream player is looked for.
    void setToolDir(const QString& dir) { toolDir_ = dir; }
    bool streamPlayerExists() const;

    // The six texts and the number the dialog keeps.
    QString exampleYuv;       // mode 0 example
    QString exampleStream;    // mode 1 examples
    QString addressYuv;       // camera address (mode 0)
    QString addressStream;    // stream address (mode 1)
    QString resultHost;       // set by "Connect"
    QString portText;
    int mode = 0;

    // Host part of a stream address: after the first "://" up to the next
    // "/", without a user name or a port (the camera's connections use their
    // own port).
    // Empty when the address has no "://".
    static QString StreamHost(const QString& url);
    // A whole number from 1 to 65535.
    static bool IsTcpPort(const QString& text);

    // Applies the stored texts to the controls as the dialog does when shown.
    void prepare();

    QLabel* Label4;
    QComboBox* ComboBox1;
    QLabel* LabelServerIP;
    QLineEdit* edtServerIP;
    QLabel* LabelExample;
    QLabel* LabelIPExample;
    QLabel* LabelPort;
    QLineEdit* edtPort;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void ComboBox1Change();
    void btnOKClick();

    QString toolDir_;
};

}  // namespace qv::app
