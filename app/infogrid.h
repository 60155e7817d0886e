#pragma once
// The rows of the main window's information grid (StrGridInfo).
namespace qv::app {

enum InfoRow {
    RowDevice = 1, RowIspVersion, RowSensor, RowDeviceIP, RowDevicePort, RowConfigFile, RowMode,
    RowFrameCount, RowFPS, RowPixel, RowRGB, RowYUV, RowHSV, RowZoom
};
inline constexpr int kInfoRowCount = RowZoom + 1;
// Row 0 is the header; column 0 holds these labels.
inline constexpr const char* kInfoLabels[kInfoRowCount] = {
    "Property", "Device", "ISP Version", "Sensor", "Device IP", "Device Port", "Config File", "Mode",
    "Frame Count", "FPS", "Pixel", "RGB", "YUV", "HSV", "Zoom"};

}  // namespace qv::app
