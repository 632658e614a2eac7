#include "sales/registers/register_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "documents/chain/chain_check.h"
#include "documents/day/day_documents.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"

namespace {

constexpr char kSeriesLetters[] = "0VFVCFVPXRMVFVVFVRRVR";
constexpr int kMinutesPerDay = 24 * 60;
constexpr int kDayStartMinutes = 6 * 60;

int HourOf(const char* hour) {
    int hours = 0;
    return std::sscanf(hour, "%d", &hours) == 1 ? hours : 0;
}

bool Passes(const DocHeaderRecord& header, const RegisterFilters& filters) {
    if (filters.employee != 0 && filters.employee != header.closing_emp) return false;
    if (header.table_id < filters.first_table || header.table_id > filters.last_table) return false;
    const int hour = HourOf(header.closing_hour);
    if (hour < filters.first_hour || hour >= filters.last_hour) return false;
    if (header.doc_number < filters.first_doc || header.doc_number > filters.last_doc) return false;
    if (filters.local != 0 && filters.local != header.local) return false;
    return IsListedDocumentType(header.doc_type);
}

bool ListedBefore(const DocHeaderRecord& a, const DocHeaderRecord& b) {
    if (a.abs_number != b.abs_number) return a.abs_number < b.abs_number;
    const int a_minutes = MinutesFromSix(a.closing_hour);
    const int b_minutes = MinutesFromSix(b.closing_hour);
    if (a_minutes != b_minutes) return a_minutes < b_minutes;
    if (SeriesLetter(a.doc_type) == SeriesLetter(b.doc_type) && a.doc_number != b.doc_number)
        return a.doc_number < b.doc_number;
    return a.process < b.process;
}

}  // namespace

bool IsListedDocumentType(int type) {
    if (type == 0) return (CountryFlags & kListsDocumentsWithoutType) != 0;
    return type == 1 || type == 2 || type == 3 || type == 5 || type == 6 || (type >= 8 && type <= 20) ||
           type == 22 || type == 23 || type == 24;
}

char SeriesLetter(int type) {
    if (type < 0 || type >= static_cast<int>(sizeof(kSeriesLetters) - 1)) return 0;
    return kSeriesLetters[type];
}

int MinutesFromSix(const char* hour) {
    int hours = 0;
    int minutes = 0;
    if (std::sscanf(hour, "%d:%d", &hours, &minutes) < 1) return 0;
    int from_midnight = hours * 60 + minutes;
    if (from_midnight < kDayStartMinutes) from_midnight += kMinutesPerDay;
    return from_midnight - kDayStartMinutes;
}

std::vector<DocHeaderRecord> CollectRegisters(const DayDocuments& day, const RegisterFilters& filters) {
    std::vector<DocHeaderRecord> found;
    if (!day.fdocheader) return found;
    found.reserve(static_cast<size_t>(day.fdocheader->Count()));
    for (int i = 0; i < day.fdocheader->Count(); ++i) {
        const auto header = day.fdocheader->GetAt<DocHeaderRecord>(i);
        if (header && Passes(*header, filters)) found.push_back(*header);
    }
    std::stable_sort(found.begin(), found.end(), ListedBefore);
    return found;
}

String RegisterEntryText(const DocHeaderRecord& header) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    const auto employee = employees ? employees->GetByCode<EmployeeRecord>(header.closing_emp) : std::nullopt;
    if (employee)
        return String::Format("%s M%d %s", header.closing_hour, header.table_id, employee->internal_name);
    return String::Format("%s M%d Emprg.%d", header.closing_hour, header.table_id, header.closing_emp);
}

String RegisterClientText(int client_code) {
    constexpr int kNoClientCode = 999999;
    if (client_code == kNoClientCode) return Translate("Regular Client");
    const Table* clients = Table::Lookup(ClientRecord::kTableName);
    const auto client = clients ? clients->GetByCode<ClientRecord>(client_code) : std::nullopt;
    return client ? String(std::string_view(client->name, strnlen(client->name, sizeof client->name)))
                  : String(Translate("Invalid"));
}

void FillRegisterList(const DayDocuments& day, ListBox& list, const RegisterFilters& filters,
                      bool select_last, bool validate) {
    const bool had_entries = list.Count() > 0;
    const ListBoxPosition position = list.SavePosition();
    list.Clear();
    for (const DocHeaderRecord& header : CollectRegisters(day, filters)) {
        int colour = 0;
        if (header.canceled != 0) {
            colour = kCancelledColour;
        } else if (validate && !CheckDocumentSignature(header.process, day)) {
            colour = kInvalidSignatureColour;
        }
        list.Add(RegisterEntryText(header).CStr(), header.total, header.process + kRegisterCodeBase, colour);
    }
    if (select_last || !had_entries) {
        list.SelectLast();
    } else {
        list.RestorePosition(position);
    }
}
