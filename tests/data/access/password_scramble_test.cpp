#include "data/access/password_scramble.h"

#include <gtest/gtest.h>

TEST(PasswordScramble, ZeroMeansNoPassword) {
    EXPECT_EQ(ScramblePassword(0), 0);
    EXPECT_EQ(UnscramblePassword(0), 0);
}

TEST(PasswordScramble, EveryPasswordComesBack) {
    for (int password : {1, 7, 42, 999, 1234, 9999, 10000, 10001, 123456, 999999, 1000000, 9999999}) {
        for (int round = 0; round < 20; ++round) {
            const int stored = ScramblePassword(password);
            EXPECT_EQ(UnscramblePassword(stored), password) << password << " stored as " << stored;
            // The high block must survive the decimal reading of the field.
            EXPECT_EQ(stored > 9999, password > 9999) << password;
        }
    }
}

TEST(PasswordScramble, FourDigitPasswordsAreScrambledAndStable) {
    EXPECT_NE(ScramblePassword(1234), 1234);
    EXPECT_EQ(ScramblePassword(1234), ScramblePassword(1234));
}

TEST(PasswordScramble, LongPasswordsVaryWithTheFillerButAllUnscramble) {
    bool varied = false;
    const int first = ScramblePassword(56789);
    for (int round = 0; round < 200 && !varied; ++round) varied = ScramblePassword(56789) != first;
    EXPECT_TRUE(varied);
}

TEST(PasswordScramble, NegativeStoredValueGivesZero) { EXPECT_EQ(UnscramblePassword(-1), 0); }
