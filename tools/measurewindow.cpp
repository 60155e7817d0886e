#include "tools/measurewindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cstring>
#include <ctime>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qv::tools {

using analysis::Roi;

// ---------------------------------------------------------------------------
// Picture boxes and thumbnails

TImageBox::TImageBox(const QString& name, QSize size, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    image = QImage(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    setFixedSize(size);
}

void TImageBox::clear(QColor colour) {
    image.fill(colour);
    update();
}

void TImageBox::paintEvent(QPaintEvent*) {
    PaintTimer timed(this);
    QPainter p(this);
    p.drawImage(0, 0, image);
}

QColor panelColour(const QWidget* w) { return w->palette().color(QPalette::Window); }

QImage bgrView(const BgrImage& image) {
    return QImage(image.data.data(), image.width, image.height, qsizetype(image.stride()), QImage::Format_BGR888);
}

void drawThumbnail(QImage& target, QColor background, const BgrImage& source, const Roi& roi) {
    drawThumbnail(target, background, bgrView(source), roi);
}

void drawThumbnail(QImage& target, QColor background, const QImage& source, const Roi& roi) {
    target.fill(background);
    const QRect from(roi.left, roi.top, roi.width(), roi.height());
    if (source.isNull() || !source.rect().contains(from)) return;
    const analysis::ThumbRect t = analysis::fitThumbnail(roi.width(), roi.height(), target.width(), target.height());
    if (t.width <= 0 || t.height <= 0) return;
    // Only the ROI is scaled: a full-frame source would cost a whole-frame pass.
    const QImage part = source.copy(from).scaled(t.width, t.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&target);
    p.drawImage(t.x, t.y, part);
}

// ---------------------------------------------------------------------------
// Grids

QTableWidget* makeGrid(const QString& name, int rows, int columns, QWidget* parent) {
    auto* g = new QTableWidget(rows, columns, parent);
    g->setObjectName(name);
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setSelectionMode(QAbstractItemView::NoSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setFocusPolicy(Qt::NoFocus);
    QFont f(QStringLiteral("serif"));
    f.setStyleHint(QFont::Serif);
    f.setBold(true);
    f.setPixelSize(15);
    g->setFont(f);
    return g;
}

void showGrid(QTableWidget* table, const analysis::TextGrid& grid,
              const std::function<QColor(int row, int column)>& cellColour) {
    table->setRowCount(grid.rows());
    table->setColumnCount(grid.columns());
    const QColor text = grid.redFont ? QColor(Qt::red) : QColor(Qt::black);
    const QColor fixed = table->palette().color(QPalette::Button);
    for (int r = 0; r < grid.rows(); ++r) {
        for (int c = 0; c < grid.columns(); ++c) {
            QTableWidgetItem* item = table->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                table->setItem(r, c, item);
            }
            item->setText(QString::fromStdString(grid.at(r, c)));
            item->setForeground(text);
            const bool data = r > 0 && c > 0;
            const QColor fill = data && cellColour ? cellColour(r, c) : QColor();
            item->setBackground(fill.isValid() ? fill : (data ? QColor(Qt::white) : fixed));
            item->setTextAlignment(data ? (Qt::AlignHCenter | Qt::AlignTop) : (Qt::AlignLeft | Qt::AlignVCenter));
        }
    }
}

analysis::TextGrid shownGrid(const QTableWidget* table) {
    analysis::TextGrid g;
    g.cells.resize(std::size_t(table->rowCount()));
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            g.cells[std::size_t(r)].push_back(item ? item->text().toStdString() : std::string());
        }
    const QTableWidgetItem* first = table->item(0, 0);
    g.redFont = first && first->foreground().color() == QColor(Qt::red);
    return g;
}

// ---------------------------------------------------------------------------
// Pixels for the analysis functions

namespace {

// Copies n pixels of one row into B, G, R bytes.
void copyPixels(const QImage& from, int x, int y, int n, std::uint8_t* out) {
    const uchar* src = from.constScanLine(y);
    switch (from.format()) {
    case QImage::Format_BGR888:
        std::memcpy(out, src + std::size_t(x) * 3, std::size_t(n) * 3);
        return;
    case QImage::Format_RGB888:
        src += std::size_t(x) * 3;
        for (int i = 0; i < n; ++i, src += 3, out += 3) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
        }
        return;
    default: {  // 32-bit formats: B, G, R and a fourth byte, skipped
        const QRgb* p = reinterpret_cast<const QRgb*>(src) + x;
        for (int i = 0; i < n; ++i, out += 3) {
            out[0] = std::uint8_t(qBlue(p[i]));
            out[1] = std::uint8_t(qGreen(p[i]));
            out[2] = std::uint8_t(qRed(p[i]));
        }
    }
    }
}

bool readable(const QImage& img) {
    switch (img.format()) {
    case QImage::Format_BGR888:
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool copyRoi(const QImage& from, const Roi& roi, BgrImage& to) {
    if (from.isNull() || roi.width() < 1 || roi.height() < 1 ||
        !from.rect().contains(QRect(roi.left, roi.top, roi.width(), roi.height())))
        return false;
    if (!readable(from)) {
        // A picture loaded in some other layout: convert the ROI once.
        const QImage part = from.copy(roi.left, roi.top, roi.width(), roi.height()).convertToFormat(QImage::Format_RGB32);
        if (to.width != from.width() || to.height != from.height()) to = BgrImage(from.width(), from.height());
        for (int y = 0; y < roi.height(); ++y) copyPixels(part, 0, y, roi.width(), to.pixel(roi.left, roi.top + y));
        return true;
    }
    if (to.width != from.width() || to.height != from.height()) to = BgrImage(from.width(), from.height());
    for (int y = roi.top; y < roi.bottom; ++y) copyPixels(from, roi.left, y, roi.width(), to.pixel(roi.left, y));
    return true;
}

bool copyWhole(const QImage& from, BgrImage& to) {
    return copyRoi(from, Roi::fromSize(0, 0, from.width(), from.height()), to);
}

// ---------------------------------------------------------------------------
// The window

namespace {

constexpr int kWorkerNice = 10;

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The figures are wanted once a second or two; the live picture at every
// frame. The worker runs at a lower priority so that on a busy machine the
// GUI and frame threads get the cores first. Once per thread.
void yieldToThePicture() {
#ifdef __linux__
    thread_local bool lowered = false;
    if (lowered) return;
    lowered = true;
    // A Linux thread has a nice value of its own.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWorkerNice);
#endif
}

// One worker for every measurement window: their figures never take both
// cores from the live picture; at worst they queue behind each other. The
// pool waits for a compute still running when the program ends.
struct MeasurePool : QThreadPool {
    MeasurePool() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(MeasurePool, measurePool)

}  // namespace

TMeasureWindow::TMeasureWindow(const QString& caption, QSize client, int intervalMs, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(caption);
    resize(client);
    TimerRefresh = new QTimer(this);
    TimerRefresh->setObjectName(QStringLiteral("TimerRefresh"));
    TimerRefresh->setInterval(intervalMs);
    connect(TimerRefresh, &QTimer::timeout, this, &TMeasureWindow::TimerRefreshTimer);
    watcher_ = new QFutureWatcher<void>(this);
    connect(watcher_, &QFutureWatcher<void>::finished, this, &TMeasureWindow::computeEnded);
}

// A compute still running keeps its job alive through the worker's share;
// the watcher goes with the window, so nothing calls back into it.
TMeasureWindow::~TMeasureWindow() = default;

bool TMeasureWindow::Init(TMeasureSource* source) {
    source_ = source;
    stale_ = pending_;
    return true;
}

void TMeasureWindow::TimerRefreshTimer() {
    if (pending_) {
        ++cost.skipped;
        return;
    }
    QElapsedTimer t;
    t.start();
    const qint64 cpu = threadCpuNs();
    const bool taken = take();
    const qint64 ns = t.nsecsElapsed();
    cost.refreshNs += ns;
    cost.takeNs += ns;
    cost.refreshCpuNs += threadCpuNs() - cpu;
    if (!taken) return;
    pending_ = true;
    stale_ = again_ = false;
    compute_ = QtConcurrent::run(static_cast<QThreadPool*>(measurePool()), [job = job_] {
        yieldToThePicture();
        QElapsedTimer timer;
        timer.start();
        job->compute();
        job->computeNs = timer.nsecsElapsed();
    });
    watcher_->setFuture(compute_);
}

void TMeasureWindow::refreshNow() {
    if (!pending_) {
        TimerRefreshTimer();
        return;
    }
    stale_ = again_ = true;
}

void TMeasureWindow::waitForRefresh() {
    while (pending_) {
        compute_.waitForFinished();
        finish();
    }
}

// The watcher may still report a compute that waitForRefresh already
// finished while the next one runs: only a finished current compute counts.
void TMeasureWindow::computeEnded() {
    if (pending_ && compute_.isFinished()) finish();
}

void TMeasureWindow::finish() {
    pending_ = false;
    cost.computeNs += job_->computeNs;
    const bool current = !stale_ && source_ && !source_->roiDrawing() && source_->roiRect() == takenRoi_;
    if (!current) {
        // Figures of a ROI or setting no longer shown: measure again at once
        // while the window is up (the tick skipped while this ran).
        if (again_ || TimerRefresh->isActive()) TimerRefreshTimer();
        return;
    }
    QElapsedTimer t;
    t.start();
    const qint64 cpu = threadCpuNs();
    apply();
    cost.refreshNs += t.nsecsElapsed();
    cost.refreshCpuNs += threadCpuNs() - cpu;
    ++cost.refreshes;
}

bool TMeasureWindow::takeRoi(Roi& roi) {
    if (!source_ || source_->roiDrawing()) return false;
    roi = source_->roiRect();
    takenRoi_ = roi;
    return true;
}

bool TMeasureWindow::takeRoi(RoiCopy& copy) {
    if (!takeRoi(copy.roi)) return false;
    copy.inside = copyRoi(source_->sourceImage(), copy.roi, copy.pixels);
    return true;
}

const BgrImage& RoiCopy::image() const {
    static const BgrImage none;
    return inside ? pixels : none;
}

void TMeasureWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (e->spontaneous()) return;
    if (QWidget* over = source_ ? source_->centreOver() : nullptr) {
        QRect r = frameGeometry();
        r.moveCenter(over->frameGeometry().center());
        move(r.topLeft());
    }
    TimerRefresh->start();
    // The first figures at once, not one interval later.
    refreshNow();
}

void TMeasureWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (e->spontaneous()) return;
    TimerRefresh->stop();
    // Figures still being computed are for a window no longer shown.
    stale_ = pending_;
    again_ = false;
}

PaintTimer::PaintTimer(const QWidget* w) : window_(qobject_cast<TMeasureWindow*>(w->window())) { timer_.start(); }

PaintTimer::~PaintTimer() {
    if (window_) window_->addPaint(timer_.nsecsElapsed());
}

}  // namespace qv::tools
