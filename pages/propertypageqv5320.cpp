/*
 * Builds the QV5320 tuning window from a fixed list of page slots. pageTable makes one slot per
 * page class, and the constructor hands that list to TuningWindow before naming the window.
 */
#include "pages/propertypageqv5320.h"

#include "pages/qv5320/qv5320_autoadjustpage.h"
#include "pages/qv5320/qv5320_autoexposure.h"
#include "pages/qv5320/qv5320_awb.h"
#include "pages/qv5320/qv5320_chromasupp.h"
#include "pages/qv5320/qv5320_colorcorrection.h"
#include "pages/qv5320/qv5320_colorob.h"
#include "pages/qv5320/qv5320_colorinterpolation.h"
#include "pages/qv5320/qv5320_contrastenhancement.h"
#include "pages/qv5320/qv5320_drc.h"
#include "pages/qv5320/qv5320_gamma.h"
#include "pages/qv5320/qv5320_imageadjust.h"
#include "pages/qv5320/qv5320_lsc.h"
#include "pages/qv5320/qv5320_sharp.h"
#include "pages/qv5320/qv5320_topform.h"

namespace qv::pages {

// One line per page, in slot order. A function whose page is not built yet
// has no line; its comment marks where the line goes.
std::vector<PageSlot> TFormQv5320Control::pageTable() {
    // The order of these lines is the slot and tree order. A string argument goes to pageSlot as
    // written: Drc and Sharp get "Enhanced", AWB gets "Auto". Unlike the QV5310 table, no slot
    // here passes onlyWhenConnected.
    return {
        pageSlot<TfrmQV5320Top>(),
        pageSlot<TfrmQV5320ColorOB>(),
        pageSlot<TfrmQV5320LSC>(),
        pageSlot<TfrmQV5320Drc>("Enhanced"),
        pageSlot<TfrmQV5320Gamma>(),
        pageSlot<TfrmQV5320ContrastEnhacement>(),
        pageSlot<TfrmQV5320ColorCorrection>(),
        pageSlot<TfrmQV5320ImageAdjustment>(),
        pageSlot<TfrmQV5320ChromaSupp>(),
        pageSlot<TfrmQV5320ColorInterpolation>(),
        pageSlot<TfrmQV5320Sharp>("Enhanced"),
        pageSlot<TfrmQV5320AutoExposure>(),
        pageSlot<TfrmQV5320AWB>("Auto"),
        pageSlot<TfrmQV5320AutoAdjust>(),
    };
}

TFormQv5320Control::TFormQv5320Control(QWidget* parent) : TuningWindow(pageTable(), parent) {
    setObjectName(QStringLiteral("FormQv5320Control"));
}

}  // namespace qv::pages
