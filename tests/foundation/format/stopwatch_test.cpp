#include "foundation/format/stopwatch.h"

#include <gtest/gtest.h>

#include "foundation/messages/message_queue.h"

namespace {

int64_t fake_now = 0;
int beeps = 0;

int64_t FakeClock() { return fake_now; }
void CountBeep() { ++beeps; }

}  // namespace

TEST(Stopwatch, QueuesTheElapsedMillisecondsOrBeeps) {
    ClearBufferedMessages();
    SetStopwatchClock(FakeClock);
    SetStopwatchBeep(CountBeep);
    fake_now = 1000;
    StopwatchStart();
    StopwatchShow();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(BufferedMessageCount(), 0u);
    fake_now += 12345;
    StopwatchShow();
    auto message = TakeBufferedMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->kind, BufferedMessage::Kind::Warning);
    EXPECT_EQ(message->text, "12.345ms");
    SetStopwatchClock(nullptr);
    SetStopwatchBeep(nullptr);
}
