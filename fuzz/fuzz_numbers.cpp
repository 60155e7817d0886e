// Numbers and lists in configuration values: the strtol-like readers agree
// with the C library (on a 32-bit long), the list parsers store exactly the
// items the splitter finds and nothing past them, and written lists read back.
//
// Input: a count byte, then the text.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cfg/numbers.h"
#include "fuzz/fuzzinput.h"

namespace {

using qv::fuzz::check;

constexpr int kMaxItems = 64;
constexpr std::uint32_t kUntouched = 0xA5A5A5A5u;

std::int32_t referenceInt32(const std::string& s) {
    const long long v = std::strtoll(s.c_str(), nullptr, 0);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return std::int32_t(v);
}

// strtoul on a 32-bit long: too large a magnitude gives 0xFFFFFFFF whatever
// the sign; otherwise a minus negates modulo 2^32.
std::uint32_t referenceUInt32(const std::string& s) {
    errno = 0;
    const unsigned long long r = std::strtoull(s.c_str(), nullptr, 0);
    if (errno == ERANGE) return 0xFFFFFFFFu;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    const bool negative = i < s.size() && s[i] == '-';
    const unsigned long long magnitude = negative ? 0 - r : r;
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    return negative ? std::uint32_t(0 - magnitude) : std::uint32_t(magnitude);
}

void checkListParse(std::string_view text, int count) {
    const auto items = qv::cfg::SplitListItems(text);
    std::vector<std::int32_t> s32(kMaxItems + 1, std::int32_t(kUntouched));
    std::vector<std::uint32_t> u32(kMaxItems + 1, kUntouched);
    std::vector<std::uint8_t> u8(kMaxItems + 1, 0xA5);
    const int n = qv::cfg::ParseListS32(text, s32.data(), count);
    check(n == std::max(0, std::min<int>(count, int(items.size()))), "items stored");
    check(qv::cfg::ParseListU32(text, u32.data(), count) == n, "same count unsigned");
    check(qv::cfg::ParseListU8(text, u8.data(), count) == n, "same count bytes");
    for (int i = 0; i < n; ++i) {
        check(s32[std::size_t(i)] == qv::cfg::StrToInt32(items[std::size_t(i)]), "item value");
        check(u32[std::size_t(i)] == qv::cfg::StrToUInt32(items[std::size_t(i)]), "item value unsigned");
        check(u8[std::size_t(i)] == std::uint8_t(s32[std::size_t(i)]), "low byte");
    }
    for (int i = std::max(n, 0); i <= kMaxItems; ++i) {
        check(s32[std::size_t(i)] == std::int32_t(kUntouched) && u32[std::size_t(i)] == kUntouched &&
                  u8[std::size_t(i)] == 0xA5,
              "nothing stored past the items");
    }
    // What the pages write reads back.
    if (n > 0) {
        std::vector<std::int32_t> again(static_cast<std::size_t>(n));
        check(qv::cfg::ParseListS32(qv::cfg::FormatList(s32.data(), n), again.data(), n) == n, "format count");
        check(std::equal(again.begin(), again.end(), s32.begin()), "format round trip");
        std::vector<std::uint32_t> hex(static_cast<std::size_t>(n));
        check(qv::cfg::ParseListU32(qv::cfg::FormatListHex(u32.data(), n), hex.data(), n) == n, "hex count");
        check(std::equal(hex.begin(), hex.end(), u32.begin()), "hex round trip");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Input in(data, size);
    const int count = int(in.byte() % (kMaxItems + 2)) - 1;  // -1 .. kMaxItems
    const std::string_view text = in.rest();
    const std::string z(text.substr(0, text.find('\0')));
    check(qv::cfg::StrToInt32(text) == referenceInt32(z), "StrToInt32 is strtol");
    check(qv::cfg::StrToUInt32(text) == referenceUInt32(z), "StrToUInt32 is strtoul");
    checkListParse(text, count);
    return 0;
}
