/*
 * Runs a report definition and writes its printed lines to a text file. The definition and its
 * optional configuration are loaded from XML, the report is prepared for the employee and the days
 * asked for, printed into a job in memory, and the job's lines are copied to the file. Each step
 * that fails ends the run with its own refusal.
 */
#include "tools/sale_terminal/definition_reports.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#include "data/access/current_employee.h"
#include "data/site/business_day.h"
#include "documents/reports/report_run.h"
#include "foundation/trees/xml_node.h"

std::string WriteDefinitionReport(const std::vector<std::string>& words) {
    if (words.size() < 5) return "report-refused words";
    std::optional<XmlNode> definition = XmlNode::LoadFile(words[1].c_str());
    if (!definition) return "report-refused definition";
    String configurations_path(words[1].c_str());
    // The configuration lies beside the definition, with the last letter of the name replaced by
    // c: sales.rtm gives sales.rtc.
    configurations_path =
        String(configurations_path.View().substr(0, configurations_path.Length() - 1)) + "c";
    std::optional<XmlNode> configurations = XmlNode::LoadFile(configurations_path.CStr());
    // Points into configurations, which must outlive the preparation; null when there is no such
    // file or entry.
    const XmlNode* data = configurations ? configurations->Find("cfg.data") : nullptr;

    SetCurrentEmployee(std::atoi(words[4].c_str()), false);
    const DayNumber today = CurrentBusinessDay();
    DayNumber start = today + std::atoi(words[2].c_str());
    DayNumber end = today + std::atoi(words[3].c_str());
    ScopedReportDictionary dictionary(*definition);
    std::optional<PreparedReport> report = PrepareReport(*definition, data, start, end, PrintJob::kLineWidth);
    if (!report) return "report-refused prepare";
    PrintJob job;
    const DocumentContext context = ReportDocumentContext(report->day_list);
    PrintReport(ReportPage{report->context.parameters, report->outputs, report->day_list,
                           PrintJob::kLineWidth, report->fiscal_dates, start, end},
                job, context);
    XmlNode lines(String("report"));
    job.ToTextLines(lines);
    std::ofstream out(words[0]);
    for (const auto& line : lines.Children()) out << line->Text().View() << "\n";
    if (!out) return "report-refused file";
    return "reported " + words[0];
}
