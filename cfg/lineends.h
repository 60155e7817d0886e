#pragma once
#include <string>
#include <string_view>

namespace qv::cfg {

// Rewrites a text file with LF line ends only, which the camera's Linux side
// expects: each CR LF pair (or CR CR LF run) becomes LF, a last line without a line end gets
// one, an empty file stays empty; lone CR bytes are kept as text. The file is
// replaced through a temporary file and a rename, and is not touched when it
// already has LF line ends. A file that cannot be read is left as it is.
// Returns false when the file could not be read or replaced.
bool ConvertToLfLineEnds(const std::string& path, std::string* error = nullptr);

// The same conversion on bytes.
std::string ToLfLineEnds(std::string_view text);

}  // namespace qv::cfg
