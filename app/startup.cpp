#include "app/startup.h"

#include <QGroupBox>
#include <QToolButton>

#include "app/mainform.h"
#include "pages/common/noiselevelchart.h"
#include "pages/propertypageqv5310.h"
#include "pages/propertypageqv5320.h"
#include "pages/qv5320/qv5320_tables.h"
#include "link/serialport/qserialports.h"
#include "pages/common/whitebalance.h"
#include "tools/showimawbform.h"
#include "tools/colorerrorform.h"
#include "tools/colourwindows.h"
#include "tools/showimageform.h"

namespace qv::app {

LongLivedWindows::LongLivedWindows() = default;
// The hooks refer to the main window the windows were made for; the pages go
// before the statistics view and the ports they use.
LongLivedWindows::~LongLivedWindows() {
    pages::setUploadControlsHook({});
    pages::setMainPictureSource({});
    FormQv5320Control.reset();
    FormQv5310Control.reset();
    tools::setFormShowAWB(nullptr);
    pages::setLightBoxPorts(nullptr);
    tools::setColourWindows({});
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
    l->FormShowImage = std::make_unique<tools::TFormShowImage>();
    l->ColorErrorMapForm = std::make_unique<tools::TColorErrorMapForm>();
    tools::setColourWindows({l->FormShowImage.get(), l->ColorErrorMapForm.get()});
    l->FormShowAWB = std::make_unique<tools::TFormShowAWB>();
    tools::setFormShowAWB(l->FormShowAWB.get());
    // The shared windows of the auto adjust pages exist once for the run.
    pages::FormNoiseLevelChart();
    l->FormQv5320Control = makeTuningWindow<pages::TFormQv5320Control>(formMain, 1);
    pages::frmQV5320Tables();
    l->serialPorts = std::make_unique<serial::QtSerialPortList>(serial::parseSerialPortsSetting(formMain.serialPorts()));
    pages::setLightBoxPorts(l->serialPorts.get());
    // A calibration running on a page keeps the configuration commands away.
    pages::setUploadControlsHook([&formMain](bool enabled) {
        formMain.BtnUpload->setEnabled(enabled);
        formMain.BtnSetIni->setEnabled(enabled);
        formMain.RadioGroupCfg->setEnabled(enabled);
    });
    // The lens shading and colour pages take their charts from the picture shown.
    // The lens shading page grabs its flat field from the picture shown, the
    // white balance page its grey patch.
    pages::setMainPictureSource({[&formMain] { return formMain.sourceImage; },
                                 [&formMain] { return formMain.scaledStream; }});
    return l;
}

}  // namespace qv::app
