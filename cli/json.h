#pragma once
// A small streaming JSON writer for qvispctl's output. Numbers keep their
// exact value: 32-bit floats print with "%.9g", 64-bit with "%.17g".
#include <cstdint>
#include <string>
#include <vector>

namespace qv::cli {

class Json {
public:
    Json& beginObject();
    Json& endObject();
    Json& beginArray();
    Json& endArray();
    Json& key(const std::string& k);

    Json& value(const std::string& s);
    Json& value(const char* s) { return value(std::string(s)); }
    Json& value(bool b);
    Json& value(int v) { return value(static_cast<long long>(v)); }
    Json& value(long v) { return value(static_cast<long long>(v)); }
    Json& value(long long v);
    Json& value(unsigned v) { return value(static_cast<unsigned long long>(v)); }
    Json& value(unsigned long v) { return value(static_cast<unsigned long long>(v)); }
    Json& value(unsigned long long v);
    Json& value(float v);
    Json& value(double v);
    Json& null();

    template <typename T>
    Json& field(const std::string& k, const T& v) { key(k); return value(v); }

    template <typename T>
    Json& array(const std::vector<T>& items) {
        beginArray();
        for (const auto& x : items) value(x);
        return endArray();
    }
    template <typename T>
    Json& arrayField(const std::string& k, const std::vector<T>& items) { key(k); return array(items); }

    // The text so far; complete once every object and array is closed.
    const std::string& str() const { return out_; }

private:
    void separator();
    std::string out_;
    std::vector<bool> first_;  // per open container: no element written yet
    bool afterKey_ = false;
};

std::string jsonEscape(const std::string& s);

}  // namespace qv::cli
