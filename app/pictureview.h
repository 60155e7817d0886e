#pragma once
// The picture area's logic: the source picture and its zoomed copy, the ROI
// frame drawn with the mouse and the ROI crops of every frame, and the pixel
// readout. The widgets of picturearea.h only paint and forward mouse events;
// TPictureView decides what they show.
//
// Coordinates: the ROI frame is a child of the display image, so a frame
// position is a display-image point and already includes the scroll offset.
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <optional>

#include "app/picturearea.h"

namespace qv::app {

// Left, Top, Right, Bottom in picture pixels (Right and Bottom inclusive ends of a drag).
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
};

// The ROI frame as drawn, in display pixels. Width and height are negative
// while a drag goes up or to the left.
struct RoiFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const RoiFrame&) const = default;
};

struct RoiFromDrag {
    RoiFrame frame;  // as it stays on screen: positive size, cut at the top-left edge
    TRect rect;      // in picture pixels
};

// A finished drag at display factor zoom: negative sizes are turned round,
// a frame over the top-left edge is cut at 0, and the frame is mapped back
// to picture pixels with every division truncated toward zero.
RoiFromDrag roiFromDrag(RoiFrame drawn, double zoom);

// What the information grid shows for one display point.
struct PixelReadout {
    QString pixel, rgb, yuv, hsv;
};

// The readout of display point (x, y) of the picture as shown at zoomIndex;
// nothing outside the picture.
std::optional<PixelReadout> readoutAt(const QImage& shown, int x, int y, int zoomIndex);
// The same with the colour of shown's pixel (x, y) and the position of display point (displayX, displayY).
std::optional<PixelReadout> readoutAt(const QImage& shown, int x, int y, int zoomIndex, int displayX,
                                      int displayY);

// Area-averaging reduction of a 24-bit picture by a whole factor f: each
// shown pixel is the rounded mean of its f x f source pixels.
QImage BoxReduce24(const QImage& src, int f, int destW, int destH);

// Area-averaging reduction of a 24- or 32-bit picture to destW x destH (at
// most the picture's size) by any factor: each shown pixel is the mean of the
// source pixels it covers, weighted by how much of it each covers. A pass down
// then a pass across, in fixed point with weights summing to one exactly, so
// a uniform picture stays uniform and whole factors give the box mean. Pictures of other formats, and factors where
// a shown pixel covers more than kMaxCover source pixels in a direction, go
// through Qt's smooth scaling.
inline constexpr int kMaxCover = 8;
QImage AreaReduce(const QImage& src, int destW, int destH);

// Area-averaging enlargement of a 24- or 32-bit picture to destW x destH (at
// least the picture's size), computed for the part `part` of the enlarged
// picture only: each shown pixel is the mean of the (at most 2 x 2) source
// pixels it covers, weighted by how much of it each covers. Whole factors
// repeat each source pixel exactly.
QImage AreaEnlarge(const QImage& src, int destW, int destH, const QRect& part);

class TPictureView {
public:
    using InfoWriter = std::function<void(int row, const QString& text)>;

    // Installs itself as the widgets' painter and mouse handler (once, before any other call).
    void attach(TScrollBoxDisplay* box, TImgDisplay* display, TShapeROI* frame, InfoWriter info);

    QImage sourceImage;
    std::array<QImage, 2> roiImages;
    int roiIndex = 0;
    TRect roiRect;
    float zoom = 1.0f;
    int zoomIndex = kZoomOneIndex;
    int anchorX = 0, anchorY = 0;
    int frameWidth = 0, frameHeight = 0;

    // Per frame: the ROI crops of the new frame, then the display.
    void SourceImageChanged();
    // The picture as shown (scaled), for painting and the readout.
    const QImage& displayImage();
    // Zoom above 1:1: the picture is enlarged part by part as it is painted.
    bool enlarged() const { return zoomIndex > kZoomOneIndex && !sourceImage.isNull(); }
    QImage enlargedPart(const QRect& part) const;
    void redraw();
    // Zoom: "%1.2fX" after Zoom In / Out, "%1.1fX" after 1:1.
    void setZoomIndex(int index, const char* format);
    // A picture from a file takes the place of the live frames, at 1:1.
    void showPicture(const QImage& picture);
    // A live session of width x height: a black picture until the first frame.
    void startFrames(int width, int height);
    // The 24-bit picture DrawFrame copies rows into, sized to the frames.
    QImage& liveTarget(int width, int height);

    // The live picture stopped (the camera went away): the last frame is
    // dimmed with "No signal" over it until new frames or a loaded picture.
    void setNoSignal(bool on);
    bool noSignal() const { return noSignal_; }

    bool roiDrawing() const;  // drawing flag (Tag of ShapeROI)
    bool roiVisible() const;
    void hideRoiFrame();
    // "Utilities" work on a picture with a ROI frame wider than one pixel.
    bool roiUsable() const;

    // Time spent painting, for the bench.
    std::function<void(qint64 ns)> paintTimed;

private:
    void replaceRoiFrame();
    void setFrameGeometry(RoiFrame f);
    void finishRoi();
    void readout(int x, int y);
    void ImgDisplayMouseDown(int x, int y);
    void ImgDisplayMouseMove(int x, int y);
    void ImgDisplayMouseUp(int x, int y);
    void ShapeROIMouseDown(int x, int y);
    void ShapeROIMouseMove(int x, int y);
    void ShapeROIMouseUp(int x, int y);

    TScrollBoxDisplay* box_ = nullptr;
    TImgDisplay* display_ = nullptr;
    TShapeROI* shape_ = nullptr;
    InfoWriter info_;
    RoiFrame frame_;
    QImage scaled_;
    bool scaledDirty_ = true;
    bool noSignal_ = false;
};

}  // namespace qv::app
