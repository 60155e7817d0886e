// qvispctl convert: a packed YUV 4:2:2 frame (U, Y0, V, Y1) to a picture,
// with the tool's own conversion ("240 Level" studio range by default).
#include <cstdio>
#include <string>

#include "cfg/fileio.h"
#include "cli/command.h"
#include "cli/picture.h"
#include "imaging/formatconversion.h"
#include "imaging/image.h"

namespace {

using qv::cli::Context;

// Splits at the first 'x' or 'X', so "1920x1080" gives w 1920 and h 1080, and "640X480" is
// accepted too. Each side must parse and lie in 1..32768. w and h are written only when both pass.
bool parseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    auto pw = qv::cli::parseInt(text.substr(0, x));
    auto ph = qv::cli::parseInt(text.substr(x + 1));
    if (!pw || !ph || *pw <= 0 || *ph <= 0 || *pw > 32768 || *ph > 32768) return false;
    w = int(*pw);
    h = int(*ph);
    return true;
}

int run(Context& ctx) {
    const auto levelText = ctx.option("--level");
    const auto a = ctx.positional();
    if (a.size() != 3) return ctx.fail("usage: convert IN.yuv WIDTHxHEIGHT OUT.(bmp|png) [--level 240|256]");
    bool full = false;
    // Without --level the studio-range conversion is used. Any text other than "240" or "256" is
    // rejected, so "255" fails.
    if (levelText) {
        if (*levelText == "256")
            full = true;
        else if (*levelText != "240")
            return ctx.fail("--level is 240 (studio range) or 256 (full range), not " + *levelText);
    }
    int w = 0, h = 0;
    if (!parseSize(a[1], w, h)) return ctx.fail("size must be WIDTHxHEIGHT, for example 1920x1080: " + a[1]);

    std::string bytes, error;
    // The switch has a case for each ReadStatus, so a missing file gets its own message and other
    // read errors pass error through.
    switch (qv::cfg::ReadWholeFile(a[0], bytes, &error)) {
    case qv::cfg::ReadStatus::Ok: break;
    case qv::cfg::ReadStatus::Missing: return ctx.fail("no such file: " + a[0]);
    case qv::cfg::ReadStatus::Error: return ctx.fail(error);
    }
    // Packed 4:2:2 takes two bytes per pixel, so 1920x1080 expects 4147200 bytes. The size_t
    // product matters because 32768x32768x2 is 2^31, which would overflow a 32-bit int.
    const std::size_t expected = std::size_t(w) * std::size_t(h) * 2;
    // The byte count must match exactly, so a truncated file or a frame of another size is refused
    // before any conversion.
    if (bytes.size() != expected)
        return ctx.fail(a[0] + " holds " + std::to_string(bytes.size()) + " bytes; a " + a[1] +
                        " frame of packed YUV 4:2:2 holds " + std::to_string(expected));

    qv::BgrImage image(w, h);
    const auto* src = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // --level 256 picks the full-range conversion and everything else the studio-range one. Both
    // write BGR into the image's buffer, which BgrImage(w, h) sized to match.
    const bool ok = full ? qv::UyvyToBgrFull(src, image.data.data(), w, h, true)
                         : qv::UyvyToBgrLimited(src, image.data.data(), w, h, true);
    if (!ok) return ctx.fail("conversion failed");
    // The output format is left to savePicture, which is given the path as typed.
    if (!qv::cli::savePicture(a[2], image, error)) return ctx.fail(error);
    return 0;
}

qv::cli::Registrar reg({"convert",
                        "  convert IN.yuv WIDTHxHEIGHT OUT.(bmp|png) [--level 240|256]\n"
                        "                               turn a packed U,Y0,V,Y1 frame into a picture\n"
                        "                               (240: studio range, the default; 256: full range)",
                        run});

}  // namespace
