#pragma once
// A core's configuration keys as one table that its load and its save both
// walk, so each key's name and default are written once and the two cannot
// drift apart. A row reads the key's text (its default when the key is
// missing) into the model and gives the text written back; rows are read
// and written in table order.
//
//  - A row without `read` is written only (a comment line for the camera's
//    reader, or a key whose meaning another row reads with it).
//  - A row whose `write` gives nothing is left out of the file.
//  - `section` is for cores whose keys span sections; single-section cores
//    leave it out.
//
//   const KeyRow<Model> kKeys[] = {{"speed", "128", intField<&Model::speed>, intText<&Model::speed>}};
//   Model load(const KeyReader& r) { Model m; readKeys(kKeys, r, m); return m; }
//   KeyTexts keys(const Model& m) { return keyTexts(kKeys, m); }
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "analysis/cfgtext.h"
#include "cfg/keys.h"

namespace qv::analysis {

template <class Model>
struct KeyRow {
    const char* key;
    const char* def;
    // The key's text into the model; `file` reads other keys of the section
    // for a row whose meaning depends on them.
    void (*read)(Model& m, const std::string& text, const cfg::KeyReader& file);
    // The text written, or nothing to leave the key out.
    std::optional<std::string> (*write)(const Model& m);
    const char* section = nullptr;
};

template <class Model>
void readKeys(std::span<const KeyRow<Model>> rows, const cfg::KeyReader& file, Model& m) {
    for (const KeyRow<Model>& row : rows)
        if (row.read) row.read(m, file(row.key, row.def), file);
}

template <class Model>
cfg::KeyTexts keyTexts(std::span<const KeyRow<Model>> rows, const Model& m) {
    cfg::KeyTexts out;
    for (const KeyRow<Model>& row : rows)
        if (std::optional<std::string> text = row.write(m)) out.emplace_back(row.key, std::move(*text));
    return out;
}

// Cores over several sections: `file` reads (section, key, default); the
// texts come back as {section, key, value}.
template <class Model, class SectionRead>
void readSectionKeys(std::span<const KeyRow<Model>> rows, const SectionRead& file, Model& m) {
    for (const KeyRow<Model>& row : rows) {
        if (!row.read) continue;
        const cfg::KeyReader section = [&file, &row](const std::string& k, const std::string& d) {
            return file(row.section, k, d);
        };
        row.read(m, section(row.key, row.def), section);
    }
}
template <class SectionKey, class Model>
void appendSectionKeys(std::span<const KeyRow<Model>> rows, const Model& m, std::vector<SectionKey>& out) {
    for (const KeyRow<Model>& row : rows)
        if (std::optional<std::string> text = row.write(m)) out.push_back({row.section, row.key, std::move(*text)});
}

// ---- the usual fields ----
// A whole number (strtol base 0), written with "%d".
template <auto Member, class Model>
void intField(Model& m, const std::string& text, const cfg::KeyReader&) {
    using T = std::remove_reference_t<decltype(m.*Member)>;
    m.*Member = static_cast<T>(cfgInt(text));
}
template <auto Member, class Model>
std::optional<std::string> intText(const Model& m) {
    return std::to_string(m.*Member);
}
// A list into an array: as many items as the text holds, at most the
// array's size (the rest keep their values); written "a,b,c".
template <auto Member, bool Unsigned = false, class Model>
void listField(Model& m, const std::string& text, const cfg::KeyReader&) {
    auto& a = m.*Member;
    using T = std::remove_reference_t<decltype(a[0])>;
    const auto v = cfgList(text, a.size(), Unsigned);
    for (std::size_t i = 0; i < v.size(); ++i) a[i] = static_cast<T>(v[i]);
}
template <auto Member, class Model>
std::optional<std::string> listText(const Model& m) {
    const auto& a = m.*Member;
    return joinInts(std::vector<std::int64_t>(a.begin(), a.end()));
}

}  // namespace qv::analysis
