#pragma once
// TPropPageBlank: the empty page the tuning window keeps behind the current one.
#include "pages/propertypagebase.h"

namespace qv::pages {

class TPropPageBlank : public TMyIspPropertyPage {
    Q_OBJECT
public:
    explicit TPropPageBlank(QWidget* parent = nullptr);
    void LoadCfg(const QString&) override {}
    void SaveCfg(const QString&) override {}
    void ApplyAll() override {}
};

}  // namespace qv::pages
