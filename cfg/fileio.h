#pragma once
// Whole-file reading and crash-safe whole-file writing for configuration
// files. A write goes to a temporary file beside the target, is flushed to
// disk (fsync), renamed over the target, and then the folder is synced, so a
// reader, a killed process or a power cut sees either the old or the new
// contents, whole, and a failure (full disk, read-only folder) leaves the old
// file untouched. Every file the tool writes goes through here.
#include <string>

namespace qv::cfg {

enum class ReadStatus { Ok, Missing, Error };

// Reads the whole file as bytes. Missing means the file does not exist
// (or a folder on its path does not); Error covers everything else.
ReadStatus ReadWholeFile(const std::string& path, std::string& out, std::string* error = nullptr);

// Replaces (or creates) path with exactly these bytes. An existing file keeps
// its permission bits; a symbolic link is followed and its target replaced.
// Returns false with a one-line reason in *error when anything failed; the
// original file is then unchanged and no temporary file is left behind
// (except when only the last step, syncing the folder, failed: the new
// contents are then in place but may not survive a power cut).
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Replaces (or creates) `to` with the bytes of `from`, like WriteFileAtomic.
bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error = nullptr);

}  // namespace qv::cfg
