#pragma once
// The report engine. A report definition (a ".rtm" file under "files\reports\") is an XML tree with
// its title ("properties"), its own dictionary, its parameters and its sub-reports. A sub-report is a
// query run over the document tables of every business day of a date range and merged day by day,
// and a list of format levels that turn its result table into text lines with group rows, headers,
// footers, totals and summaries. BuildReportData makes the result tables, FormatReportData the lines.
//
// Every query of one run shares a ReportContext: words of a query that are keys of the parameter
// store are replaced by their text, and "Query(n)" names the n-th table of the table list.
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "data/tables/table.h"
#include "foundation/containers/ptr_array.h"
#include "foundation/settings/ini_file.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/trees/xml_node.h"

class Dictionary;

using ReportDefinition = XmlNode;

// Lines of a sub-report are at most this wide; a value that would pass it is cut.
inline constexpr int kReportLineWidth = 255;
// Fields of one format level; a level with more is an invalid report.
inline constexpr int kMaxLevelFields = 32;

// The parameter store and the table list of one run, and the tables bound into it that the run owns.
struct ReportContext {
    IniFile parameters;
    PtrArray<Table> tables;
    std::vector<std::unique_ptr<Table>> owned;

    // Appends table to the list and sets name to "Query(n)", n its position.
    void Bind(std::string_view name, Table* table);
    // Binds a table that the context keeps until it is destroyed.
    Table* BindOwned(std::string_view name, Table table);
    // Drops the list entries from count on (the tables stay where they are owned).
    void TruncateTables(int count);
};

// The report dictionary that ReportText uses; null clears it. Not owned: whoever sets it clears it
// before the dictionary goes.
void SetCurrentReportDictionary(const Dictionary* dictionary);
const Dictionary* CurrentReportDictionary();
// Fills dictionary from the definition's "dictionary" and selects the language named by the
// general parameter "MAINLG" ("en-GB" when unset).
void LoadReportDictionary(const ReportDefinition& definition, Dictionary& dictionary);
// The language of report texts: "MAINLG", default "en-GB".
String ReportLanguage();

// The text in the report language, from the current report dictionary and then the program's.
[[nodiscard]] String ReportText(const char* text);

// Makes a report dictionary current for as long as the object lives.
class ScopedReportDictionary {
  public:
    explicit ScopedReportDictionary(const ReportDefinition& definition);
    ~ScopedReportDictionary();
    ScopedReportDictionary(const ScopedReportDictionary&) = delete;
    ScopedReportDictionary& operator=(const ScopedReportDictionary&) = delete;

  private:
    std::unique_ptr<Dictionary> dictionary_;
    const Dictionary* previous_;
};

// True when the definition has no sub-reports or none of them runs per day ("listing" 0).
bool AllSubReportsAreListings(const ReportDefinition& definition);

enum class [[nodiscard]] ReportResult : uint8_t{Done, Failed};

// Runs the queries: one result table per sub-report, in order. The days processed run from the
// parameter "date_start" to "date_end"; day_list only counts the progress. Failure has been shown.
ReportResult BuildReportData(const ReportDefinition& definition, ReportContext& context, bool all_listings,
                             std::span<const DayNumber> day_list, std::vector<Table>& results);

// One list of lines per sub-report, each at most kReportLineWidth characters without trailing blanks.
using ReportLines = std::vector<String>;

// Builds the data and formats every sub-report for a printer of that many columns. On failure the
// outputs are incomplete and must be discarded.
ReportResult FormatReportData(const ReportDefinition& definition, ReportContext& context, bool all_listings,
                              std::span<const DayNumber> day_list, std::vector<ReportLines>& outputs,
                              int columns);
