#pragma once
// What the four measurement windows share: a floating window that stays on
// top and opens centred on the main window, a refresh timer that runs only
// while the window is shown, the picture boxes, the statistics grids, and
// the copy of the ROI the analysis functions read.
//
// Threads: everything here runs on the GUI thread. The main window writes
// the frame into its source picture on this thread too (the frame thread's
// blocking hand-over), so a refresh always reads a whole frame.
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <functional>

#include "analysis/measurecommon.h"
#include "imaging/image.h"
#include "tools/measuresource.h"

class QTableWidget;
class QTimer;

namespace qv::tools {

// A picture shown at its own size (the windows' Image1, Image2, ...).
class TImageBox : public QWidget {
    Q_OBJECT
public:
    explicit TImageBox(const QString& name, QSize size, QWidget* parent = nullptr);
    QImage image;  // painted at (0, 0); the box keeps its size
    // Fills the picture with one colour (the panel's colour where it is empty).
    void clear(QColor colour);
    void showImage() { update(); }
    QSize sizeHint() const override { return image.isNull() ? QWidget::sizeHint() : image.size(); }

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The background colour of the windows' panels, behind thumbnails.
QColor panelColour(const QWidget* w);

// Draws the ROI of `source` into `target` as the thumbnails show it: the
// target filled with `background`, the ROI fitted inside with its aspect
// kept, centred, smoothly scaled.
void drawThumbnail(QImage& target, QColor background, const QImage& source, const analysis::Roi& roi);

// A statistics grid: no headers, no scroll bars, no selection, not
// editable, bold 15-pixel serif text, given rows and columns.
QTableWidget* makeGrid(const QString& name, int rows, int columns, QWidget* parent);
// Writes a grid's texts: the rows and columns of `grid`, black or red text,
// the data cells (row > 0 and column > 0) centred at the top and filled with
// cellColour(row, column) when that gives a valid colour.
void showGrid(QTableWidget* table, const analysis::TextGrid& grid,
              const std::function<QColor(int row, int column)>& cellColour = {});

// The texts a grid shows, row by row (the reverse of showGrid; red font when
// its first cell is red).
analysis::TextGrid shownGrid(const QTableWidget* table);

// Copies `roi` of `from` into `to` (B, G, R bytes), at the same place in a
// picture of the same size, so that the analysis functions read the ROI at
// the coordinates the windows show. Only the ROI's rows are copied; `to`
// keeps its buffer between refreshes. False when the ROI leaves `from`.
bool copyRoi(const QImage& from, const analysis::Roi& roi, BgrImage& to);
// Copies a whole picture (a ROI crop) into `to`.
bool copyWhole(const QImage& from, BgrImage& to);

class TMeasureWindow : public QWidget {
    Q_OBJECT
public:
    ~TMeasureWindow() override;
    // Stores where the window reads its picture; true. Called before every show.
    bool Init(TMeasureSource* source);
    // The refresh of TimerRefresh; tests call it directly.
    void TimerRefreshTimer();

    QTimer* TimerRefresh;

    // Main-thread time of this window: refreshes and paints, for the bench.
    struct Cost {
        qint64 refreshNs = 0, refreshes = 0, paintNs = 0, paints = 0;
    };
    Cost cost;
    void addPaint(qint64 ns) {
        cost.paintNs += ns;
        ++cost.paints;
    }

protected:
    TMeasureWindow(const QString& caption, QSize client, int intervalMs, QWidget* parent);
    // One refresh of the window's measurement.
    virtual void refresh() = 0;
    // Common start of every refresh: false (skip) without a source, without a
    // picture, or while the ROI is being drawn; otherwise the ROI in `roi`.
    bool takeRoi(analysis::Roi& roi) const;
    // The ROI of the source picture copied for the analysis functions; an
    // empty picture when the ROI leaves it (the analysis then reports it).
    const BgrImage& roiPixels(const analysis::Roi& roi);

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

    TMeasureSource* source_ = nullptr;

private:
    BgrImage copy_;
};

// Times a paint for TMeasureWindow::cost: put one at the top of a paintEvent.
class PaintTimer {
public:
    explicit PaintTimer(const QWidget* w);
    ~PaintTimer();

private:
    TMeasureWindow* window_;
    QElapsedTimer timer_;
};

}  // namespace qv::tools
