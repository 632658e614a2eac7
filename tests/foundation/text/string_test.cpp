#include "foundation/text/string.h"

#include <gtest/gtest.h>

TEST(String, CopiesShareUntilWritten) {
    String a("hello");
    String b = a;
    EXPECT_EQ(a.ShareCount(), 2);
    b.AppendChar('!');
    EXPECT_EQ(a, "hello");
    EXPECT_EQ(b, "hello!");
    EXPECT_EQ(a.ShareCount(), 1);
}

TEST(String, CapacityStepsFollowTheLength) {
    struct Case {
        int length, capacity;
    } cases[] = {{0, 16},    {15, 16},     {16, 32},     {255, 256},
                 {256, 320}, {1023, 1024}, {1024, 1536}, {65536, 67584}};
    for (auto c : cases) EXPECT_EQ(String::CapacityFor(c.length), c.capacity) << c.length;
}

TEST(String, AppendingItsOwnBytesIsSafe) {
    String s("abc");
    s.Append(s);
    s.AppendBytes(s.Data() + 1, 2);
    EXPECT_EQ(s, "abcabcbc");
}
