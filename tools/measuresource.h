#pragma once
// What a measurement window reads from the main window: the latest frame,
// the ROI, the drawing flag and the two ROI crops of consecutive frames.
// The main window implements it (app/); tests implement it over a picture
// of their own. The windows only read through it, never write.
#include <QImage>

#include "analysis/measurecommon.h"

class QWidget;

namespace qv::tools {

class TMeasureSource {
public:
    virtual ~TMeasureSource() = default;
    // The full-resolution latest frame: 24-bit B, G, R for live frames, any
    // format for a loaded picture. Null until the first frame.
    virtual const QImage& sourceImage() const = 0;
    virtual analysis::Roi roiRect() const = 0;
    // True while the ROI frame is dragged or re-placed: refreshes skip then.
    virtual bool roiDrawing() const = 0;
    // The ROI crops (index 0 or 1) and the index of the one written last.
    virtual const QImage& roiImage(int index) const = 0;
    virtual int roiIndex() const = 0;
    // The window the measurement windows open centred on (may be null).
    virtual QWidget* centreOver() const = 0;
};

}  // namespace qv::tools
