#pragma once
// RadioGroup: a captioned group of radio buttons with one item index, laid out
// in columns, like the radio groups every other page has ("Sensor Mode",
// "Gamma Format", "Gain Level" ...).
//
// itemIndexChanged fires on every change of the index, by the user or by code
// (setItemIndex, setItems): pages react to it the same way in both cases and
// keep quiet through sendEnabled while they fill.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

namespace qv::pages {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    // -1 when no item is selected.
    int itemIndex() const;
    // Selects item `index` (-1 or out of range: none).
    void setItemIndex(int index);
    // Replaces the items; the index stays where it is when the new list has
    // it, and becomes -1 otherwise.
    void setItems(const QStringList& items);
    int count() const;
    QRadioButton* button(int index) const;

signals:
    void itemIndexChanged(int index);

private:
    void clear();
    QButtonGroup* buttons_;
    QGridLayout* grid_;
    int columns_;
    int index_ = -1;
};

}  // namespace qv::pages
