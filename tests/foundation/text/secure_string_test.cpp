/*
 * Checks that copies of a SecureString share one text, which stays readable until its last holder
 * goes, and that assigning or moving affects only the objects involved.
 */
#include "foundation/text/secure_string.h"

#include <gtest/gtest.h>

TEST(SecureString, CopiesShareAndOnlyTheLastHolderWipes) {
    SecureString* first = new SecureString("pin 1234");
    SecureString second = *first;
    EXPECT_EQ(second.Text().ShareCount(), 2);
    delete first;  // another holder remains: the bytes must stay intact
    EXPECT_EQ(second.View(), "pin 1234");
    second = "other";
    EXPECT_EQ(second.View(), "other");
    SecureString moved = std::move(second);
    EXPECT_EQ(moved.View(), "other");
    EXPECT_TRUE(second.IsEmpty());
}
