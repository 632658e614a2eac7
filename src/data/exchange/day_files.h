#pragma once
// The day's files for the back office, written by the master terminal at the end of a business
// day into "files\export\" (and, with the parameter "EXPRT8", a second copy into "files\modem\"),
// and the small pieces that export, import and backup share. Names carry the business day as yymmdd
// and the store zone as a three-digit extension.
#include <optional>
#include <string_view>
#include <vector>

#include "data/tables/db_record.h"
#include "data/tables/table_def.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/trees/xml_node.h"

// "files\export\" or "files\modem\" and the name: the day table of that code, the version record
// ("a" as code).
String DayExportPath(const char* folder, std::string_view code, DayNumber day);

enum class [[nodiscard]] DayExportResult : uint8_t{
    Exported,  // every export written and synced, then every day table emptied in one transaction
    Failed,    // an export could not be written: nothing was emptied, and the day close must stop
};
// Writes every day table that holds records (a catalogue table with a table code) to its export
// file, merged by key with a file of the same day that a repeated close finds, compressed under the
// setting "CompressExport"; only when all are written does it empty them.
DayExportResult ExportDayTables();

// The version record: root "properties" with timestamp, cashbox_date, version, short_version,
// screen_version and uses_docseries.
void FillVersionRecord(XmlNode& node);
// Writes the version record; false when a copy could not be written.
[[nodiscard]] bool ExportVersionRecord();

// True when the parameter "RAVIRO" is 0, else whether the day's marker "temp\_zurudyymmdd0.NNN" exists.
bool DayMarkerExists(DayNumber day);
void DeleteDayMarker(DayNumber day);
// Creates base\a, base\a\b, ... for every folder of relative (parts split at '\'), not its last part.
void MakePathDirectories(std::string_view base, std::string_view relative);
// The rank of a table in an import: PARAM, TABLENAME, LOCAL, LOCALSETTING, FASTPAGE first, others 100.
int ImportOrderRank(std::string_view table_name);
int ImportOrderCompare(std::string_view a, std::string_view b);
// The collating comparison of b with a, for sorting texts in descending order.
int ReverseCollateCompare(std::string_view a, std::string_view b);

// The records of a table file at path (plain or gzip), in file order; nullopt when it cannot be
// read. A missing file reads as no records.
std::optional<std::vector<RecordRef>> ReadTableFileAt(const TableDef& def, const char* path);
