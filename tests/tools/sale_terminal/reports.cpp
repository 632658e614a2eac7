#include "tools/sale_terminal/reports.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#include "closing/reports/cashier_reports.h"
#include "closing/reports/daily_report.h"
#include "closing/reports/session_reports.h"
#include "data/site/business_day.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"

namespace {

int Word(const std::vector<std::string>& words, size_t i) {
    return i < words.size() ? std::atoi(words[i].c_str()) : 0;
}

std::optional<PrintJob> BuildReport(const std::vector<std::string>& words) {
    const std::string& kind = words[1];
    DayDocuments docs;
    docs.OpenDay(CurrentBusinessDay());
    if (kind == "daily") {
        DailyReportOptions options;
        options.family_level = Word(words, 2);
        options.area_level = Word(words, 3);
        options.discounts_detailed = Word(words, 4) != 0;
        options.separate_zero = Word(words, 5) != 0;
        options.sales_per_hour = Word(words, 6) != 0;
        return BuildDailyReport(docs, options).job;
    }
    if (kind == "cashier")
        return BuildCashierReport(docs, Word(words, 2), Word(words, 3), CashierReportOptions{});
    if (kind == "shift") return BuildShiftReport(docs, Word(words, 2), ShiftReportOptions{});
    if (kind == "session") {
        SessionReportOptions options;
        options.print = false;
        options.quiet = true;
        options.family_level = 3;
        PrintJob job;
        (void)PrintSessionReport(docs.Day(), Word(words, 2), Word(words, 3), options, &job);
        return job;
    }
    return std::nullopt;
}

}  // namespace

std::string WriteReport(const std::vector<std::string>& words) {
    if (words.size() < 2) return "report-refused words";
    const std::optional<PrintJob> job = BuildReport(words);
    if (!job) return "report-refused " + words[1];
    XmlNode lines(String("report"));
    job->ToTextLines(lines);
    std::ofstream out(words[0]);
    for (const auto& line : lines.Children()) out << line->Text().View() << "\n";
    if (!out) return "report-refused file";
    return "reported " + words[0];
}
