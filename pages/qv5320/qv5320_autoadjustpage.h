#pragma once
// QV5320 auto adjust: the shared page with the QV5320's set table and its
// one request per value, plus "Tables": the set table as a grid in the
// table window (qv5320_tables.h), which the page keeps in step with its
// levels and whose committed cells it takes over.
#include "pages/common/autoadjust.h"
#include "pages/qv5320/qv5320_tables.h"

class QPushButton;

namespace qv::pages {

class TfrmQV5320AutoAdjust : public AutoAdjustPage, public TablesTarget {
    Q_OBJECT
public:
    explicit TfrmQV5320AutoAdjust(QWidget* parent = nullptr);
    // The table window outlives a page made and dropped (tests, qvpage).
    ~TfrmQV5320AutoAdjust() override;

    // "Tables": the current values into the table window, which then shows.
    void ButtonTablesClick();
    void tableCellCommitted() override;
    void tableColumnSelected() override;

protected:
    void levelsChanged() override;
    void levelSelected() override;
    void calibrationEnded() override;

private:
    QPushButton* tables_;
};

}  // namespace qv::pages
