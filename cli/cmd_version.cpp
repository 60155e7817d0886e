/*
 * Registers "version", which prints the tool name with QV_VERSION_STRING and returns 0.
 */
#include "cli/command.h"

namespace {
qv::cli::Registrar reg({"version", "  version                      print the tool's version",
                        [](qv::cli::Context& ctx) {
                            std::fprintf(ctx.out, "qvispctl %s\n", QV_VERSION_STRING);
                            return 0;
                        }});
}  // namespace
