/*
 * Implements the table window: a grid whose column 0 names each parameter and whose later columns
 * hold one level each. The current level's column is tinted, and an "Adjust" button sits on its
 * post NR Y cell. The grid opens no editor. The event filter passes key presses to
 * StringGrid1KeyPress, which builds the cell's text. Enter, a new selection, leaving the grid or
 * confirming on close commits the text through commitEdit, which checks it against the row's info
 * and tells the notify target. While the window is shown, a timer reads gain and Y from the device
 * once a second. One window serves the whole process, reached through frmQV5320Tables.
 */
#include "pages/qv5320/qv5320_tables.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include "gui/prompter.h"
#include "link/codes.h"
#include "link/deviceinf.h"
#include "pages/common/noiselevelchart.h"

namespace qv::pages {

namespace adj = analysis::adj;

namespace {
constexpr int kPollMs = 1000;
constexpr int kColumnWidth = 70;
const QColor kCurrentColumn(0xFF, 0xC0, 0xC0);  // 0xC0C0FF as B, G, R
constexpr QSize kButtonSize(73, 25);
}  // namespace

TfrmQV5320Tables::TfrmQV5320Tables(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmQV5320Tables"));
    setWindowTitle(QStringLiteral("frmQV5320Tables"));
    resize(644, 460);

    LabelNote = new QLabel(QStringLiteral("Note:"), this);
    LabelNote->setObjectName(QStringLiteral("LabelNote"));
    LabelNote->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 16px;"));
    StringGrid1 = new QTableWidget(1, 1, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    // Typing is handled by the event filter, not by an item editor, so the grid opens none.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->installEventFilter(this);
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
        // Cell changes made while selecting_ is set do not reach the selection handler.
        if (!selecting_) StringGrid1SelectCell(col, row);
    });
    // The button is placed again after each horizontal scroll so that it stays on its cell.
    connect(StringGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeButton(); });
    EditGain = new QLineEdit(QStringLiteral("Gain :"), this);
    EditGain->setObjectName(QStringLiteral("EditGain"));
    EditY = new QLineEdit(QStringLiteral(" Y:"), this);
    EditY->setObjectName(QStringLiteral("EditY"));
    EditY->setReadOnly(true);
    for (QLineEdit* e : {EditGain, EditY}) e->setStyleSheet(QStringLiteral("background: #e0e0e0;"));
    // As a child of the viewport, the button can be moved straight to visualRect's viewport
    // coordinates.
    ButtonPostNRY = new QPushButton(QStringLiteral("Adjust"), StringGrid1->viewport());
    ButtonPostNRY->setObjectName(QStringLiteral("ButtonPostNRY"));
    ButtonPostNRY->resize(kButtonSize);
    ButtonPostNRY->hide();
    connect(ButtonPostNRY, &QPushButton::clicked, this, &TfrmQV5320Tables::ButtonPostNRYClick);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kPollMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmQV5320Tables::Timer1Timer);

    auto* layout = new QGridLayout(this);
    layout->addWidget(LabelNote, 0, 0, 1, 2);
    layout->addWidget(EditGain, 1, 0);
    layout->addWidget(EditY, 1, 1);
    layout->addWidget(StringGrid1, 2, 0, 1, 2);
    layout->setRowStretch(2, 1);
}

void TfrmQV5320Tables::AddRow(const adj::TableRowInfo& info) {
    // The grid grows to hold the row if it is not yet that tall.
    if (StringGrid1->rowCount() <= info.row) StringGrid1->setRowCount(info.row + 1);
    setCell(0, info.row, QString::fromStdString(info.name));
    rowInfos_.emplace(info.row, info);
    // The names on one line each ("DPC Strength", "Post NR Cb").
    StringGrid1->resizeColumnToContents(0);
    // Column 0 gets 8 pixels more than its content width, and never less than kColumnWidth.
    StringGrid1->setColumnWidth(0, std::max(StringGrid1->columnWidth(0) + 8, kColumnWidth));
}

void TfrmQV5320Tables::setCell(int col, int row, const QString& text) {
    // Writes outside the current grid size are dropped, so the grid must be sized before it is
    // filled.
    if (row >= StringGrid1->rowCount() || col >= StringGrid1->columnCount()) return;
    QTableWidgetItem* item = StringGrid1->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        StringGrid1->setItem(row, col, item);
    }
    item->setText(text);
    item->setTextAlignment(Qt::AlignCenter);
    // Every write repaints the backgrounds, so a newly made item also gets its level colour.
    paintCells();
}

QString TfrmQV5320Tables::cell(int col, int row) const {
    const QTableWidgetItem* item = StringGrid1->item(row, col);
    return item ? item->text() : QString();
}

void TfrmQV5320Tables::SetCurrentLevel(int level) {
    currentLevel_ = level;
    paintCells();
}

// The value cells: the current level's column light red, the others white.
void TfrmQV5320Tables::paintCells() {
    // Row 0 and column 0 hold labels and keep their own background.
    for (int r = 1; r < StringGrid1->rowCount(); ++r)
        for (int c = 1; c < StringGrid1->columnCount(); ++c)
            if (QTableWidgetItem* item = StringGrid1->item(r, c))
                item->setBackground(c == currentLevel_ + 1 ? kCurrentColumn : QColor(Qt::white));
    placeButton();
}

// "Adjust" sits on the current level's post NR Y cell.
void TfrmQV5320Tables::placeButton() {
    const int col = currentLevel_ + 1;
    // The button is hidden when no level is current, when the level has no column, or when the
    // grid has no post NR Y row yet.
    if (currentLevel_ < 0 || col >= StringGrid1->columnCount() || StringGrid1->rowCount() <= adj::kPostNrYRow) {
        ButtonPostNRY->hide();
        return;
    }
    const QRect r = StringGrid1->visualRect(StringGrid1->model()->index(adj::kPostNrYRow, col));
    ButtonPostNRY->move(r.topLeft());
    ButtonPostNRY->show();
}

void TfrmQV5320Tables::StringGrid1SelectCell(int col, int row) {
    // Picks in the label row or the label column are ignored and keep the previous selection.
    if (col <= 0 || row <= 0) return;
    // A pending edit is committed to the old cell before the selection moves.
    if (cellModified) commitEdit();
    selectedCol = col;
    selectedRow = row;
    if (auto it = rowInfos_.find(row); it != rowInfos_.end())
        LabelNote->setText(QString::fromStdString(it->second.name + ": " + it->second.range));
    // Picking another level's column asks the page to switch level. The page's level change then
    // calls SetCurrentLevel, and this check stops a repeat once the column is current.
    if (notifyTarget_ && selectedCol != currentLevel_ + 1) notifyTarget_->tableColumnSelected();
}

// True means the key was used and goes no further.
bool TfrmQV5320Tables::StringGrid1KeyPress(QChar key) {
    if (key == QChar('\r') || key == QChar('\n')) {
        commitEdit();
        return true;
    }
    const bool backspace = key == QChar('\b');
    // Only digits, '-', backspace and Enter count as typing here; false hands any other key back
    // to the filter.
    if (!backspace && key != QChar('-') && !key.isDigit()) return false;
    // Post NR Y is edited in the noise level chart: keys there change nothing.
    if (selectedCol <= 0 || !editable(selectedRow)) return false;
    // The first key replaces the cell's text, as an editor opened on it would.
    QString text = cellModified ? cell(selectedCol, selectedRow) : QString();
    if (backspace)
        text.chop(1);
    else
        text += key;
    cellModified = true;
    setCell(selectedCol, selectedRow, text);
    showTyping(true);
    return true;
}

// The cell being typed into shows its text bold until the edit is committed.
void TfrmQV5320Tables::showTyping(bool on) {
    if (QTableWidgetItem* item = StringGrid1->item(selectedRow, selectedCol)) {
        QFont f = item->font();
        f.setBold(on);
        item->setFont(f);
    }
}

void TfrmQV5320Tables::commitEdit() {
    if (!cellModified) return;
    cellModified = false;
    showTyping(false);
    auto it = rowInfos_.find(selectedRow);
    if (it == rowInfos_.end()) return;
    const QString text = cell(selectedCol, selectedRow);
    // commitCell parses the trimmed text against the row's info. cellModified is already false
    // here, so a failed parse ends the edit as well.
    const std::optional<std::int32_t> v = adj::commitCell(text.trimmed().toStdString(), it->second);
    if (!v) {
        gui::prompter().message(this, QStringLiteral("'%1' is not a valid integer value.").arg(text),
                                QStringLiteral("Error"), gui::Icon::Error);
        // After a rejected value the typed text stays in the cell, no longer bold and no longer
        // pending.
        return;
    }
    // The cell shows the number as commitCell returned it.
    setCell(selectedCol, selectedRow, QString::number(*v));
    if (notifyTarget_) notifyTarget_->tableCellCommitted();
}

void TfrmQV5320Tables::Timer1Timer() {
    if (!device) return;
    std::int32_t gain = 0, y = 0, isp = 0;
    // The read results are not checked, and each variable starts at 0.
    device->IoctlRead(SENSOR_IOC_GET_GAIN, &gain, 4);
    device->IoctlRead(AE_IOC_GET_CURRENTY, &y, 4);
    device->IoctlRead(kQV5320AutoAdjust.getIspGain, &isp, 4);
    // The total of sensor and ISP gain, shown with two decimals.
    EditGain->setText(QString::asprintf(" Gain : %.2fX", adj::totalGain(gain, isp)));
    EditY->setText(QString::asprintf(" Y: %d", y));
}

void TfrmQV5320Tables::ButtonPostNRYClick() {
    TFormNoiseLevelChart& chart = FormNoiseLevelChart();
    if (!chart.shown()) chart.show();
    chart.raise();
}

bool TfrmQV5320Tables::eventFilter(QObject* watched, QEvent* event) {
    if (watched == StringGrid1) {
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            // Enter and Backspace become the characters StringGrid1KeyPress expects.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) return StringGrid1KeyPress(QChar('\r'));
            if (k->key() == Qt::Key_Backspace) return StringGrid1KeyPress(QChar('\b'));
            if (!k->text().isEmpty() && StringGrid1KeyPress(k->text().at(0))) return true;
            // Every other printable key is discarded; navigation keys move as usual.
            return !k->text().isEmpty() && k->text().at(0).isPrint();
        }
        // Leaving the grid commits a pending edit, but the focus change itself is not consumed.
        if (event->type() == QEvent::FocusOut) commitEdit();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmQV5320Tables::showEvent(QShowEvent* e) {
    // Polling runs only while the window is shown; closeEvent stops it.
    Timer1->start();
    QWidget::showEvent(e);
    // The button is placed after the base show so that visualRect reflects the shown grid.
    placeButton();
}

void TfrmQV5320Tables::closeEvent(QCloseEvent* e) {
    Timer1->stop();
    // "Yes" commits the edit. On "No" the typed text stays in the cell, and the edit is dropped
    // either way.
    if (cellModified &&
        gui::prompter().question(this,
                                 QStringLiteral("Cell is modified. Please enter \"Yes\" to apply new value, or \"No\" "
                                                "to skip the modification"),
                                 QStringLiteral("Warning!")))
        commitEdit();
    // Un-bolds a cell whose edit was not committed; commitEdit has already done this otherwise.
    if (cellModified) showTyping(false);
    cellModified = false;
    QWidget::closeEvent(e);
}

void TfrmQV5320Tables::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeButton();
}

TfrmQV5320Tables& frmQV5320Tables() {
    // Lives until the process ends, like every window made at start-up.
    static auto* window = new TfrmQV5320Tables;
    return *window;
}

}  // namespace qv::pages
