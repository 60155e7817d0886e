/*
 * Builds the shared frame of the neutral-state tuning pages: a procedure group with Init, Finish
 * and Dump Cfg, and a settings group that a subclass adds through addSettings. Init enters the
 * neutral state on the device, lets the subclass read the camera, turns sending on and starts the
 * procedure. Finish leaves the neutral state only while connected, but it always ends the
 * procedure. SetInitMode chains these steps for callers outside the page.
 */
#include "pages/common/neutraltuningpage.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/scrolleditpair.h"

namespace qv::pages {

NeutralTuningPage::NeutralTuningPage(const NeutralPageDesc& desc, QWidget* parent)
    : TMyIspPropertyPage(parent), neutral_(desc.neutral) {
    resize(587, 496);
    QGroupBox* procedure = procedureGroup(this);
    QPushButton* init = addButton(procedure, "ButtonInit", QStringLiteral("Init"));
    QPushButton* finish = addButton(procedure, "ButtonFinish", QStringLiteral("Finish"));
    addToGroup(procedure, dumpCfgButton(procedure, "ButtonSaveCfg", QString::fromLatin1(desc.dumpFile),
                                        QString::fromLatin1(desc.dumpFilter)));
    procedure_ = std::make_unique<InitProcedure>(init, std::initializer_list<QWidget*>{finish},
                                                 std::initializer_list<QWidget*>{}, desc.locksMainWindow);
    connect(init, &QPushButton::clicked, this, &NeutralTuningPage::ButtonInitClick);
    connect(finish, &QPushButton::clicked, this, &NeutralTuningPage::ButtonFinishClick);
    layout_ = new QVBoxLayout(this);
    layout_->addWidget(procedure);
}

void NeutralTuningPage::addSettings(std::span<const SliderRow> rows, const std::vector<ValueRef>& values) {
    auto* group = new QGroupBox(QStringLiteral("Settings"), this);
    group->setObjectName(QStringLiteral("GroupBoxSettings"));
    RowGrid grid(group);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ScrollEditPair* pair = grid.slider(rows[i]);
        // A commit stores the value, then the whole block goes.
        bind(pair, values[i], {0, Route::Keep});
        connect(pair, &ScrollEditPair::committed, this, [this] { ApplyAll(); });
    }
    grid.finish();
    layout_->addWidget(group, 1);
}

void NeutralTuningPage::SetInitMode(bool enter) {
    if (enter) {
        ButtonInitClick();
        // ButtonInitClick only enables sending, so this ApplyAll is what pushes the page's stored
        // block to the camera straight after Init.
        ApplyAll();
    } else {
        ButtonFinishClick();
    }
}

void NeutralTuningPage::ButtonInitClick() {
    if (!connectionUp()) return;
    neutral_.enter(*device);
    readCamera();
    sendEnabled = true;
    procedure_->enter();
}

void NeutralTuningPage::ButtonFinishClick() {
    // Without a connection the kept values are not written back and stay in neutral_ until the
    // next enter clears them, yet the procedure still ends so the page's controls come back.
    if (connectionUp()) neutral_.leave(*device);
    procedure_->leave();
}

}  // namespace qv::pages
