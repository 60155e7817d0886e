#pragma once
// Texts of the lens shading page that the calibration itself never shows.
// The calibration's own messages (no picture, a bad centre, a picture too
// large or too small) come with its result: analysis/lsc.h.
namespace qv::pages::lsc {

constexpr const char* kPageName = "Lens Shading";
constexpr const char* kCaption = "Lens shadind compensation";  // as the form has always shown it
constexpr const char* kLoadFail = "Load Image Fail!!";
constexpr const char* kScaledStream = "The scaling image stream is not supported in LSC";
constexpr const char* kScaledStreamCaption = "Waring!";

}  // namespace qv::pages::lsc
