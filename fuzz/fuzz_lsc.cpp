// The lens shading parameter block: any bytes decode into a model that
// encodes back to the same block (reserved bytes zero), and the model's uses
// (gain at any pixel, the correction of a small picture, the register lists,
// its configuration keys) stay in bounds whatever the block held.
//
// Input: a picture width and height byte, then the block.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "analysis/lsc.h"
#include "fuzz/fuzzinput.h"

namespace {

using namespace qv::analysis;
using qv::fuzz::check;

void checkRoundTrip(std::string_view block, const LscModel& model) {
    const std::vector<std::uint8_t> again = lscParamBlock(model);
    check(again.size() == kLscParamBlockSize, "block size");
    for (std::size_t i = 0; i < kLscParamBlockSize; ++i) {
        const bool reserved = i >= 1 && i < 4;
        check(again[i] == (reserved ? 0 : std::uint8_t(block[i])), "block round trip");
    }
}

void checkKeys(const LscModel& model) {
    std::map<std::string, std::string> keys;
    for (const auto& [k, v] : lscSaveKeys(model)) keys[k] = v;
    const LscModel back = lscLoadKeys([&](const std::string& k, const std::string& def) {
        auto it = keys.find(k);
        return it == keys.end() ? def : it->second;
    });
    check(back == model, "keys round trip");
}

void useModel(const LscModel& model, int W, int H) {
    for (int y : {0, H / 2, H - 1})
        for (int x : {0, W / 2, W - 1}) lscGainAt(model, W, H, x, y);
    std::vector<std::uint32_t> in(std::size_t(W) * std::size_t(H), 0x80000), out(in.size());
    lscCorrect(in.data(), out.data(), W, H, model);
    for (std::uint32_t v : out) check(v <= 0xFFFFF, "20-bit output");
    lscRegisterLists(model, W, H, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qv::fuzz::Input in(data, size);
    const int W = 2 + 2 * (in.byte() % 16), H = 2 + 2 * (in.byte() % 16);  // every octant, few pixels
    const std::string_view block = in.rest();
    LscModel model = lscDefaultModel();
    const bool ok = lscParseParamBlock(reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), model);
    check(ok == (block.size() >= kLscParamBlockSize), "blocks of full size decode");
    if (!ok) {
        check(model == lscDefaultModel(), "a short block leaves the model");
        return 0;
    }
    checkRoundTrip(block, model);
    checkKeys(model);
    useModel(model, W, H);
    return 0;
}
