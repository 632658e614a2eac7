#include "data/exchange/data_import.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "data/catalogue/payment_records.h"
#include "data/exchange/import_targets.h"
#include "data/exchange/packet_table.h"
#include "data/exchange/site_upkeep.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "foundation/core/byte_reader.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/files/path.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"

namespace {

constexpr int kImportedPaymentMarker = 100000;
constexpr uint32_t kArchiveCheckMask = 0xFFFFFF00u;
constexpr uint32_t kArchiveCheck = 0xDEADBE00u;
constexpr int kArchiveHeaderBytes = 20;

std::optional<int64_t> last_pass_ticks;
ArchivedDocumentStore archived_document_store;
std::function<void()> campaign_refresh;
std::function<void()> meal_products_reset;

bool NameLess(const String& a, const String& b) { return a.CompareNoCase(b) < 0; }

std::vector<String> SortedFiles(const String& pattern) {
    std::vector<String> files = ListDirectory(pattern.CStr(), kListFiles);
    std::sort(files.begin(), files.end(), NameLess);
    return files;
}

bool IsNamed(const XmlNode& node, std::string_view name) {
    return node.Name().CompareNoCase(String(name)) == 0;
}

String LowerFileName(const String& path) { return PathFileName(path.View()).ToLower(); }

// The renaming queries that bring older packet layouts to the field names of the tables.
std::optional<const char*> RenamingQuery(const Table& packet, std::string_view target) {
    auto field_is = [&](int index, std::string_view name) {
        return packet.FieldCount() > index &&
               packet.Definition().FieldShortName(index).CompareNoCase(String(name)) == 0;
    };
    if (field_is(0, "prom_part")) return "NameFields(Query(0),menu_code,product_pos,product_code,cost)";
    if (field_is(2, "sugere")) return "NameFields(Query(0),code,tax,sugest,name,used)";
    if (field_is(2, "sigla")) return "NameFields(Query(0),code,name,sigla,used)";
    if (String(target).CompareNoCase(String("iva")) == 0) return "NameFields(Query(0),code,tax)";
    return std::nullopt;
}

// Marks a payment-method table that came from an import, so that the start-up conversion of the
// legacy methods leaves it alone.
void MarkImportedPaymentMethods(Table& methods) {
    if (methods.Exists({kImportedPaymentMarker})) return;
    PaymentMethodRecord marker{};
    marker.code = kImportedPaymentMarker;
    marker.deleted = 1;
    if (methods.Insert(&marker) == EditResult::Done) methods.Save();
}

// The action and target of one table packet: the action table's row for it, else INSERT_UPDATE for
// the clients and REPLACE for every other table.
struct PacketAction {
    String action;
    String target;
};
PacketAction ActionFor(const String& name, const Table* actions) {
    if (actions) {
        for (const RecordRef& record : actions->Records()) {
            if (actions->GetStringByName(record.Bytes(), "source").CompareNoCase(name) != 0) continue;
            return {actions->GetStringByName(record.Bytes(), "action"),
                    actions->GetStringByName(record.Bytes(), "target")};
        }
    }
    const bool client =
        name.CompareNoCase(String("orvtmcli")) == 0 || name.CompareNoCase(String("client")) == 0;
    return {String(client ? "INSERT_UPDATE" : "REPLACE"), name};
}

void ApplyToRegisteredTable(Table& packet, UpdateMode mode, const String& target) {
    Table* table = Table::Lookup(target.View());
    if (!table) {
        Log(LogCategory::Debug, 2, "Table '%s' is not known; packet skipped", target.CStr());
        return;
    }
    if (ApplyRecords(packet, mode, *table, true) == ApplyResult::Applied) {
        table->Save();
        if (target.CompareNoCase(String("paymentmethod")) == 0) MarkImportedPaymentMethods(*table);
    }
}

void ApplyPacket(Table& packet, const PacketAction& action) {
    const std::optional<UpdateMode> mode = UpdateModeByName(String(action.action).Trim().View());
    if (!mode) {
        Log(LogCategory::Debug, 2, "Unknown action '%s'; packet skipped", action.action.CStr());
        return;
    }
    if (std::optional<const char*> query = RenamingQuery(packet, action.target.View())) {
        PtrArray<Table> inputs;
        inputs.Append(&packet);
        QueryInputs query_inputs;
        query_inputs.queries = &inputs;
        QueryResult renamed = ExecuteQuery(*query, query_inputs);
        packet = renamed.table;
    }
    if (IsSpecialTarget(action.target.View())) {
        ApplySpecialTarget(action.target.View(), *mode, packet);
    } else {
        ApplyToRegisteredTable(packet, *mode, action.target);
    }
    if (action.target.CompareNoCase(String("daily")) == 0 && meal_products_reset) meal_products_reset();
}

}  // namespace

std::optional<int64_t> LastImportPassTicks() { return last_pass_ticks; }
void SetArchivedDocumentStore(ArchivedDocumentStore store) { archived_document_store = std::move(store); }
void SetCampaignRefresh(std::function<void()> refresh) { campaign_refresh = std::move(refresh); }
void SetMealProductsReset(std::function<void()> reset) { meal_products_reset = std::move(reset); }

void ImportPacketTree(XmlNode& root) {
    std::optional<Table> actions;
    if (XmlNode* node = root.Find("tableactions")) {
        actions.emplace();
        if (LoadDataPacketTable(*actions, *node, false, false) != PacketLoad::Loaded) actions.reset();
        root.RemoveChild(node);
    }
    // The children are taken in order and freed once applied, so that a large packet is held once.
    for (int i = 0; i < root.ChildCount(); ++i) {
        RunScheduler(0, true, Restriction::Restricted, "XMLImportDataPacket");
        XmlNode& child = *root.Child(i);
        if (IsNamed(child, "tableactions") || IsNamed(child, "fileproperties")) continue;
        Log(LogCategory::Debug, 2, "Importing table '%s'", child.Name().CStr());
        Table packet;
        const bool loaded = LoadDataPacketTable(packet, child, true, true) == PacketLoad::Loaded;
        child.FreeContent(true);
        if (!loaded) continue;
        Log(LogCategory::Debug, 3, "table loaded, applying action");
        ApplyPacket(packet, ActionFor(child.Name(), actions ? &*actions : nullptr));
    }
    Log(LogCategory::Debug, 2, "finished importing XML");
}

PacketFileResult XMLImportDataPacket(const char* path) {
    std::optional<XmlNode> root = XmlNode::LoadFile(path);
    PacketFileResult result = PacketFileResult::Imported;
    if (!root || root->ChildCount() == 0) {
        result = PacketFileResult::Empty;
    } else if (root->Name() != "datapacket" && root->Name() != "dataset") {
        QueueWarning("No <DATAPACKET> tag on file");
        result = PacketFileResult::NotAPacket;
    } else {
        ImportPacketTree(*root);
    }
    // Every table of the file is saved through the journal by now; only then may the file go.
    DeleteFile(path);
    return result;
}

bool ImportTableFromPacketFile(std::string_view packet_path, Table& table, const char* path) {
    std::optional<XmlNode> root = XmlNode::LoadFile(path);
    if (!root || root->ChildCount() == 0) return false;
    if (root->Name() != "datapacket" && root->Name() != "dataset") {
        QueueWarning("No <DATAPACKET> tag on file");
        return false;
    }
    XmlNode* packet = root->Find(packet_path);
    return packet && LoadDataPacketTable(table, *packet, true, true) == PacketLoad::Loaded;
}

void ImportDocArchiveFile(const char* path) {
    if (!archived_document_store) return;
    FileStream file(path, FileMode::Read, kShareNone);
    if (!file.IsOpen()) return;
    String bytes;
    bytes.Resize(static_cast<int>(file.Size()));
    const int read = file.Read(bytes.Buffer(), bytes.Length());
    file.Close();
    if (read != bytes.Length()) return;
    ByteReader reader(bytes.View());
    BeginTransaction();
    while (reader.Remaining() >= kArchiveHeaderBytes) {
        ArchivedDocument document{};
        for (uint32_t& word : document.header) word = reader.U32();
        if (document.header[1] == 0 || (document.header[4] & kArchiveCheckMask) != kArchiveCheck) break;
        std::optional<std::string_view> data = reader.Bytes(document.header[3]);
        if (!data) break;
        document.data = *data;
        archived_document_store(document, path);
    }
    EndTransaction();
    DeleteFile(path);
}

void ImportPendingFiles(bool all) {
    const String zone = String::Format("%03d", GetStoreZone());
    const UnixSeconds now = LocalTimeSeconds();
    int packets = 0;
    const String scheduled_prefix = String(kImportFolder) + "scheduled_";
    for (const String& file : SortedFiles(scheduled_prefix + "*." + zone)) {
        const String name = PathFileName(file.View());
        const int dot = name.Find(".");
        const String stamp = name.Mid(10, (dot < 0 ? name.Length() : dot) - 10);
        const DateAndTime when = ParseIso8601(stamp.View(), false);
        const UnixSeconds at = PackedToUnix(when.date, when.time.hours, when.time.minutes, when.time.seconds);
        if (at == 0) {
            Log(LogCategory::Flow, 1, "ERROR: Invalid scheduled time for file %s", file.CStr());
            continue;
        }
        if (now < at) continue;
        Log(LogCategory::Debug, 1, "Importing sheduled file '%s'", file.CStr());
        (void)XMLImportDataPacket(file.CStr());
        ++packets;
        Log(LogCategory::Debug, 1, "Importing sheduled file '%s' completed", file.CStr());
    }
    if (all) {
        const String main_packet = String(kImportFolder) + "import." + zone;
        if (FileExists(main_packet.CStr())) {
            (void)XMLImportDataPacket(main_packet.CStr());
            ++packets;
        }
        for (const String& file : SortedFiles(String(kImportFolder) + "f*." + zone)) {
            Log(LogCategory::Debug, 1, "Importing doc archive file '%s'", file.CStr());
            ImportDocArchiveFile(file.CStr());
            Log(LogCategory::Debug, 1, "Importing doc archive file '%s' completed", file.CStr());
        }
        for (const String& file : SortedFiles(String(kImportFolder) + "*." + zone)) {
            const String name = LowerFileName(file);
            // Document-archive files left by the step above are not packets.
            if (name.StartsWith("scheduled_") || name.StartsWith("f")) continue;
            Log(LogCategory::Debug, 1, "Importing file '%s'", file.CStr());
            (void)XMLImportDataPacket(file.CStr());
            ++packets;
            Log(LogCategory::Debug, 1, "Importing file '%s' completed", file.CStr());
        }
        if (campaign_refresh) campaign_refresh();
    }
    if (packets > 0) {
        UpgradeProducts();
        ConvertLegacyPaymentMethods();
    }
    last_pass_ticks = GetTicks();
}
