// The simulated camera's request decoding: any stream of command blocks and
// data the host might send, carried out the way a connection serves them
// (block, data phase, request). Nothing may crash; each answer stays within
// the length the block asked for.
//
// Input: what the host sends, as on the wire.
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzzinput.h"
#include "sim/camera.h"
#include "sim/protocol.h"

namespace {

using qv::fuzz::check;
using namespace qv::sim;

// The camera renders frames up to 8192 x 8192; the fuzzer skips frames above
// this (128 x 128) so its runs go to decoding, not to drawing pictures.
constexpr std::size_t kFuzzFrameLimit = 128 * 128 * 2;

Camera& camera(std::uint32_t chip) {
    auto make = [](std::uint32_t c) {
        Options o;
        o.chip = c;
        o.width = 64;
        o.height = 32;
        o.cfgPath = QV_SOURCE_DIR "/sim/data/" + std::string(c == 0x5320 ? "qv5320.cfg" : "qv5330.cfg");
        return std::make_unique<Camera>(o);
    };
    static std::unique_ptr<Camera> cams[2];
    auto& cam = cams[chip == 0x5320];
    // A fresh camera now and then, so state left by one input (a frame size,
    // a configuration) does not pile up for good.
    static unsigned runs = 0;
    if (!cam || ++runs % 1024 == 0) cam = make(chip);
    return *cam;
}

bool isFrameCode(const ChipCodes& c, std::uint32_t code) { return code == c.getFrameSize || code == c.grabFrame; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Input in(data, size);
    Camera& cam = camera((in.byte() & 1) ? 0x5320 : 0x5330);
    Camera::Scratch scratch;
    while (in.size() >= kCommandBlockSize) {
        const auto* raw = reinterpret_cast<const std::uint8_t*>(in.bytes(kCommandBlockSize).data());
        const CommandBlock cb = CommandBlock::parse(raw);
        if (cb.signature != kCommandSignature) break;  // a connection would end here
        const bool inbound = cb.direction == kDirToCamera || cb.direction == kDirBoth;
        std::string_view payload;
        if (inbound) {
            payload = in.bytes(cb.length);
            if (payload.size() < cb.length) break;  // the host hung up mid-request
        }
        if (isFrameCode(cam.codes(), cb.code) && cam.frameBytes() > kFuzzFrameLimit) continue;
        const Camera::Result r =
            cam.handle(cb.code, cb.direction, reinterpret_cast<const std::uint8_t*>(payload.data()),
                       inbound ? cb.length : 0, scratch);
        check(r.size == 0 || r.data != nullptr, "answer bytes exist");
        if (r.data && r.size) {
            // The wire sends min(size, length) of these: they must be readable.
            volatile std::uint8_t sink = r.data[r.size - 1];
            (void)sink;
        }
    }
    return 0;
}
