/*
 * Feeds log lines to LogCompressor and checks the short form it returns. A line that resembles a
 * recent one becomes a letter for how many lines back that one is, A for the last, followed by
 * what differs in time and text; other lines come back whole. The compressor remembers what it was
 * given, so the order of the calls decides each result.
 */
#include "foundation/log/log_compressor.h"

#include <gtest/gtest.h>

namespace {

// A log line with the time prefix the logger writes.
std::string Line(int h, int m, int s, int ms, const std::string& text) {
    char prefix[32];
    // The prefix is 21 characters long while the milliseconds fit in seven digits. The positions
    // in the expected results count from the start of this prefix.
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d (%7d ms)", h, m, s, ms);
    return prefix + text;
}

TEST(LogCompressor, RepeatedLineWithSameMillisecondsIsOneMarker) {
    LogCompressor compressor;
    std::string line = Line(10, 0, 0, 500, " 1 FLOW 2   loading resource files");
    EXPECT_EQ(compressor.Compress(line), line.c_str());
    EXPECT_EQ(compressor.Compress(line), "A");
}

TEST(LogCompressor, RunAgainstTheLineTwoBackFollowsTheSecondDifference) {
    LogCompressor compressor;
    std::string text = " 1 NET 2   valueis 34 here, and some more text";
    std::string changed = text;
    size_t at = changed.find("34");
    changed.replace(at, 2, "12");
    ASSERT_EQ(at + 21, 40u);  // the prefix is 21 characters, the blank after it the 22nd
    compressor.Compress(Line(10, 0, 0, 100, text));
    compressor.Compress(Line(10, 0, 0, 900, " 1 NET 2   something entirely different!!"));
    // B names the line two back, whose text is nearly the same. 15 is 915 minus the 900 of the
    // line in between, |1 is the second that has passed, 40 is where the changed text starts and
    // 12 is the new text.
    EXPECT_EQ(compressor.Compress(Line(10, 0, 1, 915, changed)), "B15|140|12");
}

TEST(LogCompressor, MillisecondsOnlyAndMidnight) {
    LogCompressor compressor;
    compressor.Compress(Line(23, 59, 59, 100, " 1 DATA 1  x=1"));
    // 30 milliseconds later in the same second, so no seconds are given: A, 30, then position 34
    // and the new character 2.
    EXPECT_EQ(compressor.Compress(Line(23, 59, 59, 130, " 1 DATA 1  x=2")), "A3034|2");
    // Past midnight the seconds of the new line count from the previous day.
    EXPECT_EQ(compressor.Compress(Line(0, 0, 1, 160, " 1 DATA 1  x=2")), "A30|2");
}

TEST(LogCompressor, LeavesLinesThatDifferTooMuchOrHaveNoMatch) {
    LogCompressor compressor;
    std::string first = Line(1, 0, 0, 1, " 1 GUI 1  aaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(compressor.Compress(first), first.c_str());
    std::string other_length = Line(1, 0, 0, 2, " 1 GUI 1  short");
    EXPECT_EQ(compressor.Compress(other_length), other_length.c_str());
    // As long as the first line, but the differing run covers most of the text, so the line is
    // returned whole.
    std::string long_run = Line(1, 0, 0, 3, " 1 GUI 1  bbbbbbbbbbbbbbbbbbbbbbbb");
    EXPECT_EQ(compressor.Compress(long_run), long_run.c_str());
    // Shorter than the time prefix itself, so there is nothing to compare by position.
    std::string tiny = "short";
    EXPECT_EQ(compressor.Compress(tiny), "short");
}

TEST(LogCompressor, NamesTheNearestOfEqualCandidatesAndSurvivesTheRingWrapping) {
    LogCompressor compressor;
    for (int i = 0; i < 200; ++i) {
        // The number at the end cycles through 1000, 1001 and 1002. The lines one and two back
        // differ in a single digit, yet the identical line three back must win, and among the
        // identical ones the nearest. The first three lines have no identical line before them and
        // are not checked.
        std::string line = Line(2, 0, 0, 10, " 1 FILE 4   open " + std::to_string(1000 + i % 3));
        String out = compressor.Compress(line);
        if (i >= 3) {
            EXPECT_EQ(out, "C") << i;  // the same text came three lines back
        }
    }
}

}  // namespace
