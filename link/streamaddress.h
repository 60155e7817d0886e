#pragma once
// A stream address may carry a user name and password ("rtsp://user:pw@host/..."),
// which must not be readable by every user of the machine. The tool hands the
// player the address without them on its command line (which any process may
// read) and the user information through the player's environment (readable by
// the same user only); the player joins them again. The tool's settings keep
// the address with the user name but never the password.
#include <string>

namespace qv {

// The environment variable that carries "user:password" (as typed, still
// percent-encoded) from the tool to the player.
inline constexpr const char* kStreamCredentialsEnv = "QV_STREAM_CREDENTIALS";

struct StreamAddress {
    std::string address;      // the address without user information
    std::string credentials;  // what stood before the '@', empty when none
};

// Splits "scheme://user:pw@host:port/path" into the address without "user:pw@"
// and "user:pw". An address without "scheme://" or without '@' in its
// authority comes back whole, with no credentials.
StreamAddress SplitStreamAddress(const std::string& url);
// The inverse: puts "credentials@" back after "scheme://".
std::string JoinStreamAddress(const std::string& address, const std::string& credentials);
// The address with its password (and the ':' before it) removed, user kept.
std::string StreamAddressWithoutPassword(const std::string& url);

}  // namespace qv
