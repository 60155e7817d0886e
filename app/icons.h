#pragma once
// The tool bar's 24 x 24 images, drawn in code so the tool looks the same
// with or without an icon theme.
#include <QIcon>

namespace qv::app {

enum class ToolIcon {
    Connect, LoadCfg, SaveCfg, Upload, Preview, Stop, Control, LoadImage, SaveImage, SaveRaw,
    ZoomIn, ZoomReset, ZoomOut, Pause /* image 14 */, Play /* image 15 */
};

QIcon MakeToolIcon(ToolIcon which);

}  // namespace qv::app
