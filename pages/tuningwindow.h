#pragma once
// The tuning window both chips share: the function tree on the left, the page
// of the selected function on the right, a blank page behind it. The chip
// windows (TFormQv5310Control, TFormQv5320Control) only hand over their page
// table and the file type they accept.
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "link/tuninghost.h"
#include "pages/propertypagebase.h"

class QFrame;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace qv::pages {

class TPropPageBlank;

// One row of a window's page table, in tree order.
struct PageSlot {
    std::function<TMyIspPropertyPage*(QWidget* parent)> create;
    // Created only when the main window is connected at creation time;
    // otherwise the following pages move up one slot.
    bool onlyWhenConnected = false;
    // Caption of a tab sheet hidden right after creation ("" for none).
    QString hiddenTab;
};

// The usual row: `pageSlot<TfrmQV5310Gamma>()`.
template <class Page>
PageSlot pageSlot(QString hiddenTab = {}, bool onlyWhenConnected = false) {
    return PageSlot{[](QWidget* parent) -> TMyIspPropertyPage* { return new Page(parent); },
                    onlyWhenConnected, std::move(hiddenTab)};
}

class TuningWindow : public QWidget, public TuningHost {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 32;

    explicit TuningWindow(std::vector<PageSlot> table, QWidget* parent = nullptr);
    ~TuningWindow() override;

    // Wiring done once by the application.
    void setDevice(TMyInputDev* dev) { device_ = dev; }
    TMyInputDev* device() const { return device_; }
    // Whether the main window is connected (decides the connected-only pages).
    void setConnectedProbe(std::function<bool()> probe) { connectedProbe_ = std::move(probe); }
    // The main window's current configuration file, opened on the first show.
    void setCfgPathProvider(std::function<QString()> provider) { cfgPathProvider_ = std::move(provider); }
    // The first show centres the window over this widget.
    void setCentreOver(QWidget* w) { centreOver_ = w; }

    // What the device forwards to its chip's window (the device has checked
    // the file's type and kept cfgPath before it forwards).
    bool ShowTuningWindow(const std::string& cfgPath) override;
    void EnableTuning(bool enable) override;
    bool LoadCfgToPages(const std::string& cfgPath) override;
    bool SaveCfgFromPages(const std::string& cfgPath) override;
    bool IsInInitMode() override;
    void SetInitMode(bool enter) override;
    void HideTuningWindow() override { hide(); }

    // Inspection (the device, the commands, tests).
    bool created() const { return created_; }
    int currentIndex() const { return currentIndex_; }
    TMyIspPropertyPage* page(int slot) const;
    QString name(int slot) const;
    TMyIspPropertyPage* currentPage() const;
    TPropPageBlank* blankPage() const { return blank_; }
    QTreeWidget* tree() const { return tree_; }
    int pageCount() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPages();
    void fitFunctionList();
    void FormShow();
    void TreeView_FunctionListChange();
    void onCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void placeInPanel(TMyIspPropertyPage* p);

    std::vector<PageSlot> table_;
    TMyInputDev* device_ = nullptr;
    std::function<bool()> connectedProbe_;
    std::function<QString()> cfgPathProvider_;
    QWidget* centreOver_ = nullptr;

    std::array<TMyIspPropertyPage*, kSlotCount> pages_{};
    std::array<QString, kSlotCount> names_{};
    TPropPageBlank* blank_ = nullptr;
    int currentIndex_ = 0;
    bool created_ = false;
    bool reverting_ = false;
    QString cfgPath_;

    QSplitter* splitter_ = nullptr;
    QFrame* panelLeft_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QFrame* panelPropPage_ = nullptr;
};

}  // namespace qv::pages
