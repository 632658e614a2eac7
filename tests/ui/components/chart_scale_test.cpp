#include "ui/components/chart_scale.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

ChartScale ScaleOf(std::vector<std::vector<double>> series) {
    std::vector<std::span<const double>> spans;
    for (const auto& s : series) spans.emplace_back(s);
    return ComputeChartScale(spans);
}

TEST(ChartScale, ChoosesWholeStepsAroundTheValues) {
    struct Case {
        std::vector<std::vector<double>> series;
        double step;
        double min;
        double max;
    };
    const Case cases[] = {
        {{{3, 7, 12}}, 2, 0, 20},           {{}, 0.01, -0.05, 0.05}, {{{}, {}}, 0.01, -0.05, 0.05},
        {{{-1, -12}}, 2, -20, 0},           {{{-3, 4}}, 1, -4, 6},  // spare steps split on whole numbers
        {{{150}, {40, 990}}, 100, 0, 1000}, {{{0.5}}, 0.05, 0, 0.5},
    };
    for (const Case& c : cases) {
        ChartScale scale = ScaleOf(c.series);
        EXPECT_NEAR(scale.step, c.step, 1e-12);
        EXPECT_NEAR(scale.Minimum(), c.min, 1e-9);
        EXPECT_NEAR(scale.Maximum(), c.max, 1e-9);
    }
    ChartScale scale = ScaleOf({{3, 7, 12}});
    EXPECT_DOUBLE_EQ(scale.Mark(1), 1);
    EXPECT_DOUBLE_EQ(scale.Mark(ChartScale::kMarks - 1), 20);
}

TEST(ChartScale, IgnoresValuesThatAreNotNumbers) {
    ChartScale scale = ScaleOf({{std::numeric_limits<double>::quiet_NaN(), 5}});
    EXPECT_NEAR(scale.step, 0.5, 1e-12);
}

}  // namespace
