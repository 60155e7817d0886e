#pragma once
// What the four measurement windows share: a floating window that stays on
// top and opens centred on the main window, a refresh timer that runs only
// while the window is shown, the picture boxes, the statistics grids, and
// the copy of the ROI the analysis functions read.
//
// Threads: a refresh is split in three so that the figures of a full-HD ROI
// never hold up the live picture.
//   take     GUI thread. Copies the ROI (and whatever else the figures need)
//            into the window's job. The main window writes the frame into
//            its source picture on this thread too (the frame thread's
//            blocking hand-over), so the copy is always one whole frame.
//   compute  a worker. Runs the analysis over the job's copy and prepares
//            what the window shows (curve points, plotted plane, thumbnails).
//   apply    GUI thread again. Puts the prepared figures on screen.
// A window has at most one compute running: a tick that comes while one
// runs is skipped. The worker shares the job, so a window that is closed
// or destroyed mid-compute leaves it something valid to finish on; figures
// that come back after the window was closed, the ROI moved or the
// window's settings changed are dropped.
#include <QColor>
#include <QElapsedTimer>
#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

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

// The same from a B, G, R copy (read in place, not copied whole).
void drawThumbnail(QImage& target, QColor background, const BgrImage& source, const analysis::Roi& roi);
// A QImage over the bytes of `image` (no copy; valid while `image` is unchanged).
QImage bgrView(const BgrImage& image);

// Copies `roi` of `from` into `to` (B, G, R bytes), at the same place in a
// picture of the same size, so that the analysis functions read the ROI at
// the coordinates the windows show. Only the ROI's rows are copied; `to`
// keeps its buffer between refreshes. False when the ROI leaves `from`.
bool copyRoi(const QImage& from, const analysis::Roi& roi, BgrImage& to);
// Copies a whole picture (a ROI crop) into `to`.
bool copyWhole(const QImage& from, BgrImage& to);

// The part of a refresh that runs on a worker. A window owns one job and
// reuses its buffers from refresh to refresh; while a compute runs only the
// worker touches the job (its inputs were filled by take, its outputs are
// read by apply once the compute has ended).
struct MeasureJob {
    virtual ~MeasureJob() = default;
    virtual void compute() = 0;
    qint64 computeNs = 0;  // the last compute's time, for the bench
};

// The ROI as a job's compute reads it: its pixels copied on the GUI thread,
// at the same place in a buffer of the source picture's size.
struct RoiCopy {
    analysis::Roi roi;
    BgrImage pixels;  // kept between refreshes
    bool inside = false;
    // The copy, or an empty picture when the ROI left the source (the
    // analysis functions then answer Outside).
    const BgrImage& image() const;
};

class TMeasureWindow : public QWidget {
    Q_OBJECT
public:
    ~TMeasureWindow() override;
    // Stores where the window reads its picture; true. Called before every show.
    bool Init(TMeasureSource* source);
    // The refresh of TimerRefresh: takes the ROI and starts the compute; the
    // figures show when it ends. Skipped while a compute runs.
    void TimerRefreshTimer();
    // Blocks until the running compute (if any) has ended and shows its
    // figures at once; tests call it after TimerRefreshTimer.
    void waitForRefresh();
    // The figures for the current settings as soon as possible: a refresh
    // now, or, while a compute runs, its figures dropped and a refresh right
    // after it (a zoom or mode change, a window shown again).
    void refreshNow();
    bool computing() const { return pending_; }

    QTimer* TimerRefresh;

    // Main-thread time of this window (take and apply of each refresh, the
    // same in processor time, the takes alone, and paints) and the worker's
    // compute time, for the bench. Processor time tells a refresh's own cost
    // apart from waiting for a core on a busy machine.
    struct Cost {
        qint64 refreshNs = 0, refreshCpuNs = 0, takeNs = 0, refreshes = 0, computeNs = 0, skipped = 0,
               paintNs = 0, paints = 0;
    };
    Cost cost;
    void addPaint(qint64 ns) {
        cost.paintNs += ns;
        ++cost.paints;
    }

protected:
    TMeasureWindow(const QString& caption, QSize client, int intervalMs, QWidget* parent);
    // The window's job, handed over once from the derived constructor.
    void setJob(std::shared_ptr<MeasureJob> job) { job_ = std::move(job); }
    // GUI thread: fills the job's inputs; false skips the tick.
    virtual bool take() = 0;
    // GUI thread: shows the job's outputs of a compute that has ended.
    virtual void apply() = 0;

    // Common start of every take: false (skip) without a source or while
    // the ROI is being drawn; otherwise the ROI in `roi`.
    bool takeRoi(analysis::Roi& roi);
    // takeRoi, and the ROI's pixels copied into `copy`.
    bool takeRoi(RoiCopy& copy);

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

    TMeasureSource* source_ = nullptr;

private:
    void computeEnded();
    void finish();

    std::shared_ptr<MeasureJob> job_;
    QFuture<void> compute_;
    QFutureWatcher<void>* watcher_;
    bool pending_ = false;    // a compute was started; its figures are not yet applied or dropped
    bool stale_ = false;      // the running compute's figures are to be dropped
    bool again_ = false;      // and a refresh started when it ends
    analysis::Roi takenRoi_;  // the ROI the running compute measures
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
