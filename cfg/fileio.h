#pragma once
// Whole-file reading and crash-safe whole-file writing for configuration
// files. A write goes to a temporary file beside the target which is then
// renamed over it, so readers see either the old or the new contents and a
// failure (full disk, read-only folder) leaves the old file untouched.
#include <string>

namespace qv::cfg {

enum class ReadStatus { Ok, Missing, Error };

// Reads the whole file as bytes. Missing means the file does not exist
// (or a folder on its path does not); Error covers everything else.
ReadStatus ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

// Replaces (or creates) path with exactly these bytes. An existing file keeps
// its permission bits; a symbolic link is followed and its target replaced.
// Returns false with a one-line reason in *error when anything failed; the
// original file is then unchanged and no temporary file is left behind.
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr);

}  // namespace qv::cfg
