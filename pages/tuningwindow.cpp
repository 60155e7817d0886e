/*
 * Shows tuning pages in a window that stays on top, with a tree of page names on the left and the
 * chosen page in a framed panel on the right, all inside one scrolling client. The first
 * non-spontaneous show builds the pages from the PageSlot table, hands each the device and opens
 * it on the configuration path. Selecting a tree item first asks the current page's PageHide and
 * puts the selection back if the page refuses; otherwise the chosen page goes into the panel.
 * Loading and saving go to every created page, while the enable and init-mode calls reach only the
 * current page. Closing the window only hides it.
 */
#include "pages/tuningwindow.h"

#include <QCloseEvent>
#include <algorithm>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "pages/blankpage.h"

namespace qv::pages {

namespace {
// Starting and smallest width of the function list; fitFunctionList only ever widens it.
constexpr int kFunctionListWidth = 150;
constexpr int kNameSlack = 6;  // between a name's end and the list's edge
constexpr int kPanelMargin = 1;
}  // namespace

// The PageSlot table is kept until the first show, when createPages builds the pages from it.
TuningWindow::TuningWindow(std::vector<PageSlot> table, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), table_(std::move(table)) {
    setWindowTitle(QStringLiteral("Config"));
    resize(780, 636);

    // The whole client area scrolls when the window is made smaller than it.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBoxClient"));
    // The client follows the viewport's size until it reaches its minimum, which createPages
    // derives from the largest page; below that, scroll bars appear.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* client = new QWidget;
    auto* splitter = splitter_ = new QSplitter(Qt::Horizontal, client);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(1);
    // With collapsing off, dragging the one-pixel handle can shrink neither side to nothing.
    splitter->setChildrenCollapsible(false);

    panelLeft_ = new QFrame;
    panelLeft_->setObjectName(QStringLiteral("PanelLeft"));
    panelLeft_->setFrameShape(QFrame::Box);
    panelLeft_->setMinimumWidth(60);
    tree_ = new QTreeWidget(panelLeft_);
    tree_->setObjectName(QStringLiteral("TreeView_FunctionList"));
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(19);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* leftLayout = new QVBoxLayout(panelLeft_);
    leftLayout->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    leftLayout->addWidget(tree_);

    auto* panelRight = new QWidget;
    panelRight->setObjectName(QStringLiteral("PanelRight"));
    panelPropPage_ = new QFrame(panelRight);
    panelPropPage_->setObjectName(QStringLiteral("PanelPropPage"));
    panelPropPage_->setFrameShape(QFrame::Box);
    // The pages are not in a layout, so eventFilter catches this panel's resizes and sets every
    // page to the panel's contents rect.
    panelPropPage_->installEventFilter(this);
    auto* rightLayout = new QVBoxLayout(panelRight);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(panelPropPage_);

    splitter->addWidget(panelLeft_);
    splitter->addWidget(panelRight);
    // Only the page side takes up width as the window grows; the list keeps its size.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kFunctionListWidth, 629});
    auto* clientLayout = new QHBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(splitter);
    scroll->setWidget(client);

    connect(tree_, &QTreeWidget::currentItemChanged, this, &TuningWindow::onCurrentItemChanged);
}

TuningWindow::~TuningWindow() = default;

// Out-of-range slots, including the -1 that indexOfTopLevelItem returns for an unknown item, give
// null rather than reading outside pages_.
TMyIspPropertyPage* TuningWindow::page(int slot) const {
    return slot >= 0 && slot < kSlotCount ? pages_[slot] : nullptr;
}

QString TuningWindow::name(int slot) const { return slot >= 0 && slot < kSlotCount ? names_[slot] : QString(); }

// Until FormShow has built the pages, no page is current, whatever currentIndex_ holds.
TMyIspPropertyPage* TuningWindow::currentPage() const { return created_ ? page(currentIndex_) : nullptr; }

int TuningWindow::pageCount() const {
    int n = 0;
    // Each filled slot adds one, since the comparison gives 0 or 1.
    for (auto* p : pages_) n += p != nullptr;
    return n;
}

// A hidden window is shown, and its first show builds the pages through showEvent; a visible one
// is only raised. Either way it returns true.
bool TuningWindow::ShowTuningWindow(const std::string& path) {
    cfgPath_ = QString::fromStdString(path);
    setDialogCfgPath(cfgPath_);
    if (isVisible()) {
        raise();
        activateWindow();
    } else {
        show();
    }
    // Clears minimised and maximised, so the window comes back at its normal size.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    return true;
}

void TuningWindow::EnableTuning(bool enable) {
    tree_->setEnabled(enable);
    if (auto* p = currentPage()) p->setEnabled(enable);
}

bool TuningWindow::LoadCfgToPages(const std::string& path) {
    const QString cfgPath = QString::fromStdString(path);
    cfgPath_ = cfgPath;
    setDialogCfgPath(cfgPath);
    // Every created page gets LoadCfg and then PageOpen on the same path; empty slots are skipped.
    for (auto* p : pages_) {
        if (!p) continue;
        p->LoadCfg(cfgPath);
        p->PageOpen(cfgPath);
    }
    return true;
}

bool TuningWindow::SaveCfgFromPages(const std::string& path) {
    const QString cfgPath = QString::fromStdString(path);
    for (auto* p : pages_) {
        if (p) p->SaveCfg(cfgPath);
    }
    return true;
}

bool TuningWindow::IsInInitMode() {
    auto* p = currentPage();
    return p && p->IsInInitMode();
}

void TuningWindow::SetInitMode(bool enter) {
    if (auto* p = currentPage()) p->SetInitMode(enter);
}

void TuningWindow::createPages() {
    blank_ = new TPropPageBlank(panelPropPage_);
    blank_->device = device_;
    blank_->hide();
    // Pages from an earlier call are deleted and their slots and names cleared before the table is
    // read again.
    for (auto*& p : pages_) {
        delete p;
        p = nullptr;
    }
    for (auto& n : names_) n.clear();

    // Without a probe the camera counts as not connected, so rows marked onlyWhenConnected are
    // left out.
    const bool connected = connectedProbe_ && connectedProbe_();
    int slot = 0;
    // Slots are filled in table order from 0 without gaps: a skipped row takes no slot, and rows
    // past kSlotCount are dropped.
    for (const PageSlot& row : table_) {
        if (row.onlyWhenConnected && !connected) continue;
        if (slot >= kSlotCount) break;
        TMyIspPropertyPage* p = row.create(panelPropPage_);
        p->device = device_;
        p->hide();
        pages_[slot] = p;
        names_[slot] = p->pageName;
        if (!row.hiddenTab.isEmpty()) p->hideTab(row.hiddenTab);
        ++slot;
    }

    // Room for the largest page beside the function list; smaller windows
    // scroll. A page whose controls need more than its set size counts at
    // what they need, or they would be squeezed over each other.
    QSize most = blank_->size();
    for (auto* p : pages_) {
        if (p) most = most.expandedTo(p->size()).expandedTo(p->minimumSizeHint());
    }
    panelPropPage_->setMinimumSize(most + QSize(4, 4));
    tree_->setMinimumHeight(panelPropPage_->minimumHeight() - 4);
    // The first slot becomes current again.
    currentIndex_ = 0;
}

// The function list as wide as its longest name ("Contrast Enhancement" is
// cut at 150 pixels); the window grows by the same so the page keeps its room.
void TuningWindow::fitFunctionList() {
    // Both sides of the panel frame, the panel margin and the tree frame; with one-pixel frames
    // this is 2 × (1 + 1 + 1) = 6.
    const int frames = 2 * (panelLeft_->frameWidth() + kPanelMargin + tree_->frameWidth());
    const int needed = std::max(kFunctionListWidth, static_cast<const QAbstractItemView*>(tree_)->sizeHintForColumn(0) + kNameSlack + frames);
    // A page wider than the window scrolls the client; the list keeps its names.
    panelLeft_->setMinimumWidth(needed);
    QList<int> sizes = splitter_->sizes();
    // sizes[0] is the list's width now; if it is already wide enough, the splitter and the window
    // are left alone.
    const int grow = needed - sizes[0];
    if (grow <= 0) return;
    sizes[0] = needed;
    splitter_->setSizes(sizes);
    resize(width() + grow, height());
}

void TuningWindow::FormShow() {
    // Only the first show builds pages and tree items; later shows just show the current page
    // again.
    if (!created_) {
        createPages();
        tree_->clear();
        for (int i = 0; i < kSlotCount; ++i) {
            // Because slots are packed from 0, a tree item's index equals its page's slot, which
            // TreeView_FunctionListChange relies on.
            if (pages_[i]) new QTreeWidgetItem(tree_, QStringList{names_[i]});
        }
        fitFunctionList();
        // A path provider, when one is set, wins over the path stored by ShowTuningWindow or
        // LoadCfgToPages.
        const QString cfg = cfgPathProvider_ ? cfgPathProvider_() : cfgPath_;
        for (auto* p : pages_) {
            if (p) p->PageOpen(cfg);
        }
        // created_ is set before the first selection below, so that currentPage() in the change
        // handlers already returns pages.
        created_ = true;
        if (centreOver_) {
            QRect r = frameGeometry();
            r.moveCenter(centreOver_->frameGeometry().center());
            move(r.topLeft());
        }
        // Open on the first function rather than on an empty panel.
        if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
        return;
    }
    if (auto* p = currentPage()) {
        p->setVisible(true);
        p->PageShow();
    }
}

void TuningWindow::onCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    // Ignores the signal raised by this class's own setCurrentItem calls while reverting_ is set.
    if (reverting_) return;
    if (previous && created_) {
        TMyIspPropertyPage* old = currentPage();
        // A PageHide that returns false keeps its page: the tree is moved back to the previous
        // item, and no page change takes place.
        if (old && !old->PageHide()) {
            // The page refused to be left: the selection goes back.
            reverting_ = true;
            tree_->setCurrentItem(previous);
            reverting_ = false;
            return;
        }
    }
    (void)current;
    TreeView_FunctionListChange();
}

void TuningWindow::placeInPanel(TMyIspPropertyPage* p) {
    p->setParent(panelPropPage_);
    p->setGeometry(panelPropPage_->contentsRect());
    p->setVisible(true);
    p->raise();
}

void TuningWindow::TreeView_FunctionListChange() {
    // With an empty tree there is nothing to place, and the current page stays as it is.
    if (tree_->topLevelItemCount() == 0) return;
    const TMyIspPropertyPage* old = currentPage();
    // The blank page goes up first, so the panel shows it when the selected slot holds no page.
    placeInPanel(blank_);
    QTreeWidgetItem* item = tree_->currentItem();
    // With no current item the first item is selected, with reverting_ set so the change handler
    // does not run a second time.
    if (!item) {
        reverting_ = true;
        tree_->setCurrentItem(tree_->topLevelItem(0));
        reverting_ = false;
        item = tree_->topLevelItem(0);
    }
    const int slot = tree_->indexOfTopLevelItem(item);
    if (TMyIspPropertyPage* p = page(slot)) {
        // Only one page is visible at a time; the one left behind goes away.
        if (old && old != p) const_cast<TMyIspPropertyPage*>(old)->setVisible(false);
        placeInPanel(p);
        p->PageShow();
        setWindowTitle(p->pageName);
        // The window title follows the shown page.
        currentIndex_ = slot;
    }
}

void TuningWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only shows started by the program run FormShow; a show coming from the window system, such
    // as restoring a minimised window, does not.
    if (!e->spontaneous()) FormShow();
}

void TuningWindow::closeEvent(QCloseEvent* e) {
    // The window lives for the whole run: closing only hides it, and its
    // pages keep their state.
    e->ignore();
    if (auto* p = currentPage()) p->lower();
    hide();
}

bool TuningWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the page panel are handled; every event is passed on and none is consumed.
    if (watched == panelPropPage_ && event->type() == QEvent::Resize) {
        const QRect r = panelPropPage_->contentsRect();
        if (blank_) blank_->setGeometry(r);
        for (auto* p : pages_) {
            if (p) p->setGeometry(r);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qv::pages
