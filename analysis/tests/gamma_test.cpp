/*
 * Tests the gamma curve core: building a 32-point table from a sampled formula, loading a Context
 * through a KeyReader, packing a table into register writes, editing control points by drag, and
 * writing keys back. Each test starts from load and then changes that Context's controls, curve
 * and tables in place through dragStep, releaseDrag, rebuildManual or reset. kDefaultIndex and
 * kDefaultValue are the table that the manual formula must reproduce with gamma 22, black 0 and
 * contrast 100.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "analysis/gamma.h"

using namespace qv::analysis;
using namespace qv::analysis::gamma;

namespace {

// Wraps a key map as a KeyReader. The lambda holds its own copy of the map, so the reader stays
// usable after the argument is gone. Any key not in the map yields the caller's default.
KeyReader reader(std::map<std::string, std::string> keys) {
    return [keys](const std::string& k, const std::string& d) {
        auto it = keys.find(k);
        return it == keys.end() ? d : it->second;
    };
}

// Index words expected of the default table. Load must also keep them as keptIndex, and keys
// writes them as hex text in entry 6.
const std::array<std::uint16_t, 16> kDefaultIndex = {0x300, 0x108, 0x10a, 0xc,  0xd,  0xe,  0xf,  0x10,
                                                     0x11,  0x12,  0x13,  0x14, 0x15, 0x16, 0x17, 0x318};
// Expected output levels, one per table point, rising from 27 at the first point to 255 at the
// last.
const std::array<std::uint16_t, 32> kDefaultValue = {27,  38,  45,  52,  57,  62,  67,  71,  86,  98,  109,
                                                     119, 136, 151, 164, 176, 187, 197, 207, 216, 224, 233,
                                                     240, 248, 249, 250, 251, 251, 252, 253, 254, 255};

}  // namespace

TEST(Gamma, DefaultListsEqualTableBuiltFromManual22) {
    Table t = buildTable(samples(kManual, 22, 0, 100));
    EXPECT_EQ(t.indexWord, kDefaultIndex);
    EXPECT_EQ(t.value, kDefaultValue);
    // positions 32..256 step 32; 384, 512; 640, 768; 1024..3840 step 256; 3872..4096 step 32
    std::vector<int> xs;
    // The four runs give 8 + 4 + 12 + 8 = 32 positions: fine steps near both ends and coarse steps
    // in the middle.
    for (int x = 32; x <= 256; x += 32) xs.push_back(x);
    xs.insert(xs.end(), {384, 512, 640, 768});
    for (int x = 1024; x <= 3840; x += 256) xs.push_back(x);
    for (int x = 3872; x <= 4096; x += 32) xs.push_back(x);
    ASSERT_EQ(xs.size(), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(t.x[i], xs[i]) << i;
}

TEST(Gamma, EmptyConfigurationGivesDefaultContextAndRegisters) {
    Context c = load(reader({}));
    EXPECT_EQ(c.type, kManual);
    EXPECT_EQ(c.gamma, 22);
    EXPECT_EQ(c.black, 0);
    EXPECT_EQ(c.contrast, 100);
    ASSERT_EQ(c.controls.size(), 2u);
    EXPECT_EQ(c.controls.at(0).y, 0);
    EXPECT_EQ(c.controls.at(4096).y, 255);
    // The 21 writes start with four words at 996..1008. Each packs the low bytes of four index
    // words, lowest first, so 0x300, 0x108, 0x10a and 0xc give 0x0C0A0800. One word at 1012
    // follows. Then come sixteen words from 6144, each holding two values with the first in the
    // low half: 27 = 0x1B and 38 = 0x26.
    auto regs = registers(c.tables[kManual]);
    ASSERT_EQ(regs.size(), 21u);
    EXPECT_EQ(regs[0], (RegWrite{996, 0x0C0A0800}));
    EXPECT_EQ(regs[1], (RegWrite{1000, 0x100F0E0D}));
    EXPECT_EQ(regs[2], (RegWrite{1004, 0x14131211}));
    EXPECT_EQ(regs[3], (RegWrite{1008, 0x18171615}));
    EXPECT_EQ(regs[4], (RegWrite{1012, 0xC0000017}));
    EXPECT_EQ(regs[5], (RegWrite{6144, 0x0026001B}));
    EXPECT_EQ(regs[20].address, 6144u + 60);
    EXPECT_EQ(c.keptValues, kDefaultValue);
    EXPECT_EQ(c.keptIndex, kDefaultIndex);
}

TEST(Gamma, FormulasAtTheirEnds) {
    EXPECT_EQ(bt709(0), 0);
    EXPECT_EQ(srgb(0), 0);
    EXPECT_EQ(manual(0, 22, 0, 100), 0);
    // the power law divides by 4097, so the top code stays just below 255
    EXPECT_EQ(bt709(4095), 254);
    EXPECT_EQ(srgb(4095), 254);
    EXPECT_EQ(manual(4095, 22, 0, 100), 255);
    // the toe of BT.709 is linear below code 73
    EXPECT_LT(bt709(72), bt709(73) + 1);
    // contrast 300 bends the curve by up to 31 levels
    EXPECT_NE(manual(1000, 22, 0, 300), manual(1000, 22, 0, 100));
    // every built table has 32 points ending at 4096
    for (int f = 0; f < 3; ++f) {
        // Passing only the type covers types 0..2; the default Context reports kManual and its key
        // writes it as "2". indexWordsValid must accept every built index.
        Table t = buildTable(samples(f));
        EXPECT_TRUE(indexWordsValid(t.indexWord));
        EXPECT_EQ(t.x[31], 4096);
    }
}

TEST(Gamma, KeysRoundTrip) {
    Context c = load(reader({}));
    // A third control at (1000,150) goes into the keys. Entry 5 then lists every control as x,y in
    // ascending x, with a trailing comma.
    c.controls.emplace(1000, Control{1000, 150});
    KeyTexts k = keys(c);
    ASSERT_EQ(k.size(), 8u);
    EXPECT_EQ(k[0], (std::pair<std::string, std::string>{"VirtualType", "2"}));
    EXPECT_EQ(k[4].second, "3");
    EXPECT_EQ(k[5].second, "0,0,1000,150,4096,255,");
    EXPECT_EQ(k[6].second, "0x300,0x108,0x10a,0xc,0xd,0xe,0xf,0x10,0x11,0x12,0x13,0x14,0x15,0x16,0x17,0x318");
    std::map<std::string, std::string> m(k.begin(), k.end());
    // Reloading from exactly the written pairs must give back all three controls and an identical
    // manual table.
    Context d = load(reader(m));
    EXPECT_EQ(d.controls.size(), 3u);
    EXPECT_EQ(d.tables[kManual], c.tables[kManual]);
}

TEST(Gamma, LoadedOutOfRangeValuesAreLimited) {
    // gamma 0 would divide by zero, type 7 would index past the tables
    Context c = load(reader({{"VirtualGamma", "0"}, {"VirtualType", "7"}, {"VirtualContrast", "5000"},
                             {"VirtualBlack", "-3"}}));
    // Each value is pulled to its nearest bound: gamma up to 10, type down to 2, contrast down to
    // 300, black up to 0.
    EXPECT_EQ(c.gamma, 10);
    EXPECT_EQ(c.type, 2);
    EXPECT_EQ(c.contrast, 300);
    EXPECT_EQ(c.black, 0);
    for (float v : c.curve) EXPECT_TRUE(std::isfinite(v));
}

TEST(Gamma, InvalidIndexWordsKeepTheBuiltTable) {
    // Five 0x300 words followed by zeros fail the index check, so load keeps the index built from
    // the formula instead of the key.
    Context c = load(reader({{"index", "0x300,0x300,0x300,0x300,0x300,0,0,0,0,0,0,0,0,0,0,0"}}));
    EXPECT_EQ(c.tables[kManual].indexWord, kDefaultIndex);
    // A lone word 0x400 is rejected as well.
    EXPECT_FALSE(indexWordsValid({0x400}));
}

TEST(Gamma, EndPointDragKeepsItsAxis) {
    Context c = load(reader({}));
    // Dragging the x = 4096 endpoint returns the same key and keeps its x at 4096. Only the new y
    // is taken, and it becomes the table's last value.
    int k = dragStep(c, 4096, 3000, 200);
    EXPECT_EQ(k, 4096);
    EXPECT_EQ(c.controls.at(4096).x, 4096);
    EXPECT_EQ(c.controls.at(4096).y, 200);
    EXPECT_EQ(c.tables[kManual].value[31], 200);

    c.controls.emplace(2000, Control{2000, 180});
    // The x = 0 endpoint works the other way round: its x follows the drag to 500 while y stays 0.
    // Curve entry j stands for code 16 j, so entries 1..31 (up to code 496) must all be zero.
    k = dragStep(c, 0, 500, 40);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(c.controls.at(0).y, 0);
    EXPECT_EQ(c.controls.at(0).x, 500);
    for (int j = 1; 16 * j <= 500; ++j) EXPECT_EQ(c.curve[j], 0.f) << j;
}

TEST(Gamma, DraggedPointStopsOneCodeFromItsNeighbour) {
    Context c = load(reader({}));
    c.controls.emplace(1000, Control{1000, 120});
    c.controls.emplace(2000, Control{2000, 180});
    // drag the 2000 point far left, onto the 1000 point's x but not near it
    int k = dragStep(c, 2000, 900, 250);
    EXPECT_EQ(k, 2000);
    // The point stops at its neighbour's x plus one, 1001, so x stays strictly increasing. The key
    // stays 2000 until releaseDrag re-keys the point under its x.
    EXPECT_EQ(c.controls.at(2000).x, 1001);
    for (float v : c.curve) EXPECT_TRUE(std::isfinite(v));
    int key = releaseDrag(c, k, 900, 250);
    EXPECT_EQ(key, 1001);
    EXPECT_TRUE(c.controls.count(1001));
}

TEST(Gamma, NearPointsMerge) {
    Context c = load(reader({}));
    c.controls.emplace(1000, Control{1000, 120});
    c.controls.emplace(2000, Control{2000, 180});
    // Dropping at (1040,121) lands near the (1000,120) point, so the two merge. The neighbour's
    // key is returned, four points become three, and the survivor is marked hovered.
    int k = dragStep(c, 2000, 1040, 121);
    EXPECT_EQ(k, 1000);
    EXPECT_EQ(c.controls.size(), 3u);
    EXPECT_EQ(c.controls.at(1000).colour, kColourHovered);
}

TEST(Gamma, ParameterChangeSnapsOnlyWithMoreThanTwoPoints) {
    Context c = load(reader({}));
    c.gamma = 18;
    // With only the two endpoints, a parameter change leaves them where they are.
    rebuildManual(c);
    EXPECT_EQ(c.controls.at(4096).y, 255);
    EXPECT_EQ(c.controls.size(), 2u);
    // Once a third point exists, rebuildManual snaps its x to the nearest multiple of 16 (1007
    // becomes 1008, curve entry 63) and moves its y onto the new curve there. loaded is cleared.
    c.controls.emplace(1007, Control{1007, 3});
    rebuildManual(c);
    EXPECT_EQ(c.controls.at(1007).x, 1008);
    EXPECT_EQ(c.controls.at(1007).y, int(c.curve[63]));
    EXPECT_FALSE(c.loaded);
}

TEST(Gamma, ResetRestoresKeptTable) {
    Context c = load(reader({}));
    c.controls.emplace(2000, Control{2000, 100});
    // The drag changes the manual table; reset then puts back the keptValues and keptIndex saved
    // at load.
    dragStep(c, 2000, 2000, 60);
    EXPECT_NE(c.tables[kManual].value, kDefaultValue);
    reset(c);
    EXPECT_EQ(c.tables[kManual].value, kDefaultValue);
    EXPECT_EQ(c.tables[kManual].indexWord, kDefaultIndex);
}
