#include "pages/propertypageqv5310.h"

#include "pages/qv5310/qv5310_autoadjustpage.h"
#include "pages/qv5310/qv5310_autoexposure.h"
#include "pages/qv5310/qv5310_awb.h"
#include "pages/qv5310/qv5310_chromasupp.h"
#include "pages/qv5310/qv5310_colorcorrection.h"
#include "pages/qv5310/qv5310_colorob.h"
#include "pages/qv5310/qv5310_drc.h"
#include "pages/qv5310/qv5310_gamma.h"
#include "pages/qv5310/qv5310_imageadjust.h"
#include "pages/qv5310/qv5310_lsc.h"
#include "pages/qv5310/qv5310_topform.h"

namespace qv::pages {

// One line per page, in slot order. A function whose page is not built yet
// has no line; its comment marks where the line goes.
std::vector<PageSlot> TFormQv5310Control::pageTable() {
    return {
        pageSlot<TfrmQV5310Top>(),
        pageSlot<TfrmQV5310ColorOB>({}, /*onlyWhenConnected=*/true),
        pageSlot<TfrmQV5310LSC>(),
        pageSlot<TfrmQV5310AutoExposure>(),
        pageSlot<TfrmQV5310AWB>("Auto"),
        pageSlot<TfrmQV5310Drc>("Enhanced"),
        pageSlot<TfrmQV5310Gamma>(),
        pageSlot<TfrmQV5310ColorCorrection>(),
        pageSlot<TfrmQV5310ImageAdjustment>(),
        pageSlot<TfrmQV5310ChromaSupp>(),
        pageSlot<TfrmQV5310AutoAdjust>(),
    };
}

TFormQv5310Control::TFormQv5310Control(QWidget* parent) : TuningWindow(pageTable(), parent) {
    setObjectName(QStringLiteral("FormQv5310Control"));
}

}  // namespace qv::pages
