// qvispctl download-cfg / upload-cfg: the camera's configuration file.
#include <cstdio>
#include <fstream>

#include "cli/camera.h"

namespace {

using qv::cli::Context;

int download(Context& ctx) {
    auto args = ctx.positional();
    // Exactly one path is required, and it is checked before the camera is opened. DownloadCfg
    // then writes the configuration into that path.
    if (args.size() != 1) return ctx.fail("usage: download-cfg FILE");
    qv::cli::Camera cam;
    if (!cam.open(ctx)) return ctx.fail(cam.error());
    if (!cam.dev().DownloadCfg(args[0]))
        return ctx.fail(cam.failure("downloading the configuration into " + args[0] + " failed"));
    return 0;
}

int upload(Context& ctx) {
    bool force = ctx.flag("--force");
    auto args = ctx.positional();
    if (args.size() != 1) return ctx.fail("usage: upload-cfg FILE [--force]");
    const std::string& path = args[0];
    // The file is opened for reading before connecting, so an unreadable path fails without
    // touching the camera.
    if (!std::ifstream(path, std::ios::binary)) return ctx.fail("cannot read " + path);
    qv::cli::Camera cam;
    if (!cam.open(ctx)) return ctx.fail(cam.error());
    // The cast yields null for a device that is not a TMyIspDev, and then the INFO/ISP comparison
    // below is skipped. --force skips it for every device.
    auto* isp = dynamic_cast<qv::TMyIspDev*>(&cam.dev());
    if (!force && isp && !isp->CfgMatches(path))
        return ctx.fail(path + " is not a configuration for " + cam.dev().DisplayName() + " (INFO/ISP is not " +
                        isp->desc().codes.ispType + "; --force sends it anyway)");
    // A refused upload is reported through cam.failure, which builds the message from the camera's
    // state.
    if (!cam.dev().UploadCfg(path)) return ctx.fail(cam.failure("uploading " + path + " failed"));
    return 0;
}

qv::cli::Registrar r1({"download-cfg", "  download-cfg FILE            save the camera's configuration file",
                       download});
qv::cli::Registrar r2({"upload-cfg",
                       "  upload-cfg FILE [--force]    send a configuration file; the camera applies it",
                       upload});

}  // namespace
