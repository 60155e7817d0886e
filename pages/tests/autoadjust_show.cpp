// Not a test: opens the auto adjust page of each chip on an in-process
// simulator, starts it ("Init"), drags a tone point of the noise level chart
// on the QV5310 family's page and types into a cell of the QV5320's table
// window, and saves pictures of the pages and the two windows into the folder
// given as the first argument. For looking at them as a user sees them.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTableWidget>

#include "analysis/autoadjust.h"
#include "pages/common/noiselevelchart.h"
#include "pages/qv5310/qv5310_autoadjustpage.h"
#include "pages/qv5320/qv5320_autoadjustpage.h"
#include "pages/qv5320/qv5320_tables.h"
#include "pages/radiogroup.h"
#include "pages/tests/simrig.h"

namespace {
void settle() {
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
}
}  // namespace

int main(int argc, char** argv) {
    QApplication a(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    using namespace qv;
    using namespace qv::pages;
    namespace adj = analysis::adj;
    {
        test::SimRig rig(0x5330);
        if (!rig.ready()) return 1;
        TfrmQV5310AutoAdjust page;
        page.device = rig.dev.get();
        page.initSettleMs = page.finishSettleMs = 0;
        page.PageOpen(rig.file("show.cfg", ""));
        page.show();
        page.ButtonInitClick();
        page.findChild<RadioGroup*>("RadioGroupGainLevel")->button(3)->click();
        page.Timer1Timer();
        page.ButtonNoiseChartClick();
        TFormNoiseLevelChart& chart = FormNoiseLevelChart();
        chart.move(page.x() + 620, 0);
        chart.chartPress(QPointF(adj::toneX(5), chart.y()[5]));
        chart.chartMove(QPointF(adj::toneX(5), 900));
        settle();
        chart.grab().save(out + "/chart_dragging.png");
        chart.chartRelease();
        chart.chartMove(QPointF(adj::toneX(2), chart.y()[2]));  // hovering another point
        settle();
        chart.grab().save(out + "/chart_dragged.png");
        page.grab().save(out + "/page5310_init.png");
        chart.close();
        page.ButtonFinishClick();
    }
    {
        test::SimRig rig(0x5320);
        if (!rig.ready()) return 1;
        TfrmQV5320AutoAdjust page;
        page.device = rig.dev.get();
        page.initSettleMs = page.finishSettleMs = 0;
        page.PageOpen(rig.file("show.cfg", ""));
        page.show();
        page.ButtonInitClick();
        page.Timer1Timer();
        page.ButtonTablesClick();
        TfrmQV5320Tables& t = frmQV5320Tables();
        t.move(page.x() + 620, 0);
        t.Timer1Timer();
        t.StringGrid1SelectCell(1, 8);
        t.grid()->setCurrentCell(8, 1);
        for (const char k : {'1', '7'}) t.StringGrid1KeyPress(QChar(k));
        settle();
        t.grab().save(out + "/tables_editing.png");
        page.grab().save(out + "/page5320_init.png");
        t.commitEdit();
        t.close();
        page.ButtonFinishClick();
    }
    return 0;
}
