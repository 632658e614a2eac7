/*
 * Turns the day's stored headers into the ordered rows of the registers screen. ListedHeaders
 * filters the table and sorts small keys instead of whole records, handing back pointers into the
 * table; CollectRegisters copies them out, while FillRegisterList copies one at a time into list
 * entries. Both thus give the same documents in the same order for the same filters. Employee
 * names pass through a cache that lasts for one fill, so the next fill looks the employees up
 * afresh.
 */
#include "sales/registers/register_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <span>

#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "documents/chain/chain_check.h"
#include "documents/day/day_documents.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"

namespace {

// Indexed by document type from 0 to 20: type 2 gives F, type 8 gives X.
constexpr char kSeriesLetters[] = "0VFVCFVPXRMVFVVFVRRVR";
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kDayStartMinutes = 6 * 60;

// The leading number of an "hh:mm" text and where it ends.
int LeadingNumber(const char*& text) {
    // The caller's pointer moves past the digits: "23:45" gives 23 and leaves it at the colon.
    // Text without digits gives 0.
    int value = 0;
    while (*text == ' ') ++text;
    while (*text >= '0' && *text <= '9') value = value * 10 + (*text++ - '0');
    return value;
}

int HourOf(const char* hour) { return LeadingNumber(hour); }

// A distance in records. The last eight rounds of the loop ask for nothing ahead, since the index
// would leave the span.
constexpr size_t kPrefetchAhead = 8;

// What the list is ordered by, worked out once per document.
struct SortKey {
    int abs_number;
    int minutes;
    char letter;
    int doc_number;
    int process;
    // Position of the document's pointer in the unsorted result, so that sorting moves keys and
    // not records.
    size_t index;
};

bool Passes(const DocHeaderRecord& header, const RegisterFilters& filters) {
    if (filters.employee != 0 && filters.employee != header.closing_emp) return false;
    if (header.table_id < filters.first_table || header.table_id > filters.last_table) return false;
    // The hour filter works on whole clock hours from midnight, unlike the sort: 23:59 counts as
    // 23 and passes a last_hour of 24, while 05:30 counts as 5 although it sorts at the end of the
    // day.
    const int hour = HourOf(header.closing_hour);
    if (hour < filters.first_hour || hour >= filters.last_hour) return false;
    if (header.doc_number < filters.first_doc || header.doc_number > filters.last_doc) return false;
    if (filters.local != 0 && filters.local != header.local) return false;
    return IsListedDocumentType(header.doc_type);
}

bool ListedBefore(const SortKey& a, const SortKey& b) {
    if (a.abs_number != b.abs_number) return a.abs_number < b.abs_number;
    if (a.minutes != b.minutes) return a.minutes < b.minutes;
    if (a.letter == b.letter && a.doc_number != b.doc_number) return a.doc_number < b.doc_number;
    return a.process < b.process;
}

}  // namespace

bool IsListedDocumentType(int type) {
    if (type == 0) return (CountryFlags & kListsDocumentsWithoutType) != 0;
    return type == 1 || type == 2 || type == 3 || type == 5 || type == 6 || (type >= 8 && type <= 20) ||
           type == 22 || type == 23 || type == 24;
}

char SeriesLetter(int type) {
    // The array's size includes the terminating zero, hence the minus one: 21 letters, so type 20
    // is the last with a letter, and 22 to 24 get 0 although they are listed.
    if (type < 0 || type >= static_cast<int>(sizeof(kSeriesLetters) - 1)) return 0;
    return kSeriesLetters[type];
}

// "06:00" gives 0 and "23:15" gives 1395 - 360 = 1035. "05:30" is 330 from midnight, below 360, so
// a day is added first: 330 + 1440 - 360 = 1410. Without a colon right after the hour the minutes
// count as 0.
int MinutesFromSix(const char* hour) {
    const int hours = LeadingNumber(hour);
    const int minutes = *hour == ':' ? LeadingNumber(++hour) : 0;
    int from_midnight = hours * 60 + minutes;
    if (from_midnight < kDayStartMinutes) from_midnight += kMinutesPerDay;
    return from_midnight - kDayStartMinutes;
}

namespace {

// The stored headers that pass, in list order; the pointers live until the table changes.
std::vector<const uint8_t*> ListedHeaders(const DayDocuments& day, const RegisterFilters& filters) {
    std::vector<const uint8_t*> found;
    // The loop copies sizeof(DocHeaderRecord) bytes from each record, so a table of another record
    // size is treated as having no documents.
    if (!day.fdocheader || day.fdocheader->RecordSize() != static_cast<int>(sizeof(DocHeaderRecord)))
        return found;
    std::vector<SortKey> keys;
    keys.reserve(static_cast<size_t>(day.fdocheader->Count()));
    const std::span<const RecordRef> records = day.fdocheader->Records();
    for (size_t i = 0; i < records.size(); ++i) {
        // Each record lives in an allocation of its own: asking for the ones ahead keeps a day of
        // many documents from waiting on memory one record at a time.
        if (i + kPrefetchAhead < records.size()) __builtin_prefetch(records[i + kPrefetchAhead].Bytes());
        DocHeaderRecord header;
        std::memcpy(static_cast<void*>(&header), records[i].Bytes(), sizeof header);
        if (!Passes(header, filters)) continue;
        // The key must be added before the pointer: found.size() is then the very index the
        // pointer is about to take.
        keys.push_back({header.abs_number, MinutesFromSix(header.closing_hour), SeriesLetter(header.doc_type),
                        header.doc_number, header.process, found.size()});
        found.push_back(records[i].Bytes());
    }
    // Documents are mostly stored in the order they closed: then there is nothing to sort.
    if (std::is_sorted(keys.begin(), keys.end(), ListedBefore)) return found;
    std::sort(keys.begin(), keys.end(), ListedBefore);
    std::vector<const uint8_t*> sorted;
    sorted.reserve(found.size());
    for (const SortKey& key : keys) sorted.push_back(found[key.index]);
    return sorted;
}

}  // namespace

std::vector<DocHeaderRecord> CollectRegisters(const DayDocuments& day, const RegisterFilters& filters) {
    std::vector<DocHeaderRecord> headers;
    // The dereference has no check of its own; it relies on ListedHeaders returning pointers only
    // when the table's record size equals that of DocHeaderRecord.
    for (const uint8_t* bytes : ListedHeaders(day, filters))
        headers.push_back(*Table::CopyAs<DocHeaderRecord>(bytes));
    return headers;
}

namespace {

// The closing employees' names, looked up once per employee while a list is filled.
class EmployeeNames {
  public:
    EmployeeNames() : employees_(Table::Lookup(EmployeeRecord::kTableName)) {}

    // The internal name, or nullopt when the employee has no record.
    const std::optional<String>& Of(int code) {
        // Neighbouring entries often share an employee, so the last answer is tried before the
        // map. The returned reference is to last_, so the next call with another code changes what
        // it refers to.
        if (code != last_code_ || !looked_up_) {
            last_code_ = code;
            looked_up_ = true;
            const auto found = cache_.find(code);
            if (found != cache_.end()) {
                last_ = found->second;
            } else {
                const auto employee = employees_ ? employees_->GetByCode<EmployeeRecord>(code) : std::nullopt;
                last_ = employee ? std::optional<String>(String(std::string_view(
                                       employee->internal_name,
                                       strnlen(employee->internal_name, sizeof employee->internal_name))))
                                 : std::nullopt;
                // A missing employee is stored as nullopt too, so the table is not searched again
                // for each of his documents.
                cache_.emplace(code, last_);
            }
        }
        return last_;
    }

  private:
    // Null when the table is not found; every name is then missing and the entries show the
    // employee's number.
    const Table* employees_;
    std::map<int, std::optional<String>> cache_;
    int last_code_ = 0;
    // Tells a first request for code 0 from a repeated one, since last_code_ starts at 0.
    bool looked_up_ = false;
    std::optional<String> last_;
};

// "%s M%d %s" or "%s M%d Emprg.%d", put together without the formatter: a list holds one entry
// per document of the day.
String EntryText(const DocHeaderRecord& header, EmployeeNames& names) {
    // Sixteen characters hold any 32-bit number with its sign and terminator (at most 12), so the
    // length snprintf returns is what it really wrote. The buffer is used twice, which works
    // because Append takes the text before the second number is written.
    char number[16];
    // The field may be filled to its last byte without a terminator; strnlen keeps the reading
    // inside it.
    String text(
        std::string_view(header.closing_hour, strnlen(header.closing_hour, sizeof header.closing_hour)));
    text.Append(" M");
    text.Append(std::string_view(
        number, static_cast<size_t>(std::snprintf(number, sizeof number, "%d", header.table_id))));
    text.Append(" ");
    if (const std::optional<String>& name = names.Of(header.closing_emp)) {
        text.Append(name->View());
    } else {
        text.Append("Emprg.");
        text.Append(std::string_view(
            number, static_cast<size_t>(std::snprintf(number, sizeof number, "%d", header.closing_emp))));
    }
    return text;
}

}  // namespace

String RegisterEntryText(const DocHeaderRecord& header) {
    // This cache serves a single entry; for a whole list FillRegisterList shares one among all
    // entries.
    EmployeeNames names;
    return EntryText(header, names);
}

String RegisterClientText(int client_code) {
    constexpr int kNoClientCode = 999999;
    // Tested before the table is looked up, so a document without a client does not depend on the
    // clients' table.
    if (client_code == kNoClientCode) return Translate("Regular Client");
    const Table* clients = Table::Lookup(ClientRecord::kTableName);
    const auto client = clients ? clients->GetByCode<ClientRecord>(client_code) : std::nullopt;
    return client ? String(std::string_view(client->name, strnlen(client->name, sizeof client->name)))
                  : String(Translate("Invalid"));
}

void FillRegisterList(const DayDocuments& day, ListBox& list, const RegisterFilters& filters,
                      bool select_last, bool validate) {
    // Both this and the position must be read before Clear, which empties the list they describe.
    const bool had_entries = list.Count() > 0;
    const ListBoxPosition position = list.SavePosition();
    list.Clear();
    EmployeeNames names;
    const std::vector<const uint8_t*> listed_headers = ListedHeaders(day, filters);
    list.Reserve(static_cast<int>(listed_headers.size()));
    for (const uint8_t* bytes : listed_headers) {
        const DocHeaderRecord header = *Table::CopyAs<DocHeaderRecord>(bytes);
        int colour = 0;
        // A cancelled document takes its colour without a signature check, so the cancelled colour
        // wins over the invalid one. Colour 0 marks an ordinary entry.
        if (header.canceled != 0) {
            colour = kCancelledColour;
        } else if (validate && !CheckDocumentSignature(header.process, day)) {
            colour = kInvalidSignatureColour;
        }
        // Process 123 gets the code 100000123; readers of the list subtract the base to get the
        // process back.
        list.Add(EntryText(header, names).CStr(), header.total, header.process + kRegisterCodeBase, colour);
    }
    if (select_last || !had_entries) {
        list.SelectLast();
    } else {
        list.RestorePosition(position);
    }
}
