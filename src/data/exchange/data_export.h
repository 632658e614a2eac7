#pragma once
// What the master terminal exports besides the day tables: the changed master records, the results
// of the configured export queries, the client fiscal data of the day, and signed data packets of a
// table on request. File names carry the store zone as a three-digit extension.
#include <functional>

#include "data/exchange/day_files.h"
#include "data/tables/table.h"
#include "foundation/trees/xml_node.h"

// The end-of-day export: version record, changed master records ("EXPRT1".."EXPRT4"), the document
// archive ("DOCARQ"), the export queries, the day's client fiscal data, then the day tables. Failed
// when the day tables could not all be exported: they are then left as they were, and the day close
// must stop.
DayExportResult ExportDayFiles();
// Runs "files\data\export.cfg" and writes its results to "files\export\qyymmdd0.NNN".
void ExportQueries();
// Writes the table as a signed data packet (root "dataset" with "fileproperties", the table packet
// under the table's short name and "tableactions" asking for insert_update) that the import reads
// back; false when there is no integrity phrase or the file could not be written.
[[nodiscard]] bool ExportDataPacket(const Table& table, const char* path);
// The short name of a table: its registered name after the last '.'.
String TableShortName(const Table& table);
// The export of the day's document archive, which the documents module connects.
void SetDayArchiveExport(std::function<void()> export_archive);
