#pragma once
// Numbers and lists in configuration values.
//
// Integers read like C's strtol/strtoul with base 0 on a 32-bit long:
// leading white space is skipped, an optional sign, "0x"/"0X" for hex, a
// leading "0" for octal, otherwise decimal; reading stops at the first
// character that does not fit; no number at all gives 0. Signed values beyond
// the 32-bit range give the nearest limit; unsigned ones give 0xFFFFFFFF, and a
// minus sign negates modulo 2^32 ("-1" is 0xFFFFFFFF).
//
// Lists: items separated by any run of commas, blanks and tabs. Each parser
// stores the low bits of each item in the next element, stops after `count`
// items and returns how many elements it stored; elements after those keep
// whatever they held.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cfg {

std::int32_t StrToInt32(std::string_view text);
std::uint32_t StrToUInt32(std::string_view text);

int ParseListU8(std::string_view text, std::uint8_t* array, int count);    // signed items
int ParseListU8U(std::string_view text, std::uint8_t* array, int count);   // unsigned items
int ParseListS16(std::string_view text, std::int16_t* array, int count);
int ParseListU16(std::string_view text, std::uint16_t* array, int count);
int ParseListS32(std::string_view text, std::int32_t* array, int count);
int ParseListU32(std::string_view text, std::uint32_t* array, int count);

// The items of a list text, as they would be split by the parsers above.
std::vector<std::string_view> SplitListItems(std::string_view text);

// Writing lists the way the pages store them: the first item "%d", each
// further one ",%d", no blanks. The hex form writes "0x%x" items.
std::string FormatList(const std::int32_t* values, int count);
std::string FormatList(const std::vector<int>& values);
std::string FormatListHex(const std::uint32_t* values, int count);

template <typename T>
std::string FormatList(const T* values, int count) {
    std::vector<int> v;
    v.reserve(count > 0 ? std::size_t(count) : 0);
    for (int i = 0; i < count; ++i) v.push_back(int(values[i]));
    return FormatList(v);
}

}  // namespace qv::cfg
