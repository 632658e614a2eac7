#pragma once
// The statistics of a day: its income, clients and personnel costs by time of day, as a chart of
// buckets and as printed text.
#include <string_view>
#include <vector>

#include "documents/jobs/print_job.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

class DayDocuments;

enum class StatisticsKind : int {
    Income = 1,
    Clients = 2,
    PersonnelCosts = 3,
    CostsPerIncome = 4,  // personnel costs / income x 100
    IncomePerClient = 5,
};

struct StatisticsPoint {
    String label;  // the bucket's start, "hh:mm"
    double value = 0;
};

struct StatisticsChart {
    std::vector<StatisticsPoint> points;
    String summary;  // "Grand Total %s", "# Clients %d", ...
};

// The day's buckets of period minutes (60, 30 or 15) from the first session's time, rounded down to
// the period, to the last session or closing time (times before the first count as the next day):
// income and clients of the documents that were not cancelled, and the hourly rates (typed
// parameters "NACS" of the employees' categories) of the employees clocked in, by the minutes they
// spent in each bucket.
StatisticsChart ComputeStatisticsChart(StatisticsKind kind, int period_minutes, const DayDocuments& day);

// The value of a point as the chart of that kind labels it.
String StatisticsValueText(StatisticsKind kind, double value);

// The chart as text: title, day, the time of the print, then one line per point with its value and
// a bar of '#' (the largest magnitude gives 20).
PrintJob StatisticsChartJob(const StatisticsChart& chart, StatisticsKind kind, std::string_view title,
                            DayNumber day);
