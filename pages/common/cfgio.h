#pragma once
// The configuration-file calls the pages make, in one place: page keys are read
// with a 4096-byte buffer and converted like strtol base 0, written with "%d";
// whole files the tool writes get LF line ends.
#include <QString>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "cfg/ini.h"
#include "cfg/keys.h"

namespace qv::pages::cfgio {

QString readString(const QString& path, const char* section, const char* key, const char* def,
                   int bufferSize = 4096);
int32_t readInt(const QString& path, const char* section, const char* key, const char* def);
// False if the file could not be written.
bool writeInt(const QString& path, const char* section, const char* key, int32_t value);
void convertToLf(const QString& path);
// The file parsed once for a batch of reads (a missing file reads as empty).
cfg::IniFile openIni(const QString& path);

// A page's integer key: its section, its name and the text read when missing.
struct IntKey {
    const char* section;
    const char* key;
    const char* def;
};
// Reads/writes keys[i] into/from values[i], in the order given.
void loadInts(const QString& path, std::span<const IntKey> keys, std::span<int32_t> values);
bool saveInts(const QString& path, std::span<const IntKey> keys, std::span<const int32_t> values);

// A model's integer key bound to the member it fills: a model's load and save
// are then one line each over one table, and each key name is written once.
//   constexpr cfgio::KeyOf<AeModel, uint32_t> kKeys[] = {{"AE", "speed", "128", &AeModel::speed}};
//   void AeModel::load(const QString& p) { cfgio::loadKeys(p, kKeys, *this); }
template <class Model, class T = int32_t>
struct KeyOf {
    const char* section;
    const char* key;
    const char* def;
    T Model::*member;
};

// Reads every key of a table of KeyOf into its member / writes every member
// with "%d", in table order, with one parse (and, for the save, one write) of
// the file.
template <class Keys, class Model>
void loadKeys(const QString& path, const Keys& keys, Model& model) {
    std::vector<IntKey> plain;
    for (const auto& k : keys) plain.push_back({k.section, k.key, k.def});
    std::vector<int32_t> values(plain.size());
    loadInts(path, plain, values);
    std::size_t i = 0;
    for (const auto& k : keys) {
        using T = std::remove_reference_t<decltype(model.*(k.member))>;
        model.*(k.member) = static_cast<T>(values[i++]);
    }
}
template <class Keys, class Model>
bool saveKeys(const QString& path, const Keys& keys, const Model& model) {
    std::vector<IntKey> plain;
    std::vector<int32_t> values;
    for (const auto& k : keys) {
        plain.push_back({k.section, k.key, k.def});
        values.push_back(static_cast<int32_t>(model.*(k.member)));
    }
    return saveInts(path, plain, values);
}

// The pages built on an analysis core hand it one section of the file:
//   gamma::Context c = cfgio::loadSection(path, "GAMMA", gamma::load);
template <class Load>
auto loadSection(const QString& path, const char* section, Load&& load) {
    const cfg::IniFile file = openIni(path);
    return load(cfg::sectionReader(file, section));
}
// Writes a core's key texts into its section in one go: all of them or none.
bool saveSection(const QString& path, const char* section, const cfg::KeyTexts& keys);

// A core whose keys span several sections reads (section, key, default)
// and hands back (section, key, value) triples, written in one go.
template <class Load>
auto loadSections(const QString& path, Load&& load) {
    const cfg::IniFile file = openIni(path);
    return load([&file](const std::string& section, const std::string& key, const std::string& def) {
        return cfg::sectionReader(file, section)(key, def);
    });
}
template <class Keys>
bool saveSectionKeys(const QString& path, const Keys& keys) {
    cfg::IniFile f = openIni(path);
    if (!f.ok()) return false;
    for (const auto& k : keys)
        if (!f.set(k.section, k.key, k.value)) return false;
    return f.save();
}

// Whether `path` can be created or rewritten (its directory exists and allows it).
bool fileWritable(const QString& path);

}  // namespace qv::pages::cfgio
