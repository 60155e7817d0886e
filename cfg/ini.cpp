/*
 * Parses INI text into Line records that keep each line's text and its own line end, grouped into
 * a preamble and Sections. Indexes map ASCII-folded names to the first matching section and to the
 * first matching key line of each section. Reads go through findSection and a section's keys map,
 * then parse the indexed line again. The set and remove methods edit the line vectors and must
 * keep both indexes in step; text() joins the lines back for WriteFileAtomic.
 */
#include "cfg/ini.h"

#include <cstdio>
#include <cstring>

#include "cfg/fileio.h"
#include "cfg/numbers.h"

namespace qv::cfg {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// ASCII folding only: bytes above 0x7F compare exactly.
std::string fold(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

bool isBlankLine(std::string_view s) { return trim(s).empty(); }

// "[name]" (blanks allowed around it) -> name, trimmed; the name runs to the
// first ']', so a comment after the header may hold brackets of its own.
std::optional<std::string_view> sectionName(std::string_view line) {
    std::string_view t = trim(line);
    // Text after the first ']' is ignored, and "[]" gives an empty name.
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    std::size_t close = t.find(']');
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    return trim(t.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;     // trimmed
    std::string_view value;   // trimmed
    std::size_t valueStart;   // offset in the line where the value text begins
};

// A line "key=value". With `hashKeys` a line whose key starts with '#' counts
// too: the writer finds such a key line again, while reads skip it.
std::optional<KeyLine> keyLine(std::string_view line, bool hashKeys = false) {
    std::string_view t = trim(line);
    // A '[' line that is not a valid header, such as "[abc", is no key line either.
    if (t.empty() || t.front() == ';' || (t.front() == '#' && !hashKeys) || t.front() == '[') return std::nullopt;
    // '=' is searched in the untrimmed line, so valueStart is an offset into the line as stored:
    // in "  gain = 12" it is 9. Nothing after the value is stripped, so "a=1 ;x" reads as "1 ;x".
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    std::size_t vs = eq + 1;
    while (vs < line.size() && isBlank(line[vs])) ++vs;
    return KeyLine{key, trim(line.substr(eq + 1)), vs};
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool IniFile::load(const std::string& path) {
    path_ = path;
    error_.clear();
    std::string bytes;
    switch (ReadWholeFile(path, bytes, &error_)) {
    case ReadStatus::Ok:
        existed_ = true;
        loadFailed_ = false;
        break;
    case ReadStatus::Missing:
        existed_ = false;
        loadFailed_ = false;
        bytes.clear();
        break;
    case ReadStatus::Error:
        // An unreadable file parses as empty, and loadFailed_ later stops saveAs from overwriting
        // it with that empty document.
        existed_ = true;
        loadFailed_ = true;
        bytes.clear();
        break;
    }
    parse(bytes);
    return !loadFailed_;
}

void IniFile::parse(std::string_view text) {
    preamble_.clear();
    sections_.clear();
    sectionIndex_.clear();
    dirty_ = false;
    newEol_ = "\n";
    bool eolChosen = false;

    std::size_t i = 0;
    const std::size_t n = text.size();
    // A UTF-8 byte order mark (editors on other systems add one) is kept as
    // bytes of its own so that a section header right after it still counts.
    static constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) {
        preamble_.push_back(Line{std::string(kBom), ""});
        i = kBom.size();
    }
    while (i < n) {
        // A line ends at the first CR or LF, and a CR directly followed by LF is one end. "a\r\rb"
        // gives "a" and "", each ended by a lone CR, then "b" with no end.
        std::size_t e = i;
        while (e < n && text[e] != '\n' && text[e] != '\r') ++e;
        Line line;
        line.text.assign(text.substr(i, e - i));
        if (e < n) {
            if (text[e] == '\r' && e + 1 < n && text[e + 1] == '\n') {
                line.eol = "\r\n";
            } else {
                line.eol.assign(1, text[e]);
            }
            if (!eolChosen) {
                newEol_ = line.eol;
                eolChosen = true;
            }
        }
        i = e + line.eol.size();

        // A valid header starts a new Section. Lines before any header go to the preamble, and the
        // rest go to the newest section's body.
        if (auto name = sectionName(line.text)) {
            Section s;
            s.name.assign(*name);
            s.header = std::move(line);
            sections_.push_back(std::move(s));
        } else if (sections_.empty()) {
            preamble_.push_back(std::move(line));
        } else {
            sections_.back().body.push_back(std::move(line));
        }
    }
    for (auto& s : sections_) reindexKeys(s);
    reindexSections();
}

void IniFile::reindexKeys(Section& s) {
    s.keys.clear();
    for (std::size_t k = 0; k < s.body.size(); ++k) {
        // try_emplace keeps the first key line of a name; later duplicates stay in the text but
        // are never found.
        if (auto kl = keyLine(s.body[k].text)) s.keys.try_emplace(fold(kl->key), k);
    }
}

void IniFile::reindexSections() {
    sectionIndex_.clear();
    // A later section with the same folded name is kept in the text, but every lookup reaches the
    // first one.
    for (std::size_t k = 0; k < sections_.size(); ++k) sectionIndex_.try_emplace(fold(sections_[k].name), k);
}

IniFile::Section* IniFile::findSection(std::string_view section) {
    auto it = sectionIndex_.find(fold(trim(section)));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::findSection(std::string_view section) const {
    auto it = sectionIndex_.find(fold(trim(section)));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

// The line that currently ends the document, or null for an empty one; set() gives it a line end
// before appending.
IniFile::Line* IniFile::lastLine() {
    if (!sections_.empty()) {
        Section& s = sections_.back();
        return s.body.empty() ? &s.header : &s.body.back();
    }
    return preamble_.empty() ? nullptr : &preamble_.back();
}

// The index holds the line position, so the value is taken by parsing that line again.
std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    auto it = s->keys.find(fold(trim(key)));
    if (it == s->keys.end()) return std::nullopt;
    return std::string(keyLine(s->body[it->second].text)->value);
}

std::string IniFile::get(std::string_view section, std::string_view key, std::string_view def,
                         std::size_t size) const {
    // The cut leaves room for the NUL of the buffer form: size 4 turns "hello" into "hel", and
    // size 0 gives empty text.
    if (size == 0) return {};
    std::optional<std::string> v = value(section, key);
    std::string r = v ? std::move(*v) : std::string(def);
    if (r.size() > size - 1) r.resize(size - 1);
    return r;
}

std::int32_t IniFile::getInt(std::string_view section, std::string_view key, std::int32_t def) const {
    std::optional<std::string> v = value(section, key);
    // A present value, even an empty one, goes to StrToInt32; def covers only a missing key.
    return v ? StrToInt32(*v) : def;
}

bool IniFile::hasSection(std::string_view section) const { return findSection(section) != nullptr; }

bool IniFile::set(std::string_view section, std::string_view key, std::string_view val) {
    std::string_view sec = trim(section);
    std::string_view k = trim(key);
    // Section and key are trimmed before the checks but the value is not, so its surrounding
    // blanks are written and only dropped again on read.
    if (sec.empty() || k.empty() || hasLineBreak(sec) || hasLineBreak(k) || hasLineBreak(val) ||
        sec.find(']') != std::string_view::npos || k.find('=') != std::string_view::npos || k.front() == '[' ||
        k.front() == ';') {
        error_ = "invalid section, key or value for a configuration file";
        return false;
    }
    // A key starting with '#' is written for the camera's reader, which takes
    // "#name:=value" lines; our own reads keep skipping them as comments, so
    // such a key is found again by a scan and never indexed.
    const bool hashKey = k.front() == '#';

    if (Section* s = findSection(sec)) {
        std::optional<std::size_t> at;
        if (hashKey) {
            // A '#' key is not in the keys index, so its first line is found by a scan with
            // hashKeys, comparing folded names.
            for (std::size_t i = 0; i < s->body.size() && !at; ++i) {
                std::optional<KeyLine> kl = keyLine(s->body[i].text, true);
                if (kl && fold(kl->key) == fold(k)) at = i;
            }
        } else if (auto it = s->keys.find(fold(k)); it != s->keys.end()) {
            at = it->second;
        }
        if (at) {
            // In place: keep the key's spelling and the blanks around '='.
            Line& line = s->body[*at];
            KeyLine kl = *keyLine(line.text, true);
            // For example, "Gain = 3  " set to "5" becomes "Gain = 5"; the trailing blanks of the
            // old value go.
            std::string replaced = line.text.substr(0, kl.valueStart);
            replaced.append(val);
            // dirty_ changes only on a real change, so save() writes nothing for an unchanged
            // value.
            if (replaced != line.text) {
                line.text = std::move(replaced);
                dirty_ = true;
            }
            return true;
        }
        // After the last non-blank line of the section, so the blank lines
        // that separate it from the next section stay where they are.
        std::size_t pos = s->body.size();
        while (pos > 0 && isBlankLine(s->body[pos - 1].text)) --pos;
        Line& before = pos == 0 ? s->header : s->body[pos - 1];
        // Only the document's last line can lack a line end; without one the new line would join
        // it.
        if (before.eol.empty()) before.eol = newEol_;
        Line added{std::string(k) + "=" + std::string(val), newEol_};
        s->body.insert(s->body.begin() + std::ptrdiff_t(pos), std::move(added));
        // Only blank lines followed the insertion point: no key index moved.
        if (!hashKey) s->keys.emplace(fold(k), pos);
        dirty_ = true;
        return true;
    }

    Line* last = lastLine();
    // A document holding only the byte order mark gets no line end or blank line after it, so the
    // new header follows the mark directly.
    const bool onlyBom = sections_.empty() && preamble_.size() == 1 && last->eol.empty() &&
                         last->text == "\xEF\xBB\xBF";
    if (last && !onlyBom) {
        if (last->eol.empty()) last->eol = newEol_;
        // Unless the document already ends with a blank line, one is added to separate the new
        // section: "a=1" without an end becomes "a=1\n\n[s]\nk=v\n".
        if (!isBlankLine(last->text)) {
            if (sections_.empty())
                preamble_.push_back(Line{"", newEol_});
            else
                sections_.back().body.push_back(Line{"", newEol_});
        }
    }
    Section s;
    s.name.assign(sec);
    s.header = Line{"[" + std::string(sec) + "]", newEol_};
    s.body.push_back(Line{std::string(k) + "=" + std::string(val), newEol_});
    if (!hashKey) s.keys.emplace(fold(k), 0);
    sectionIndex_.try_emplace(fold(sec), sections_.size());
    sections_.push_back(std::move(s));
    dirty_ = true;
    return true;
}

bool IniFile::setInt(std::string_view section, std::string_view key, std::int32_t v) {
    // 16 bytes hold any int32 in "%d" with its sign and NUL.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(v));
    return set(section, key, buf);
}

bool IniFile::removeKey(std::string_view section, std::string_view key) {
    Section* s = findSection(section);
    if (!s) return false;
    auto it = s->keys.find(fold(trim(key)));
    if (it == s->keys.end()) return false;
    // Only indexed keys can be removed, so '#' keys cannot. Erasing shifts later body positions,
    // so the section is reindexed, and a later duplicate of the key then becomes the one found.
    s->body.erase(s->body.begin() + std::ptrdiff_t(it->second));
    reindexKeys(*s);
    dirty_ = true;
    return true;
}

bool IniFile::removeSection(std::string_view section) {
    auto it = sectionIndex_.find(fold(trim(section)));
    if (it == sectionIndex_.end()) return false;
    // Once the first match is erased, a later section of the same name becomes reachable through
    // the rebuilt index.
    sections_.erase(sections_.begin() + std::ptrdiff_t(it->second));
    reindexSections();
    dirty_ = true;
    return true;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (std::size_t k = 0; k < sections_.size(); ++k) {
        auto it = sectionIndex_.find(fold(sections_[k].name));
        // A section is listed only where it is the indexed one, the first of its folded name;
        // keyNames filters keys the same way.
        if (it != sectionIndex_.end() && it->second == k) names.push_back(sections_[k].name);
    }
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    const Section* s = findSection(section);
    if (!s) return names;
    for (std::size_t k = 0; k < s->body.size(); ++k) {
        auto kl = keyLine(s->body[k].text);
        if (!kl) continue;
        auto it = s->keys.find(fold(kl->key));
        if (it != s->keys.end() && it->second == k) names.emplace_back(kl->key);
    }
    return names;
}

std::string IniFile::text() const {
    std::size_t total = 0;
    auto count = [&](const Line& l) { total += l.text.size() + l.eol.size(); };
    for (const auto& l : preamble_) count(l);
    for (const auto& s : sections_) {
        count(s.header);
        for (const auto& l : s.body) count(l);
    }
    std::string out;
    out.reserve(total);
    auto put = [&](const Line& l) {
        // A line ended by a lone CR (old Mac files) written or left in front
        // of an empty line ended by LF would read back as one CR LF line end,
        // and the empty line would be gone: that CR becomes CR LF.
        if (!out.empty() && out.back() == '\r' && l.text.empty() && !l.eol.empty() && l.eol.front() == '\n') out += '\n';
        out += l.text;
        out += l.eol;
    };
    for (const auto& l : preamble_) put(l);
    for (const auto& s : sections_) {
        put(s.header);
        for (const auto& l : s.body) put(l);
    }
    return out;
}

bool IniFile::save() {
    // Nothing has changed since the last load or save, so there is no write, and the call
    // succeeds.
    if (!dirty_) return true;
    return saveAs(path_);
}

bool IniFile::saveAs(const std::string& path) {
    // Only writing back over the path that failed to load is refused; saving to another path is
    // allowed.
    if (loadFailed_ && path == path_) {
        if (error_.empty()) error_ = "cannot read " + path_ + ", not overwriting it";
        return false;
    }
    if (path.empty()) {
        error_ = "no file name";
        return false;
    }
    std::string err;
    if (!WriteFileAtomic(path, text(), &err)) {
        error_ = err;
        return false;
    }
    path_ = path;
    existed_ = true;
    loadFailed_ = false;
    dirty_ = false;
    return true;
}

std::string GetPrivateProfileString(const std::string& file, std::string_view section, std::string_view key,
                                    std::string_view def, std::size_t size) {
    // A file that cannot be read loads as an empty document, so the read gives def.
    IniFile ini(file);
    return ini.get(section, key, def, size);
}

std::size_t GetPrivateProfileString(const std::string& file, std::string_view section, std::string_view key,
                                    std::string_view def, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    std::string v = GetPrivateProfileString(file, section, key, def, size);
    // v is at most size - 1 bytes, so the NUL still fits in buffer.
    std::memcpy(buffer, v.data(), v.size());
    buffer[v.size()] = '\0';
    return v.size();
}

bool WritePrivateProfileString(const std::string& file, std::string_view section, std::string_view key,
                               std::string_view value) {
    IniFile ini(file);
    // An unreadable file fails here before any change, so it is never replaced.
    if (!ini.ok()) return false;
    if (!ini.set(section, key, value)) return false;
    // A write always leaves the file in place, even when the value was already there.
    return ini.existed() ? ini.save() : ini.saveAs(file);
}

std::int32_t GetPrivateProfileInt(const std::string& file, std::string_view section, std::string_view key,
                                  std::int32_t def) {
    IniFile ini(file);
    return ini.getInt(section, key, def);
}

bool WritePrivateProfileInt(const std::string& file, std::string_view section, std::string_view key,
                            std::int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(value));
    return WritePrivateProfileString(file, section, key, buf);
}

}  // namespace qv::cfg
