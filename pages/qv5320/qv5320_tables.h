#pragma once
// TfrmQV5320Tables: the QV5320 auto adjust page's set table as a grid, one
// column per gain level and one row per parameter. Cells take digits, "-"
// and Backspace; Enter, selecting another cell, leaving the grid or closing
// the window (when the user agrees) commits, clamped to the row's range.
// The column of the page's current level is highlighted; selecting a value
// cell in another column asks the page to change its level. The row of the
// post NR Y levels is not edited here: its "Adjust" button opens the noise
// level chart.
//
// The page is told through a small interface it implements (what window
// messages 0x6003 / 0x6004 would carry); it reads the selected cell back.
// One window for the whole run (frmQV5320Tables()).
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>

#include "analysis/autoadjust.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace qv {
class TMyInputDev;
}

namespace qv::pages {

// What the page does when the window tells it something.
class TablesTarget {
public:
    // An edited cell was committed (selectedCol / selectedRow hold it).
    virtual void tableCellCommitted() = 0;
    // A value cell outside the highlighted column was selected.
    virtual void tableColumnSelected() = 0;

protected:
    ~TablesTarget() = default;
};

class TfrmQV5320Tables : public QWidget {
    Q_OBJECT
public:
    explicit TfrmQV5320Tables(QWidget* parent = nullptr);

    // ---- called by the page ------------------------------------------------
    void AddRow(const analysis::adj::TableRowInfo& info);  // the first of a row wins
    void SetNotifyTarget(TablesTarget* target) { notifyTarget_ = target; }
    TablesTarget* notifyTarget() const { return notifyTarget_; }
    void SetCurrentLevel(int level);
    int currentLevel() const { return currentLevel_; }
    TMyInputDev* device = nullptr;  // for the live readings
    QTableWidget* grid() const { return StringGrid1; }
    void setCell(int col, int row, const QString& text);
    QString cell(int col, int row) const;

    // ---- state the page reads back -------------------------------------------
    int selectedRow = 0, selectedCol = 0;
    bool cellModified = false;

    // ---- handlers (tests call them as the grid does) ---------------------------
    void StringGrid1SelectCell(int col, int row);
    // A key typed into the selected cell; true when it was taken.
    bool StringGrid1KeyPress(QChar key);
    void commitEdit();
    void Timer1Timer();
    void ButtonPostNRYClick();
    QTimer* timer() const { return Timer1; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintCells();
    void placeButton();
    void showTyping(bool on);
    bool editable(int row) const { return row > analysis::adj::kPostNrYRow; }

    QLabel* LabelNote;
    QTableWidget* StringGrid1;
    QLineEdit* EditGain;
    QLineEdit* EditY;
    QPushButton* ButtonPostNRY;
    QTimer* Timer1;
    std::map<int, analysis::adj::TableRowInfo> rowInfos_;
    int currentLevel_ = -1;
    TablesTarget* notifyTarget_ = nullptr;
    bool selecting_ = false;
};

TfrmQV5320Tables& frmQV5320Tables();

}  // namespace qv::pages
