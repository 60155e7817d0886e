// qvispctl grab FILE: one frame from the image connection.
#include <cstdio>
#include <string>
#include <vector>

#include "cfg/fileio.h"
#include "cli/camera.h"
#include "cli/picture.h"
#include "imaging/formatconversion.h"

namespace {

using qv::cli::Context;

// Returns the lower-cased text after the last dot. It is empty when there is no dot or the last
// dot belongs to a directory name: "shots/A.PNG" gives "png", and "v1.2/frame" gives "".
std::string extensionOf(const std::string& path) {
    std::size_t dot = path.find_last_of('.');
    std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string e = path.substr(dot + 1);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

int grab(Context& ctx) {
    auto args = ctx.positional();
    if (args.size() != 1) return ctx.fail("usage: grab FILE (.bmp/.png/.jpg/.tif picture, or .raw/.yuv bytes)");
    const std::string& path = args[0];
    const std::string ext = extensionOf(path);
    // .raw and .yuv keep the bytes as received, and the rest are picture formats. An unknown
    // extension fails before the camera is opened.
    const bool rawBytes = ext == "raw" || ext == "yuv";
    if (!rawBytes && ext != "bmp" && ext != "png" && ext != "jpg" && ext != "jpeg" && ext != "tif" &&
        ext != "tiff")
        return ctx.fail("grab saves .bmp, .png, .jpg, .tif, .raw or .yuv files, not " + path);

    qv::cli::Camera cam;
    if (!cam.open(ctx)) return ctx.fail(cam.error());
    auto& dev = cam.dev();
    int w = 0, h = 0;
    // The buffer is sized from the frame size the camera reports now, two bytes per pixel.
    if (!dev.GetFrameSize(w, h)) return ctx.fail(cam.failure("reading the frame size failed"));
    // Packed YUV 4:2:2 (or raw Bayer): 2 bytes per pixel.
    std::vector<std::uint8_t> frame(std::size_t(w) * std::size_t(h) * 2);
    // A return of 0 from GrabFrame counts as failure.
    if (dev.GrabFrame(frame.data(), std::uint32_t(frame.size())) == 0)
        return ctx.fail(cam.failure("grabbing a frame failed"));
    std::string error;
    if (rawBytes) {
        const std::string bytes(reinterpret_cast<const char*>(frame.data()), frame.size());
        if (!qv::cfg::WriteFileAtomic(path, bytes, &error)) return ctx.fail(error);
    } else {
        // A picture needs YUV frames; with the raw output path (register 0x0C
        // bits 14..12 = 7) the bytes are Bayer data.
        std::uint32_t path0C = 0;
        // If the register cannot be read, the check is skipped and the frame is converted as YUV.
        if (dev.ReadReg(qv::reg::kOutputPath, path0C) && qv::reg::outputIsRaw(path0C))
            return ctx.fail("the camera sends raw Bayer frames (register 0x0C); save them as .raw");
        qv::BgrImage picture(w, h);
        // Pictures always use the studio-range conversion; grab has no --level option.
        if (!qv::UyvyToBgrLimited(frame.data(), picture.data.data(), w, h, true))
            return ctx.fail("converting the frame failed");
        if (!qv::cli::savePicture(path, picture, error)) return ctx.fail(error);
    }
    // On success the frame size is printed, such as "1280x720".
    std::fprintf(ctx.out, "%dx%d\n", w, h);
    return 0;
}

qv::cli::Registrar r({"grab", "  grab FILE                    save one frame: .bmp (24-bit)/.png/.jpg/.tif converted at\n"
                      "                               240 level, or .raw/.yuv: the packed YUV 4:2:2 bytes",
                      grab});

}  // namespace
