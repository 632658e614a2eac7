#include <gtest/gtest.h>

#include "app/backoffice_services.h"

namespace {

TEST(MealStartCheck, TellsEachChangeOfTheMealOnce) {
    MealStartCheck check;
    EXPECT_FALSE(check.Check(0));  // the first look learns the meal
    EXPECT_FALSE(check.Check(0));
    EXPECT_TRUE(check.Check(2));
    EXPECT_FALSE(check.Check(2));
    EXPECT_TRUE(check.Check(0));
}

}  // namespace
