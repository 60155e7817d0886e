#include "app/pictureview.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "app/infogrid.h"
#include "imaging/colorspace.h"

namespace qv::app {

namespace {

bool is24Bit(const QImage& img) {
    return img.format() == QImage::Format_BGR888 || img.format() == QImage::Format_RGB888;
}

// The common 0.5: two rows at a time, no accumulator.
void halve24(const QImage& src, QImage& dst) {
    for (int y = 0; y < dst.height(); ++y) {
        const std::uint8_t* a = src.constScanLine(2 * y);
        const std::uint8_t* b = src.constScanLine(2 * y + 1);
        std::uint8_t* d = dst.scanLine(y);
        for (int x = 0; x < dst.width(); ++x, a += 6, b += 6, d += 3) {
            d[0] = std::uint8_t((a[0] + a[3] + b[0] + b[3] + 2) >> 2);
            d[1] = std::uint8_t((a[1] + a[4] + b[1] + b[4] + 2) >> 2);
            d[2] = std::uint8_t((a[2] + a[5] + b[2] + b[5] + 2) >> 2);
        }
    }
}

// Where one shown column (or row) takes its source pixels: the first, the
// next, and the first one's weight out of 256.
struct Tap {
    int first, next;
    unsigned weight;
};

std::vector<Tap> enlargeTaps(int srcLen, int destLen, int from, int count) {
    std::vector<Tap> taps(std::size_t(std::max(count, 0)));
    const double scale = double(srcLen) / double(destLen);  // at most 1
    for (int i = 0; i < count; ++i) {
        const double a = (from + i) * scale, b = (from + i + 1) * scale;
        const int first = std::min(int(a), srcLen - 1);
        const double split = first + 1.0;
        Tap& t = taps[std::size_t(i)];
        t.first = first;
        t.next = std::min(first + 1, srcLen - 1);
        t.weight = b > split ? unsigned(std::lround((split - a) / scale * 256.0)) : 256u;
    }
    return taps;
}

}  // namespace

namespace {

// The source row pair of one shown row summed down over the n bytes from the
// first source column in use: mid = s0 * w0 + s1 * (256 - w0), at most 255 << 8.
__attribute__((target_clones("avx2", "default")))
void enlargeDown(const std::uint8_t* __restrict s0, const std::uint8_t* __restrict s1, std::uint16_t w0, int n,
                 std::uint16_t* __restrict mid) {
    const std::uint16_t w1 = std::uint16_t(256 - w0);
    for (int i = 0; i < n; ++i) mid[i] = std::uint16_t(s0[i] * w0 + s1[i] * w1);
}

// One shown row across: each shown pixel from the (at most two) columns it
// covers, weighted by cover, rounded once. mid starts at source column `base`.
template <int Bpp>
void enlargeAcross(const std::uint16_t* mid, int base, const std::vector<Tap>& cols, std::uint8_t* d) {
    for (const Tap& tx : cols) {
        const std::uint16_t* a = mid + (tx.first - base) * Bpp;
        const std::uint16_t* b = mid + (tx.next - base) * Bpp;
        const std::uint32_t wa = tx.weight, wb = 256 - wa;
        for (int c = 0; c < Bpp; ++c) d[c] = std::uint8_t((a[c] * wa + b[c] * wb + 32768) >> 16);
        d += Bpp;
    }
}

}  // namespace

QImage AreaEnlarge(const QImage& src, int destW, int destH, const QRect& part) {
    const QRect r = part & QRect(0, 0, destW, destH);
    if (r.isEmpty() || src.isNull() || (src.depth() != 24 && src.depth() != 32)) return {};
    QImage dst(r.size(), src.format());
    const int bpp = src.depth() / 8;
    const std::vector<Tap> cols = enlargeTaps(src.width(), destW, r.left(), r.width());
    const std::vector<Tap> rows = enlargeTaps(src.height(), destH, r.top(), r.height());
    // The source columns the part takes, summed down once per shown row.
    const int base = cols.front().first, span = cols.back().next - base + 1;
    std::vector<std::uint16_t> mid(std::size_t(span) * bpp);
    const std::size_t rowBytes = std::size_t(r.width()) * bpp;
    for (int y = 0; y < r.height(); ++y) {
        const Tap& ty = rows[std::size_t(y)];
        std::uint8_t* d = dst.scanLine(y);
        if (y > 0 && ty.first == rows[std::size_t(y) - 1].first && ty.weight == rows[std::size_t(y) - 1].weight) {
            std::memcpy(d, dst.constScanLine(y - 1), rowBytes);  // the same source rows and shares as the row above
            continue;
        }
        enlargeDown(src.constScanLine(ty.first) + std::size_t(base) * bpp,
                    src.constScanLine(ty.next) + std::size_t(base) * bpp, std::uint16_t(ty.weight), span * bpp,
                    mid.data());
        if (bpp == 3) enlargeAcross<3>(mid.data(), base, cols, d);
        else enlargeAcross<4>(mid.data(), base, cols, d);
    }
    return dst;
}

namespace {

// Reduction weights are fixed point out of 2^16. The pass down keeps its sums
// to 1/256 of a level (at most 255 << 8), so the pass across sums to at most
// 255 << 24 and fits 32 bits with the rounding half.
constexpr int kWeightBits = 16;
constexpr int kMidBits = 8;
constexpr std::int64_t kWeightOne = std::int64_t(1) << kWeightBits;

// Where one shown row (or column) takes its source pixels: the first one and
// the weights of it and of those after it. Unused weights are 0.
struct Cover {
    int first = 0, count = 0;
    std::array<std::uint32_t, kMaxCover> weight{};
};

// The covers of destLen shown pixels over srcLen source pixels (destLen at
// most srcLen); empty when a shown pixel covers more than kMaxCover.
std::vector<Cover> reduceCovers(int srcLen, int destLen) {
    std::vector<Cover> covers(std::size_t(std::max(destLen, 0)));
    // In units of 1 / destLen of a source pixel, shown pixel i spans
    // [i * srcLen, (i + 1) * srcLen) and source pixel j [j * destLen, (j + 1) * destLen).
    for (int i = 0; i < destLen; ++i) {
        const std::int64_t a = std::int64_t(i) * srcLen, b = a + srcLen;
        const int first = int(a / destLen), last = int((b - 1) / destLen);
        if (last - first + 1 > kMaxCover) return {};
        Cover& c = covers[std::size_t(i)];
        c.first = first;
        c.count = last - first + 1;
        std::int64_t total = 0;
        int largest = 0;
        for (int k = 0; k < c.count; ++k) {
            const std::int64_t lo = std::max(a, std::int64_t(first + k) * destLen);
            const std::int64_t hi = std::min(b, std::int64_t(first + k + 1) * destLen);
            const std::int64_t w = ((hi - lo) * kWeightOne * 2 + srcLen) / (2 * std::int64_t(srcLen));
            c.weight[std::size_t(k)] = std::uint32_t(w);
            total += w;
            if (w > c.weight[std::size_t(largest)]) largest = k;
        }
        // The rounding left over goes to the largest share, so the weights sum to one exactly.
        c.weight[std::size_t(largest)] = std::uint32_t(std::int64_t(c.weight[std::size_t(largest)]) + kWeightOne - total);
    }
    return covers;
}

// acc[i] = w * s[i] (first) or acc[i] += w * s[i], over the n bytes of a row.
__attribute__((target_clones("avx2", "default")))
void weighRow(std::uint32_t* __restrict acc, const std::uint8_t* __restrict s, std::uint32_t w, int n, bool first) {
    if (first)
        for (int i = 0; i < n; ++i) acc[i] = w * s[i];
    else
        for (int i = 0; i < n; ++i) acc[i] += w * s[i];
}

// A row summed down, from 1/2^16 to 1/256 of a level.
__attribute__((target_clones("avx2", "default")))
void narrowRow(std::uint32_t* acc, int n) {
    constexpr int shift = kWeightBits - kMidBits;
    for (int i = 0; i < n; ++i) acc[i] = (acc[i] + (1u << (shift - 1))) >> shift;
}

// One shown row across: each shown pixel from N (padded) weighted columns of
// the row summed down, rounded once; the channels of a pixel side by side in
// one vector. The pixel's vector reads one sample past a 24-bit pixel and
// writes one byte past it, which the next pixel overwrites; the last pixel of
// the row is written byte by byte.
typedef std::uint32_t V4u __attribute__((vector_size(16)));
typedef std::uint8_t V16b __attribute__((vector_size(16)));
typedef std::uint8_t V4b __attribute__((vector_size(4)));

template <int N>
__attribute__((always_inline)) inline void reduceAcrossN(const std::uint32_t* mid, const Cover* cols, int destW,
                                                         int bpp, std::uint8_t* d) {
    constexpr int shift = kWeightBits + kMidBits;
    constexpr std::uint32_t half = std::uint32_t(1) << (shift - 1);
    for (int x = 0; x < destW; ++x, d += bpp) {
        const Cover& cx = cols[x];
        const std::uint32_t* p = mid + std::size_t(cx.first) * bpp;
        V4u acc = V4u{} + half;
        for (int k = 0; k < N; ++k, p += bpp) {
            V4u v;
            std::memcpy(&v, p, sizeof v);
            acc += v * cx.weight[std::size_t(k)];
        }
        const V16b bytes = V16b(acc >> shift);  // each sample in the low byte of its lane
        const V4b b = __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12);
        if (bpp == 4 || x + 1 < destW) {
            std::memcpy(d, &b, 4);
        } else {
            for (int c = 0; c < bpp; ++c) d[c] = b[c];
        }
    }
}

template <std::size_t... I>
__attribute__((always_inline)) inline void reduceAcrossAny(const std::uint32_t* mid, const Cover* cols, int destW,
                                                           int bpp, int n, std::uint8_t* d,
                                                           std::index_sequence<I...>) {
    ((n == int(I) + 1 ? reduceAcrossN<int(I) + 1>(mid, cols, destW, bpp, d) : void()), ...);
}

__attribute__((target_clones("avx2", "default")))
void reduceAcross(const std::uint32_t* mid, const Cover* cols, int destW, int bpp, int n, std::uint8_t* d) {
    reduceAcrossAny(mid, cols, destW, bpp, n, d, std::make_index_sequence<kMaxCover>());
}

// Formats whose pixels average channel by channel (alpha, where there is one, premultiplied).
bool averagesPerChannel(QImage::Format f) {
    switch (f) {
        case QImage::Format_BGR888:
        case QImage::Format_RGB888:
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888_Premultiplied:
            return true;
        default:
            return false;
    }
}

}  // namespace

QImage AreaReduce(const QImage& src, int destW, int destH) {
    const auto smooth = [&] {
        if (src.isNull()) return QImage();
        return src.scaled(std::max(destW, 1), std::max(destH, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    if (src.isNull() || !averagesPerChannel(src.format()) || destW < 1 || destH < 1 || destW > src.width() ||
        destH > src.height())
        return smooth();
    const std::vector<Cover> cols = reduceCovers(src.width(), destW);
    const std::vector<Cover> rows = reduceCovers(src.height(), destH);
    if (cols.empty() || rows.empty()) return smooth();
    int n = 1;
    for (const Cover& c : cols) n = std::max(n, c.count);
    const int bpp = src.depth() / 8;
    QImage dst(destW, destH, src.format());
    const int rowBytes = src.width() * bpp;
    // The row summed down, padded so the last columns' unused covers read zeros.
    std::vector<std::uint32_t> mid(std::size_t(rowBytes) + std::size_t(kMaxCover) * 4, 0u);
    for (int y = 0; y < destH; ++y) {
        const Cover& cy = rows[std::size_t(y)];
        for (int k = 0; k < cy.count; ++k)
            weighRow(mid.data(), src.constScanLine(cy.first + k), cy.weight[std::size_t(k)], rowBytes, k == 0);
        narrowRow(mid.data(), rowBytes);
        reduceAcross(mid.data(), cols.data(), destW, bpp, n, dst.scanLine(y));
    }
    return dst;
}

QImage TPictureView::enlargedPart(const QRect& part) const {
    const int destW = int(float(frameWidth) * zoom), destH = int(float(frameHeight) * zoom);
    return AreaEnlarge(sourceImage, destW, destH, part);
}

QImage BoxReduce24(const QImage& src, int f, int destW, int destH) {
    QImage dst(destW, destH, src.format());
    if (f == 2) {
        halve24(src, dst);
        return dst;
    }
    const unsigned n = unsigned(f * f);
    std::vector<unsigned> acc(std::size_t(destW) * 3);
    for (int y = 0; y < destH; ++y) {
        std::fill(acc.begin(), acc.end(), 0u);
        for (int k = 0; k < f; ++k) {
            const std::uint8_t* s = src.constScanLine(y * f + k);
            for (int x = 0; x < destW; ++x) {
                unsigned* a = &acc[std::size_t(x) * 3];
                const std::uint8_t* p = s + std::size_t(x) * f * 3;
                for (int j = 0; j < f; ++j, p += 3) {
                    a[0] += p[0];
                    a[1] += p[1];
                    a[2] += p[2];
                }
            }
        }
        std::uint8_t* d = dst.scanLine(y);
        for (std::size_t i = 0; i < acc.size(); ++i) d[i] = std::uint8_t((acc[i] + n / 2) / n);
    }
    return dst;
}

RoiFromDrag roiFromDrag(RoiFrame f, double zoom) {
    if (f.width < 0) {
        f.left += f.width;
        f.width = -f.width;
    }
    if (f.height < 0) {
        f.top += f.height;
        f.height = -f.height;
    }
    if (f.left < 0) {
        f.width += f.left;
        f.left = 0;
    }
    if (f.top < 0) {
        f.height += f.top;
        f.top = 0;
    }
    TRect r;
    r.Left = int(f.left / zoom);
    r.Top = int(f.top / zoom);
    r.Right = int((f.left + f.width - 1) / zoom);
    r.Bottom = int((f.top + f.height - 1) / zoom);
    return {f, r};
}

std::optional<PixelReadout> readoutAt(const QImage& shown, int x, int y, int zoomIndex) {
    return readoutAt(shown, x, y, zoomIndex, x, y);
}

std::optional<PixelReadout> readoutAt(const QImage& shown, int x, int y, int zoomIndex, int displayX,
                                      int displayY) {
    if (!shown.valid(x, y)) return std::nullopt;
    const QRgb c = shown.pixel(x, y);
    const int R = qRed(c), G = qGreen(c), B = qBlue(c);
    int sx = displayX, sy = displayY;
    if (zoomIndex != kZoomOneIndex) {
        sx = int(displayX / zoomTableExact[zoomIndex]);
        sy = int(displayY / zoomTableExact[zoomIndex]);
    }
    PixelReadout r;
    r.pixel = QStringLiteral("(%1,%2)").arg(sx).arg(sy);
    r.rgb = QStringLiteral("%1,%2,%3").arg(R).arg(G).arg(B);
    float fy, fu, fv;
    qv::RgbToYuv(float(R), float(G), float(B), fy, fu, fv);
    r.yuv = QString::asprintf("%.0f, %.0f, %.0f", double(fy), double(fu), double(fv));
    float h, s, v;
    qv::RgbToHsv(R, G, B, h, s, v);
    r.hsv = QString::asprintf("%d, %d, %d", int(h), int(s), int(v));
    return r;
}

void TPictureView::attach(TScrollBoxDisplay* box, TImgDisplay* display, TShapeROI* frame, InfoWriter info) {
    box_ = box;
    display_ = display;
    shape_ = frame;
    info_ = std::move(info);
    box_->hasPicture = [this] { return !sourceImage.isNull(); };
    display_->picture = [this]() -> const QImage* {
        return sourceImage.isNull() || enlarged() ? nullptr : &displayImage();
    };
    display_->picturePart = [this](const QRect& part) { return enlarged() ? enlargedPart(part) : QImage(); };
    display_->noSignal = [this] { return noSignal_; };
    display_->paintTimed = [this](qint64 ns) {
        if (paintTimed) paintTimed(ns);
    };
    display_->handlers = {[this](int x, int y) { ImgDisplayMouseDown(x, y); },
                          [this](int x, int y) { ImgDisplayMouseMove(x, y); },
                          [this](int x, int y) { ImgDisplayMouseUp(x, y); }};
    shape_->handlers = {[this](int x, int y) { ShapeROIMouseDown(x, y); },
                        [this](int x, int y) { ShapeROIMouseMove(x, y); },
                        [this](int x, int y) { ShapeROIMouseUp(x, y); }};
}

// ---------------------------------------------------------------------------
// Picture and zoom

const QImage& TPictureView::displayImage() {
    if (zoomIndex == kZoomOneIndex || sourceImage.isNull()) return sourceImage;
    if (enlarged()) {  // painted part by part (enlargedPart); the whole is made only when asked
        if (scaledDirty_) scaled_ = enlargedPart(QRect(0, 0, int(float(frameWidth) * zoom), int(float(frameHeight) * zoom)));
        scaledDirty_ = false;
        return scaled_;
    }
    if (!scaledDirty_) return scaled_;
    const int destW = int(float(frameWidth) * zoom), destH = int(float(frameHeight) * zoom);
    const double inv = 1.0 / zoomTableExact[zoomIndex];
    const int f = int(inv + 0.5);
    // Whole factors: a plain box mean, cheaper still than the general area reduction.
    const bool wholeFactor = f >= 2 && std::abs(inv - f) < 1e-9;
    if (wholeFactor && is24Bit(sourceImage) && destW > 0 && destH > 0 && destW * f <= sourceImage.width() &&
        destH * f <= sourceImage.height())
        scaled_ = BoxReduce24(sourceImage, f, destW, destH);
    else
        scaled_ = AreaReduce(sourceImage, destW, destH);
    scaledDirty_ = false;
    return scaled_;
}

void TPictureView::redraw() {
    const int destW = int(float(frameWidth) * zoom), destH = int(float(frameHeight) * zoom);
    if (display_->width() != destW || display_->height() != destH) display_->resize(destW, destH);
    scaledDirty_ = true;
    display_->update();
    box_->viewport()->update();
}

void TPictureView::SourceImageChanged() {
    if (roiRect.Right - roiRect.Left != 0 && !sourceImage.isNull()) {
        roiIndex = 1 - roiIndex;
        QImage& crop = roiImages[roiIndex];
        const int w = roiRect.Right - roiRect.Left, h = roiRect.Bottom - roiRect.Top;
        if (crop.format() != sourceImage.format() && w > 0 && h > 0) crop = QImage(w, h, sourceImage.format());
        if (!crop.isNull() && crop.format() == sourceImage.format()) {
            const int bpp = sourceImage.depth() / 8;
            const int x0 = std::max(roiRect.Left, 0), y0 = std::max(roiRect.Top, 0);
            const int cw = std::min({w, crop.width(), sourceImage.width() - x0});
            const int ch = std::min({h, crop.height(), sourceImage.height() - y0});
            for (int y = 0; y < ch; ++y)
                std::memcpy(crop.scanLine(y), sourceImage.constScanLine(y0 + y) + std::size_t(x0) * bpp,
                            std::size_t(std::max(cw, 0)) * bpp);
        }
    }
    redraw();
}

void TPictureView::setZoomIndex(int index, const char* format) {
    zoomIndex = std::clamp(index, 0, kZoomCount - 1);
    zoom = zoomTable[zoomIndex];
    info_(RowZoom, QString::asprintf(format, double(zoom)));
    redraw();
    replaceRoiFrame();
}

void TPictureView::setNoSignal(bool on) {
    noSignal_ = on;
    display_->update();
}

void TPictureView::showPicture(const QImage& picture) {
    noSignal_ = false;
    frameWidth = picture.width();
    frameHeight = picture.height();
    sourceImage = picture;
    setZoomIndex(kZoomOneIndex, "%1.1fX");
}

void TPictureView::startFrames(int width, int height) {
    QImage black(width, height, QImage::Format_BGR888);
    black.fill(Qt::black);
    showPicture(black);
}

QImage& TPictureView::liveTarget(int width, int height) {
    // A picture loaded meanwhile gives way to the live frames.
    if (sourceImage.width() != width || sourceImage.height() != height ||
        sourceImage.format() != QImage::Format_BGR888) {
        sourceImage = QImage(width, height, QImage::Format_BGR888);
        frameWidth = width;
        frameHeight = height;
    }
    return sourceImage;
}

// ---------------------------------------------------------------------------
// The ROI frame

bool TPictureView::roiDrawing() const { return shape_->Tag == 1; }
bool TPictureView::roiVisible() const { return !shape_->isHidden(); }
void TPictureView::hideRoiFrame() { shape_->hide(); }
bool TPictureView::roiUsable() const {
    return !sourceImage.isNull() && roiVisible() && std::abs(frame_.width) > 1;
}

void TPictureView::replaceRoiFrame() {
    shape_->Tag = 1;
    setFrameGeometry({int(float(roiRect.Left) * zoom), int(float(roiRect.Top) * zoom),
                      int(float(roiRect.Right - roiRect.Left) * zoom),
                      int(float(roiRect.Bottom - roiRect.Top) * zoom)});
    shape_->Tag = 0;
}

void TPictureView::setFrameGeometry(RoiFrame f) {
    frame_ = f;
    const int x = f.width < 0 ? f.left + f.width : f.left, y = f.height < 0 ? f.top + f.height : f.top;
    shape_->setGeometry(x, y, std::max(std::abs(f.width), 1), std::max(std::abs(f.height), 1));
    shape_->update();
}

void TPictureView::finishRoi() {
    if (shape_->isHidden()) return;
    const RoiFromDrag r = roiFromDrag(frame_, zoomTableExact[zoomIndex]);
    setFrameGeometry(r.frame);
    roiRect = r.rect;
    const int rw = roiRect.Right - roiRect.Left, rh = roiRect.Bottom - roiRect.Top;
    if (rw >= 4 && rh >= 4 && !sourceImage.isNull())
        for (auto& crop : roiImages) crop = sourceImage.copy(roiRect.Left, roiRect.Top, rw, rh);
}

void TPictureView::readout(int x, int y) {
    if (sourceImage.isNull()) return;
    // Above 1:1 the shown pixel is worked out alone, as painting does.
    const std::optional<PixelReadout> r =
        enlarged() ? readoutAt(enlargedPart(QRect(x, y, 1, 1)), 0, 0, zoomIndex, x, y)
                   : readoutAt(displayImage(), x, y, zoomIndex);
    if (!r) return;
    info_(RowRGB, r->rgb);
    info_(RowPixel, r->pixel);
    info_(RowYUV, r->yuv);
    info_(RowHSV, r->hsv);
}

void TPictureView::ImgDisplayMouseDown(int x, int y) {
    anchorX = x;
    anchorY = y;
    setFrameGeometry({x, y, 1, 1});
    shape_->show();
    shape_->Tag = 1;
}

void TPictureView::ImgDisplayMouseMove(int x, int y) {
    if (!shape_->isHidden() && shape_->Tag == 1 && !sourceImage.isNull()) {
        const int X = std::min(x, display_->width() - 1), Y = std::min(y, display_->height() - 1);
        setFrameGeometry({frame_.left, frame_.top, X - anchorX + 1, Y - anchorY + 1});
    }
    readout(x, y);
}

void TPictureView::ImgDisplayMouseUp(int, int) {
    if (shape_->Tag != 1) return;
    finishRoi();
    shape_->Tag = 0;
    shape_->raise();
}

void TPictureView::ShapeROIMouseDown(int x, int y) {
    // Coordinates relative to the frame as drawn.
    const int fx = x + shape_->x() - frame_.left, fy = y + shape_->y() - frame_.top;
    setFrameGeometry({frame_.left + fx, frame_.top + fy, 1, 1});
    shape_->Tag = 1;
}

void TPictureView::ShapeROIMouseMove(int x, int y) {
    const int dx = x + shape_->x(), dy = y + shape_->y();  // display point
    if (shape_->Tag == 1) {
        int w = dx - frame_.left, h = dy - frame_.top;
        if (frame_.left + w > display_->width()) w = display_->width() - frame_.left;
        if (frame_.top + h > display_->height()) h = display_->height() - frame_.top;
        setFrameGeometry({frame_.left, frame_.top, w, h});
    }
    readout(dx, dy);
}

void TPictureView::ShapeROIMouseUp(int, int) {
    if (shape_->Tag != 1) return;
    finishRoi();
    shape_->Tag = 0;
}

}  // namespace qv::app
