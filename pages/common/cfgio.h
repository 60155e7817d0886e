#pragma once
// The configuration-file calls the pages make, in one place: page keys are read
// with a 4096-byte buffer and converted like strtol base 0, written with "%d";
// whole files the tool writes get LF line ends.
#include <QString>
#include <cstdint>
#include <span>

namespace qv::pages::cfgio {

QString readString(const QString& path, const char* section, const char* key, const char* def,
                   int bufferSize = 4096);
int32_t readInt(const QString& path, const char* section, const char* key, const char* def);
// False if the file could not be written.
bool writeInt(const QString& path, const char* section, const char* key, int32_t value);
void convertToLf(const QString& path);

// A page's integer key: its section, its name and the text read when missing.
struct IntKey {
    const char* section;
    const char* key;
    const char* def;
};
// Reads/writes keys[i] into/from values[i], in the order given.
void loadInts(const QString& path, std::span<const IntKey> keys, std::span<int32_t> values);
bool saveInts(const QString& path, std::span<const IntKey> keys, std::span<const int32_t> values);

// Whether `path` can be created or rewritten (its directory exists and allows it).
bool fileWritable(const QString& path);

}  // namespace qv::pages::cfgio
