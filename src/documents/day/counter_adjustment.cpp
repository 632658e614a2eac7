/*
 * Raises the document counters so that none stays below a number already used by recent documents.
 * AdjustCounters opens one edit on the counter table, walks the recent business days from oldest
 * to newest, and hands the highest numbers it finds to one CounterRaiser. The kSources table
 * drives most of this work; operation groups and delivery orders are computed by functions of
 * their own. Nothing is kept until the final commit.
 */
#include "documents/day/counter_adjustment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "data/catalogue/document_records.h"
#include "data/params/doc_series.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "foundation/core/memory.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"

namespace {

constexpr std::string_view kHeaders = "files.data.fdocheader";
constexpr std::string_view kHashes = "files.data.fdochash";
// With the current business day this makes five days: 4, 3, 2, 1 and 0 back.
constexpr int kDaysBack = 4;
constexpr int kSalesDocument = 1;  // fdochash doc_type of a document numbered by its process
constexpr int kGroupsCounter = 30;
constexpr int kDeliveryCounter = 32;
constexpr const char* kDeliveryTable = "orvtdlvr";

// One counter kind and the documents it must not fall below. Kinds without a table here are
// computed apart (30 and 32).
struct CounterSource {
    // `per_series` chooses between one counter for each series and a single one under the default
    // series. `field` names the column that holds the number. The first entry of `doc_types` has a
    // second role, as the type that CounterDocumentType returns, so the order matters.
    int kind;
    std::string_view table;
    const char* field;
    bool per_series;
    std::initializer_list<int> doc_types;  // empty: every record
};

// For the signature table the type filter refers to the `doc_type` of the signature record, not to
// that of a document header: the 2 of kind 12 selects signed bills.
const CounterSource kSources[] = {
    {0, kHeaders, "process", false, {}},
    {1, kHeaders, "doc_number", true, {1, 3, 6}},
    {2, "files.data.session", "abs_number", false, {}},
    {3, kHeaders, "doc_number", true, {4}},
    {4, kHeaders, "doc_number", true, {2, 11, 5, 14}},
    {5, "files.data.cashier", "doc_number", false, {19}},
    {6, "files.data.cashier", "doc_number", false, {33, 34, 35}},
    {9, "files.data.fdocorder", "order_num", false, {}},
    {10, kHeaders, "doc_number", true, {8}},
    {11, kHeaders, "doc_number", true, {9}},
    {12, kHashes, "invoice_number", true, {2}},
    {13, "files.data.message", "id", false, {}},
    {14, kHeaders, "doc_number", true, {10}},
    {15, kHeaders, "doc_number", true, {12, 13, 15, 16}},
    {16, kHeaders, "doc_number", true, {17, 18, 23, 24}},
    {17, kHeaders, "doc_number", true, {19}},
    {18, kHeaders, "doc_number", true, {20}},
    {20, kHeaders, "doc_number", true, {22}},
    {21, "files.data.auxdocheader", "id", false, {}},
};

bool PassesFilter(const CounterSource& source, const Table& table, const uint8_t* record) {
    // The early return also means that tables listed without types are never asked for a
    // "doc_type" field.
    if (source.doc_types.size() == 0) return true;
    int type = table.GetIntByName(record, "doc_type");
    return std::find(source.doc_types.begin(), source.doc_types.end(), type) != source.doc_types.end();
}

String FieldString(const char* field, size_t size) {
    return String(field, static_cast<int>(strnlen(field, size)));
}

// The series as the counter keeps it: manual and recovered documents carry an "M" or "D" in front.
String CounterSeries(const String& series) {
    // "MA01", "DA01" and "A01" all lead to the counter series "A01"; their numbers stay apart
    // through the counter kind.
    if (!series.IsEmpty() && (series.Byte(0) == 'D' || series.Byte(0) == 'M'))
        return String(series.Data() + 1, series.Length() - 1);
    return series;
}

// The hash belongs to the document that has this number, so the two are replaced together.
struct Highest {
    int32_t number = 0;
    String hash;
};

// The open "doccounter" edit: raises counters, never lowers them.
class CounterRaiser {
  public:
    // The table is held by reference and must be in edit, since Raise works on its working copy.
    explicit CounterRaiser(Table& table, DayNumber business_day) : table_(table), day_(business_day) {}

    void Raise(int kind, const String& series, int32_t number, const String& hash) {
        Table& working = table_.Working();
        DocCounterRecord record{};
        if (auto stored = working.Get<DocCounterRecord>({kind, series.View()})) {
            // A stored value of 120 is left alone by 118 and by 120, including its hash and date;
            // 121 replaces all three.
            if (stored->value >= number) return;
            record = *stored;
        } else {
            // A counter that does not exist yet is not created for zero or a negative number.
            if (number <= 0) return;
            record.counter = kind;
            // The record starts zeroed and the last byte is never written, so a series that is too
            // long is cut but stays terminated.
            std::memcpy(record.doc_series, series.Data(),
                        std::min(sizeof record.doc_series - 1, static_cast<size_t>(series.Length())));
        }
        record.value = number;
        // Clearing first matters because "none" is shorter than a signature and would otherwise
        // leave the old one's tail behind.
        std::memset(record.hash, 0, sizeof record.hash);
        const String& stored_hash = hash.IsEmpty() ? none_ : hash;
        std::memcpy(record.hash, stored_hash.Data(),
                    std::min(sizeof record.hash - 1, static_cast<size_t>(stored_hash.Length())));
        // This is the current business day, even when the number was found in an older day.
        record.date = day_;
        (void)working.Put(&record, true);
    }

  private:
    Table& table_;
    DayNumber day_;
    String none_ = String("none");
};

// The highest number per series: from the signature records themselves for the signed bills, else
// from the headers, whose series and signature are in the document's signature record.
std::map<String, Highest> HighestPerSeries(const CounterSource& source, const Table& table,
                                           const DayDocuments& day) {
    std::map<String, Highest> highest;
    auto consider = [&](const String& series, int32_t number, const String& hash) {
        // The entry is created even when no number exceeds 0; Raise then ignores it. On equal
        // numbers the first record seen keeps its hash.
        Highest& entry = highest[CounterSeries(series)];
        if (number > entry.number) entry = Highest{number, hash};
    };
    if (source.table == kHashes) {
        for (const RecordRef& ref : table.Records()) {
            if (!PassesFilter(source, table, ref.Bytes())) continue;
            auto record = Table::CopyAs<DocSignRecord>(ref.Bytes());
            if (!record) continue;
            // A text field: its highest value is taken as a number.
            int32_t number = static_cast<int32_t>(std::strtol(
                FieldString(record->invoice_number, sizeof record->invoice_number).CStr(), nullptr, 10));
            consider(FieldString(record->invoice_series, sizeof record->invoice_series), number,
                     FieldString(record->hash, sizeof record->hash));
        }
        return highest;
    }
    // Only document headers can be matched to a series below, so a per-series entry in kSources
    // for another table is a programming error.
    if (source.table != kHeaders) CriticalError("adjust counter: can not process series in this table");
    const Table* hashes = day.FindTable(kHashes);
    const String default_series = DefaultDocSeries();
    for (const RecordRef& ref : table.Records()) {
        if (!PassesFilter(source, table, ref.Bytes())) continue;
        int32_t process = table.GetIntByName(ref.Bytes(), "process");
        int32_t number = table.GetIntByName(ref.Bytes(), source.field);
        // The header itself holds neither series nor signature; its process number leads to the
        // signature record that does. A document without one counts under the default series with
        // no hash, which Raise stores as "none".
        std::optional<DocSignRecord> sign =
            hashes ? hashes->Get<DocSignRecord>({kSalesDocument, process}) : std::nullopt;
        if (sign)
            consider(FieldString(sign->invoice_series, sizeof sign->invoice_series), number,
                     FieldString(sign->hash, sizeof sign->hash));
        else
            consider(default_series, number, String());
    }
    return highest;
}

void AdjustFromDay(CounterRaiser& raiser, const DayDocuments& day) {
    const String default_series = DefaultDocSeries();
    for (const CounterSource& source : kSources) {
        const Table* table = day.FindTable(source.table);
        // A missing table skips only the kinds that read it; the remaining sources are still
        // processed.
        if (!table) {
            Log(LogCategory::Debug, 3, "adjust counter: no table %.*s\n",
                static_cast<int>(source.table.size()), source.table.data());
            continue;
        }
        if (source.per_series) {
            for (const auto& [series, highest] : HighestPerSeries(source, *table, day))
                raiser.Raise(source.kind, series, highest.number, highest.hash);
            continue;
        }
        // Starting from 0 means that negative numbers have no effect on the counter.
        int32_t number = 0;
        for (const RecordRef& ref : table->Records())
            if (PassesFilter(source, *table, ref.Bytes()))
                number = std::max(number, table->GetIntByName(ref.Bytes(), source.field));
        raiser.Raise(source.kind, default_series, number, String());
    }
}

// The distinct operations of the business day: one per (process, operation, time, employee,
// origin) of its lines.
void AdjustOperationGroups(CounterRaiser& raiser, const DayDocuments& day) {
    const Table* lines = day.FindTable("files.data.fdocdetail");
    if (!lines) {
        Log(LogCategory::Debug, 3, "adjust counter: no table %s\n", "files.data.fdocdetail");
        return;
    }
    // The set merges the lines of one operation: three lines with the same process, operation
    // number, time, employee and source count once. The size of the set is the counter value.
    std::set<std::tuple<int32_t, int32_t, String, int32_t, int32_t>> groups;
    for (const RecordRef& ref : lines->Records()) {
        const uint8_t* record = ref.Bytes();
        groups.emplace(lines->GetIntByName(record, "process"), lines->GetIntByName(record, "abs_number"),
                       lines->GetStringByName(record, "operation_time"),
                       lines->GetIntByName(record, "employee_code"), lines->GetIntByName(record, "source"));
    }
    raiser.Raise(kGroupsCounter, DefaultDocSeries(), static_cast<int32_t>(groups.size()), String());
}

// Delivery orders in progress may carry negative numbers, handed out below the counter's negation.
void AdjustDeliveryOrders(CounterRaiser& raiser) {
    const Table* orders = Table::Lookup(kDeliveryTable);
    if (!orders) {
        Log(LogCategory::Debug, 3, "adjust counter: no table %s\n", kDeliveryTable);
        return;
    }
    if (orders->Count() == 0) return;
    // Zero stands for no negative number found, in which case the counter is left alone.
    int32_t lowest = 0;
    for (const RecordRef& ref : orders->Records())
        lowest = std::min(lowest, orders->GetIntByName(ref.Bytes(), "proc"));
    // A lowest number of -10 raises the counter to 8. A lowest number of -1 gives -1, for which
    // Raise creates no counter.
    if (lowest < 0) raiser.Raise(kDeliveryCounter, DefaultDocSeries(), -lowest - 2, String());
}

}  // namespace

void AdjustCounters() {
    // Other terminals return before touching the table.
    if (!ThisTerminal.IsMaster()) return;
    Table* counters = Table::Lookup(DocCounterRecord::kTableName);
    if (!counters) return;
    const DayNumber business_day = CurrentBusinessDay();
    // The edit has to be open before the first Raise, and every raise of this run goes into the
    // same commit.
    counters->BeginEdit();
    CounterRaiser raiser(*counters, business_day);
    DayDocuments day;
    for (int back = kDaysBack; back >= 0; --back) {
        day.OpenDay(business_day - back);
        AdjustFromDay(raiser, day);
        // Groups are counted for the current business day alone, while `day` still has it open.
        if (back == 0) AdjustOperationGroups(raiser, day);
    }
    day.Close();
    // Delivery orders come from a table looked up directly and not from the day's documents, so
    // this step can follow the close.
    AdjustDeliveryOrders(raiser);
    counters->Commit();
}

// Kind 4 gives 2, the first type in its list. Kind 5 gives nullopt although it lists a type,
// because it is not kept per series, and so does a kind that is not in the table, such as 30.
std::optional<int> CounterDocumentType(int kind) {
    for (const CounterSource& source : kSources)
        if (source.kind == kind && source.per_series && source.doc_types.size() > 0)
            return *source.doc_types.begin();
    return std::nullopt;
}
