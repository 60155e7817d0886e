#pragma once
// qvispctl subcommands. Each cmd_*.cpp registers its top-level word with a
// static Registrar; the word's handler parses the rest of its arguments.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::cli {

struct Context {
    std::string host = "127.0.0.1";
    int port = 8888;
    std::vector<std::string> args;  // arguments after the subcommand word
    std::FILE* out = stdout;
    std::FILE* err = stderr;

    // Prints "qvispctl: <message>" on err and returns the failure status.
    int fail(const std::string& message) const;

    // Option helpers over args: "--name value" pairs and bare flags.
    // option() removes the pair it finds so that positional() sees the rest.
    std::optional<std::string> option(const std::string& name);
    bool flag(const std::string& name);
    std::vector<std::string> positional() const;
};

using Handler = std::function<int(Context&)>;

struct Command {
    std::string name;   // top-level word, e.g. "cfg"
    std::string usage;  // one or more usage lines shown by "qvispctl help"
    Handler run;
};

void registerCommand(Command command);
const std::vector<Command>& commands();

struct Registrar {
    explicit Registrar(Command command) { registerCommand(std::move(command)); }
};

// Integer parsing for command-line numbers (decimal or 0x hex); nullopt if
// the text is not entirely a number.
std::optional<long long> parseInt(const std::string& text);
std::optional<double> parseDouble(const std::string& text);
// "a,b,c,d" -> numbers; nullopt when any item is not a number or the count differs
std::optional<std::vector<long long>> parseIntList(const std::string& text, std::size_t expected = 0);

}  // namespace qv::cli
