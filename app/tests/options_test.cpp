// The command line of the tool.
#include <gtest/gtest.h>

#include "app/options.h"

// Each case parses a command line and, when it is valid, checks the bench length, the soak length
// and the bench picture size.
TEST(AppOptions, MeasuringModesAndTheirMistakes) {
    struct Case {
        QStringList args;
        bool ok;
        int benchSeconds, soakMinutes, width, height;
    };
    // "--soak" alone leaves the bench at 10 seconds and the size at 1920x1080; 640x480 is accepted
    // but 641x480 is refused; a zero soak, a non-number or a negative bench fails.
    const Case cases[] = {
        {{"--bench", "5"}, true, 5, 0, 1920, 1080},
        {{"--soak", "60"}, true, 10, 60, 1920, 1080},
        {{"--soak", "2", "--bench-size", "640x480"}, true, 10, 2, 640, 480},
        {{"--soak", "0"}, false, 0, 0, 0, 0},
        {{"--soak", "an hour"}, false, 0, 0, 0, 0},
        {{"--bench", "-1"}, false, 0, 0, 0, 0},
        {{"--bench", "1", "--bench-size", "641x480"}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        qv::app::AppOptions o;
        QString error;
        const bool ok = qv::app::ParseAppOptions(QStringList{"qvisptool"} + c.args, o, &error);
        EXPECT_EQ(ok, c.ok) << c.args.join(' ').toStdString();
        // An error text is filled in exactly when parsing fails.
        EXPECT_EQ(error.isEmpty(), c.ok) << c.args.join(' ').toStdString();
        // The values are checked only when both the parse and the case say success.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(o.benchSeconds, c.benchSeconds);
        EXPECT_EQ(o.soakMinutes, c.soakMinutes);
        EXPECT_EQ(o.benchWidth, c.width);
        EXPECT_EQ(o.benchHeight, c.height);
    }
}
