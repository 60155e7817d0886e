/*
 * Thin wrappers that pass QString paths to the cfg INI helpers in the local 8-bit encoding. The
 * batch calls parse the file once into an IniFile, get or set each key in it, and save it once.
 */
#include "pages/common/cfgio.h"

#include <QDir>
#include <QFileInfo>

#include "cfg/ini.h"
#include "cfg/lineends.h"
#include "cfg/numbers.h"

namespace qv::pages::cfgio {

namespace {
std::string local(const QString& path) { return path.toLocal8Bit().toStdString(); }
}  // namespace

QString readString(const QString& path, const char* section, const char* key, const char* def, int bufferSize) {
    return QString::fromLocal8Bit(cfg::GetPrivateProfileString(local(path), section, key, def,
                                                               static_cast<std::size_t>(bufferSize)));
}

int32_t readInt(const QString& path, const char* section, const char* key, const char* def) {
    // A missing key reads its default text, which is converted like any value.
    return cfg::StrToInt32(cfg::GetPrivateProfileString(local(path), section, key, def));
}

bool writeInt(const QString& path, const char* section, const char* key, int32_t value) {
    return cfg::WritePrivateProfileInt(local(path), section, key, value);
}

void convertToLf(const QString& path) { cfg::ConvertToLfLineEnds(local(path)); }

cfg::IniFile openIni(const QString& path) { return cfg::IniFile(local(path)); }

bool saveSection(const QString& path, const char* section, const cfg::KeyTexts& keys) {
    cfg::IniFile f(local(path));
    // The chain stops at the first failure, so a failed setKeys never reaches save and the file on
    // disk stays as it was.
    return f.ok() && cfg::setKeys(f, section, keys) && f.save();
}

// Stops at the shorter of the two spans, and values past the keys are left untouched. A missing
// key converts its default text like any value.
void loadInts(const QString& path, std::span<const IntKey> keys, std::span<int32_t> values) {
    cfg::IniFile f(local(path));
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        values[i] = cfg::StrToInt32(f.get(keys[i].section, keys[i].key, keys[i].def));
    }
}

bool saveInts(const QString& path, std::span<const IntKey> keys, std::span<const int32_t> values) {
    // One parse and one write for the whole page: a page's keys land together
    // or not at all.
    cfg::IniFile f(local(path));
    // When the file is not ok, nothing is set or saved.
    if (!f.ok()) return false;
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
        if (!f.setInt(keys[i].section, keys[i].key, values[i])) return false;
    }
    return f.save();
}

// An existing path must be a writable regular file. A path not yet created is judged by its
// directory, which must exist and be writable, since saving creates the file there.
bool fileWritable(const QString& path) {
    QFileInfo fi(path);
    if (fi.exists()) return fi.isFile() && fi.isWritable();
    QFileInfo dir(fi.absolutePath());
    return dir.isDir() && dir.isWritable();
}

}  // namespace qv::pages::cfgio
