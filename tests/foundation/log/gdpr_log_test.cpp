/*
 * Writes audit events through GdprLog under a fake clock and compares the resulting files byte for
 * byte. Events are kept only between Start and Close, and the local date of each event picks the
 * file it goes to. The exact comparison also fixes the column order, the tabs and the line ends.
 */
#include "foundation/log/gdpr_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace {

// The members are built in the order they are declared, and log takes its path from folder, so
// folder must stay above it. The tests do not create the audit folder themselves.
class GdprLogTest : public ::testing::Test {
  protected:
    // 2023-11-14 23:59:58 UTC; the local clock runs one hour ahead on some tests.
    void SetUp() override { clock.realtime_ns = int64_t{1700006398} * kNanosPerSecond; }

    FakeClock clock;
    TempFolder folder;
    GdprLog log{folder.Path() + "/audit/"};
};

TEST_F(GdprLogTest, EachEventIsOneLineInTheFileOfItsDay) {
    log.Start();
    log.Write(GdprSubject::Report, "Sales by family", GdprAction::Read, 3, 1);
    // Three seconds after 23:59:58 is 00:00:01 of the next day, so the log has to change files
    // without a new Start.
    clock.AdvanceNs(3 * kNanosPerSecond);  // past midnight
    log.Write(GdprSubject::Report, "Products", GdprAction::Read, 4, 2);

    // The last argument of Write comes first in the line: the call passes 3, 1 and the columns
    // read 1, 3.
    EXPECT_EQ(TempFolder::Read(folder / "audit/20231114.log"),
              "2023-11-14 23:59:58\t1\t3\tReport\tSales by family\tRead\r\n");
    EXPECT_EQ(TempFolder::Read(folder / "audit/20231115.log"),
              "2023-11-15 00:00:01\t2\t4\tReport\tProducts\tRead\r\n");
}

TEST_F(GdprLogTest, LocalTimeNamesTheDay) {
    // One hour ahead of UTC, 23:59:58 becomes 00:59:58 on the 15th. Both the file name and the
    // time column follow the local clock.
    clock.utc_offset_seconds = 3600;
    log.Start();
    log.Write(GdprSubject::Report, "Products", GdprAction::Read, 1, 1);
    EXPECT_EQ(TempFolder::Read(folder / "audit/20231115.log"),
              "2023-11-15 00:59:58\t1\t1\tReport\tProducts\tRead\r\n");
}

TEST_F(GdprLogTest, ARestartAppendsAndNothingIsWrittenWhileClosed) {
    // Not started yet, so this event is dropped and must not show up in the file later.
    log.Write(GdprSubject::Report, "before", GdprAction::Read, 1, 1);
    log.Start();
    log.Write(GdprSubject::Report, "first", GdprAction::Read, 1, 1);
    log.Close();
    log.Write(GdprSubject::Report, "closed", GdprAction::Read, 1, 1);
    log.Start();
    log.Write(GdprSubject::Report, "second", GdprAction::Read, 1, 1);

    const std::string text = TempFolder::Read(folder / "audit/20231114.log");
    EXPECT_EQ(text,
              "2023-11-14 23:59:58\t1\t1\tReport\tfirst\tRead\r\n"
              "2023-11-14 23:59:58\t1\t1\tReport\tsecond\tRead\r\n");
}

TEST_F(GdprLogTest, ASubjectCannotForgeAFieldOrALine) {
    log.Start();
    // A tab separates columns and a line end separates events, so each such character in the
    // subject becomes one blank. The \r\n therefore gives two blanks, and the text stays one field
    // of one line.
    log.Write(GdprSubject::Report, "a\tb\r\n2023-11-14 00:00:00\t9", GdprAction::Read, 1, 1);
    EXPECT_EQ(TempFolder::Read(folder / "audit/20231114.log"),
              "2023-11-14 23:59:58\t1\t1\tReport\ta b  2023-11-14 00:00:00 9\tRead\r\n");
}

}  // namespace
