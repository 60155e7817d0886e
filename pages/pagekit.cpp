/*
 * Builds the widgets of a page's group boxes and its Procedure row, and tracks the Init state of
 * calibration pages. RowGrid keeps a current row counter: each slider, check, value or add call
 * puts its label in column 0 and its control from column 1 on, records the label (or nullptr) in
 * labels_ at that row's index, then moves one row down, so finish belongs after the last row. The
 * Procedure group keeps a trailing stretch that addToGroup inserts in front of. InitProcedure
 * reads running() from whether the Init button is enabled.
 */
#include "pages/pagekit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>

#include "pages/propertypagebase.h"
#include "pages/scrolleditpair.h"

namespace qv::pages {

namespace {
constexpr int kValueWidth = 80;
const QColor kValueGrey(0xE0, 0xE0, 0xE0);
}  // namespace

// The grid becomes the box's layout; column 0 is kept at least 100 wide so every grid's controls
// start at the same minimum offset.
RowGrid::RowGrid(QWidget* box) : box_(box), grid_(new QGridLayout(box)) {
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(10);
    grid_->setColumnMinimumWidth(0, 100);
}

QLabel* RowGrid::addLabel(const char* label) {
    QLabel* l = nullptr;
    // A null label leaves column 0 empty but still pushes nullptr, so labels_ stays indexed by row
    // for labelOf.
    if (label) {
        l = new QLabel(QString::fromLatin1(label), box_);
        grid_->addWidget(l, line_, 0);
    }
    labels_.push_back(l);
    return l;
}

ScrollEditPair* RowGrid::slider(const SliderRow& row) {
    QLabel* label = addLabel(row.label);
    auto* bar = new QScrollBar(Qt::Horizontal, box_);
    bar->setObjectName(QString::fromLatin1(row.barName));
    bar->setRange(row.min, row.max);
    bar->setPageStep(0);
    bar->setValue(row.initial);
    bar->setFixedWidth(kBarWidth);
    auto* edit = new QLineEdit(box_);
    edit->setObjectName(QString::fromLatin1(row.editName));
    edit->setFixedWidth(kEditWidth);
    edit->setAlignment(Qt::AlignCenter);
    // The pattern also accepts an empty text and has no minus sign, so only non-negative numbers
    // can be typed.
    if (row.digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    if (label) label->setBuddy(edit);
    // The label, bar and edit share line_, which is advanced once all three are placed.
    grid_->addWidget(bar, line_, 1);
    grid_->addWidget(edit, line_, 2);
    ++line_;
    // The pair belongs to the bar: it lives exactly as long as its controls.
    return new ScrollEditPair(bar, edit);
}

std::vector<ScrollEditPair*> RowGrid::sliders(std::span<const SliderRow> rows) {
    std::vector<ScrollEditPair*> out;
    for (const SliderRow& r : rows) out.push_back(slider(r));
    return out;
}

QCheckBox* RowGrid::check(const char* label, const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), box_);
    box->setObjectName(QString::fromLatin1(name));
    // With a label the box gets column 1 only; without one, add widens the span of 2 to 3 columns
    // starting at column 0.
    add(label, box, label ? 1 : 2);
    return box;
}

QLineEdit* RowGrid::value(const char* label, const char* name, bool editable) {
    auto* e = new QLineEdit(QStringLiteral("0"), box_);
    e->setObjectName(QString::fromLatin1(name));
    e->setAlignment(Qt::AlignCenter);
    e->setReadOnly(!editable);
    e->setFixedWidth(kValueWidth);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, kValueGrey);
    e->setPalette(p);
    add(label, e);
    return e;
}

void RowGrid::add(const char* label, QWidget* w, int span) {
    QLabel* l = addLabel(label);
    if (l) l->setBuddy(w);
    // Example: add(nullptr, w, 2) puts w at column 0 spanning 3 columns; add("Gain", w) puts it at
    // column 1 spanning 1.
    grid_->addWidget(w, line_, label ? 1 : 0, 1, label ? span : span + 1);
    ++line_;
}

QLabel* RowGrid::labelOf(int line) const {
    // Rows out of range, negative ones included, give nullptr, the same as a row without a label.
    return line >= 0 && line < static_cast<int>(labels_.size()) ? labels_[line] : nullptr;
}

void RowGrid::finish() {
    // The stretch goes to the unused column 3 and to the empty row after the last, so the controls
    // stay packed top-left.
    grid_->setColumnStretch(3, 1);
    grid_->setRowStretch(line_, 1);
}

QGroupBox* procedureGroup(QWidget* page, const char* name) {
    auto* group = new QGroupBox(QStringLiteral("Procedure"), page);
    group->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(group);
    // The stretch stays the last item of the row; addToGroup depends on that.
    row->addStretch();
    return group;
}

void addToGroup(QGroupBox* group, QWidget* w) {
    // Expects the layout made by procedureGroup. Example: a new group has count 1 (the stretch),
    // so the first widget goes to index 0 and the next to index 1, keeping the order of insertion
    // from left to right.
    auto* row = static_cast<QHBoxLayout*>(group->layout());
    row->insertWidget(row->count() - 1, w);  // before the closing stretch
}

QPushButton* addButton(QGroupBox* group, const char* name, const QString& caption, bool enabled) {
    auto* b = new QPushButton(caption, group);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(enabled);
    addToGroup(group, b);
    return b;
}

QLabel* addArrow(QGroupBox* group, const QString& text) {
    auto* l = new QLabel(text, group);
    addToGroup(group, l);
    return l;
}

InitProcedure::InitProcedure(QPushButton* init, std::initializer_list<QWidget*> onWhileRunning,
                             std::initializer_list<QWidget*> offWhileRunning, bool locksMainWindow)
    : init_(init), on_(onWhileRunning), off_(offWhileRunning), locks_(locksMainWindow) {
    // Widgets that are live only while the procedure runs start disabled, which matches the
    // not-running state.
    for (QWidget* w : on_) w->setEnabled(false);
}

void InitProcedure::set(bool running) {
    // running() reads this button, so enabling Init anywhere else also makes running() report
    // false.
    init_->setEnabled(!running);
    for (QWidget* w : off_) w->setEnabled(!running);
    for (QWidget* w : on_) w->setEnabled(running);
    if (locks_) enableUploadControls(!running);
}

void InitProcedure::enter() { set(true); }
void InitProcedure::leave() { set(false); }
bool InitProcedure::running() const { return !init_->isEnabled(); }

}  // namespace qv::pages
