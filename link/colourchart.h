#pragma once
// The 24-patch colour chart of the lab, as its maker publishes it: 8-bit
// sRGB (D65) of each patch, rows top to bottom, six patches a row, dark skin
// ... black; patch 18 is the white. The tool's reference target and the
// simulator's chart scene both take the chart from here, so a measurement of
// the simulated chart against the tool's reference compares like with like.
// Constants only, like codes.h.
#include <cstdint>

namespace qv {

inline constexpr int kChartPatchCount = 24;

inline constexpr std::uint8_t kColourChart[kChartPatchCount][3] = {
    {114, 81, 68},   {195, 148, 128}, {93, 122, 156},  {91, 108, 65},   {129, 128, 176}, {97, 191, 171},
    {221, 123, 48},  {71, 91, 170},   {193, 82, 97},   {92, 57, 106},   {160, 189, 62},  {228, 161, 41},
    {40, 63, 147},   {71, 150, 73},   {174, 51, 57},   {237, 198, 20},  {188, 84, 151},  {0, 138, 168},
    {245, 245, 242}, {200, 202, 202}, {161, 163, 163}, {121, 121, 122}, {83, 84, 86},    {49, 49, 51},
};

}  // namespace qv
