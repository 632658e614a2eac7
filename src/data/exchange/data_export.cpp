#include "data/exchange/data_export.h"

#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/exchange/packet_table.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "data/site/business_day.h"
#include "foundation/files/file_replacement.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"

namespace {

constexpr const char* kExportFolder = "files\\export\\";
constexpr const char* kModemFolder = "files\\modem\\";
constexpr const char* kPacketPartner = "1";
constexpr const char* kPacketValidThru = "2030-01-01";

std::function<void()> day_archive_export;

struct MasterExport {
    const char* table;
    const char* short_name;
};
constexpr MasterExport kMasterExports[] = {
    {FamilyRecord::kTableName, "mfam"},
    {ProductRecord::kTableName, "mart"},
    {EmployeeRecord::kTableName, "memp"},
    {TypedParamRecord::kTableName, "tprm"},
};

std::vector<const void*> Pointers(std::span<const RecordRef> records) {
    std::vector<const void*> pointers;
    pointers.reserve(records.size());
    for (const RecordRef& record : records) pointers.push_back(record.Bytes());
    return pointers;
}

// The changed records of a master table added to its file, where they replace the records of the
// same key; then the table's changed marks are cleared without marking the records again.
void ExportChangedRecords(Table& table, const char* short_name) {
    const char* folder = GetParamInt("EXPRT8", 0) ? kModemFolder : kExportFolder;
    const String path = String::Format("%sorvt%s.%03d", folder, short_name, GetStoreZone());
    std::optional<std::vector<RecordRef>> earlier = ReadTableFileAt(table.Definition(), path.CStr());
    if (!earlier) return;
    const std::optional<int> changed_field = table.FindField("changed");
    if (!changed_field) return;
    Table content(table.SharedDefinition());
    for (const RecordRef& record : *earlier) (void)content.Put(record.Bytes(), false);
    std::vector<RecordRef> changed;
    for (const RecordRef& record : table.Records())
        if (table.GetInt(record.Bytes(), *changed_field) == 1) changed.push_back(record);
    for (const RecordRef& record : changed) (void)content.Put(record.Bytes(), false);
    if (!SaveTableAs(table.Definition(), path, Pointers(content.Records()), kSaveRewrite | kSaveCommit))
        return;

    std::vector<uint8_t> cleared(static_cast<size_t>(table.RecordSize()));
    for (const RecordRef& record : changed) {
        std::memcpy(cleared.data(), record.Bytes(), cleared.size());
        table.SetInt(cleared.data(), *changed_field, 0);
        (void)table.Put(cleared.data(), false);
    }
    if (!changed.empty()) (void)table.Save(kSaveRewrite);
}

void ExportClientFiscalData(DayNumber day) {
    Table* fiscal = Table::Lookup(FiscalDataRecord::kTableName);
    Table* movements = Table::Lookup(CashMovement::kTableName);
    if (!fiscal || !movements) return;
    const Table used = fiscal->FilterIn("number", *movements, "nif");
    std::vector<const void*> records = Pointers(used.Records());
    if (records.empty()) return;
    const int flags =
        kSaveRewrite | kSaveCommit | (ProgramSettings.GetInt("CompressExport") ? kSaveCompressed : 0);
    (void)SaveTableAs(fiscal->Definition(), DayExportPath(kExportFolder, "n", day), records, flags);
    if (GetParamInt("EXPRT8", 0))
        (void)SaveTableAs(fiscal->Definition(), DayExportPath(kModemFolder, "n", day), records, flags);
}

}  // namespace

void SetDayArchiveExport(std::function<void()> export_archive) {
    day_archive_export = std::move(export_archive);
}

String TableShortName(const Table& table) {
    const String& name = table.Name();
    int last = -1;
    for (int i = 0; i < name.Length(); ++i)
        if (name.View()[i] == '.') last = i;
    return name.Mid(last + 1, name.Length());
}

DayExportResult ExportDayFiles() {
    const DayNumber day = CurrentBusinessDay();
    if (!ExportVersionRecord()) Log(LogCategory::Data, 1, "the version record could not be written");
    for (int n = 1; n <= 4; ++n) {
        if (GetParamInt(String::Format("EXPRT%d", n).View(), 0) == 0) continue;
        if (Table* table = Table::Lookup(kMasterExports[n - 1].table))
            ExportChangedRecords(*table, kMasterExports[n - 1].short_name);
    }
    if (GetParamInt("DOCARQ", 0) && day_archive_export) day_archive_export();
    ExportQueries();
    ExportClientFiscalData(day);
    return ExportDayTables();
}

void ExportQueries() {
    std::optional<XmlNode> config = XmlNode::LoadFile("files\\data\\export.cfg");
    if (!config) return;
    XmlNode output("dataset");
    for (const auto& child : config->Children()) {
        if (child->Name() == "config") continue;
        const String query = child->GetText("query", "");
        QueryResult result = ExecuteQuery(query.View());
        if (!result.failed) {
            XmlNode* packet = output.AddElement(child->GetText("name", ""));
            TableToPacketNode(result.table, *packet);
        }
        RunScheduler(0, true, Restriction::Restricted, "ExportQueries");
    }
    const String path = DayExportPath(kExportFolder, "q", CurrentBusinessDay());
    XmlSaveOptions options;
    options.compressed = config->GetInt("config.compress", 0) != 0;
    if (!output.SaveFile(path.CStr(), XmlForm::Xml, options))
        Log(LogCategory::Data, 1, "the export queries could not be written to %s", path.CStr());
}

bool ExportDataPacket(const Table& table, const char* path) {
    std::optional<String> phrase = PacketPhrase();
    if (!phrase) {
        Log(LogCategory::Data, 1, "no packet is exported without an integrity phrase (PacketPhrase)");
        return false;
    }
    const String name = TableShortName(table);
    XmlNode root("dataset");

    XmlNode* properties = root.AddElement("fileproperties");
    XmlNode* metadata = properties->AddElement("metadata");
    metadata->AddText("property", "STRING(20)");
    metadata->AddText("value", "STRING(20)");
    XmlNode* property_row = properties->AddElement("rowset")->AddElement("row");
    property_row->AddText("property", "Version");
    property_row->AddText("value", "2.0");

    XmlNode* packet = root.AddElement(name);
    PacketHash hash(phrase->View(), kPacketPartner, kPacketValidThru);
    TableToPacketNode(table, *packet, &hash);
    XmlNode* signature = packet->AddElement("signature");
    signature->AddText("partnerid", kPacketPartner);
    signature->AddText("validthru", kPacketValidThru);
    signature->AddText("hash", hash.Final().CStr());

    XmlNode* actions = root.AddElement("tableactions");
    XmlNode* action_fields = actions->AddElement("metadata");
    for (const char* field : {"source", "action", "target"}) action_fields->AddText(field, "STRING(20)");
    XmlNode* action = actions->AddElement("rowset")->AddElement("row");
    action->AddText("source", name.CStr());
    action->AddText("action", "insert_update");
    action->AddText("target", name.CStr());
    return root.SaveFile(path, XmlForm::Xml);
}
