#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "data/params/doc_series.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "net/counters/counters.h"
#include "net/messages/net_message.h"
#include "net/support/loopback_site.h"
#include "support/fake_clock.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"

namespace {

// A master (1) and two clients in one process, in a fresh working folder with "files/data" and an
// empty doccounter table.
class CountersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        getcwd(previous_, sizeof previous_);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0777);
        mkdir("files/data", 0777);
        Journal::Instance().Reset();
        ResetCounters();
        RegisterCounterHandlers();
        ProgramSettings.SetText("1", "UnsafeCounter");
        tables_.Of<DocCounterRecord>();
    }
    void TearDown() override {
        SetDocumentSigner(nullptr);
        ResetCounters();
        Journal::Instance().Reset();
        ProgramSettings.Remove("UnsafeCounter");
        ASSERT_EQ(chdir(previous_), 0);
    }

    std::optional<DocCounterRecord> Stored(int kind, std::string_view series) {
        return tables_.Of<DocCounterRecord>().Get<DocCounterRecord>({kind, series});
    }

    TempFolder folder_;
    char previous_[4096] = {};
    FakeClock clock;
    SiteTables tables_;
    LoopbackSite site{{1, 2, 3}};
};

TEST_F(CountersTest, TerminalsGetConsecutiveNumbersAndAReadWritesNothing) {
    site.ActAs(2);
    int32_t first = GetCounter(1, 1, nullptr, "A").number;
    site.ActAs(3);
    CounterReply second = GetCounter(1, 1, nullptr, "A");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.kind, 1);
    EXPECT_EQ(second.series, "A");
    ASSERT_TRUE(Stored(1, "A"));
    EXPECT_EQ(Stored(1, "A")->value, 2);
    EXPECT_EQ(Stored(1, "A")->date, CurrentDayAndTime().day);
    EXPECT_STREQ(Stored(1, "A")->hash, "none");

    EXPECT_EQ(GetCounter(5, 0, nullptr, "A").number, 0);
    EXPECT_FALSE(Stored(5, "A"));
}

// Process and session numbers keep growing even when the counter table is lost.
TEST_F(CountersTest, ProcessAndSessionNumbersRiseToEightSecondPeriods) {
    ProgramSettings.SetText("0", "UnsafeCounter");
    int32_t periods = static_cast<int32_t>((NowLocalSeconds() - 946684800) / 8);
    site.ActAs(2);
    struct Case {
        int kind;
        int increment;
        int32_t expected;
    } cases[] = {{0, 1, periods}, {0, 1, periods + 1}, {2, 0, periods}, {1, 1, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetCounter(c.kind, c.increment, nullptr, "").number, c.expected) << c.kind;
}

// A number leaves the master only once it is on disk: while the master has a transaction open the
// replies to other terminals wait, in request order; the master's own calls are answered at once.
TEST_F(CountersTest, RepliesToOthersWaitForTheMastersTransaction) {
    const uint8_t request[14] = {32, 1, 1, 0, 'A'};
    auto replies = [this] {
        std::vector<std::pair<int, int32_t>> found;
        for (const NetMessagePtr& message : site.sent)
            if (message->code() == NetCode::SerialNumberReply && message->destination != 1)
                found.emplace_back(message->destination, message->payload[10] | message->payload[11] << 8);
        return found;
    };
    site.ActAs(1);
    BeginTransaction();
    site.As(3, [&] { NetworkSendMessage(1, request); });
    site.As(2, [&] { NetworkSendMessage(1, request); });
    site.Deliver();
    EXPECT_EQ(GetCounter(1, 1, nullptr, "B").number, 1);
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(HeldCounterReplies(), 2u);

    EndTransaction();
    RunScheduler(50, false, Restriction::Restricted, "test");
    EXPECT_EQ(HeldCounterReplies(), 0u);
    EXPECT_THAT(replies(), ::testing::ElementsAre(std::pair(3, 1), std::pair(2, 2)));
}

// A call made inside another's wait gets its own number: replies fill the calls in request order.
TEST_F(CountersTest, NestedCallsEachGetTheirOwnNumber) {
    site.ActAs(2);
    int32_t inner = -1;
    int32_t inner_v2 = -1;
    site.At(0, 2, [&] {
        inner = GetCounter(1, 1, nullptr, "A").number;
        inner_v2 = GetV2Counter("files_data_orvtmart", 1, 10);
    });
    int32_t outer = GetCounter(1, 1, nullptr, "A").number;
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(inner_v2, 11);
}

TEST_F(CountersTest, NamedCountersRiseToTheirMinimumAndSurviveARestart) {
    site.ActAs(2);
    EXPECT_EQ(GetV2Counter("files_data_orvtmart", 1, 0), 1);
    EXPECT_EQ(GetV2Counter("FILES_DATA_ORVTMART", 1, 0), 2);
    EXPECT_EQ(GetV2Counter("files_data_client", 1, 500), 501);
    EXPECT_EQ(GetV2Counter("files_data_client", 0, 0), 501);
    // Names that the file could not read back are served but kept in memory only.
    EXPECT_EQ(GetV2Counter("bad<name>", 1, 0), 1);
    EXPECT_EQ(GetV2Counter("files.data.dotted", 1, 0), 1);
    EXPECT_EQ(GetV2Counter("9lives", 1, 0), 1);

    std::string file = TempFolder::Read("files/data/counters.xml");
    EXPECT_THAT(file, ::testing::HasSubstr("<files_data_client>501<>"));
    EXPECT_THAT(file, ::testing::Not(::testing::HasSubstr("bad")));
    EXPECT_THAT(file, ::testing::Not(::testing::HasSubstr("dotted")));
    EXPECT_FALSE(TempFolder::Exists("files/data/counters.xml~"));

    ResetCounters();
    site.ActAs(1);
    LoadCounters();
    EXPECT_THAT(NamedCounters(), ::testing::ElementsAre(std::pair(String("files_data_client"), 501),
                                                        std::pair(String("files_data_orvtmart"), 2)));
}

// A crash between writing the new copy and renaming it leaves the copy, which the next start takes.
// A step past the range of the counter's values would wrap it and give numbers again: it is dropped
// whole, and the counter goes on from where it was.
TEST_F(CountersTest, ANamedCounterStepThatWouldWrapIsDropped) {
    auto request = [](int32_t increment, int32_t minimum) {
        std::vector<uint8_t> bytes(128, 0);
        bytes[0] = static_cast<uint8_t>(NetCode::CounterV2Request);
        std::memcpy(&bytes[4], &increment, 4);
        std::memcpy(&bytes[8], &minimum, 4);
        std::memcpy(&bytes[12], "wrap", 4);
        return bytes;
    };
    auto replies = [this] {
        size_t count = 0;
        for (const NetMessagePtr& message : site.sent)
            count += message->code() == NetCode::SerialNumberReply && message->destination == 2;
        return count;
    };
    site.ActAs(1);
    EXPECT_EQ(GetV2Counter("wrap", 1, INT32_MAX - 10), INT32_MAX - 9);
    for (auto [increment, minimum] : {std::pair{INT32_MAX, 0}, std::pair{10, 0},
                                      std::pair{INT32_MAX, INT32_MAX}, std::pair{1, INT32_MAX}}) {
        site.As(2, [&] { NetworkSendMessage(1, request(increment, minimum)); });
        site.Deliver();
    }
    EXPECT_EQ(replies(), 0u);
    EXPECT_THAT(NamedCounters(), ::testing::ElementsAre(std::pair(String("wrap"), INT32_MAX - 9)));
    EXPECT_EQ(GetV2Counter("wrap", 9, 0), INT32_MAX);
    EXPECT_EQ(GetV2Counter("wrap", -5, 0), INT32_MAX - 5);
}

TEST_F(CountersTest, TheNewCopyIsReadWhenTheMainFileIsEmpty) {
    TempFolder::Write("files/data/counters.xml", "");
    TempFolder::Write("files/data/counters.xml~", "<+counters>\r\n  <v2>7<>\r\n<>\r\n");
    LoadCounters();
    EXPECT_THAT(NamedCounters(), ::testing::ElementsAre(std::pair(String("v2"), 7)));
    EXPECT_FALSE(TempFolder::Exists("files/data/counters.xml~"));
    EXPECT_THAT(TempFolder::Read("files/data/counters.xml"), ::testing::HasSubstr("<v2>7<>"));

    // An unreadable file counts as empty.
    TempFolder::Write("files/data/counters.xml", "not a tree");
    LoadCounters();
    EXPECT_TRUE(NamedCounters().empty());
}

TEST_F(CountersTest, ASignedDocumentChainsOnlyAWholePreviousSignature) {
    std::vector<std::string> previous;
    SetDocumentSigner([&](DocSignRecord& record, int, int32_t number, std::string_view previous_hash) {
        record.number = number;
        previous.emplace_back(previous_hash);
        return std::optional<String>(String::Repeat("S", 172));
    });
    DocCounterRecord stored{};
    stored.counter = 12;
    CopyText(stored.doc_series, "A");
    stored.value = 9;
    CopyText(stored.hash, "short");
    tables_.Put(stored);

    DocSignRecord document{};
    site.ActAs(2);
    CounterReply first = GetCounter(12, 0, &document, "A");
    CounterReply second = GetCounter(12, 0, &document, "A");
    EXPECT_EQ(first.number, 10);  // a document record always takes the next number
    EXPECT_EQ(second.number, 11);
    EXPECT_EQ(first.signature.Length(), 172);
    EXPECT_THAT(previous, ::testing::ElementsAre("", std::string(172, 'S')));
    EXPECT_EQ(std::string_view(Stored(12, "A")->hash), std::string(172, 'S'));
}

TEST_F(CountersTest, DailyCountersOfEarlierDaysAreClearedAtStart) {
    DayNumber today = CurrentDayAndTime().day;
    struct Row {
        int kind;
        DayNumber day;
    } rows[] = {{30, today - 1}, {30, today}, {32, today - 5}, {1, today - 9}};
    for (const Row& row : rows) {
        DocCounterRecord record{};
        record.counter = row.kind;
        CopyText(record.doc_series, row.day == today ? "T" : "Y");
        record.date = row.day;
        tables_.Put(record);
    }
    ClearDailyCounters();
    EXPECT_FALSE(Stored(30, "Y"));
    EXPECT_FALSE(Stored(32, "Y"));
    EXPECT_TRUE(Stored(30, "T"));
    EXPECT_TRUE(Stored(1, "Y"));
}

TEST_F(CountersTest, LegacyCountersAreTakenOverOnceForMissingKinds) {
    DocCounterRecord existing{};
    existing.counter = 1;
    CopyText(existing.doc_series, DefaultDocSeries().View());
    existing.value = 99;
    tables_.Put(existing);
    TempFolder::Write("files/data/orvttser.000",
                      "1/2/2020\n500 none\n7 " + std::string(172, 'H') + "\n0 none\n12 wrong\n");
    ImportLegacyCounters();
    EXPECT_FALSE(TempFolder::Exists("files/data/orvttser.000"));
    EXPECT_EQ(Stored(0, DefaultDocSeries().View())->value, 500);
    EXPECT_EQ(Stored(1, DefaultDocSeries().View())->value, 99);  // kept
    EXPECT_FALSE(Stored(2, DefaultDocSeries().View()));          // number 0
    EXPECT_STREQ(Stored(3, DefaultDocSeries().View())->hash, "none");
}

}  // namespace

// A request sent again after the link came back takes no second number: the master sends its answer
// again when that answer had gone on the lost connection, and nothing while it counts as on its way.
TEST_F(CountersTest, ARepeatedRequestTakesOneNumber) {
    auto request = [](uint8_t number) {
        const uint8_t bytes[14] = {32, 1, 1, 0, 'A', 0, 0, 0, 0, 0, number, 0, 0, 0};
        NetworkSendMessage(1, bytes);
    };
    auto replies = [this] {
        std::vector<int32_t> found;
        for (const NetMessagePtr& message : site.sent)
            if (message->code() == NetCode::SerialNumberReply && message->destination == 2)
                found.push_back(message->payload[10] | message->payload[11] << 8);
        site.sent.clear();
        return found;
    };
    site.As(2, [&] { request(9); });
    site.Deliver();
    EXPECT_THAT(replies(), ::testing::ElementsAre(1));

    site.As(2, [&] { request(9); });  // its answer went whole to a connection that still stands
    site.Deliver();
    EXPECT_TRUE(replies().empty());

    site.As(1, [] { OnCounterLinkLost(2); });
    site.As(2, [&] { request(9); });
    site.Deliver();
    EXPECT_THAT(replies(), ::testing::ElementsAre(1));
    EXPECT_EQ(Stored(1, "A")->value, 1);

    // Number 0 is never a repeat; a terminal that connects afresh starts its numbers again.
    site.As(2, [&] { request(0); });
    site.As(2, [&] { request(0); });
    site.Deliver();
    EXPECT_THAT(replies(), ::testing::ElementsAre(2, 3));
    site.As(1, [] { ForgetCounterAnswers(2); });
    site.As(2, [&] { request(9); });
    site.Deliver();
    EXPECT_THAT(replies(), ::testing::ElementsAre(4));
}
