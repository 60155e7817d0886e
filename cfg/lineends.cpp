#include "cfg/lineends.h"

#include "cfg/fileio.h"

namespace qv::cfg {

std::string ToLfLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] == '\r') {
            // CR bytes right before an LF belong to the line end (a stray
            // "\r\r\n" too, so a second run changes nothing).
            std::size_t j = i;
            while (j < n && text[j] == '\r') ++j;
            if (j < n && text[j] == '\n') {
                i = j - 1;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    return out;
}

bool ConvertToLfLineEnds(const std::string& path, std::string* error) {
    std::string bytes;
    ReadStatus st = ReadWholeFile(path, bytes, error);
    if (st != ReadStatus::Ok) {
        if (st == ReadStatus::Missing && error) *error = "no such file: " + path;
        return false;
    }
    std::string converted = ToLfLineEnds(bytes);
    if (converted == bytes) return true;
    return WriteFileAtomic(path, converted, error);
}

}  // namespace qv::cfg
