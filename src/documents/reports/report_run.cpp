#include "documents/reports/report_run.h"

#include <algorithm>
#include <string>

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "documents/day/daily_grand_total.h"
#include "documents/delivery/print_delivery.h"
#include "documents/reports/report_column.h"
#include "documents/reports/report_parameters.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_printing.h"
#include "foundation/files/directory.h"
#include "foundation/translation/translate.h"
#include "ui/dialogs/message_boxes.h"

namespace {

ReportRunLinks run_links;

constexpr int kReportTemplateKey = 0x0A00;  // document type 10, index 0
constexpr int kShortDateColumns = 20;
constexpr int kDaysLineWidth = 40;
constexpr int kDefaultFieldWidth = 10;
constexpr int kMaxBraceItems = 10;

bool DayHasData(DayNumber day) {
    if (day == CurrentBusinessDay()) return true;
    const String path =
        String::Format("files\\export\\x%6.6s0.%03d", FormatDateYYMMDD(day).CStr(), GetStoreZone());
    return FileExists(path.CStr());
}

// The report dictionary's "[text <columns>]", else "[text 40]", else "[text 40]" in en-GB.
String LayoutText(int columns) {
    const Dictionary* dictionary = CurrentReportDictionary();
    if (!dictionary) return "\\r0";
    const String language = ReportLanguage();
    const String key = String::Format("[text %d]", columns);
    String text = dictionary->TranslateTo(key.CStr(), language.View());
    if (!text.StartsWith("[")) return text;
    text = dictionary->TranslateTo("[text 40]", language.View());
    if (!text.StartsWith("[")) return text;
    return dictionary->TranslateTo("[text 40]", "en-GB");
}

String FormatBraceValue(const String& name, const String& format, int width, const IniFile& parameters) {
    FieldValue value(0);
    switch (ReportKindOf(format.View())) {
        case ReportValueKind::Number:
            value = FieldValue(parameters.GetFloat("%s", name.CStr()));
            break;
        case ReportValueKind::Text:
            value = FieldValue(parameters.GetText("%s", name.CStr()));
            break;
        case ReportValueKind::Integer:
            value = FieldValue(static_cast<int32_t>(parameters.GetInt("%s", name.CStr())));
            break;
    }
    return FormatReportColumn(value, format.View(), width);
}

String ExpandBrace(std::string_view inner, const IniFile& parameters) {
    std::vector<std::string_view> items;
    size_t at = 0;
    while (items.size() < kMaxBraceItems) {
        const size_t comma = inner.find(',', at);
        if (comma == std::string_view::npos || items.size() + 1 == kMaxBraceItems) {
            items.push_back(inner.substr(at));
            break;
        }
        items.push_back(inner.substr(at, comma - at));
        at = comma + 1;
    }
    String format;
    int width = kDefaultFieldWidth;
    for (size_t i = 1; i < items.size(); ++i) {
        const size_t equals = items[i].find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = items[i].substr(0, equals);
        const String value(items[i].substr(equals + 1));
        if (key == "type") format = value;
        if (key == "width") width = value.IsEmpty() ? kDefaultFieldWidth : static_cast<int>(value.ToInt());
    }
    const String result = FormatBraceValue(String(items[0]), format, width, parameters);
    return result.IsEmpty() ? String(inner) : result;
}

void PrintLayoutLine(PrintJob& job, const std::string& line, const IniFile& parameters,
                     const DocumentContext& context) {
    AddTemplateLine(job, ExpandReportFields(line, parameters), context);
}

void PrintLayout(PrintJob& job, const String& layout, const ReportPage& page,
                 const DocumentContext& context) {
    const std::string_view text = layout.View();
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            PrintLayoutLine(job, line, page.parameters, context);
            line.clear();
            continue;
        }
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'r' && i + 2 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 2]))) {
            size_t end = i + 2;
            while (end < text.size() && end < i + 5 && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            const int number = std::stoi(std::string(text.substr(i + 2, end - i - 2)));
            if (!line.empty()) {
                PrintLayoutLine(job, line, page.parameters, context);
                line.clear();
            }
            if (number < static_cast<int>(page.outputs.size()))
                for (const String& output : page.outputs[static_cast<size_t>(number)])
                    PrintLayoutLine(job, std::string(output.View()), page.parameters, context);
            i = end - 1;
            continue;
        }
        if (static_cast<unsigned char>(c) < ' ') continue;
        // Lines of the layout are kept to the width of a report line; the rest is cut.
        if (line.size() < static_cast<size_t>(kReportLineWidth)) line.push_back(c);
    }
    if (!line.empty()) PrintLayoutLine(job, line, page.parameters, context);
}

String DayOrRange(DayNumber first, DayNumber last) {
    return first == last ? FormatDate(first)
                         : String::Format("%s-%s", FormatDate(first).CStr(), FormatDate(last).CStr());
}

}  // namespace

void SetReportRunLinks(ReportRunLinks links) { run_links = std::move(links); }

std::optional<std::vector<DayNumber>> BuildDayList(DayNumber start, DayNumber end) {
    if (end < start) end = start;
    if (end - start > kMaxReportRangeDays) {
        ErrorBox(ErrorType::Database, Translate("Range too large!"));
        return std::nullopt;
    }
    std::vector<DayNumber> list;
    int counted = 0;
    for (DayNumber day = start; day <= end; ++day) {
        const bool has_data = DayHasData(day);
        list.push_back(has_data ? day : -day);
        counted += has_data ? 1 : 0;
    }
    if (counted > kLongRunDays &&
        !Confirm(Translate("This report may take a long time to process. Do you want to continue?"), nullptr))
        return std::nullopt;
    if (counted == 0) list.push_back(start);
    return list;
}

DocumentContext ReportDocumentContext(std::span<const DayNumber> day_list) {
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    DocumentContext context;
    context.seconds = clock.seconds;
    context.minutes = clock.minutes;
    context.hours = clock.hours;
    context.day = clock.day;
    context.month = clock.month;
    context.year = clock.year;
    context.time_of_day_seconds = clock.hours * 3600 + clock.minutes * 60 + clock.seconds;
    if (day_list.size() >= 2)
        context.document_number = String::Format("%d - %d", DailyGrandTotalSerial(day_list.front()),
                                                 DailyGrandTotalSerial(day_list.back()));
    else if (!day_list.empty())
        context.document_number = String::Format("%d", DailyGrandTotalSerial(day_list.front()));
    context.employee = CurrentEmployee();
    return context;
}

String ExpandReportFields(std::string_view text, const IniFile& parameters) {
    if (text.find('{') == std::string_view::npos) return String(text);
    std::string out;
    size_t at = 0;
    bool expanded = false;
    while (at < text.size()) {
        const size_t open = text.find('{', at);
        if (open == std::string_view::npos) break;
        const size_t close = text.find('}', open + 1);
        const size_t nested = text.find('{', open + 1);
        // An unmatched or nested brace and everything after it stay as they are.
        if (close == std::string_view::npos || (nested != std::string_view::npos && nested < close)) break;
        out.append(text.substr(at, open - at));
        out.append(ExpandBrace(text.substr(open + 1, close - open - 1), parameters).View());
        expanded = true;
        at = close + 1;
    }
    if (!expanded) return String(text);
    out.append(text.substr(at));
    return String(std::string_view(out));
}

void PrintReportDays(std::span<const DayNumber> day_list, PrintJob& job) {
    job.AddRule(1);
    std::string line;
    auto add_piece = [&](const String& piece) {
        if (!line.empty() && line.size() + static_cast<size_t>(piece.Length()) > kDaysLineWidth) {
            job.AddCentredLine(String(std::string_view(line)).TrimRight().View());
            line.clear();
        }
        line.append(piece.View());
    };
    size_t i = 0;
    while (i < day_list.size()) {
        if (day_list[i] <= 0) {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < day_list.size() && day_list[last + 1] > 0 &&
               day_list[last + 1] == day_list[last] + 1)
            ++last;
        add_piece(day_list[i] == day_list[last] ? String::Format("%s ", FormatDate(day_list[i]).CStr())
                                                : String::Format("%s-%s ", FormatDate(day_list[i]).CStr(),
                                                                 FormatDate(day_list[last]).CStr()));
        i = last + 1;
    }
    if (!line.empty()) job.AddCentredLine(String(std::string_view(line)).TrimRight().View());
    job.AddRule(1);
}

void PrintReport(const ReportPage& page, PrintJob& job, const DocumentContext& context) {
    const String layout = LayoutText(page.columns);
    job.AddControl(PrintCode::StartDocument);
    AddTemplateSection(job, kReportTemplateKey, false, context);
    if (page.columns > kShortDateColumns) {
        if (page.fiscal_dates)
            job.AddCentredLine(DayOrRange(page.start, page.end).View());
        else
            PrintReportDays(page.day_list, job);
        job.AddCentredLine(
            String::Format(Translate("Printed %s, %02d:%02d\aLEN 40, timestamp"),
                           FormatDate(DateToDay(context.year + 1900, context.month + 1, context.day)).CStr(),
                           context.hours, context.minutes)
                .View());
        job.AddRule(1);
    } else if (!page.day_list.empty()) {
        std::optional<DayNumber> first, last;
        for (DayNumber day : page.day_list) {
            if (day < 0) continue;
            if (!first) first = day;
            last = day;
        }
        if (first) job.AddLine(DayOrRange(*first, *last).View());
    }
    PrintLayout(job, ExpandReportFields(layout.View(), page.parameters), page, context);
    AddTemplateSection(job, kReportTemplateKey, true, context);
    job.AddControl(PrintCode::EndDocument);
}

int ReportColumns(int printer) {
    const int columns = run_links.printer_columns ? run_links.printer_columns(ResolvePrinter(printer)) : 0;
    return columns > 0 ? columns : PrintJob::kLineWidth;
}

ReportResult FormatPreparedReport(const ReportDefinition& definition, PreparedReport& report,
                                  DayNumber money_day, int columns) {
    if (run_links.set_money_mode) run_links.set_money_mode(money_day);
    const ReportResult formatted =
        FormatReportData(definition, report.context, AllSubReportsAreListings(definition), report.day_list,
                         report.outputs, columns);
    if (run_links.set_money_mode) run_links.set_money_mode(std::nullopt);
    return formatted;
}

std::optional<PreparedReport> PrepareReport(const ReportDefinition& definition, const XmlNode* configuration,
                                            DayNumber& start, DayNumber& end, int columns) {
    PreparedReport report;
    const bool all_listings = AllSubReportsAreListings(definition);
    if (BindReportParameters(definition, configuration, report.context) != ReportResult::Done)
        return std::nullopt;
    if (!EmployeeMayDo(CurrentEmployee(), static_cast<int>(Operation::ConsultOtherDays)))
        start = end = CurrentBusinessDay();
    report.fiscal_dates = definition.GetInt("info.uses_fiscal_dates", 0) != 0;
    DayNumber first = start, last = end;
    if (report.fiscal_dates) {
        const int margin = GetMrrgParam();
        first = start - margin;
        last = end + margin;
        report.context.parameters.SetInt(start, "fiscal_date_start");
        report.context.parameters.SetInt(end, "fiscal_date_end");
    }
    if (!all_listings) {
        std::optional<std::vector<DayNumber>> days = BuildDayList(first, last);
        if (!days) return std::nullopt;
        report.day_list = std::move(*days);
    }
    report.context.parameters.SetInt(first, "date_start");
    report.context.parameters.SetInt(last, "date_end");
    if (FormatPreparedReport(definition, report, last, columns) != ReportResult::Done) return std::nullopt;
    return report;
}

PrintResult RunReport(const ReportDefinition* definition, const XmlNode* configuration, DayNumber start,
                      DayNumber end, int printer, const String& title) {
    if (!definition) return PrintResult::NotPrinted;
    const int columns = ReportColumns(printer);
    std::optional<PreparedReport> report = PrepareReport(*definition, configuration, start, end, columns);
    if (!report) return PrintResult::NotPrinted;

    PrintJob job;
    job.SetTitle(start == end ? String::Format("%s [%s]", title.CStr(), FormatDate(start).CStr()).View()
                              : String::Format("%s [%s - %s]", title.CStr(), FormatDate(start).CStr(),
                                               FormatDate(end).CStr())
                                    .View());
    const DocumentContext context = ReportDocumentContext(report->day_list);
    const ReportPage page{report->context.parameters,
                          report->outputs,
                          report->day_list,
                          columns,
                          report->fiscal_dates,
                          start,
                          end};
    PrintReport(page, job, context);
    job.Send(printer, &context);
    return PrintResult::Printed;
}
