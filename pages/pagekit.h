#pragma once
// The page kit: what most pages are built from, so that a page is mostly a
// description (see pages/README.md for the whole pattern).
//
//  - SliderRow + RowGrid: a table of {label, barName, editName, min, max,
//    initial} rows laid out by one function, the same on every page
//    (label | scroll bar 200 wide | edit box 41 wide, centred);
//  - RowGrid also lays out check boxes and read-only value boxes in the same
//    columns, so a group's rows line up whatever they hold;
//  - procedureGroup / addButton: the "Procedure" group across the top of a page;
//  - InitProcedure: the Init ... Finish/Restore state of calibration pages.
//
// Bind the controls to the model with TMyIspPropertyPage::bind.
#include <QString>
#include <initializer_list>
#include <span>
#include <vector>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qv::pages {

class ScrollEditPair;

// One scroll bar + edit box row. The scroll bar's page size is 0.
struct SliderRow {
    const char* label;
    const char* barName;
    const char* editName;
    int min, max, initial;
    bool digitsOnly = false;  // the edit box takes digits only
};

inline constexpr int kBarWidth = 200;
inline constexpr int kEditWidth = 41;

// The rows of one group box: column 0 labels, column 1 the control, column 2
// a pair's edit box; rows go downwards in the order they are added.
class RowGrid {
public:
    explicit RowGrid(QWidget* box);

    ScrollEditPair* slider(const SliderRow& row);
    std::vector<ScrollEditPair*> sliders(std::span<const SliderRow> rows);
    // A check box captioned `caption`; without a label it spans both columns.
    QCheckBox* check(const char* label, const char* name, const char* caption);
    // A grey value box showing "0" (read-only unless `editable`).
    QLineEdit* value(const char* label, const char* name, bool editable = false);
    // Any widget in the control column (spanning `span` columns).
    void add(const char* label, QWidget* w, int span = 1);
    // The label of a row (nullptr for a row without one).
    QLabel* labelOf(int line) const;
    int lines() const { return line_; }
    // Pushes the rows up and the columns left; call once after the last row.
    void finish();

    QWidget* box() const { return box_; }
    QGridLayout* layout() const { return grid_; }

private:
    QLabel* addLabel(const char* label);
    QWidget* box_;
    QGridLayout* grid_;
    std::vector<QLabel*> labels_;
    int line_ = 0;
};

// The "Procedure" group across the top of a page (objectName `name`); buttons
// and "=>" labels go in from the left.
QGroupBox* procedureGroup(QWidget* page, const char* name = "GroupBoxProcedure");
QPushButton* addButton(QGroupBox* group, const char* name, const QString& caption, bool enabled = true);
QLabel* addArrow(QGroupBox* group, const QString& text = QStringLiteral("=>"));
// Adds a widget made elsewhere (a "Dump Cfg" button) to the group's row.
void addToGroup(QGroupBox* group, QWidget* w);

// The calibration procedure of a page: "Init" starts it, "Finish" or
// "Restore" ends it. While it runs "Init" and `offWhileRunning` are
// disabled, `onWhileRunning` (the end button first) enabled and, when
// `locksMainWindow`, the main window's upload controls disabled. The page
// answers IsInInitMode with running() where it has its own IsInInitMode.
class InitProcedure {
public:
    InitProcedure(QPushButton* init, std::initializer_list<QWidget*> onWhileRunning,
                  std::initializer_list<QWidget*> offWhileRunning = {}, bool locksMainWindow = true);
    // The state switch only; the page's Init / Finish do the camera work.
    void enter();
    void leave();
    bool running() const;

private:
    void set(bool running);
    QPushButton* init_;
    std::vector<QWidget*> on_, off_;
    bool locks_;
};

}  // namespace qv::pages
