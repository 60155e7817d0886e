#include "pages/scrolleditpair.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

#include "gui/prompter.h"

namespace qv::pages {

ScrollEditPair::ScrollEditPair(QScrollBar* bar, QLineEdit* edit, QObject* parent)
    : QObject(parent ? parent : bar), bar_(bar), edit_(edit) {
    connect(bar_, &QScrollBar::valueChanged, this, &ScrollEditPair::mirror);
    // A drag ends when the thumb is let go.
    connect(bar_, &QScrollBar::sliderReleased, this, [this] { emit committed(bar_->value()); });
    // Arrow clicks, page clicks and key steps are complete scrolls of their own.
    connect(bar_, &QScrollBar::actionTriggered, this, &ScrollEditPair::onAction);
    edit_->installEventFilter(this);
    mirror(bar_->value());
}

int ScrollEditPair::value() const { return bar_->value(); }

void ScrollEditPair::setValue(int v) {
    bar_->setValue(v);
    // setValue does not signal when the position stays; the box must still agree.
    mirror(bar_->value());
}

void ScrollEditPair::setEnabled(bool on) {
    bar_->setEnabled(on);
    edit_->setEnabled(on);
}

void ScrollEditPair::setShownFactor(int factor) {
    factor_ = factor == 0 ? 1 : factor;
    mirror(bar_->value());
}

void ScrollEditPair::mirror(int v) { edit_->setText(QString::number(qlonglong(v) * factor_)); }

void ScrollEditPair::onAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepAdd:
        case QAbstractSlider::SliderPageStepSub:
        case QAbstractSlider::SliderToMinimum:
        case QAbstractSlider::SliderToMaximum: {
            // The signal comes before the value is taken over; the slider
            // position already holds the step's target.
            int target = bar_->sliderPosition();
            bar_->setValue(target);
            emit committed(bar_->value());
            break;
        }
        default:  // SliderMove (drag, wheel) commits on release only
            break;
    }
}

void ScrollEditPair::commitEditText() {
    bool ok = false;
    const QString text = edit_->text();
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < INT_MIN || v > INT_MAX) {
        gui::prompter().message(QStringLiteral("'%1' is not a valid integer value.").arg(text),
                                QStringLiteral("Error"), gui::Icon::Error);
        mirror(bar_->value());  // the setting keeps its value; show it again
        return;
    }
    setValue(static_cast<int>(v / factor_));
    emit committed(bar_->value());
}

bool ScrollEditPair::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (!edit_->isReadOnly()) commitEditText();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qv::pages
