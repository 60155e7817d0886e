// The lab's light box: its packets, what it answers, what a malformed packet
// does (nothing but a count), and the light its levels make.
#include <gtest/gtest.h>

#include "sim/lightbox.h"
#include "sim/model.h"

using namespace qv::sim;

namespace {
using Bytes = std::vector<std::uint8_t>;
Bytes ack(std::uint8_t command) { return {0xA5, 0x00, 0x00, command, 0x00, 0x00, 0x00, 0x03}; }
const Bytes kInit{0x5A, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x03};
const Bytes kStatus{0x5A, 0x06, 0x01, 0x01, 0x01, 0x03};
const Bytes kLevels{0x5A, 0x0E, 0x01, 0x02, 0x00, 0x2F, 0x01, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03};
}  // namespace

TEST(LightBox, AnswersItsThreeCommandsAndIgnoresWhatIsMalformed) {
    LightBoxProtocol box;
    std::vector<BoxLevels> seen;
    box.onLevels = [&](const BoxLevels& l) { seen.push_back(l); };
    EXPECT_EQ(box.feed(kInit.data(), kInit.size()), ack(1));
    EXPECT_TRUE(box.initialised());
    EXPECT_EQ(box.feed(kStatus.data(), kStatus.size()), ack(2));
    // A levels packet in two pieces: the box waits for the rest.
    EXPECT_TRUE(box.feed(kLevels.data(), 5).empty());
    EXPECT_EQ(box.feed(kLevels.data() + 5, kLevels.size() - 5), ack(3));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (BoxLevels{303, 184, 0, 0}));

    const Bytes bad[] = {
        {0x11, 0x22},                                      // bytes before a packet
        {0x5A, 0x06, 0x01, 0x01, 0x01, 0x04},              // wrong end byte
        {0x5A, 0x02},                                      // length too short to be a packet
        {0x5A, 0x07, 0x01, 0x01, 0x01, 0x00, 0x03},        // no such command
        {0x5A, 0x08, 0x01, 0x01, 0x00, 0x00, 0x12, 0x03},  // initialise with two different flags
    };
    int count = 0;
    for (const Bytes& b : bad) {
        ++count;
        EXPECT_TRUE(box.feed(b.data(), b.size()).empty()) << count;
        EXPECT_EQ(box.malformed(), count);
    }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(box.feed(kStatus.data(), kStatus.size()), ack(2)) << "the box still answers";
}

TEST(LightBox, LevelsGiveADefiniteTemperatureAndLevel) {
    struct Case {
        BoxLevels levels;
        float kelvinLo, kelvinHi, level;
    };
    const Case cases[] = {
        {{400, 0, 0, 0}, 2600, 2800, 1.0f},    // the 2700 K channel alone
        {{0, 0, 400, 0}, 6300, 6700, 1.0f},    // the 6500 K channel alone
        {{0, 0, 0, 200}, 8700, 9300, 0.5f},    // the 9000 K channel alone
        {{303, 184, 0, 0}, 2900, 3400, 1.2175f},
        {{0, 0, 154, 600}, 8000, 9000, 1.885f},
        {{10, 10, 10, 10}, 4000, 6000, 0.1f},
    };
    for (const Case& c : cases) {
        const BoxLight b = boxLight(c.levels);
        EXPECT_GE(b.kelvin, c.kelvinLo) << c.levels[0] << "," << c.levels[3];
        EXPECT_LE(b.kelvin, c.kelvinHi) << c.levels[0] << "," << c.levels[3];
        EXPECT_NEAR(b.level, c.level, 1e-4);
    }
    EXPECT_EQ(boxLight({0, 0, 0, 0}).level, 0.0f);
    // More of the cooler channels, a higher temperature.
    EXPECT_LT(boxLight({0, 0, 260, 89}).kelvin, boxLight({0, 0, 222, 126}).kelvin);
}

TEST(LightBox, ItsLevelsLightTheLabAndStatusShowsThem) {
    Model m(1);
    m.setLightBoxLevels({0, 0, 0, 400});
    EXPECT_NEAR(m.light().kelvin, boxLight({0, 0, 0, 400}).kelvin, 1);
    EXPECT_FLOAT_EQ(m.lightLevel(), 1.0f);
    m.lightBoxMalformed();
    const std::string s = m.status();
    EXPECT_NE(s.find("box=0,0,0,400"), std::string::npos) << s;
    EXPECT_NE(s.find("box_malformed=1"), std::string::npos) << s;
    m.setLightBoxLevels({0, 0, 0, 0});
    EXPECT_EQ(m.lightLevel(), 0.0f) << "a dark box darkens the lab";
}
