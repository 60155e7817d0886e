#pragma once
// TFormConnecting: the small progress window shown while a connection is
// being made. It closes at the first connection event or when its time is up.
#include <QDialog>
#include <atomic>

class QLabel;
class QProgressBar;
class QTimer;

namespace qv::app {

class TFormConnecting : public QDialog {
    Q_OBJECT
public:
    explicit TFormConnecting(QWidget* parent = nullptr);

    // ticksLeft = milliseconds / timer interval + 1 (11 for 1000 ms).
    void SetTimeout(int milliseconds);
    // The flag that ends the wait early (the main window's socketEventSeen).
    void setEventFlag(const std::atomic<bool>* flag) { eventSeen_ = flag; }
    int ticksLeft() const { return ticksLeft_; }

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;

    void Timer1Timer();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int ticksLeft_ = 0;
    const std::atomic<bool>* eventSeen_ = nullptr;
};

}  // namespace qv::app
