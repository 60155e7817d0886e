/*
 * Holds the subcommand registry and the argument helpers that handlers use. Each Registrar appends
 * its Command to a function-local static vector, which is built on first use, so registration
 * works no matter which file's statics initialise first. main reads the vector through commands().
 * Context::option and Context::flag erase what they match from args, so handlers call them before
 * positional() copies what remains. The number parsers return nullopt unless the whole text is a
 * number.
 */
#include "cli/command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace qv::cli {

namespace {
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}
}  // namespace

void registerCommand(Command command) { registry().push_back(std::move(command)); }

const std::vector<Command>& commands() { return registry(); }

int Context::fail(const std::string& message) const {
    std::fprintf(err, "qvispctl: %s\n", message.c_str());
    return 1;
}

std::optional<std::string> Context::option(const std::string& name) {
    // Only the first match is taken. A name given as the last argument, with no value after it, is
    // not matched and stays in args. For example, {"a", "--roi", "1,2"} returns "1,2" and leaves
    // {"a"}.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == name) {
            std::string value = args[i + 1];
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            return value;
        }
    }
    return std::nullopt;
}

bool Context::flag(const std::string& name) {
    auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end()) return false;
    // Removes only the first occurrence, so a repeated flag leaves its copies among the
    // positionals.
    args.erase(it);
    return true;
}

std::vector<std::string> Context::positional() const { return args; }

std::optional<long long> parseInt(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    // Base 0 accepts decimal and 0x hex, and it also reads a leading 0 as octal, so "010" gives 8.
    // strtoll skips leading spaces. The errno check catches overflow, and the end checks reject
    // empty input and trailing text such as "12abc".
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

std::optional<double> parseDouble(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

std::optional<std::vector<long long>> parseIntList(const std::string& text, std::size_t expected) {
    std::vector<long long> values;
    std::size_t start = 0;
    // Using <= lets an empty item reach parseInt, which rejects it. So "1,,2", a trailing comma
    // and an empty string all fail.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        auto v = parseInt(item);
        if (!v) return std::nullopt;
        values.push_back(*v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (expected != 0 && values.size() != expected) return std::nullopt;
    return values;
}

}  // namespace qv::cli
