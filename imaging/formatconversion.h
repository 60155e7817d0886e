#pragma once
// Frame converters: packed YUV 4:2:2 (U, Y0, V, Y1 per pixel pair, rows top
// first, no padding) to 24-bit pixels, B, G, R when bgr is true, otherwise
// R, G, B. Both are bit-exact to the integer formulas below; the fast path is
// chosen at run time for the CPU (AVX-512, AVX2, SSE4, SSSE3 or portable code).
//
// "240 Level" (studio range):
//   Y' = max(Y - 16, 0); C = 298 Y'; D = U - 128; E = V - 128
//   R = (C + 409 E + 128) >> 8; G = (C - 100 D - 208 E + 128) >> 8;
//   B = (C + 516 D + 128) >> 8; each clamped to 0..255.
// "256 Level" (full range):
//   C = 256 Y; R = (C + 359 E + 128) >> 8; G = (C - 88 D - 183 E + 128) >> 8;
//   B = (C + 453 D + 128) >> 8; each clamped to 0..255.
//
// The source is walked two bytes per pixel, running on from one row into the
// next; each pair of pixels takes U and V from its first pixel. Frames from
// the camera have even widths. With an odd width the walk is kept as it is,
// and the very last pixel of a frame with an odd pixel count, whose V would
// lie past the end of the frame, takes V = 128.
//
// src holds width * height * 2 bytes, dst width * height * 3. Nothing is
// allocated. Returns false (and writes nothing) for a null buffer or a size
// that is not positive.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

bool UyvyToBgrLimited(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr);
bool UyvyToBgrFull(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr);

namespace formatconversion {

// The same conversions written plainly, one pixel at a time with 32-bit
// arithmetic: the reference the fast path is checked and measured against.
bool ScalarUyvyToBgrLimited(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr);
bool ScalarUyvyToBgrFull(const std::uint8_t* src, std::uint8_t* dst, int width, int height, bool bgr);

// The instruction sets the fast path was built for and this CPU runs, best
// first (for example "AVX3", "AVX2", "SSE4", "SSSE3", "EMU128").
std::vector<std::string> AvailableTargets();
// The one the converters use now.
std::string CurrentTarget();
// Restricts the converters to one of AvailableTargets() (tests and
// benchmarks compare them); an empty name restores the automatic choice.
// False for a name that is not available.
bool ForceTarget(const std::string& name);

}  // namespace formatconversion
}  // namespace qv
