// --chip: one spelling for every subcommand that takes it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli/chipoption.h"
#include "cli/tests/qvispctl_run.h"

namespace {

using qv::Chip;

// One row of the spelling table: the text given to chipFromText, and the chip it must name or
// nullopt when the text must be refused.
struct ChipCase {
    const char* text;
    std::optional<Chip> chip;
};

class ChipSpelling : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ChipSpelling, NamesTheFamily) {
    const ChipCase& c = GetParam();
    // The text is streamed on failure, so a failing row names itself.
    EXPECT_EQ(qv::chipFromText(c.text), c.chip) << c.text;
}

// The 5310 and 5330 spellings both name QV5310. The qv prefix is optional and capitals are
// accepted. An empty string, a bare prefix, a wrong digit, a leading stray letter and an extra
// digit are all refused, so the whole text must match.
INSTANTIATE_TEST_SUITE_P(Table, ChipSpelling,
                         ::testing::Values(ChipCase{"5310", Chip::QV5310}, ChipCase{"5330", Chip::QV5310},
                                           ChipCase{"qv5310", Chip::QV5310}, ChipCase{"qv5330", Chip::QV5310},
                                           ChipCase{"5320", Chip::QV5320}, ChipCase{"qv5320", Chip::QV5320},
                                           ChipCase{"", std::nullopt}, ChipCase{"qv", std::nullopt},
                                           ChipCase{"QV5320", Chip::QV5320}, ChipCase{"5321", std::nullopt},
                                           ChipCase{"x5320", std::nullopt}, ChipCase{"53200", std::nullopt}));

// readChip changes chip only when it succeeds with a text. An absent option returns true unless
// the fourth argument requires it. A bad spelling fails with its own message and leaves QV5320 in
// place.
TEST(ChipOption, AbsentKeepsTheDefaultUnlessRequired) {
    Chip chip = Chip::QV5320;
    std::string error;
    EXPECT_TRUE(qv::cli::readChip(std::nullopt, chip, error));
    EXPECT_EQ(chip, Chip::QV5320);
    EXPECT_FALSE(qv::cli::readChip(std::nullopt, chip, error, true));
    EXPECT_EQ(error, "missing --chip 5310|5320");
    EXPECT_FALSE(qv::cli::readChip(std::string("5321"), chip, error));
    EXPECT_EQ(error, "bad --chip: 5321 (5310 or 5320)");
    EXPECT_EQ(chip, Chip::QV5320);
}

class ChipSubcommands : public qv::test::QvispctlRun {};

// Every subcommand with --chip reads both spellings the same way.
TEST_F(ChipSubcommands, AcceptTheSameSpellings) {
    for (const char* spelling : {"5320", "qv5320"}) {
        auto drc = qvispctl({"drc", "apply", "--chip", spelling});
        ASSERT_EQ(drc.status, 0) << spelling;
        EXPECT_NE(drc.out.find("\"chip\":\"QV5320\""), std::string::npos) << drc.out.substr(0, 100);
        auto lsc = qvispctl({"lsc", "plan", "--chip", spelling, "--size", "320x240"});
        ASSERT_EQ(lsc.status, 0) << spelling;
        // lsc plan shows the chip only through the parameter code, which must be the same for both
        // spellings.
        EXPECT_NE(lsc.out.find("\"paramCode\":\"0x40046806\""), std::string::npos) << lsc.out.substr(0, 200);
    }
    // lsc plan refuses to run without --chip.
    EXPECT_NE(qvispctl({"lsc", "plan", "--size", "320x240"}).status, 0);
    EXPECT_NE(qvispctl({"drc", "apply", "--chip", "5321"}).status, 0);
}

}  // namespace
