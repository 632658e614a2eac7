#include "cashday/day/working_days.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cashday/common/cashday_links.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "documents/templates/field_codes.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int kEveryDay = 127;
constexpr int kLastDocumentDays = 5;

int DaysOffMask() {
    const int n = GetParamInt("GDIAFG", 0);
    if (n == -1) return std::atoi(GetParamText("GDIAFG").CStr());
    if (n > 0) return 1 << (n - 1);
    return 0;
}

String FormatDay(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
}

// The extended ISO 8601 time as people read it: "2024-03-05 14:07:09".
String ReadableTime(UnixSeconds seconds) {
    String text = FormatIso8601(seconds, true);
    std::string readable(text.View());
    for (char& c : readable)
        if (c == 'T') c = ' ';
    if (!readable.empty() && readable.back() == 'Z') readable.pop_back();
    return String(readable);
}

// The newest entry time among a day's signature records; nullopt when the day has none. Today's
// records are gone through again after every document, so the dates are compared where they lie.
std::optional<UnixSeconds> NewestEntryTime(const Table* hashes) {
    if (!hashes || hashes->IsEmpty()) return std::nullopt;
    constexpr size_t kAt = offsetof(DocSignRecord, system_entry_date);
    constexpr size_t kSize = sizeof(DocSignRecord::system_entry_date);
    std::string_view newest;
    for (const RecordRef& ref : hashes->Records()) {
        const char* text = reinterpret_cast<const char*>(ref.Bytes()) + kAt;
        const std::string_view date(text, strnlen(text, kSize));
        if (newest < date) newest = date;
    }
    const DateAndTime parsed = ParseIso8601(newest, true);
    return MakeUnixTime(DateToDay(parsed.date), parsed.time.hours, parsed.time.minutes, parsed.time.seconds);
}

const Table* DaySignatures(DayDocuments& documents, DayNumber day) {
    documents.OpenDay(day);
    return documents.FindTable(String::Format("files.data.%s", DocSignRecord::kTableName).View());
}

// Closed days do not change while the business day lasts, so their archives are read once per
// business day; today's records are in memory and are looked at again only after they changed.
struct LastDocumentCache {
    DayNumber earlier_day = 0;
    std::optional<UnixSeconds> earlier;
    DayNumber today_day = 0;
    uint64_t today_version = 0;
    std::optional<UnixSeconds> today;
};
LastDocumentCache& Cache() {
    static LastDocumentCache cache;
    return cache;
}

// The entry time of the newest signed document of the business day, or else of the latest of the
// four days before it that has one.
std::optional<UnixSeconds> LastDocumentTime() {
    const DayNumber today = CurrentBusinessDay();
    LastDocumentCache& cache = Cache();
    DayDocuments documents;
    const Table* hashes = DaySignatures(documents, today);
    if (!hashes || hashes->Version() != cache.today_version || cache.today_day != today) {
        cache.today = NewestEntryTime(hashes);
        cache.today_day = today;
        cache.today_version = hashes ? hashes->Version() : 0;
    }
    if (cache.today) return cache.today;
    if (cache.earlier_day != today) {
        cache.earlier.reset();
        for (int k = 1; k < kLastDocumentDays && !cache.earlier; ++k) {
            DayDocuments earlier;
            cache.earlier = NewestEntryTime(DaySignatures(earlier, today - k));
        }
        cache.earlier_day = today;
    }
    return cache.earlier;
}

}  // namespace

DayNumber StepWorkingDay(DayNumber day, int direction) {
    const int mask = DaysOffMask();
    const int step = direction > 0 ? 1 : -1;
    day += step;
    if (mask == 0 || mask == kEveryDay) return day;
    while (mask & (1 << WeekDay(day))) day += step;
    return day;
}

DayChange SetBusinessDay(DayNumber day) {
    const DayNumber current = CurrentBusinessDay();
    if (day == current) return DayChange::Done;
    if (day < current) {
        ReportCashError(ErrorType::Database, Translate("Cannot move the logic date backwards."));
        return DayChange::Refused;
    }
    if (Table* table = Table::Lookup(BusinessDayRecord::kTableName)) {
        while (!table->IsEmpty()) (void)table->Erase(table->RecordAt(0), true);
        BusinessDayRecord record;
        record.data = day;
        (void)table->Insert(&record);
        (void)table->Save(kSaveRewrite | kSaveCommit);
    }
    RefreshPrintDateTime();
    return DayChange::Done;
}

DayNumber SystemDay() { return CurrentDayAndTime().day; }

bool ConfirmCashierDate(int silent_limit, int confirm_limit) {
    RefreshPrintDateTime();
    const DayNumber system_day = SystemDay();
    const DayNumber business_day = CurrentBusinessDay();
    const int difference = std::abs(system_day - business_day);
    if (difference <= silent_limit) return true;

    const String text = String::Format("%s\n%s\n%s\n%s\n%s", Translate("Date Difference"),
                                       Translate("The date on internal computer clock"),
                                       Translate("does not match cashier date."),
                                       TranslateFormat("Clock: %s", FormatDay(system_day).CStr()).CStr(),
                                       TranslateFormat("Cashier: %s", FormatDay(business_day).CStr()).CStr());
    // Beyond the confirm limit the box offers no Cancel: it informs, and the answer is no.
    if (difference > confirm_limit || Journal::Instance().Depth() > 0) {
        ReportCashWarning(text.CStr());
        return false;
    }
    return CashLinks().choose(text.CStr(), Translate("OK"), Translate("Cancel"));
}

bool ConfirmClockAfterLastDocument() {
    const std::optional<UnixSeconds> last = LastDocumentTime();
    if (!last) return true;
    const UnixSeconds now = RealtimeSeconds();
    if (now >= *last) return true;
    const String text =
        String::Format("%s\n%s\n%s\n%s\n%s\n%s", Translate("System Date Difference"),
                       Translate("The date on internal computer clock"),
                       Translate("is earlier than that used in last fiscal document"),
                       TranslateFormat("Clock: %s", ReadableTime(now).CStr()).CStr(),
                       TranslateFormat("Last document: %s", ReadableTime(*last).CStr()).CStr(),
                       Translate("Please confirm that the system date/time is correct."));
    if (Journal::Instance().Depth() > 0) {
        ReportCashWarning(text.CStr());
        return false;
    }
    return CashLinks().choose(text.CStr(), Translate("OK"), Translate("Cancel"));
}
