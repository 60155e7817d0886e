/*
 * Builds the main window's widgets, storing each one in the MainControls fields, and enables or
 * disables the tool buttons for each toolbar state. BuildMainUi makes a fixed tool bar from the
 * kToolButtons table, a scrollable side panel (two radio groups, the info grid and the utility
 * buttons) and the picture scroll box, and puts them in a horizontal splitter. It also creates the
 * FPS timer with its interval but does not start it. ApplyToolbarState looks the state up in
 * kToolbarStates; a state missing from that table leaves the buttons as they were.
 */
#include "app/mainui.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/icons.h"
#include "app/infogrid.h"
#include "app/picturearea.h"

namespace qv::app {

namespace {

constexpr QSize kClientSize{1084, 746};
constexpr QSize kMinimumSize{800, 600};
constexpr QSize kToolButtonSize{69, 44};
constexpr int kSidePanelWidth = 185;
constexpr int kGridValueWidth = 115;
constexpr int kGridRowHeight = 18;
// TimerFps fires every 10 s.
constexpr int kFpsIntervalMs = 10000;

// Object names of the utility buttons, in the same order as kUtilityItems; index i is the button
// for utility item i.
const char* const kUtilityNames[kUtilityCount] = {"UtilLevelMeter",   "UtilAverageInfo", "UtilVectorScope",
                                                  "UtilSpatialNoise", "UtilHistogram",   "UtilVignetting",
                                                  "UtilTemporalNoise"};

// button is a pointer to a MainControls member, so the loop in buildToolBar can store each new
// button in its matching field.
struct ToolButtonSpec {
    QToolButton* MainControls::*button;
    const char* name;
    const char* caption;
    ToolIcon icon;
    bool separatorBefore;
};

// The tool bar, left to right.
const ToolButtonSpec kToolButtons[] = {
    {&MainControls::BtnInputModule, "BtnInputModule", "Connect", ToolIcon::Connect, false},
    {&MainControls::BtnSetIni, "BtnSetIni", "Load cfg", ToolIcon::LoadCfg, false},
    {&MainControls::BtnSaveAs, "BtnSaveAs", "Save cfg", ToolIcon::SaveCfg, false},
    {&MainControls::BtnUpload, "BtnUpload", "Upload", ToolIcon::Upload, false},
    {&MainControls::BtnStart, "BtnStart", "Preview", ToolIcon::Preview, false},
    {&MainControls::BtnStop, "BtnStop", "Stop", ToolIcon::Stop, false},
    {&MainControls::BtnControl, "BtnControl", "Control", ToolIcon::Control, true},
    {&MainControls::BtnLoadImage, "BtnLoadImage", "Load Image", ToolIcon::LoadImage, false},
    {&MainControls::BtnPictureSave, "BtnPictureSave", "SaveImage", ToolIcon::SaveImage, false},
    {&MainControls::BtnSaveRaw, "BtnSaveRaw", "Save Raw", ToolIcon::SaveRaw, false},
    {&MainControls::BtnZoomIn, "BtnZoomIn", "Zoom In", ToolIcon::ZoomIn, true},
    {&MainControls::BtnZoomReset, "BtnZoomReset", "1:1", ToolIcon::ZoomReset, false},
    {&MainControls::BtnZoomOut, "BtnZoomOut", "Zoom Out", ToolIcon::ZoomOut, false},
    {&MainControls::ToolButtonPauseImage, "ToolButtonPauseImage", "Pause Image", ToolIcon::Pause, true},
};

// The tool bar can't be moved, floated or hidden through a context menu. A separator before the
// flagged entries makes four groups: Connect to Stop, Control to Save Raw, the zoom buttons, and
// Pause Image.
void buildToolBar(QMainWindow& window, MainControls& c) {
    c.ToolBar1 = new QToolBar(QStringLiteral("Tools"), &window);
    c.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    c.ToolBar1->setMovable(false);
    c.ToolBar1->setFloatable(false);
    c.ToolBar1->setIconSize(QSize(24, 24));
    c.ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    c.ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    window.addToolBar(Qt::TopToolBarArea, c.ToolBar1);
    for (const ToolButtonSpec& s : kToolButtons) {
        if (s.separatorBefore) c.ToolBar1->addSeparator();
        auto* b = new QToolButton(c.ToolBar1);
        b->setObjectName(QLatin1String(s.name));
        b->setText(QLatin1String(s.caption));
        b->setIcon(MakeToolIcon(s.icon));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setMinimumSize(kToolButtonSize);
        b->setAutoRaise(true);
        c.ToolBar1->addWidget(b);
        c.*(s.button) = b;
    }
}

// Builds a box with two radio buttons side by side, with ids 0 for a and 1 for b in the returned
// group. Their object names are name plus "Item0" or "Item1".
QGroupBox* radioGroup(QWidget* panel, const char* name, const char* caption, const char* a, const char* b,
                      QButtonGroup*& group) {
    auto* box = new QGroupBox(QLatin1String(caption), panel);
    box->setObjectName(QLatin1String(name));
    auto* l = new QGridLayout(box);
    l->setContentsMargins(8, 4, 8, 4);
    group = new QButtonGroup(box);
    const char* items[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(QLatin1String(items[i]), box);
        r->setObjectName(QLatin1String(name) + QStringLiteral("Item%1").arg(i));
        group->addButton(r, i);
        l->addWidget(r, 0, i);
    }
    return box;
}

// Row 0 is a header: its label and the text "Value" are bold on a grey-blue background. The other
// rows start with an empty value cell.
void fillGridRow(QTableWidget* grid, int r, const QFont& font) {
    auto* label = new QTableWidgetItem(QLatin1String(kInfoLabels[r]));
    auto* value = new QTableWidgetItem(r == 0 ? QStringLiteral("Value") : QString());
    label->setForeground(QColor(0x44, 0x4c, 0x56));
    if (r == 0) {
        QFont bold = font;
        bold.setBold(true);
        for (QTableWidgetItem* it : {label, value}) {
            it->setFont(bold);
            it->setBackground(QColor(0xe4, 0xe9, 0xef));
        }
    }
    grid->setItem(r, 0, label);
    grid->setItem(r, 1, value);
}

// Returns the width the side panel needs for the grid.
int buildInfoGrid(QWidget* panel, MainControls& c) {
    auto* grid = new QTableWidget(kInfoRowCount, 2, panel);
    c.StrGridInfo = grid;
    grid->setObjectName(QStringLiteral("StrGridInfo"));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The labels are never clipped, whatever the font.
    const QFontMetrics fm(grid->font());
    // The label column is at least 72 px, or the widest label plus 14 px of padding; a widest
    // label of 90 px gives 104.
    int labelWidth = 72;
    for (const char* l : kInfoLabels) labelWidth = std::max(labelWidth, fm.horizontalAdvance(QLatin1String(l)) + 14);
    grid->setColumnWidth(0, labelWidth);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(false);
    // Rows are at least 18 px, or taller when the font needs it.
    const int rowH = std::max(kGridRowHeight, fm.height() + 4);
    for (int r = 0; r < kInfoRowCount; ++r) {
        grid->setRowHeight(r, rowH);
        fillGridRow(grid, r, grid->font());
    }
    // Scroll bars are off, so the height fits every row exactly plus the frame at top and bottom.
    grid->setFixedHeight(rowH * kInfoRowCount + 2 * grid->frameWidth());
    // With a label column of 104 px this gives max(185, 104 + 115 + 10) = 229.
    return std::max(kSidePanelWidth, labelWidth + kGridValueWidth + 10);
}

void buildUtilities(QWidget* panel, MainControls& c) {
    c.CategoryButtons1 = new QGroupBox(QStringLiteral("Image Analysis"), panel);
    c.CategoryButtons1->setObjectName(QStringLiteral("CategoryButtons1"));
    // Two columns, so the side panel fits the window at its minimum size.
    auto* cat = new QGridLayout(c.CategoryButtons1);
    cat->setContentsMargins(6, 4, 6, 6);
    cat->setSpacing(2);
    auto* utilities = new QLabel(QStringLiteral("Utilities"), c.CategoryButtons1);
    utilities->setObjectName(QStringLiteral("CategoryUtilities"));
    QFont uf = utilities->font();
    uf.setBold(true);
    utilities->setFont(uf);
    cat->addWidget(utilities, 0, 0, 1, 2);
    // Button i goes to row 1 + i/2 and column i%2, below the title in row 0. Item 6 lands alone at
    // row 4, column 0.
    for (int i = 0; i < kUtilityCount; ++i) {
        auto* b = new QPushButton(QLatin1String(kUtilityItems[i]), c.CategoryButtons1);
        b->setObjectName(QLatin1String(kUtilityNames[i]));
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 3px 4px; }"
                                        "QPushButton:hover { background: #dbe6f3; }"));
        cat->addWidget(b, 1 + i / 2, i % 2);
        c.Utilities[std::size_t(i)] = b;
    }
}

// The panel is created without a parent; BuildMainUi hands it to a scroll area.
QWidget* buildSidePanel(MainControls& c) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("PanelLeft"));
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(4, 4, 4, 4);
    side->setSpacing(6);
    c.RadioGroupCfg = radioGroup(panel, "RadioGroupCfg", "Config Switch", "Default", "Current", c.RadioGroupCfgButtons);
    // "Current" (id 1) is checked at first.
    c.RadioGroupCfgButtons->button(1)->setChecked(true);
    c.RadioGroupCfg->setEnabled(false);  // usable once the tuning window is open
    c.RadioGroupYUVLevel = radioGroup(panel, "RadioGroupYUVLevel", "YUV Level", "240 Level", "256 Level",
                                      c.RadioGroupYUVLevelButtons);
    c.RadioGroupYUVLevelButtons->button(0)->setChecked(true);
    side->addWidget(c.RadioGroupCfg);
    side->addWidget(c.RadioGroupYUVLevel);
    // buildInfoGrid creates StrGridInfo, so it must run before the grid is added to the layout.
    panel->setMinimumWidth(buildInfoGrid(panel, c));
    side->addWidget(c.StrGridInfo);
    buildUtilities(panel, c);
    side->addWidget(c.CategoryButtons1);
    side->addStretch();
    return panel;
}

// The display starts at 0×0 and shows nothing until an image sizes it. The ROI shape is a child of
// the display, so it scrolls with the picture.
void buildPictureArea(MainControls& c) {
    c.ScrBoxDisplay = new TScrollBoxDisplay;
    c.ImgDisplay = new TImgDisplay;
    c.ImgDisplay->resize(0, 0);
    c.ScrBoxDisplay->setWidget(c.ImgDisplay);
    c.ShapeROI = new TShapeROI(c.ImgDisplay);
}

// Enabling per toolbar state.
enum class On : std::uint8_t { No, Yes, UnlessStream };

// One row per toolbar state, with an enabling rule for each button or button group.
struct ToolbarStateRow {
    int state;
    On connect, loadCfg, saveCfg, preview, stop, control, loadImage, zoom, saveImage, saveRaw;
};

// Only states 2 (connected) and 3 (previewing) have rows. UnlessStream enables Save Raw only when
// no stream is active.
constexpr ToolbarStateRow kToolbarStates[] = {
    {.state = 2, .connect = On::Yes, .loadCfg = On::Yes, .saveCfg = On::Yes, .preview = On::Yes, .stop = On::No,
     .control = On::Yes, .loadImage = On::Yes, .zoom = On::Yes, .saveImage = On::No, .saveRaw = On::No},
    {.state = 3, .connect = On::No, .loadCfg = On::Yes, .saveCfg = On::Yes, .preview = On::No, .stop = On::Yes,
     .control = On::Yes, .loadImage = On::Yes, .zoom = On::Yes, .saveImage = On::Yes, .saveRaw = On::UnlessStream},
};
// Must equal the state of the previewing row above; ApplyToolbarState hides the ROI in every other
// state.
constexpr int kPreviewingState = 3;

}  // namespace

void BuildMainUi(QMainWindow& window, MainControls& c) {
    window.resize(kClientSize);
    window.setMinimumSize(kMinimumSize);
    buildToolBar(window, c);
    QWidget* panel = buildSidePanel(c);
    // Below the side panel's height the panel scrolls rather than overlap itself.
    auto* side = new QScrollArea;
    side->setObjectName(QStringLiteral("ScrollBoxSide"));
    side->setFrameShape(QFrame::NoFrame);
    side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->setWidgetResizable(true);
    side->setWidget(panel);
    // The scroll bar's width is reserved so the panel is not clipped when the vertical scroll bar
    // appears.
    side->setMinimumWidth(panel->minimumWidth() + side->verticalScrollBar()->sizeHint().width());
    buildPictureArea(c);
    c.Splitter1 = new QSplitter(Qt::Horizontal, &window);
    c.Splitter1->setObjectName(QStringLiteral("Splitter1"));
    c.Splitter1->addWidget(side);
    c.Splitter1->addWidget(c.ScrBoxDisplay);
    c.Splitter1->setStretchFactor(0, 0);
    c.Splitter1->setStretchFactor(1, 1);
    c.Splitter1->setCollapsible(0, false);
    // The side panel starts at its minimum width and the picture gets the rest of the initial
    // width. For example, a 244 px side leaves 840 px.
    c.Splitter1->setSizes({side->minimumWidth(), kClientSize.width() - side->minimumWidth()});
    window.setCentralWidget(c.Splitter1);

    // The interval is set here; nothing in this function starts the timer.
    c.TimerFps = new QTimer(&window);
    c.TimerFps->setObjectName(QStringLiteral("TimerFps"));
    c.TimerFps->setInterval(kFpsIntervalMs);
}

// The tool bar is enabled again on every call. ROI hiding happens before the table lookup, so it
// applies even to states that have no row.
void ApplyToolbarState(MainControls& c, int state, bool streamActive) {
    c.ToolBar1->setEnabled(true);
    if (state != kPreviewingState) c.ShapeROI->hide();
    const auto row = std::find_if(std::begin(kToolbarStates), std::end(kToolbarStates),
                                  [state](const ToolbarStateRow& r) { return r.state == state; });
    // For a state with no row, the buttons keep whatever enabling they had before.
    if (row == std::end(kToolbarStates)) return;
    // Yes always enables, No always disables, and UnlessStream enables only when streamActive is
    // false.
    auto set = [streamActive](QToolButton* b, On on) {
        b->setEnabled(on == On::Yes || (on == On::UnlessStream && !streamActive));
    };
    set(c.BtnInputModule, row->connect);
    set(c.BtnSetIni, row->loadCfg);
    set(c.BtnSaveAs, row->saveCfg);
    set(c.BtnStart, row->preview);
    set(c.BtnStop, row->stop);
    set(c.BtnControl, row->control);
    set(c.BtnLoadImage, row->loadImage);
    // All three zoom buttons share one rule.
    for (QToolButton* b : {c.BtnZoomIn, c.BtnZoomReset, c.BtnZoomOut}) set(b, row->zoom);
    set(c.BtnPictureSave, row->saveImage);
    set(c.BtnSaveRaw, row->saveRaw);
}

}  // namespace qv::app
