// Picture loading for the measurement and calibration commands: any file
// either loads as a whole 24-bit picture or fails with a reason, and the
// loaded picture can be measured.
//
// Input: the file's bytes (the first byte picks the extension it gets).
#include <QCoreApplication>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "analysis/histogram.h"
#include "cfg/fileio.h"
#include "cli/picture.h"
#include "fuzz/fuzzinput.h"

namespace {

using qv::fuzz::check;

constexpr std::size_t kMeasuredPixels = 1u << 16;
const char* const kExtensions[] = {".bmp", ".png", ".jpg", ".tif", ".ppm", ".gif"};

std::string pictureFolder() {
    char tmpl[] = "/dev/shm/fuzz_picture_XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    return dir ? dir : "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Qt finds its image format plugins through the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = pictureFolder();
    qv::fuzz::Input in(data, size);
    const char* ext = kExtensions[in.byte() % std::size(kExtensions)];
    const std::string path = folder + "/picture" + ext;
    check(qv::cfg::WriteFileAtomic(path, std::string(in.rest())), "write the picture file");

    qv::BgrImage image;
    std::string error;
    if (!qv::cli::loadPicture(path, image, error)) {
        check(!error.empty(), "a failed load says why");
        return 0;
    }
    check(image.data.size() == image.stride() * std::size_t(std::max(image.height, 0)), "whole picture");
    // Measuring a legitimately huge picture only takes long; the loading is
    // what is under test.
    if (image.empty() || std::size_t(image.width) * std::size_t(image.height) > kMeasuredPixels) return 0;
    qv::analysis::HistogramResult hist;
    qv::analysis::measureHistogram(image, qv::analysis::Roi{0, 0, image.width, image.height}, hist);
    return 0;
}
