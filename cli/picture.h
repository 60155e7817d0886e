#pragma once
// Reading and writing pictures for qvispctl (BMP, PNG, JPEG, TIFF through Qt's
// image plugins). Saved BMPs are 24-bit.
#include <string>

#include "imaging/image.h"

namespace qv::cli {

// Loads any supported picture as 24-bit B,G,R. On failure returns false and
// sets error to a one-line reason.
bool loadPicture(const std::string& path, BgrImage& out, std::string& error);

// Saves by extension (.bmp as 24-bit, .png, .jpg, .tif). Writes to a
// temporary file beside the target and renames it, so a failure never
// leaves a half-written picture.
bool savePicture(const std::string& path, const BgrImage& image, std::string& error);

}  // namespace qv::cli
