#pragma once
// Configuration keys as the analysis cores see them: a reader for one section
// and a list of key texts to write back. The cores stay free of file handling;
// whoever opens the file (a page, qvispctl) hands them a reader.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::cfg {

class IniFile;

// Reads one key of a section: the value text (blanks trimmed), or defaultText
// when the key is missing.
using KeyReader = std::function<std::string(const std::string& key, const std::string& defaultText)>;

// Keys to write, in the order they are written: (key, value text).
using KeyTexts = std::vector<std::pair<std::string, std::string>>;

// A section of an opened file as a reader. The reader refers to `ini`, which
// must outlive it.
KeyReader sectionReader(const IniFile& ini, std::string section);
// Every key missing: each read gives its default.
KeyReader emptyReader();

// Writes the keys into the section in order; false at the first key the
// editor refuses (the keys before it stay set in the editor).
bool setKeys(IniFile& ini, std::string_view section, const KeyTexts& keys);

}  // namespace qv::cfg
