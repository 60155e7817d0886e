/*
 * Adds a "Tables" button to the shared QV5320 auto adjust page and keeps the single table window
 * in step with the page. levelsChanged lays out the grid and enables the button, and
 * calibrationEnded disables it. ButtonTablesClick fills the grid with the current set and makes
 * this page the window's notify target. The window then calls back through tableCellCommitted and
 * tableColumnSelected.
 */
#include "pages/qv5320/qv5320_autoadjustpage.h"

#include <QGroupBox>
#include <QLayout>
#include <QPushButton>
#include <QTableWidget>

#include "pages/pagekit.h"
#include "pages/radiogroup.h"

namespace qv::pages {

namespace adj = analysis::adj;

namespace {
// The table window's rows 2..10, in row order.
constexpr AutoAdjustPage::Field kRowFields[] = {
    AutoAdjustPage::Field::Cb,      AutoAdjustPage::Field::Cr,         AutoAdjustPage::Field::RawNr,
    AutoAdjustPage::Field::CiNr,    AutoAdjustPage::Field::Dpc,        AutoAdjustPage::Field::Sharpen,
    AutoAdjustPage::Field::Saturation, AutoAdjustPage::Field::Contrast, AutoAdjustPage::Field::Tmnr,
};
// Grid row of the first field in kRowFields. Each later field takes the next row, so row r maps to
// kRowFields[r - kFirstFieldRow].
constexpr int kFirstFieldRow = adj::kPostNrYRow + 1;
}  // namespace

TfrmQV5320AutoAdjust::TfrmQV5320AutoAdjust(QWidget* parent)
    : AutoAdjustPage({.chip = Chip::QV5320, .codes = kQV5320Codes, .adj = kQV5320AutoAdjust}, parent) {
    setObjectName(QStringLiteral("frmQV5320AutoAdjust"));
    tables_ = addButton(procedureBox(), "ButtonTables", QStringLiteral("Tables"), false);
    tables_->setFixedWidth(70);
    connect(tables_, &QPushButton::clicked, this, &TfrmQV5320AutoAdjust::ButtonTablesClick);
}

// Only the page the window currently reports to detaches it. A window taken over by another page
// is left as it is.
TfrmQV5320AutoAdjust::~TfrmQV5320AutoAdjust() {
    TfrmQV5320Tables& t = frmQV5320Tables();
    if (t.notifyTarget() != this) return;
    t.SetNotifyTarget(nullptr);
    t.device = nullptr;
    t.cellModified = false;  // nobody is left to take the edit
    t.close();
}

// Init: one column per level with its gain as header, one row per parameter.
void TfrmQV5320AutoAdjust::levelsChanged() {
    TfrmQV5320Tables& t = frmQV5320Tables();
    // Column 0 holds the row names and columns 1..top+1 hold one level each, so a top of 3 gives
    // five columns.
    t.grid()->setColumnCount(levels().top + 2);
    t.setCell(0, 0, QString());
    for (const adj::TableRowInfo& row : adj::tableRows()) t.AddRow(row);
    t.grid()->setRowCount(int(adj::tableRows().size()) + 1);
    const auto labels = adj::gainLabels(levels());
    // Row 0 carries each level's gain label as its column header.
    for (int l = 0; l <= levels().top; ++l) t.setCell(l + 1, 0, QString::fromStdString(labels[std::size_t(l)]));
    tables_->setEnabled(true);
}

void TfrmQV5320AutoAdjust::calibrationEnded() { tables_->setEnabled(false); }

void TfrmQV5320AutoAdjust::levelSelected() { frmQV5320Tables().SetCurrentLevel(level()); }

void TfrmQV5320AutoAdjust::ButtonTablesClick() {
    TfrmQV5320Tables& t = frmQV5320Tables();
    t.device = device;
    t.SetNotifyTarget(this);
    for (int l = 0; l <= levels().top; ++l) {
        // Column l+1 holds level l. The post NR Y cell shows the first entry of that level's y
        // set.
        t.setCell(l + 1, adj::kPostNrYRow, QString::number(set().y[std::size_t(l)][0]));
        int row = kFirstFieldRow;
        for (Field f : kRowFields) t.setCell(l + 1, row++, QString::number(valueOf(f, l)));
    }
    t.SetCurrentLevel(level());
    t.show();
    t.raise();
}

void TfrmQV5320AutoAdjust::tableCellCommitted() {
    TfrmQV5320Tables& t = frmQV5320Tables();
    const int col = t.selectedCol, row = t.selectedRow;
    // Only rows that map to a field are taken. The post NR Y row sits just above them and is never
    // written back from here.
    if (row < kFirstFieldRow || row >= kFirstFieldRow + int(std::size(kRowFields))) return;
    bool ok = false;
    std::int32_t v = t.cell(col, row).toInt(&ok);
    // Text that does not parse as an integer leaves the stored value unchanged.
    if (!ok) return;
    // The value in this row is snapped by snapTmnr and written back, so the grid shows what is
    // stored.
    if (row == adj::kYVarRow) {
        v = adj::snapTmnr(v);
        t.setCell(col, row, QString::number(v));
    }
    // Every level keeps what its column was given; the current one also
    // reaches its control and the camera.
    setValue(kRowFields[row - kFirstFieldRow], col - 1, v);
}

void TfrmQV5320AutoAdjust::tableColumnSelected() {
    const int l = frmQV5320Tables().selectedCol - 1;
    // Column 0 and columns past the last level select nothing.
    if (l < 0 || l > levels().top) return;
    gainLevelGroup()->setItemIndex(l);  // runs the level change
}

}  // namespace qv::pages
