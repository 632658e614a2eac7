/*
 * Follows a radio request from the packet an antenna hands in to the handler that runs it, and the
 * answer back through the queue to the antennas. The fixture delivers wrapped packets and its
 * handlers record their calls; the table handler also answers, so a delivered order leaves a
 * message for its terminal. Repeats are told by the sequence number, so a request that is meant to
 * run needs a new one. The packet, queue, signal and antenna-record tests use those parts without
 * the fixture.
 */
#include "devices/radio/radio_requests.h"

#include <gtest/gtest.h>

#include <vector>

#include "devices/radio/antenna_messages.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "support/fake_clock.h"

namespace {

// System 77 matches the RadioSystem setting made in SetUp, so these requests belong to this site
// unless a test changes the field.
RadioRequestRecord Request(int type, int terminal, int sequence, std::vector<RadioItem> items = {}) {
    RadioRequestRecord request;
    request.type = type;
    request.terminal = terminal;
    request.system = 77;
    request.sequence = sequence;
    request.table = 12;
    request.aux = 2;
    request.items = std::move(items);
    return request;
}

std::vector<uint8_t> FromAntenna(uint32_t antenna, const RadioRequestRecord& request) {
    return BuildFromAntenna(static_cast<int32_t>(antenna), BuildRadioPacket(request));
}

class RadioRequests_ : public ::testing::Test {
  protected:
    void SetUp() override {
        ProgramSettings.Set("RadioSystem", "77");
        StartRadioRequestProcess();
        // The handlers capture the fixture, so TearDown takes them away before it is destroyed.
        SetRadioCommandHandlers({
            .note = [this](const RadioRequestRecord& r) { noted.push_back(r.type); },
            .table =
                [this](const RadioRequestRecord& r) {
                    table.push_back(r);
                    // This runs while the request is being served, which is how the answer finds
                    // its terminal.
                    ShowRequestMessage("  Request done", RadioCopy::None);
                },
            .staff = [this](const RadioRequestRecord& r) { staff.push_back(r); },
        });
    }
    void TearDown() override {
        SetRadioCommandHandlers({});
        StopRadioRequestProcess();
        ProgramSettings.Set("RadioSystem", "");
    }
    void Deliver(uint32_t antenna, const RadioRequestRecord& request) {
        clock.AdvanceMs(100);
        OnFromAntenna(FromAntenna(antenna, request));
        RunScheduler(10, false, Restriction::Unrestricted, "test");
    }

    FakeClock clock;
    std::vector<int> noted;
    std::vector<RadioRequestRecord> table;
    std::vector<RadioRequestRecord> staff;
};

TEST(RadioPacket, ItemCountMustFitTheBoundAndThePacket) {
    const RadioRequestRecord good = Request('P', 3, 9, {{101, 2}, {205, 1}});
    const std::vector<uint8_t> packet = BuildRadioPacket(good);
    // Fifteen bytes come without items and each item takes four, so two items make 23.
    ASSERT_EQ(packet.size(), 15u + 8u);
    const auto parsed = ParseRadioPacket(packet);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->type, 'P');
    EXPECT_EQ(parsed->terminal, 3);
    EXPECT_EQ(parsed->system, 77);
    EXPECT_EQ(parsed->sequence, 9);
    EXPECT_EQ(parsed->table, 12);
    EXPECT_EQ(parsed->aux, 2);
    ASSERT_EQ(parsed->items.size(), 2u);
    EXPECT_EQ(parsed->items[1].code, 205);
    EXPECT_EQ(parsed->items[1].quantity, 1);

    std::vector<uint8_t> short_items = packet;
    short_items.pop_back();  // the count says two items, the bytes hold less
    // Bytes 9 and 10 hold the item count; 0xFFFF would claim far more than the eight item bytes
    // present.
    std::vector<uint8_t> huge_count = packet;
    huge_count[9] = 0xFF;
    huge_count[10] = 0xFF;
    std::vector<RadioItem> many(kMaxRadioItems + 1, RadioItem{1, 1});
    std::vector<uint8_t> wrong_start = packet;
    wrong_start[0] = 0xAF;
    for (const auto& bad : {short_items, huge_count, BuildRadioPacket(Request('P', 3, 9, many)), wrong_start,
                            std::vector<uint8_t>(packet.begin(), packet.begin() + 14)})
        EXPECT_FALSE(ParseRadioPacket(bad));
    EXPECT_TRUE(
        ParseRadioPacket(BuildRadioPacket(Request('P', 3, 9, std::vector<RadioItem>(kMaxRadioItems)))));
}

// The same packet heard twice (by another antenna, or resent) is run once; a foreign system
// number is not run at all; 'O' goes to the staff commands without being noted.
TEST_F(RadioRequests_, RunsEachRequestOnceAndOnlyForThisSite) {
    const RadioRequestRecord order = Request('P', 5, 40, {{101, 2}});
    Deliver(0x03010001, order);
    // The same sequence number from another antenna is not run again, yet it still updates the
    // route to the terminal.
    Deliver(0x03010004, order);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].items.size(), 1u);
    EXPECT_EQ(noted, std::vector<int>{'P'});
    // Both antennas heard the repeat: the later one is now the best way to the terminal.
    EXPECT_EQ(RadioAntennaQueue().BestSlot(5), 4);

    // The new sequence number rules out a refusal as a repeat, so it is the system number that
    // stops this one.
    RadioRequestRecord foreign = Request('P', 5, 41, {{101, 2}});
    foreign.system = 78;
    Deliver(0x03010001, foreign);
    EXPECT_EQ(table.size(), 1u);

    Deliver(0x03010001, Request('O', 5, 42));
    EXPECT_EQ(staff.size(), 1u);
    EXPECT_EQ(noted.size(), 1u);
}

// For 'C' requests 0, 12 and 13 become 1, while 21 and 22 become 0x80 + 1 and 0x80 + 2. The type
// matters too: 129 is reached from 8 by 'C' and from 9 by 'G'.
TEST_F(RadioRequests_, PaymentMethodOfBillsIsRenumbered) {
    // {sent aux, aux the operations see}
    const int cases[][2] = {{0, 1}, {3, 3}, {8, 129}, {12, 1}, {13, 1}, {21, 129}, {22, 130}};
    int sequence = 1;
    for (const auto& c : cases) {
        RadioRequestRecord bill = Request('C', 6, sequence++);
        bill.aux = c[0];
        Deliver(0x03010001, bill);
        ASSERT_FALSE(table.empty());
        EXPECT_EQ(table.back().aux, c[1]) << "aux " << c[0];
    }
    RadioRequestRecord partial = Request('G', 6, sequence++);
    partial.aux = 9;
    Deliver(0x03010001, partial);
    EXPECT_EQ(table.back().aux, 129);
}

// Answers go to the terminal being served, one message in flight at a time; a new request from it
// throws away what is still queued; a receipt lets the next one go.
TEST_F(RadioRequests_, AnswersAreQueuedPerTerminalAndReceiptsReleaseThem) {
    Deliver(0x03010002, Request('P', 7, 1));
    ASSERT_EQ(RadioAntennaQueue().Messages().size(), 1u);
    const AntennaMessage& text = RadioAntennaQueue().Messages()[0];
    // Five bytes of head, with the terminal in the second, and a text field padded with spaces to
    // 32.
    ASSERT_EQ(text.bytes.size(), 37u);
    EXPECT_EQ(text.bytes[0], 0);
    EXPECT_EQ(text.bytes[1], 7);
    EXPECT_EQ(std::string(text.bytes.begin() + 5, text.bytes.end()), "  Request done                  ");

    Deliver(0x03010002, Request('P', 7, 2));
    EXPECT_EQ(RadioAntennaQueue().Messages().size(), 1u);  // the first answer was discarded

    {
        // A request with terminal 0 is answered on the screen: the text, cut to 32 characters,
        // goes to ScreenReply() and the antenna queue stays at one message. The scope sets the
        // current request and must end before the check for null below.
        RadioRequestRecord screen = Request('P', 0, 0);
        RadioRequestScope scope(0, &screen);
        ShowRequestMessage("Second generation answer that is longer than the field", RadioCopy::None);
    }
    EXPECT_EQ(ScreenReply().text, "Second generation answer that is");
    EXPECT_EQ(RadioAntennaQueue().Messages().size(), 1u);
    EXPECT_EQ(CurrentRadioRequest().request, nullptr);

    // 'R' is the receipt: it takes the answer out of the queue and does not reach the table
    // handler, which stays at two calls.
    Deliver(0x03010002, Request('R', 7, 3));
    EXPECT_TRUE(RadioAntennaQueue().IsEmpty());
    EXPECT_EQ(table.size(), 2u);
}

TEST(AntennaMessageQueue, OneMessageIsInFlightPerTerminal) {
    AntennaMessageQueue queue;
    queue.NoteHeard(1, 0x03010003, 10);
    auto message = [](int terminal, uint8_t tag) {
        AntennaMessage m;
        m.terminal = terminal;
        m.bytes = {tag};
        return m;
    };
    int64_t now = 1000;
    queue.Queue(message(1, 0xA1), now);
    queue.Queue(message(1, 0xA2), now);
    queue.Queue(message(2, 0xB1), now);

    auto first = queue.Pick(now);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes[0], 0xA1);
    EXPECT_EQ(first->slot, 3);
    EXPECT_FALSE(queue.Pick(now + 14));  // the pause after a send
    auto second = queue.Pick(now + 15);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->bytes[0], 0xB1);  // not A2: terminal 1 has a message in flight
    EXPECT_EQ(second->slot, 1);         // terminal 2 never heard: slot 1
    queue.Confirm(1);                   // the receipt of A1
    const auto third = queue.Pick(now + 30);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->bytes[0], 0xA2);
}

// A message goes out at 0, 3, 6, 10, 14, 18 and 25 seconds; then the terminal's messages go.
TEST(AntennaMessageQueue, ResendsOnScheduleAndGivesUpAfterTheSeventhSend) {
    AntennaMessageQueue queue;
    AntennaMessage text;
    text.terminal = 4;
    text.bytes = {0};
    queue.Queue(text, 500);
    // The second copy waits behind the first all through the resends, and shows at the end that
    // giving up clears the terminal's whole queue.
    queue.Queue(text, 500);
    int64_t at = 1000;
    ASSERT_TRUE(queue.Pick(at));
    // Times count 91 to the second. The first send plus these six gaps makes seven, and each is
    // due at its exact tick: nothing goes out one tick sooner.
    for (int gap : {3, 3, 4, 4, 4, 7}) {
        at += gap * 91;
        EXPECT_FALSE(queue.Pick(at - 1)) << gap;
        EXPECT_TRUE(queue.Pick(at)) << gap;
    }
    EXPECT_EQ(queue.Messages().size(), 2u);
    // This call sends nothing and is what discards the messages; they stay queued until a Pick
    // finds the last wait over.
    EXPECT_FALSE(queue.Pick(at + 3600 * 91));
    EXPECT_TRUE(queue.IsEmpty());
}

// Bit 0 asks for the lamp. Outside the window it is cleared before 0x0A is added: 0x21 gives 0x2B
// inside and 0x20 + 0x0A = 0x2A outside.
TEST(RadioSignal, LampWindowMayRunOverMidnight) {
    constexpr int h = 3600;
    // {stored, on, off, time, signal}
    const int cases[][5] = {
        {0x10, 0, 0, 12 * h, 0x1A},           // no lamp bit: always 0x0A added
        {0x21, 22 * h, 6 * h, 22 * h, 0x2B},  // from 22:00 ...
        {0x21, 22 * h, 6 * h, 6 * h, 0x2B},   // ... to 06:00 inclusive
        {0x21, 22 * h, 6 * h, 12 * h, 0x2A},
        {0x21, 8 * h, 20 * h, 12 * h, 0x2B},
        {0x21, 8 * h, 20 * h, 21 * h, 0x2A},
        {0x01, 5 * h, 5 * h, 5 * h, 0x0A},  // an empty window never lights
    };
    for (const auto& c : cases) EXPECT_EQ(RadioSignalValue(c[0], c[1], c[2], c[3]), c[4]) << c[3] / h;
}

TEST(AntennaV2Records, RoundTripAndRefuseWhatDoesNotFit) {
    AntennaV2Frame frame{0x03010002, 0x85, 9, 4, {1, 2, 3}};
    const std::vector<uint8_t> record = frame.Encode();
    // The record has its full size even for three payload bytes, so Decode must get the payload's
    // length from the record itself.
    ASSERT_EQ(record.size(), static_cast<size_t>(kAntennaV2RecordSize));
    const auto back = AntennaV2Frame::Decode(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->AntennaNumber(), 2);
    EXPECT_EQ(back->message_id, 0x85);
    EXPECT_EQ(back->source, 9);
    EXPECT_EQ(back->payload, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(AntennaV2Frame::Decode(std::span(record).first(11)));

    AntennaV2Packet packet{0x81, 9, 0x44, {7, 8}};
    const auto sent = AntennaV2Packet::Decode(packet.Encode(0x03010002));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->destination, 9);
    EXPECT_EQ(sent->port, 0x44);
    EXPECT_EQ(sent->payload, (std::vector<uint8_t>{7, 8}));
}

}  // namespace
