// The state of a control area and the rows of the areas monitoring screen, and the history of an
// area at one interval.
#include "drivers/sensors/area_status.h"

#include <gtest/gtest.h>

#include "drivers/sensors/sensor_monitor.h"
#include "foundation/time/calendar.h"

namespace {

const SensorReadingType& Temperature() { return *FindSensorReadingType(0); }

TEST(AreaStatus, StatusOverflowAndColumnsOfAnAreaRow) {
    struct Case {
        const char* what;
        int count;
        double average;
        std::optional<AreaLimits> limits;
        const char* row;
        int colour;
    };
    const Case cases[] = {
        {"no limit record", 2, 5, std::nullopt, "\x1FU\tCold room\t5.00 C\t", 0},
        {"limits both 0", 2, 5, AreaLimits{0, 0}, "\x1FU\tCold room\t5.00 C\t", 0},
        {"within 5 % of the top", 1, 97, AreaLimits{0, 100}, "\x1FV\tCold room\t97.00 C\t\t0.00\t100.00",
         210},
        {"above the maximum", 2, 8.5, AreaLimits{2, 8}, "\x1FW\tCold room\t8.50 C\t0.50\t2.00\t8.00", 180},
        {"below the minimum", 1, 1, AreaLimits{2, 8}, "\x1FW\tCold room\t1.00 C\t1.00\t2.00\t8.00", 180},
        {"no current data", 0, 0, AreaLimits{2, 8}, "\x1FW\tCold room\tno data\t\t2.00\t8.00", 180},
        {"well inside", 3, 5, AreaLimits{2, 8}, "\x1FU\tCold room\t5.00 C\t\t2.00\t8.00", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AreaRowText("Cold room", Temperature(), c.count, c.average, c.limits), c.row);
        EXPECT_EQ(AreaStatusColour(EvaluateArea(c.count, c.average, c.limits).status), c.colour);
    }
    EXPECT_EQ(SensorRowText("Door", false, Temperature(), 4.5),
              "\t@\x17"
              "Door\t4.50");
    EXPECT_EQ(SensorRowText("Back", true, Temperature(), std::nullopt), "\t@dBack\tno data");
}

TEST(AreaStatus, TypedLimitsStayWithinTheTypeAndInOrder) {
    const SensorReadingType& humidity = *FindSensorReadingType(2);
    const AreaLimits wide = ClampedLimits(humidity, -5, 130, true);
    EXPECT_EQ(wide.minimum, 0);
    EXPECT_EQ(wide.maximum, 100);
    const AreaLimits raised = ClampedLimits(humidity, 70, 60, true);
    EXPECT_EQ(raised.maximum, 70);
    const AreaLimits lowered = ClampedLimits(humidity, 70, 60, false);
    EXPECT_EQ(lowered.minimum, 60);
}

TEST(AreaStatus, HistoryKeepsTheTimestampsOfTheIntervalAndAveragesEach) {
    const int64_t start = MakeUnixTime(DateToDay(2026, 12, 13), 23, 0, 0);
    std::vector<MeasurePoint> measures;
    for (int quarter = 0; quarter < 6; ++quarter) {
        measures.push_back({start + quarter * 900, 4.0 + quarter, 10});
        measures.push_back({start + quarter * 900, 6.0 + quarter, 10});  // a second sensor
    }
    const std::vector<HistoryRow> half_hours = AreaHistory(measures, 30, Temperature(), AreaLimits{2, 8});
    ASSERT_EQ(half_hours.size(), 3u);
    EXPECT_EQ(half_hours[0].text, "13/12/2026\t23:00\t5.00C\t\t2.00\t8.00");
    EXPECT_EQ(half_hours[1].label, "23:30");
    EXPECT_EQ(half_hours[2].label, "14 00:00");  // the day changed
    EXPECT_EQ(half_hours[2].text, "14/12/2026\t00:00\t9.00C\t+1.00\t2.00\t8.00");
    EXPECT_EQ(half_hours[2].colour, 180);
    EXPECT_EQ(AreaHistory(measures, 15, Temperature(), std::nullopt).size(), 6u);
    EXPECT_EQ(AreaHistory(measures, 60, Temperature(), std::nullopt)[0].text, "13/12/2026\t23:00\t5.00C\t");
    const std::vector<MeasurePoint> cold = {{start, 1.5, 3}};
    EXPECT_EQ(AreaHistory(cold, 60, Temperature(), AreaLimits{2, 8})[0].text,
              "13/12/2026\t23:00\t1.50C\t-0.50\t2.00\t8.00");
}

}  // namespace
