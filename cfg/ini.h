#pragma once
// The INI engine behind every configuration file.
//
// File rules:
// - "[name]" opens a section; "key=value" lines hold values. Section and key
//   names match without regard to (ASCII) case; the first matching key of the
//   first matching section wins. Lines starting with ';' or '#' are comments.
// - A read gives the value with surrounding blanks removed, or the default
//   when the file, the section or the key is missing, cut to size - 1 bytes.
// - A write replaces the value in place, or adds the key after the last line
//   of its section, or adds the section at the end of the file (creating the
//   file). Every other byte of the file is kept as it was: comments, blank
//   lines, unknown sections, odd lines and each line's own line end.
// - Text is 8-bit; bytes above 0x7F pass through untouched. Line ends may be
//   CR LF, LF or a lone CR, mixed, with or without a final one; new lines use
//   the file's first line end (LF for a new file).
// - Files are replaced through a temporary file and a rename: a failed write
//   leaves the old file as it was.
//
// IniFile is the editor for a batch of reads and writes on one file: one
// parse, any number of get()/set(), one save(). The free functions below are
// the per-key form with the same meaning (one parse, and one write, per call).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::cfg {

// Pages read with a 4096-byte buffer, so values up to 4095 bytes come back whole.
inline constexpr std::size_t kDefaultReadSize = 4096;

class IniFile {
public:
    IniFile() = default;
    // Loads path; check ok() for an unreadable file. A missing file is an empty
    // document that save() will create.
    explicit IniFile(const std::string& path) { load(path); }

    // False when the file exists but cannot be read; the editor then refuses
    // to save over it. A missing file is not an error.
    bool load(const std::string& path);
    // Replaces the document with this text (path unchanged).
    void parse(std::string_view text);

    bool ok() const { return !loadFailed_; }
    bool existed() const { return existed_; }
    const std::string& path() const { return path_; }
    const std::string& lastError() const { return error_; }

    // Value with blanks trimmed, or nullopt when the section or key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The private-profile read: the value or def, cut to size - 1 bytes.
    std::string get(std::string_view section, std::string_view key, std::string_view def = {},
                    std::size_t size = kDefaultReadSize) const;
    // The value read like strtol base 0, or def when the key is missing.
    std::int32_t getInt(std::string_view section, std::string_view key, std::int32_t def) const;
    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const { return value(section, key).has_value(); }

    // The private-profile write. Fails (and changes nothing) for a name that
    // would break the file: an empty or line-breaking section or key, a key
    // holding '=' or starting with '[' or ';', a section holding ']', or a
    // value with a line break. A key starting with '#' is written as a key
    // line ("#scene mode:=AUTO, ...") that reads still take for a comment.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    bool setInt(std::string_view section, std::string_view key, std::int32_t value);
    // Removes the first matching key line / the first matching section with
    // all its lines. False when there was nothing to remove.
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

    // Names as written in the file, first occurrences only, in file order.
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;

    // The document as bytes.
    std::string text() const;
    bool dirty() const { return dirty_; }
    // Writes the document back to path() when it changed. True when nothing
    // needed writing.
    bool save();
    // Writes the document to another file (always) and makes it the editor's path.
    bool saveAs(const std::string& path);

private:
    struct Line {
        std::string text;  // without its line end
        std::string eol;   // "\r\n", "\n", "\r" or "" for a last line without one
    };
    struct Section {
        std::string name;  // trimmed, as written
        Line header;
        std::vector<Line> body;
        std::unordered_map<std::string, std::size_t> keys;  // folded key -> first body line
    };

    void reindexKeys(Section& s);
    void reindexSections();
    Section* findSection(std::string_view section);
    const Section* findSection(std::string_view section) const;
    Line* lastLine();

    std::string path_;
    std::string error_;
    std::string newEol_ = "\n";
    std::vector<Line> preamble_;  // lines before the first section
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> first section
    bool existed_ = false;
    bool loadFailed_ = false;
    bool dirty_ = false;
};

// Per-key private-profile calls (file name first).
std::string GetPrivateProfileString(const std::string& file, std::string_view section, std::string_view key,
                                    std::string_view def, std::size_t size = kDefaultReadSize);
// Buffer form: copies at most size - 1 bytes and a terminating NUL; returns
// the number of bytes copied (0 when size is 0).
std::size_t GetPrivateProfileString(const std::string& file, std::string_view section, std::string_view key,
                                    std::string_view def, char* buffer, std::size_t size);
bool WritePrivateProfileString(const std::string& file, std::string_view section, std::string_view key,
                               std::string_view value);
// The value read like strtol base 0 (0 for text that is no number), def when missing.
std::int32_t GetPrivateProfileInt(const std::string& file, std::string_view section, std::string_view key,
                                  std::int32_t def);
// Writes the value with "%d".
bool WritePrivateProfileInt(const std::string& file, std::string_view section, std::string_view key,
                            std::int32_t value);

}  // namespace qv::cfg
