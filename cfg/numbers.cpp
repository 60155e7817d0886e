/*
 * Parses integers the way strtol and strtoul with base 0 would, clamps them to 32 bits, and splits
 * lists separated by commas, blanks and tabs into typed arrays. parseBase0 does the shared scan,
 * producing a sign and a saturating 64-bit magnitude. StrToInt32 and StrToUInt32 clamp that result
 * to their own range. Each ParseList function passes one item at a time through parseList, with a
 * converter that narrows the value to the element width. The FormatList functions write the
 * comma-separated text that these parsers read back.
 */
#include "cfg/numbers.h"

#include <cstdio>
#include <limits>

namespace qv::cfg {

namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above any base used here, so every non-digit ends the scan at the d >= base test.
    return 99;
}

// The common part of strtol/strtoul with base 0: the sign and the magnitude,
// saturated at 2^64-1 so that any overflow is still seen as "too large".
struct Parsed {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool saturated = false;
};

Parsed parseBase0(std::string_view s) {
    Parsed r;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && isCSpace(s[i])) ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        r.negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    // "0x" counts as a hex prefix only when a hex digit follows it; otherwise the '0' is read as
    // octal and the scan stops at the 'x', so "0x" and "0xg" both give 0.
    if (i < n && s[i] == '0') {
        if (i + 2 < n && (s[i + 1] == 'x' || s[i + 1] == 'X') && digitValue(s[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            // The leading '0' is not skipped: it is read as the first octal digit and adds nothing
            // to the value.
            base = 8;
        }
    }
    for (; i < n; ++i) {
        int d = digitValue(s[i]);
        if (d >= base) break;
        // Tests whether magnitude*base+d would pass 2^64-1 before computing it. For example, with
        // base 10, magnitude 1844674407370955161 and d=6, (max-6)/10 is 1844674407370955160, which
        // is smaller, so the value saturates. After that the magnitude stays at the maximum.
        if (r.magnitude > (std::numeric_limits<std::uint64_t>::max() - std::uint64_t(d)) / std::uint64_t(base)) {
            r.saturated = true;
            r.magnitude = std::numeric_limits<std::uint64_t>::max();
        } else if (!r.saturated) {
            r.magnitude = r.magnitude * std::uint64_t(base) + std::uint64_t(d);
        }
    }
    return r;
}

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

template <typename T, typename Convert>
int parseList(std::string_view text, T* array, int count, Convert convert) {
    // With no array or a count below 1, nothing is stored and the caller's elements are left
    // untouched.
    if (!array || count < 1) return 0;
    int stored = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (stored < count) {
        while (i < n && isSeparator(text[i])) ++i;
        // Only separators remain, or the text is empty, so the loop stops with fewer items than
        // count.
        if (i >= n) break;
        std::size_t start = i;
        while (i < n && !isSeparator(text[i])) ++i;
        // Each item is split off before it is converted, so "1x,2" stores 1 and then 2. The
        // converter stops at the 'x', but the comma has already ended the item.
        array[stored++] = static_cast<T>(convert(text.substr(start, i - start)));
    }
    return stored;
}

}  // namespace

std::int32_t StrToInt32(std::string_view text) {
    Parsed p = parseBase0(text);
    constexpr std::uint64_t maxPos = std::uint64_t(std::numeric_limits<std::int32_t>::max());
    if (p.negative) {
        // The negative limit is one larger than the positive one: "-2147483648" has magnitude
        // 2147483648, which passes this test and negates exactly in 64 bits. Anything larger
        // clamps to the minimum.
        if (p.magnitude > maxPos + 1) return std::numeric_limits<std::int32_t>::min();
        return std::int32_t(-std::int64_t(p.magnitude));
    }
    if (p.magnitude > maxPos) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(p.magnitude);
}

std::uint32_t StrToUInt32(std::string_view text) {
    Parsed p = parseBase0(text);
    // Clamping happens before the sign is applied, so "-4294967296" gives 0xFFFFFFFF, while "-1"
    // becomes 0u - 1, which is also 0xFFFFFFFF.
    if (p.magnitude > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    std::uint32_t v = std::uint32_t(p.magnitude);
    return p.negative ? std::uint32_t(0u - v) : v;
}

// Low bits are kept by converting through the unsigned type of the element's
// width (well defined), then to the element type.
int ParseListU8(std::string_view text, std::uint8_t* array, int count) {
    // For example, "-1" becomes -1, then 0xFFFFFFFF, then 255; "300" keeps its low byte and
    // becomes 44.
    return parseList(text, array, count, [](std::string_view s) { return std::uint8_t(std::uint32_t(StrToInt32(s))); });
}
int ParseListU8U(std::string_view text, std::uint8_t* array, int count) {
    return parseList(text, array, count, [](std::string_view s) { return std::uint8_t(StrToUInt32(s)); });
}
int ParseListS16(std::string_view text, std::int16_t* array, int count) {
    // For example, "-2" becomes 0xFFFFFFFE, then 0xFFFE, then -2; "40000" becomes 0x9C40, then
    // -25536.
    return parseList(text, array, count, [](std::string_view s) { return std::int16_t(std::uint16_t(std::uint32_t(StrToInt32(s)))); });
}
int ParseListU16(std::string_view text, std::uint16_t* array, int count) {
    return parseList(text, array, count, [](std::string_view s) { return std::uint16_t(StrToUInt32(s)); });
}
int ParseListS32(std::string_view text, std::int32_t* array, int count) {
    return parseList(text, array, count, [](std::string_view s) { return StrToInt32(s); });
}
int ParseListU32(std::string_view text, std::uint32_t* array, int count) {
    return parseList(text, array, count, [](std::string_view s) { return StrToUInt32(s); });
}

// Skips separators exactly as parseList does, but has no count limit. The returned views point
// into text, so text must outlive them.
std::vector<std::string_view> SplitListItems(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && isSeparator(text[i])) ++i;
        if (i >= n) break;
        std::size_t start = i;
        while (i < n && !isSeparator(text[i])) ++i;
        items.push_back(text.substr(start, i - start));
    }
    return items;
}

std::string FormatList(const std::int32_t* values, int count) {
    std::string out;
    char buf[24];
    for (int i = 0; i < count; ++i) {
        // Each value is widened to int for %d. The 24-byte buffer holds any 32-bit value together
        // with its comma and the terminating NUL.
        std::snprintf(buf, sizeof buf, i == 0 ? "%d" : ",%d", int(values[i]));
        out += buf;
    }
    return out;
}

std::string FormatList(const std::vector<int>& values) {
    // Copies the values into an int32 vector and reuses the pointer form. An empty vector gives
    // count 0, so the result is an empty string.
    std::vector<std::int32_t> v(values.begin(), values.end());
    return FormatList(v.data(), int(v.size()));
}

std::string FormatListHex(const std::uint32_t* values, int count) {
    std::string out;
    char buf[24];
    for (int i = 0; i < count; ++i) {
        // Uses no width or leading zeros, so 10 is written "0xa", which StrToUInt32 reads back
        // through the 0x prefix.
        std::snprintf(buf, sizeof buf, i == 0 ? "0x%x" : ",0x%x", unsigned(values[i]));
        out += buf;
    }
    return out;
}

}  // namespace qv::cfg
