#include "tools/imgcal_avginfoform.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

namespace qv::tools {

using namespace analysis;

namespace {

constexpr int kPictureRow = 200;  // height of the pictures' row
constexpr int kPicMargin = 16;    // picture width = panel width / 3 - 16
constexpr int kPicBelow = 20;     // picture height = row height - 20
constexpr int kResultLabelWidth = 203;
constexpr int kRectLabelWidth = 89;
constexpr int kGridRowHeight = 22;
constexpr int kCellPadding = 10;  // a cell's text margins and grid line
constexpr QSize kClient{674, 413};
const QColor kPatchColour(255, 255, 0);

QTableWidget* twoColumnGrid(const QString& name, int labelWidth, QWidget* parent) {
    QTableWidget* g = makeGrid(name, 0, 2, parent);
    g->setColumnWidth(0, labelWidth);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return g;
}

// A two-column grid's texts, readable whole: the title row spans both
// columns while its second cell is empty, the label column is as wide as its
// longest label (at least labelWidth), and a value too long for its column
// wraps onto a taller row instead of being cut.
void showTwoColumnGrid(QTableWidget* table, const TextGrid& grid, int labelWidth) {
    showGrid(table, grid);
    table->clearSpans();
    if (grid.rows() > 0 && grid.columns() > 1 && grid.at(0, 1).empty()) table->setSpan(0, 0, 1, 2);
    const QFontMetrics fm(table->font());
    int widest = labelWidth;
    for (int r = 1; r < grid.rows(); ++r)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(grid.at(r, 0))) + kCellPadding);
    table->setColumnWidth(0, widest);
    table->resizeRowsToContents();
}

QRect scaled(const AvgPatch& p, double sx, double sy) {
    return QRect(int(p.x * sx), int(p.y * sy), std::max(1, int(p.width * sx)), std::max(1, int(p.height * sy)));
}

}  // namespace

// The ROI (or, for temporal noise, the main window's two ROI crops) copied on
// the GUI thread; the figures and the pictures on the worker, but for the
// patch texts, which are drawn on the GUI thread with the window's font.
struct TFormImgCal_AvgInfo::Job : MeasureJob {
    int mode = 0;
    RoiCopy in;          // modes 0..2; mode 3 only its ROI
    BgrImage crops[2];   // mode 3: latest and previous ROI crop
    QColor background;   // the panel's colour
    QSize pic;           // the pictures' size
    MeasureStatus status = MeasureStatus::Outside;
    AvgInfoResult result;
    QImage image1, image2;  // Image1 (thumbnail, or the patches in mode 2), Image2 (mode 2)
    bool image1Drawn = false;

    void compute() override {
        status = mode == 3 ? measureAvgInfo(3, crops[0], in.roi, result, &crops[1], true)
                           : measureAvgInfo(mode, in.image(), in.roi, result);
        image1Drawn = false;
        if (status == MeasureStatus::Outside) return;
        if (image1.isNull()) image1 = QImage(pic, QImage::Format_RGB32);
        if (status == MeasureStatus::Ok && mode == 2) {
            drawVignetting();
        } else if (in.roi.width() >= kAvgInfoMinSide && in.roi.height() >= kAvgInfoMinSide) {
            if (mode == 3)
                drawThumbnail(image1, background, crops[0], Roi::fromSize(0, 0, in.roi.width(), in.roi.height()));
            else
                drawThumbnail(image1, background, in.pixels, in.roi);
        } else {
            return;
        }
        image1Drawn = true;
    }
    void drawVignetting();
};

// Mode 2's pictures: the ROI with the five patches outlined (Image2), the
// patches side by side in a 3 x 3 layout (Image1).
void TFormImgCal_AvgInfo::Job::drawVignetting() {
    const QImage src = bgrView(in.pixels);
    const QRect roi(result.roiLeft, result.roiTop, result.roiWidth, result.roiHeight);
    const double sx = double(pic.width()) / roi.width(), sy = double(pic.height()) / roi.height();
    image2 = src.copy(roi).scaled(pic, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&image2);
        p.setPen(kPatchColour);
        for (const AvgPatch& patch : result.patches) p.drawRect(scaled(patch, sx, sy).adjusted(0, 0, -1, -1));
    }
    const auto layout = vignettingLayout(pic.width(), pic.height());
    image1.fill(background);
    QPainter tiles(&image1);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const AvgPatch& patch = result.patches[i];
        tiles.drawImage(QRect(layout[i].x, layout[i].y, layout[i].width, layout[i].height), src,
                        QRect(roi.left() + patch.x, roi.top() + patch.y, patch.width, patch.height));
    }
}

TFormImgCal_AvgInfo::TFormImgCal_AvgInfo(QWidget* parent)
    : TMeasureWindow(avgInfoTitle(0), kClient, 1000, parent) {
    setObjectName(QStringLiteral("FormImgCal_AvgInfo"));
    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    const QSize pic(kClient.width() / 3 - kPicMargin, kPictureRow - kPicBelow);
    Image2 = new TImageBox(QStringLiteral("Image2"), pic, GridPanel1);
    Image1 = new TImageBox(QStringLiteral("Image1"), pic, GridPanel1);
    Image3 = new TImageBox(QStringLiteral("Image3"), pic, GridPanel1);
    StringGridResult = twoColumnGrid(QStringLiteral("StringGridResult"), kResultLabelWidth, GridPanel1);
    StringGridRect = twoColumnGrid(QStringLiteral("StringGridRect"), kRectLabelWidth, GridPanel1);
    StringGridResult->setFont([f = StringGridResult->font()]() mutable {
        f.setPixelSize(14);
        return f;
    }());

    auto* grid = new QGridLayout(GridPanel1);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    grid->addWidget(Image2, 0, 0, Qt::AlignCenter);
    grid->addWidget(Image1, 0, 1, Qt::AlignCenter);
    grid->addWidget(Image3, 0, 2, Qt::AlignCenter);
    grid->addWidget(StringGridResult, 1, 0, 1, 2);
    grid->addWidget(StringGridRect, 1, 2);
    grid->setRowMinimumHeight(0, kPictureRow);
    grid->setRowStretch(1, 1);
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
    auto* whole = new QGridLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(GridPanel1);
    job_ = std::make_shared<Job>();
    job_->pic = pic;
    setJob(job_);
}

bool TFormImgCal_AvgInfo::Init(TMeasureSource* source, int mode) {
    TMeasureWindow::Init(source);
    mode_ = mode;
    for (TImageBox* b : {Image2, Image1, Image3}) b->clear(panelColour(this));
    return true;
}

const AvgInfoResult& TFormImgCal_AvgInfo::result() const { return job_->result; }

bool TFormImgCal_AvgInfo::take() {
    Job& j = *job_;
    j.mode = mode_;
    j.background = panelColour(this);
    if (mode_ != 3) return takeRoi(j.in);
    if (!takeRoi(j.in.roi)) return false;
    // Temporal noise: the crops of the latest frame and of the one before.
    const int latest = source_->roiIndex() & 1;
    for (int k = 0; k < 2; ++k)
        if (!copyWhole(source_->roiImage(k == 0 ? latest : 1 - latest), j.crops[k])) j.crops[k] = BgrImage();
    return true;
}

void TFormImgCal_AvgInfo::apply() {
    const Job& j = *job_;
    if (j.image1Drawn) {
        Image1->image = j.image1;
        Image1->update();
    }
    if (j.status == MeasureStatus::TooSmall) {
        showTooSmall();
        return;
    }
    if (j.status != MeasureStatus::Ok) return;
    showTwoColumnGrid(StringGridResult, j.result.result, kResultLabelWidth);
    showTwoColumnGrid(StringGridRect, j.result.rect, kRectLabelWidth);
    if (j.mode != 2) return;
    Image2->image = j.image2;
    Image2->update();
    drawPatchTexts();
}

void TFormImgCal_AvgInfo::showTooSmall() {
    StringGridResult->setRowCount(0);
    showTwoColumnGrid(StringGridRect, job_->result.rect, kRectLabelWidth);
}

// Mode 2's figures in Image3, at the places of their patches in Image1.
void TFormImgCal_AvgInfo::drawPatchTexts() {
    QImage& img = Image3->image;
    img.fill(panelColour(this));
    QPainter texts(&img);
    texts.setPen(kPatchColour);
    texts.drawRect(img.rect().adjusted(0, 0, -1, -1));
    texts.setPen(Qt::black);
    QFont f = texts.font();
    f.setPixelSize(11);
    texts.setFont(f);
    const auto layout = vignettingLayout(img.width(), img.height());
    const auto& patches = job_->result.patches;
    for (std::size_t i = 0; i < layout.size(); ++i)
        for (std::size_t line = 0; line < patches[i].texts.size(); ++line)
            texts.drawText(QPoint(layout[i].x + 2, layout[i].y + int(line) * kVignettingLineStep + 12),
                           QString::fromStdString(patches[i].texts[line]));
    Image3->update();
}

}  // namespace qv::tools
