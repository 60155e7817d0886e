// qvispctl info: which camera answers at --host/--port.
#include <unistd.h>

#include <cstdlib>

#include "cli/camera.h"
#include "cli/json.h"

namespace {

// The sensor is named in the camera's configuration file: fetch it into a
// private temporary file and read it from there. On failure returns false
// with the reason in error.
bool sensorFromCamera(qv::cli::Camera& cam, std::string& sensor, std::string& error) {
    char tmpl[] = "/tmp/qvispctl-info-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) {
        error = "cannot create a temporary file in /tmp";
        return false;
    }
    ::close(fd);
    const bool ok = cam.dev().DownloadCfg(tmpl);
    ::unlink(tmpl);
    if (!ok) {
        error = cam.failure("downloading the configuration file failed");
        return false;
    }
    sensor = cam.dev().sensorName;
    return true;
}

int run(qv::cli::Context& ctx) {
    bool json = ctx.flag("--json");
    if (!ctx.positional().empty()) return ctx.fail("info takes no arguments");
    qv::cli::Camera cam;
    if (!cam.open(ctx)) return ctx.fail(cam.error());
    auto& dev = cam.dev();
    std::string sensor, error;
    if (!sensorFromCamera(cam, sensor, error)) return ctx.fail(error);
    if (json) {
        qv::cli::Json j;
        j.beginObject()
            .field("chipId", cam.chipId())
            .field("kind", dev.kindIndex)
            .field("name", dev.DisplayName())
            .field("version", dev.VersionString())
            .field("sensor", sensor)
            .endObject();
        std::fprintf(ctx.out, "%s\n", j.str().c_str());
    } else {
        std::fprintf(ctx.out, "chip id: 0x%04X\nkind: %d %s\nversion: %s\nsensor: %s\n", cam.chipId(),
                     dev.kindIndex, dev.DisplayName().c_str(), dev.VersionString().c_str(), sensor.c_str());
    }
    return 0;
}

qv::cli::Registrar reg({"info",
                        "  info [--json]                chip id, kind, driver version and sensor of the camera",
                        run});

}  // namespace
