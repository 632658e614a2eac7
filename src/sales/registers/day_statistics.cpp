/*
 * Turns a day's sessions and closed documents into a bar chart by time of day, and that chart into
 * printed text. ComputeStatisticsChart first fixes the range of buckets from both tables, then
 * fills income, clients and costs, and at the end picks the figure its kind asks for. The costs
 * come from a running hourly rate that changes at clock-ins and clock-outs, so the sessions are
 * walked in number order. StatisticsChartJob works from the finished chart and reads no day
 * tables.
 */
#include "sales/registers/day_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "documents/day/day_documents.h"
#include "foundation/format/money.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/registers/register_list.h"

namespace {

constexpr int kMinutesPerDay = 24 * 60;
constexpr int kClockIn = 31;
constexpr int kClockOut = 32;
constexpr double kEpsilon = 1e-6;
constexpr int kLongestBar = 20;

// Turns "hh:mm" into minutes since midnight: "08:45" gives 525. A part that cannot be read stays
// 0, so an empty hour counts as midnight.
int Minutes(const char* hour) {
    int hours = 0;
    int minutes = 0;
    (void)std::sscanf(hour, "%d:%d", &hours, &minutes);
    return hours * 60 + minutes;
}

// Copies the sessions out sorted by abs_number; those with equal numbers keep their table order. A
// day without a session table gives an empty list.
std::vector<SessionRecord> SessionsInOrder(const DayDocuments& day) {
    std::vector<SessionRecord> sessions;
    if (!day.session) return sessions;
    for (int i = 0; i < day.session->Count(); ++i) {
        if (const auto session = day.session->GetAt<SessionRecord>(i)) sessions.push_back(*session);
    }
    std::stable_sort(sessions.begin(), sessions.end(), [](const SessionRecord& a, const SessionRecord& b) {
        return a.abs_number < b.abs_number;
    });
    return sessions;
}

// The cost per hour of an employee: the "NACS" parameter of his category (modulo 10); 0 without one.
double HourlyRate(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    const auto record = employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
    if (!record || !params) return 0;
    // Category 23 reads the parameter with code "3".
    const String code = String::Format("%d", record->category % 10);
    const auto rate = params->Get<TypedParamRecord>({std::string_view("NACS"), code.View()});
    return rate ? rate->param_value : 0;
}

String Summary(StatisticsKind kind, double income, double clients, double costs) {
    switch (kind) {
        case StatisticsKind::Income:
            return String::Format(Translate("Grand Total %s"), FormatMoney(income).CStr());
        case StatisticsKind::Clients:
            return String::Format(Translate("# Clients %d"), static_cast<int>(std::lround(clients)));
        case StatisticsKind::PersonnelCosts:
            return String::Format(Translate("Costs w/ Personnel %s"), FormatMoney(costs).CStr());
        case StatisticsKind::CostsPerIncome:
            if (std::fabs(income) <= kEpsilon)
                return String::Format(Translate("Total Costs / Grand Total %s"), "---");
            return String::Format(Translate("Total Costs / Grand Total %.1f%%"), costs / income * 100);
        case StatisticsKind::IncomePerClient:
            if (std::fabs(clients) <= kEpsilon)
                return String::Format(Translate("Grand Total / # Clients %s"), "---");
            return String::Format(Translate("Grand Total / # Clients %s"),
                                  FormatMoney(income / clients).CStr());
    }
    return String();
}

}  // namespace

StatisticsChart ComputeStatisticsChart(StatisticsKind kind, int period_minutes, const DayDocuments& day) {
    StatisticsChart chart;
    // A period below 1 would divide by zero further down.
    const int period = std::max(period_minutes, 1);
    const std::vector<SessionRecord> sessions = SessionsInOrder(day);
    std::vector<DocHeaderRecord> documents;
    if (day.fdocheader) {
        for (int i = 0; i < day.fdocheader->Count(); ++i) {
            const auto header = day.fdocheader->GetAt<DocHeaderRecord>(i);
            // Cancelled documents are dropped here, so they neither add income nor stretch the
            // range of the chart.
            if (header && header->canceled == 0 && IsListedDocumentType(header->doc_type))
                documents.push_back(*header);
        }
    }
    // The first session sets the start even if a document closed before it; the first document
    // counts only on a day without sessions.
    int first = 0;
    if (!sessions.empty()) {
        first = Minutes(sessions.front().session_hour);
    } else if (!documents.empty()) {
        first = Minutes(documents.front().closing_hour);
    }
    // Integer division rounds down: 08:50 is 530, and with a period of 60 the start becomes 480,
    // or 08:00.
    const int start = first / period * period;
    // Minutes after the start, wrapped past midnight: with a start of 480, a closing at 01:30
    // gives 90 - 480 + 1440 = 1050.
    auto offset = [start](int minutes) { return (minutes - start + kMinutesPerDay) % kMinutesPerDay; };
    int last = 0;
    for (const SessionRecord& session : sessions)
        last = std::max(last, offset(Minutes(session.session_hour)));
    for (const DocHeaderRecord& header : documents)
        last = std::max(last, offset(Minutes(header.closing_hour)));
    // The bucket holding the last time is included, so 1050 with a period of 60 gives 18 buckets.
    // Each document's bucket therefore lies within the vectors.
    const int buckets = last / period + 1;

    std::vector<double> income(buckets, 0), clients(buckets, 0), costs(buckets, 0);
    for (const DocHeaderRecord& header : documents) {
        const int bucket = offset(Minutes(header.closing_hour)) / period;
        income[bucket] += header.total;
        clients[bucket] += header.persons == 0 ? 1 : header.persons;
    }
    // The running cost per hour of the employees clocked in, spread over the minutes of each bucket.
    double rate = 0;
    int at = 0;
    // Charges the current rate from at up to until, cutting at bucket borders, and must run before
    // rate changes. At a rate of 6 from minute 50 to 120 with a period of 60, bucket 0 gets 6 * 10
    // / 60 = 1 and bucket 1 gets 6. An until at or before at charges nothing.
    auto spend_until = [&](int until) {
        while (at < until) {
            const int bucket = at / period;
            const int bucket_end = std::min((bucket + 1) * period, until);
            if (bucket < buckets) costs[bucket] += rate * (bucket_end - at) / 60.0;
            at = bucket_end;
        }
    };
    for (const SessionRecord& session : sessions) {
        if (session.operation_type != kClockIn && session.operation_type != kClockOut) continue;
        spend_until(offset(Minutes(session.session_hour)));
        const double employee_rate = HourlyRate(session.employee_code);
        rate += session.operation_type == kClockIn ? employee_rate : -employee_rate;
    }
    // Whoever has not clocked out is charged to the end of the last bucket.
    spend_until(buckets * period);

    double total_income = 0, total_clients = 0, total_costs = 0;
    for (int bucket = 0; bucket < buckets; ++bucket) {
        const int minutes = (start + bucket * period) % kMinutesPerDay;
        double value = 0;
        switch (kind) {
            case StatisticsKind::Income:
                value = income[bucket];
                break;
            case StatisticsKind::Clients:
                value = clients[bucket];
                break;
            case StatisticsKind::PersonnelCosts:
                value = costs[bucket];
                break;
            case StatisticsKind::CostsPerIncome:
                // A bucket without income plots 0, though it may have costs; those still enter the
                // totals.
                value = std::fabs(income[bucket]) <= kEpsilon ? 0 : costs[bucket] / income[bucket] * 100;
                break;
            case StatisticsKind::IncomePerClient:
                value = std::fabs(clients[bucket]) <= kEpsilon ? 0 : income[bucket] / clients[bucket];
                break;
        }
        chart.points.push_back({String::Format("%02d:%02d", minutes / 60, minutes % 60), value});
        total_income += income[bucket];
        total_clients += clients[bucket];
        total_costs += costs[bucket];
    }
    // The ratios in the summary come from the day's totals, not from averaging the buckets.
    chart.summary = Summary(kind, total_income, total_clients, total_costs);
    return chart;
}

String StatisticsValueText(StatisticsKind kind, double value) {
    switch (kind) {
        case StatisticsKind::Clients:
            return String::Format("%d", static_cast<int>(std::lround(value)));
        case StatisticsKind::CostsPerIncome:
            return String::Format("%.2f%%", value);
        default:
            return FormatMoney(value);
    }
}

PrintJob StatisticsChartJob(const StatisticsChart& chart, StatisticsKind kind, std::string_view title,
                            DayNumber day) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine(title);
    job.AddLine(String::Format(Translate("day %s"), FormatDate(day).CStr()).View());
    const int64_t now = LocalTimeSeconds();
    const int seconds_today = static_cast<int>(((now % 86400) + 86400) % 86400);
    job.AddLine(String::Format(Translate("Report - date %s  hour %02d:%02d\aLEN 40"),
                               FormatDate(UnixToDay(now)).CStr(), seconds_today / 3600,
                               seconds_today / 60 % 60)
                    .View());
    job.AddRule(0);
    double largest = 0;
    for (const StatisticsPoint& point : chart.points) largest = std::max(largest, std::fabs(point.value));
    // With all values zero this avoids dividing by zero, and the bars stay empty.
    if (largest <= kEpsilon) largest = 1;
    for (const StatisticsPoint& point : chart.points) {
        // Scaled by magnitude, so a negative value draws a bar as well: 50 against a largest of
        // 200 gives 50 * 20 / 200 = 5 marks.
        const int bar = static_cast<int>(std::lround(std::fabs(point.value) * kLongestBar / largest));
        const String bars = String::Repeat("#", bar);
        // The columns add up to 5 + 1 + 13 + 1 + 20 = 40 characters, as long as label and value
        // fit theirs.
        job.AddLine(String::Format("%-5s %13s %-*.*s", point.label.CStr(),
                                   StatisticsValueText(kind, point.value).CStr(), kLongestBar, kLongestBar,
                                   bars.CStr())
                        .View());
    }
    job.AddLine(chart.summary.View());
    job.AddControl(PrintCode::EndDocument);
    return job;
}
