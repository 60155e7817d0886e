/*
 * Keeps one item index in step with a QButtonGroup of radio buttons placed row by row in a grid.
 * The idToggled handler is where a click or a programmatic check updates index_ and emits;
 * setItemIndex works by checking a button, and only clearing to -1 sets index_ directly.
 */
#include "pages/radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

namespace qv::pages {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)), grid_(new QGridLayout(this)),
      columns_(columns < 1 ? 1 : columns) {
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // The unchecked button's toggle to false is ignored, so each change signals once.
        if (on && id != index_) {
            index_ = id;
            emit itemIndexChanged(id);
        }
    });
    setItems(items);
}

int RadioGroup::itemIndex() const { return index_; }

int RadioGroup::count() const { return static_cast<int>(buttons_->buttons().size()); }

QRadioButton* RadioGroup::button(int index) const { return qobject_cast<QRadioButton*>(buttons_->button(index)); }

void RadioGroup::setItemIndex(int index) {
    // With 5 items, index 7 becomes -1 (none).
    if (index < 0 || index >= count()) index = -1;
    if (index == index_) return;
    if (index < 0) {
        // An exclusive group cannot untick its last button; lift that for a moment.
        buttons_->setExclusive(false);
        if (auto* b = button(index_)) b->setChecked(false);
        buttons_->setExclusive(true);
        index_ = -1;
        emit itemIndexChanged(-1);
        return;
    }
    button(index)->setChecked(true);  // idToggled updates index_ and signals
}

void RadioGroup::clear() {
    for (QAbstractButton* b : buttons_->buttons()) {
        buttons_->removeButton(b);
        delete b;
    }
}

void RadioGroup::setItems(const QStringList& items) {
    const int keep = index_;
    clear();
    index_ = -1;
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        buttons_->addButton(b, i);
        grid_->addWidget(b, i / columns_, i % columns_);
    }
    // With keep 3, a new five-item list rechecks button 3 with signals blocked, so nothing is
    // reported; a two-item list reports -1.
    if (keep >= 0 && keep < items.size()) {
        QSignalBlocker quiet(buttons_);
        button(keep)->setChecked(true);
        index_ = keep;
    } else if (keep >= 0) {
        emit itemIndexChanged(-1);
    }
}

}  // namespace qv::pages
