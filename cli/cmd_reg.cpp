// qvispctl read-reg / write-reg / read-sensor-reg / write-sensor-reg.
#include <cstdio>

#include "cli/camera.h"
#include "cli/json.h"

namespace {

using qv::cli::Context;

// Accepts -0x80000000 .. 0xFFFFFFFF. For example, "0x10" gives 16, "-2" gives 0xFFFFFFFE, and
// "0x100000000" gives nullopt.
std::optional<std::uint32_t> parseU32(const std::string& text) {
    auto v = qv::cli::parseInt(text);
    // Negative values are taken as their 32-bit two's complement (-1 = 0xFFFFFFFF).
    if (!v || *v < -0x80000000LL || *v > 0xFFFFFFFFLL) return std::nullopt;
    return std::uint32_t(*v);
}

// --json is removed before positional(), so exactly ADDR must remain. The address is parsed before
// the camera is opened, so a bad address fails without any connection. Plain output is eight
// upper-case hex digits; JSON output gives address and value as decimal numbers.
int readReg(Context& ctx, bool sensor) {
    const char* word = sensor ? "read-sensor-reg" : "read-reg";
    bool json = ctx.flag("--json");
    auto args = ctx.positional();
    if (args.size() != 1) return ctx.fail(std::string("usage: ") + word + " ADDR");
    auto addr = parseU32(args[0]);
    if (!addr) return ctx.fail("bad address: " + args[0]);
    qv::cli::Camera cam;
    if (!cam.open(ctx)) return ctx.fail(cam.error());
    std::uint32_t value = 0;
    // sensor chooses between the sensor and ISP register calls. The failure text quotes the
    // address exactly as it was typed.
    bool ok = sensor ? cam.dev().ReadSensorReg(*addr, value) : cam.dev().ReadReg(*addr, value);
    if (!ok) return ctx.fail(cam.failure(std::string(word) + " " + args[0] + " failed"));
    if (json) {
        qv::cli::Json j;
        j.beginObject().field("address", *addr).field("value", value).endObject();
        std::fprintf(ctx.out, "%s\n", j.str().c_str());
    } else {
        std::fprintf(ctx.out, "0x%08X\n", value);
    }
    return 0;
}

// Both numbers are validated before the camera is opened. Success prints nothing and returns 0.
int writeReg(Context& ctx, bool sensor) {
    const char* word = sensor ? "write-sensor-reg" : "write-reg";
    auto args = ctx.positional();
    if (args.size() != 2) return ctx.fail(std::string("usage: ") + word + " ADDR VALUE");
    auto addr = parseU32(args[0]);
    if (!addr) return ctx.fail("bad address: " + args[0]);
    auto value = parseU32(args[1]);
    if (!value) return ctx.fail("bad value: " + args[1]);
    qv::cli::Camera cam;
    if (!cam.open(ctx)) return ctx.fail(cam.error());
    bool ok = sensor ? cam.dev().WriteSensorReg(*addr, *value) : cam.dev().WriteReg(*addr, *value);
    if (!ok) return ctx.fail(cam.failure(std::string(word) + " " + args[0] + " failed"));
    return 0;
}

// The four words share two handlers; each lambda fixes the sensor argument.
qv::cli::Registrar r1({"read-reg", "  read-reg ADDR [--json]       read an ISP register",
                       [](Context& c) { return readReg(c, false); }});
qv::cli::Registrar r2({"write-reg", "  write-reg ADDR VALUE         write an ISP register",
                       [](Context& c) { return writeReg(c, false); }});
qv::cli::Registrar r3({"read-sensor-reg", "  read-sensor-reg ADDR [--json] read a sensor register",
                       [](Context& c) { return readReg(c, true); }});
qv::cli::Registrar r4({"write-sensor-reg", "  write-sensor-reg ADDR VALUE  write a sensor register",
                       [](Context& c) { return writeReg(c, true); }});

}  // namespace
