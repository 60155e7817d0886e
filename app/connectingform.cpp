/*
 * Shows a frameless modal "Connecting" dialog whose progress bar moves forward every 100 ms while
 * it is visible. The dialog closes itself with accept() when the tick budget from SetTimeout runs
 * out or when the shared flag eventSeen_ is set. showEvent resets the bar and starts the timer,
 * and hideEvent stops it.
 */
#include "app/connectingform.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qv::app {

TFormConnecting::TFormConnecting(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FormConnecting"));
    setFixedSize(376, 228);
    setModal(true);
    setStyleSheet(QStringLiteral("#FormConnecting { background: #f4f7fb; border: 1px solid #8a9bb0; }"));
    Label1 = new QLabel(QStringLiteral("Connecting"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    Label1->setFont(f);
    Label1->setAlignment(Qt::AlignCenter);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(32, 32, 32, 48);
    l->addStretch();
    l->addWidget(Label1);
    l->addSpacing(18);
    l->addWidget(ProgressBar1);
    l->addStretch();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

void TFormConnecting::SetTimeout(int milliseconds) {
    // The integer division floors: 3000 ms gives 31 ticks, and the dialog accepts on the tick that
    // drives the count to -1, the 32nd, about 3.2 s after show.
    ticksLeft_ = milliseconds / Timer1->interval() + 1;
}

void TFormConnecting::showEvent(QShowEvent* e) {
    ProgressBar1->setValue(0);
    Timer1->start();
    QDialog::showEvent(e);
}

void TFormConnecting::hideEvent(QHideEvent* e) {
    Timer1->stop();
    QDialog::hideEvent(e);
}

void TFormConnecting::Timer1Timer() {
    --ticksLeft_;
    if (ticksLeft_ < 0) {
        accept();
        return;
    }
    const int v = ProgressBar1->value();
    // The bar wraps from 99 to 0, so it cycles every 100 ticks (10 s) and does not track the
    // timeout.
    ProgressBar1->setValue(v >= 99 ? 0 : v + 1);
    // The flag is read with acquire order, so writes made before it was set become visible once it
    // reads true; a null pointer means there is no flag to watch.
    if (eventSeen_ && eventSeen_->load(std::memory_order_acquire)) accept();
}

}  // namespace qv::app
