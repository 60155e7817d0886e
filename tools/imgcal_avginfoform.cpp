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

QRect scaled(const AvgPatch& p, double sx, double sy) {
    return QRect(int(p.x * sx), int(p.y * sy), std::max(1, int(p.width * sx)), std::max(1, int(p.height * sy)));
}

}  // namespace

TFormImgCal_AvgInfo::TFormImgCal_AvgInfo(QWidget* parent)
    : TMeasureWindow(QString::fromStdString(avgInfoCaption(0)), kClient, 1000, parent) {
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
}

bool TFormImgCal_AvgInfo::Init(TMeasureSource* source, int mode) {
    TMeasureWindow::Init(source);
    mode_ = mode;
    for (TImageBox* b : {Image2, Image1, Image3}) b->clear(panelColour(this));
    return true;
}

void TFormImgCal_AvgInfo::refresh() {
    Roi roi;
    if (!takeRoi(roi)) return;
    const MeasureStatus status = measure(roi);
    if (status == MeasureStatus::Outside) return;
    if (roi.width() >= kAvgInfoMinSide && roi.height() >= kAvgInfoMinSide) drawThumbnailOf(roi);
    if (status == MeasureStatus::TooSmall) {
        showTooSmall();
        return;
    }
    showGrid(StringGridResult, result_.result);
    showGrid(StringGridRect, result_.rect);
    if (mode_ == 2) drawVignetting();
}

MeasureStatus TFormImgCal_AvgInfo::measure(const Roi& roi) {
    if (mode_ != 3) return measureAvgInfo(mode_, roiPixels(roi), roi, result_);
    // Temporal noise: the crops of the latest frame and of the one before.
    const int latest = source_->roiIndex() & 1;
    copyWhole(source_->roiImage(latest), crops_[0]);
    copyWhole(source_->roiImage(1 - latest), crops_[1]);
    return measureAvgInfo(3, crops_[0], roi, result_, &crops_[1], true);
}

void TFormImgCal_AvgInfo::drawThumbnailOf(const Roi& roi) {
    if (mode_ == 3) {
        const QImage& crop = source_->roiImage(source_->roiIndex() & 1);
        drawThumbnail(Image1->image, panelColour(this), crop, Roi::fromSize(0, 0, roi.width(), roi.height()));
    } else {
        drawThumbnail(Image1->image, panelColour(this), source_->sourceImage(), roi);
    }
    Image1->update();
}

void TFormImgCal_AvgInfo::showTooSmall() {
    StringGridResult->setRowCount(0);
    showGrid(StringGridRect, result_.rect);
}

// Mode 2's pictures: the ROI with the five patches outlined, the patches
// side by side in a 3 x 3 layout, and their figures at the same places.
void TFormImgCal_AvgInfo::drawVignetting() {
    const QImage& src = source_->sourceImage();
    const QRect roi(result_.roiLeft, result_.roiTop, result_.roiWidth, result_.roiHeight);
    const QSize pic = Image2->image.size();
    const double sx = double(pic.width()) / roi.width(), sy = double(pic.height()) / roi.height();
    const QColor panel = panelColour(this);

    QImage& whole = Image2->image;
    whole = src.copy(roi).scaled(pic, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&whole);
        p.setPen(kPatchColour);
        for (const AvgPatch& patch : result_.patches) p.drawRect(scaled(patch, sx, sy).adjusted(0, 0, -1, -1));
    }
    const auto layout = vignettingLayout(pic.width(), pic.height());
    Image1->image.fill(panel);
    Image3->image.fill(panel);
    QPainter tiles(&Image1->image);
    QPainter texts(&Image3->image);
    texts.setPen(kPatchColour);
    texts.drawRect(Image3->image.rect().adjusted(0, 0, -1, -1));
    texts.setPen(Qt::black);
    QFont f = texts.font();
    f.setPixelSize(11);
    texts.setFont(f);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const AvgPatch& patch = result_.patches[i];
        const QRect at(layout[i].x, layout[i].y, layout[i].width, layout[i].height);
        tiles.drawImage(at, src, QRect(roi.left() + patch.x, roi.top() + patch.y, patch.width, patch.height));
        for (std::size_t line = 0; line < patch.texts.size(); ++line)
            texts.drawText(QPoint(at.x() + 2, at.y() + int(line) * kVignettingLineStep + 12),
                           QString::fromStdString(patch.texts[line]));
    }
    for (TImageBox* b : {Image2, Image1, Image3}) b->update();
}

}  // namespace qv::tools
