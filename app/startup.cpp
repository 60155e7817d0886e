#include "app/startup.h"

#include <QGroupBox>
#include <QToolButton>

#include "app/mainform.h"
#include "pages/common/noiselevelchart.h"
#include "pages/propertypageqv5310.h"
#include "pages/propertypageqv5320.h"
#include "pages/qv5320/qv5320_tables.h"

namespace qv::app {

LongLivedWindows::LongLivedWindows() = default;
// The hook refers to the main window the windows were made for.
LongLivedWindows::~LongLivedWindows() {
    pages::setUploadControlsHook({});
    pages::setMainPictureSource({});
}

namespace {
template <class Window>
std::unique_ptr<Window> makeTuningWindow(TFormMain& formMain, int kind) {
    auto w = std::make_unique<Window>();
    qv::TMyInputDev* dev = formMain.deviceOfKind(kind);
    w->setDevice(dev);
    w->setConnectedProbe([&formMain] { return formMain.connected(); });
    w->setCfgPathProvider([&formMain] { return formMain.currentCfgPath; });
    w->setCentreOver(&formMain);
    dev->setTuningHost(w.get());
    return w;
}
}  // namespace

std::unique_ptr<LongLivedWindows> CreateLongLivedWindows(TFormMain& formMain) {
    auto l = std::make_unique<LongLivedWindows>();
    l->FormQv5310Control = makeTuningWindow<pages::TFormQv5310Control>(formMain, 0);
    // The shared windows of the auto adjust pages exist once for the run.
    pages::FormNoiseLevelChart();
    l->FormQv5320Control = makeTuningWindow<pages::TFormQv5320Control>(formMain, 1);
    pages::frmQV5320Tables();
    // A calibration running on a page keeps the configuration commands away.
    pages::setUploadControlsHook([&formMain](bool enabled) {
        formMain.BtnUpload->setEnabled(enabled);
        formMain.BtnSetIni->setEnabled(enabled);
        formMain.RadioGroupCfg->setEnabled(enabled);
    });
    // The lens shading page grabs its flat field from the picture shown.
    pages::setMainPictureSource({[&formMain] { return formMain.sourceImage; },
                                 [&formMain] { return formMain.scaledStream; }});
    return l;
}

}  // namespace qv::app
