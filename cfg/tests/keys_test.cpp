/*
 * Checks the key helpers: section readers that match section names without regard to case and fall
 * back to the caller's default, and setKeys writing keys in order.
 */
#include <gtest/gtest.h>

#include "cfg/ini.h"
#include "cfg/keys.h"

using namespace qv::cfg;

TEST(Keys, ASectionReaderReadsItsSectionOnlyAndFallsBackToTheDefault) {
    IniFile ini;
    ini.parse("[GAMMA]\nmode = 2 \n[AE]\nmode=7\n");
    KeyReader gamma = sectionReader(ini, "gamma");
    EXPECT_EQ(gamma("mode", "0"), "2");
    EXPECT_EQ(gamma("missing", "5"), "5");
    EXPECT_EQ(sectionReader(ini, "LS")("mode", "9"), "9");
    EXPECT_EQ(emptyReader()("mode", "3"), "3");
}

TEST(Keys, SetKeysWritesInOrderAndStopsAtARefusedKey) {
    IniFile ini;
    EXPECT_TRUE(setKeys(ini, "LS", {{"a", "1"}, {"b", "2,3"}}));
    EXPECT_EQ(ini.text(), "[LS]\na=1\nb=2,3\n");
    // Keys before the refused one stay written; those after it are never set.
    EXPECT_FALSE(setKeys(ini, "LS", {{"c", "4"}, {"bad=key", "5"}, {"d", "6"}}));
    EXPECT_TRUE(ini.hasKey("LS", "c"));
    EXPECT_FALSE(ini.hasKey("LS", "d"));
}
