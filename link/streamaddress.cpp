#include "link/streamaddress.h"

#include <string_view>
#include <utility>

namespace qv {

namespace {

constexpr std::string_view kSchemeEnd = "://";

// [begin, end) of the authority ("user:pw@host:port"), or npos when the
// address has no "scheme://".
std::pair<std::size_t, std::size_t> Authority(const std::string& url) {
    const std::size_t scheme = url.find(kSchemeEnd);
    if (scheme == std::string::npos) return {std::string::npos, std::string::npos};
    const std::size_t begin = scheme + kSchemeEnd.size();
    std::size_t end = url.find_first_of("/?#", begin);
    if (end == std::string::npos) end = url.size();
    return {begin, end};
}

}  // namespace

StreamAddress SplitStreamAddress(const std::string& url) {
    const auto [begin, end] = Authority(url);
    if (begin == std::string::npos) return {url, {}};
    // A password may itself hold '@' when typed unencoded: the host follows the last one.
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    // An '@' found before begin lies outside the authority, so it counts as no credentials.
    if (at == std::string::npos || at < begin) return {url, {}};
    return {url.substr(0, begin) + url.substr(at + 1), url.substr(begin, at - begin)};
}

std::string JoinStreamAddress(const std::string& address, const std::string& credentials) {
    if (credentials.empty()) return address;
    const auto [begin, end] = Authority(address);
    if (begin == std::string::npos) return address;
    return address.substr(0, begin) + credentials + "@" + address.substr(begin);
}

std::string StreamAddressWithoutPassword(const std::string& url) {
    StreamAddress split = SplitStreamAddress(url);
    const std::size_t colon = split.credentials.find(':');
    // With no ':' the credentials are a user name only, and the URL is returned as given.
    if (colon == std::string::npos) return url;
    return JoinStreamAddress(split.address, split.credentials.substr(0, colon));
}

}  // namespace qv
