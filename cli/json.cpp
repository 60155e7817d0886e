/*
 * Implements the streaming JSON writer. Every call that writes a key, a value or a container
 * opening first runs separator(). separator() keeps one "nothing written yet" flag per open
 * container to decide whether a comma is needed, and it skips the comma right after a key. The
 * begin calls push a flag and the end calls pop one, so callers must pair them and use key() only
 * inside objects.
 */
#include "cli/json.h"

#include <cmath>
#include <cstdio>

namespace qv::cli {

std::string jsonEscape(const std::string& s) {
    std::string r;
    r.reserve(s.size() + 2);
    for (unsigned char c : s) {
        switch (c) {
            case '"': r += "\\\""; break;
            case '\\': r += "\\\\"; break;
            case '\n': r += "\\n"; break;
            case '\r': r += "\\r"; break;
            case '\t': r += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    r += buf;
                } else {
                    r += char(c);
                }
        }
    }
    return r;
}

// Writing [1,2]: beginArray pushes true, value 1 clears it without a comma, and value 2 sees false
// and adds ','.
void Json::separator() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

Json& Json::beginObject() { separator(); out_ += '{'; first_.push_back(true); return *this; }
// End calls skip separator(); they only close the text and pop the flag.
Json& Json::endObject() { out_ += '}'; first_.pop_back(); return *this; }
Json& Json::beginArray() { separator(); out_ += '['; first_.push_back(true); return *this; }
Json& Json::endArray() { out_ += ']'; first_.pop_back(); return *this; }

Json& Json::key(const std::string& k) {
    separator();
    out_ += '"';
    out_ += jsonEscape(k);
    out_ += "\":";
    afterKey_ = true;
    return *this;
}

Json& Json::value(const std::string& s) { separator(); out_ += '"' + jsonEscape(s) + '"'; return *this; }
Json& Json::value(bool b) { separator(); out_ += b ? "true" : "false"; return *this; }
Json& Json::value(long long v) { separator(); out_ += std::to_string(v); return *this; }
Json& Json::value(unsigned long long v) { separator(); out_ += std::to_string(v); return *this; }
Json& Json::null() { separator(); out_ += "null"; return *this; }

Json& Json::value(float v) {
    separator();
    // JSON has no NaN or infinity, so those values are written as null.
    if (!std::isfinite(v)) { out_ += "null"; return *this; }
    char buf[32];
    // For example, 0.1f is written as 0.100000001, the float's exact value to nine significant
    // digits.
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    out_ += buf;
    return *this;
}

Json& Json::value(double v) {
    separator();
    if (!std::isfinite(v)) { out_ += "null"; return *this; }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    out_ += buf;
    return *this;
}

}  // namespace qv::cli
