/*
 * Turns requests from radio hand-helds into clockings, report prints, statistics replies and a
 * chunked data download. StartRadioTerminalProtocol hands the session a table of rows, each with a
 * code test, an identity rule and a handler; the handlers unpack the request and call a worker
 * such as ReportCommand or Statistics. Replies are byte vectors filled by successive PutRadioWord
 * and PutRadioLong calls, so the order of those calls is the wire format. The download ties its
 * parts together by position: product positions, family order and list ids all follow the order of
 * the vectors built in DownloadLists.
 */
#include "closing/radio/second_generation_protocol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "cashday/sessions/clock_in.h"
#include "closing/radio/radio_staff_commands.h"
#include "closing/reports/cashier_reports.h"
#include "closing/reports/daily_report.h"
#include "closing/reports/day_totals.h"
#include "closing/reports/session_reports.h"
#include "closing/sessions/open_tables_list.h"
#include "data/access/access_checks.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "devices/configuration/device_tree.h"
#include "devices/radio/radio_requests.h"
#include "devices/radio/radio_session.h"
#include "documents/day/day_documents.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/radio/handheld_table_request.h"
#include "ui/components/list_box.h"

namespace {

constexpr int kClockInCode = 21;
constexpr int kClockOutCode = 22;
constexpr int kDownloadCode = 25;
constexpr int kFirstStatisticsCode = 231;
constexpr int kLastStatisticsCode = 234;

// The answers of a staff operation run for a hand-held known by its address.
RadioStaffReplies ScreenReplies() {
    RadioStaffReplies replies;
    // The error flag picks the copy mode of the message: Plain for an error, None for any other
    // text.
    replies.tell = [](const char* text, bool error) {
        ShowRequestMessage(String(text), error ? RadioCopy::Plain : RadioCopy::None);
    };
    return replies;
}

void ClockCommand(int address, int employee, int code) {
    const RadioStaffReplies replies = ScreenReplies();
    // The login proved the password; the site's hand-held rules still apply.
    if (code == kClockInCode)
        (void)RadioClockIn(employee, std::nullopt, 0, replies);
    else
        (void)RadioClockOut(employee, std::nullopt, 0, replies);
    // Runs after a refused clocking as well as a successful one, because both results above are
    // discarded; the login is refreshed from the employee's state either way.
    RefreshRadioLogin(employee, address);
}

// The statistics reply: code, side value, sum, and the 24 bars.
void Statistics(int address, int code, int employee) {
    // Indexed by clock hour, 0 to 23; the order the hand-held expects is made further down, once
    // both sources have filled the array.
    std::array<double, 24> hours{};
    double side = 0;
    if (code == 231) {
        if (const Table* details = Table::Lookup(DocDetailRecord::kTableName)) {
            for (const RecordRef& ref : details->Records()) {
                const auto line = Table::CopyAs<DocDetailRecord>(ref.Bytes());
                if (!line || line->operation_type != 1 || line->employee_code != employee) continue;
                // The hour is read from the first two characters of the time, so '1' and '7' give
                // 1 * 10 + 7 = 17. The clamp keeps a malformed time inside the array: '9' and '9'
                // give 99, which is counted under 23.
                const int hour =
                    std::clamp((line->operation_time[0] - '0') * 10 + (line->operation_time[1] - '0'), 0, 23);
                // Each product is rounded before the subtraction, so the result can differ from
                // rounding the net once. Quantity 2 at price 5 with discount 1 and offer 0.5 gives
                // 10 - 2 - 1 = 7.
                hours[hour] += RoundMoney(line->qnt * line->base_price) -
                               RoundMoney(line->qnt * line->discount) - RoundMoney(line->qnt * line->offer);
                // The side value is the quantity sold by the employee; for code 234 it stays 0.
                side += line->qnt;
            }
        }
    } else if (code == 234) {
        DayDocuments docs;
        docs.OpenDay(CurrentBusinessDay());
        const HourlySales sales = SalesByHour(docs, false);
        for (int h = 0; h < 24; ++h) hours[h] = sales.total[h];
    }
    double sum = 0;
    for (const double value : hours) sum += value;
    std::array<double, 24> ordered{};
    // Rotates the day so that it starts at six: bar 0 is hour 6, bar 17 is hour 23, bar 18 is hour
    // 0 and bar 23 is hour 5.
    for (int i = 0; i < 24; ++i) ordered[i] = hours[(i + 6) % 24];
    std::vector<uint8_t> reply;
    PutRadioWord(reply, code);
    PutRadioWord(reply, RoundToInt(side));
    PutRadioLong(reply, RoundToInt(sum));
    const std::vector<uint8_t> bars = StatisticsBars(ordered);
    reply.insert(reply.end(), bars.begin(), bars.end());
    SendRadioCommandReply(address, std::move(reply));
}

struct ReportRule {
    int code;
    RadioReport access;  // whose access operation the report needs
};
// Read twice: IsReportCode uses it to claim a request and ReportCommand to find the access rule. A
// new report needs a row here and a case in ReportCommand's switch; with the row alone it is
// accepted but prints nothing.
constexpr ReportRule kReportRules[] = {
    {244, RadioReport::Shift},       {245, RadioReport::Daily},    {2411, RadioReport::OpenTables},
    {2412, RadioReport::OpenTables}, {2421, RadioReport::Session}, {2422, RadioReport::Session},
    {2431, RadioReport::Cashier},    {2432, RadioReport::Cashier},
};

bool ParamSet(const char* code) { return GetParamInt(code, 0) != 0; }

// The shift comes from the cashier's own record (turno), so the report covers the shift that
// record holds and not one named in the request.
void PrintOpenCashierReport(const CashierDefRecord& cashier, int printer) {
    CashierReportOptions options;
    options.partial_totals = ParamSet("GAP21");
    options.documents = ParamSet("GAP22");
    options.convert = ParamSet("GAP24");
    options.hide_details = ParamSet("GAP26");
    PrintCashierReport(CurrentBusinessDay(), cashier.turno, cashier.codigo, options, printer);
}

// A report print; nothing for a code that is not one.
void ReportCommand(int employee, int code, int argument, int printer) {
    const auto rule = std::find_if(std::begin(kReportRules), std::end(kReportRules),
                                   [code](const ReportRule& r) { return r.code == code; });
    if (rule == std::end(kReportRules)) return;
    const RadioReplies replies = ScreenReplies();
    // The check stands before the switch, so no report is built for an employee without access;
    // the refusal goes to the hand-held as a message.
    if (!EmployeeMayDo(employee, RadioReportOperation(rule->access))) {
        ShowRequestMessage(String(Translate("  No access to   this function.\aCOM")), RadioCopy::Plain);
        return;
    }
    const DayNumber day = CurrentBusinessDay();
    switch (code) {
        case 244:
            // Here the argument is the shift number. ReportRequest passes 0 when the request
            // carries none, and then nothing is printed.
            if (argument != 0) {
                ShiftReportOptions options;
                options.distinguish_movements = ParamSet("GAP31");
                options.convert = ParamSet("GAP32");
                PrintShiftReport(day, argument, options, printer);
            }
            break;
        case 245: {
            DailyReportOptions options;
            options.family_level = GetParamInt("GAP41", 0);
            options.area_level = GetParamInt("GAP43", 0);
            options.sales_per_hour = ParamSet("PRTHOR");
            PrintDailyReport(day, options, printer);
            break;
        }
        case 2411:
            // The argument is the employee who owns the tables; the next case passes
            // kAllTablesEmployee in its place to lift that limit.
            PrintOpenTables(argument, printer);
            break;
        case 2412:
            PrintOpenTables(kAllTablesEmployee, printer);
            break;
        case 2421:
            PrintRadioReport(RadioReport::Session, argument, printer, replies);
            break;
        case 2422: {
            DaySessionsOptions options;
            options.cancel_details = ParamSet("GAP11");
            options.offer_details = ParamSet("GAP12");
            options.consumption_details = ParamSet("GAP13");
            options.convert = ParamSet("GAP14");
            options.printer = printer;
            options.requester = employee;
            PrintDaySessionsReport(day, options);
            break;
        }
        case 2431:
        case 2432:
            if (const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName)) {
                // The matching cashiers are copied out first and printed after the walk, so the
                // table is not being iterated while reports are built. Code 2432 takes each open
                // cashier; 2431 with argument 3 takes cashier 3, and prints nothing if that one is
                // not open.
                std::vector<CashierDefRecord> open;
                for (const RecordRef& ref : cashiers->Records())
                    if (const auto c = Table::CopyAs<CashierDefRecord>(ref.Bytes());
                        c && c->aberta == 1 && (code == 2432 || c->codigo == argument))
                        open.push_back(*c);
                for (const CashierDefRecord& cashier : open) PrintOpenCashierReport(cashier, printer);
            }
            break;
        default:
            break;
    }
}

// One record of a download list: its code and its text.
struct ListEntry {
    int code = 0;
    String text;
};

// A text for the hand-held: ISO 8859-15, its first character in plain ASCII.
String HandheldText(std::string_view text) {
    String latin = ToLatin9(text);
    const String ascii = ToAscii(text);
    // Both lengths are tested because substr(1) on an empty view would throw, and without an ASCII
    // first character there is nothing to put in front. In either case the Latin text is returned
    // unchanged.
    if (latin.Length() > 0 && ascii.Length() > 0) {
        String first(ascii.View().substr(0, 1));
        first += String(latin.View().substr(1));
        latin = first;
    }
    return latin;
}

// Entries keep the row order of the query result, so the sorting of a list is decided by the Sort
// in its query text.
std::vector<ListEntry> QueryList(const char* query, const char* code_field, const char* text_field) {
    std::vector<ListEntry> entries;
    const QueryResult result = ExecuteQuery(query);
    for (const RecordRef& ref : result.table.Records())
        entries.push_back(
            {result.table.GetIntByName(ref.Bytes(), code_field),
             HandheldText(result.table.GetStringByName(ref.Bytes(), text_field).Trim().View())});
    return entries;
}

// The list buffer: u16 count, byte record size, then {u16 code, NUL-terminated text}.
std::vector<uint8_t> ListBuffer(const std::vector<ListEntry>& entries, int record_size) {
    std::vector<uint8_t> out;
    PutRadioWord(out, static_cast<int>(entries.size()));
    out.push_back(static_cast<uint8_t>(record_size));
    for (const ListEntry& entry : entries) {
        PutRadioWord(out, entry.code);
        std::vector<uint8_t> text(static_cast<size_t>(record_size - 2), 0);
        std::memcpy(text.data(), entry.text.CStr(),
                    std::min<size_t>(static_cast<size_t>(entry.text.Length()), text.size() - 1));
        out.insert(out.end(), text.begin(), text.end());
    }
    return out;
}

// The hand-held's clock: the program's local time, twice.
void SendClock(int address) {
    // Read once so that both copies in the packet carry the same second.
    const int64_t now = ProgramLocalSeconds();
    std::vector<uint8_t> clock{0x03};
    PutRadioLong(clock, now);
    clock.push_back(0);
    PutRadioLong(clock, now);
    clock.push_back(0);
    SendRadioPacket({RadioPacketKind::Data, static_cast<uint8_t>(address), kPortTextReply, std::move(clock)});
}

// The families that are not a group (code a multiple of 100), after "(All)".
std::vector<ListEntry> FamilyList() {
    std::vector<ListEntry> families;
    for (ListEntry& family : QueryList(
             "Sort(Select(Filter(family,deleted,=,0),code,short_name),short_name,asc)", "code", "short_name"))
        if (family.code % 100 != 0) families.push_back(std::move(family));
    // Inserted after the filter, since code 0 is itself a multiple of 100 and would be dropped by
    // it. A family 200 is left out, while 201 stays.
    families.insert(families.begin(), {0, String("(All)")});
    return families;
}

// Each family's products, by name, as positions in the product list: the index holds per family
// {u16 first member, u16 count}, the members {u16 position, u16 0}.
struct FamilyMembers {
    std::vector<uint8_t> index;
    std::vector<uint8_t> members;
};
// Both vectors must be the ones that are sent as lists: the index follows the order of families,
// and the members are positions in products. Filtering or sorting either one afterwards would make
// the hand-held show the wrong articles.
FamilyMembers MembersOfFamilies(const std::vector<ListEntry>& families,
                                const std::vector<ListEntry>& products) {
    const Table* articles = Table::Lookup(ProductRecord::kTableName);
    FamilyMembers out;
    for (const ListEntry& family : families) {
        std::vector<std::pair<String, int>> named;
        for (int position = 0; position < static_cast<int>(products.size()); ++position) {
            // Code 0 is the "(All)" entry and takes each product without a lookup. For the other
            // families a product whose article is not found belongs to none.
            bool member = family.code == 0;
            if (!member && articles)
                if (const auto article =
                        articles->GetWhere<ProductRecord>({{"order_code", products[position].code}}))
                    member = article->family_code == family.code;
            if (member) named.emplace_back(products[position].text, position);
        }
        // Names are compared byte by byte. The sort is stable, so products with the same name keep
        // their order from the product list.
        std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
            return std::strcmp(a.first.CStr(), b.first.CStr()) < 0;
        });
        // The first word is the byte offset into members, not a count of entries. An entry is two
        // 16-bit words, so after a first family with 3 products the second one starts at 12. It
        // has to be written before this family's own members are appended.
        PutRadioWord(out.index, static_cast<int>(out.members.size()));
        PutRadioWord(out.index, static_cast<int>(named.size()));
        for (const auto& [name, position] : named) {
            PutRadioWord(out.members, position);
            PutRadioWord(out.members, 0);
        }
    }
    return out;
}

std::vector<ListEntry> PrinterList() {
    // The list box serves here as a plain container: it is filled by the shared printer helper and
    // then read back item by item.
    ListBox printer_list;
    AddPrintersToList(printer_list, true, true);
    std::vector<ListEntry> printers;
    for (const ListBoxItem& item : printer_list.Items())
        printers.push_back({item.code, HandheldText(item.text)});
    return printers;
}

// The eight lists of the download, in the order of their ids 31 to 38.
std::vector<std::vector<uint8_t>> DownloadLists() {
    const std::vector<ListEntry> employees =
        QueryList("Sort(Select(Filter(employee, deleted, =, 0),code,internal_name),internal_name,asc)",
                  "code", "internal_name");
    const std::vector<ListEntry> products = QueryList(
        "Sort(Filter(Select(Filter(product,deleted,=,0),order_code,short_name),order_code,<>,0),order_code,"
        "asc)",
        "order_code", "short_name");
    const std::vector<ListEntry> families = FamilyList();
    FamilyMembers members = MembersOfFamilies(families, products);
    const std::vector<ListEntry> printers = PrinterList();
    const std::vector<ListEntry> cashiers =
        QueryList("Sort(Select(orvtcaix,codigo,dscr),dscr,asc)", "codigo", "dscr");
    const std::vector<ListEntry> methods =
        QueryList("Sort(Select(Filter(Filter(paymentmethod,deleted,=,0),forpay,=,1),code,name),name,asc)",
                  "code", "name");
    // The second argument is the full record size, so names are cut to three characters less: 16
    // for employees, 13 for products and families, 21 for printers, 19 for cashiers and 17 for
    // methods.
    return {ListBuffer(employees, 19), ListBuffer(products, 16),   ListBuffer(families, 16),
            std::move(members.index),  std::move(members.members), ListBuffer(printers, 24),
            ListBuffer(cashiers, 22),  ListBuffer(methods, 20)};
}

// The lists in chunks of 64 bytes, each packet led by the share sent so far in percent; a list's
// first chunk opens it, an empty list is one empty chunk.
void SendListChunks(int address, const std::vector<std::vector<uint8_t>>& lists) {
    constexpr size_t kChunk = 64;
    size_t total = 0;
    // Rounds up to whole chunks, so 130 bytes count as 3 (64, 64 and 2). An empty list counts as 1
    // because it is sent as one packet; leaving it out would push the percentage too high.
    for (const auto& list : lists) total += std::max<size_t>(1, (list.size() + kChunk - 1) / kChunk);
    size_t sent = 0;
    for (size_t i = 0; i < lists.size(); ++i) {
        const int id = 31 + static_cast<int>(i);
        // The test for offset 0 lets an empty list through once, so that the hand-held still
        // receives its opening.
        for (size_t offset = 0; offset < lists[i].size() || offset == 0; offset += kChunk) {
            // The share is taken before this packet is counted, so it starts at 0 and stays below
            // 100: the last of 40 packets says 39 * 100 / 40 = 97. FinishDownload sends the 100.
            std::vector<uint8_t> payload{static_cast<uint8_t>(sent * 100 / total)};
            if (offset == 0) {
                payload.push_back(0x22);
                PutRadioWord(payload, id);
                PutRadioLong(payload, 0);
            }
            // The inner min keeps the unsigned subtraction from wrapping. For a list of 130 bytes
            // the chunk at offset 128 has length 2.
            const size_t length = std::min(kChunk, lists[i].size() - std::min(offset, lists[i].size()));
            payload.push_back(0x12);
            PutRadioWord(payload, id);
            PutRadioLong(payload, static_cast<int64_t>(offset));
            payload.push_back(static_cast<uint8_t>(length));
            payload.insert(payload.end(), lists[i].begin() + static_cast<std::ptrdiff_t>(offset),
                           lists[i].begin() + static_cast<std::ptrdiff_t>(offset + length));
            SendRadioPacket(
                {RadioPacketKind::Data, static_cast<uint8_t>(address), kPortDownload, std::move(payload)});
            ++sent;
            if (lists[i].empty()) break;
        }
    }
}

// The last packet names the tables 1 to 8 after the lists 31 to 38; the command reply ends the
// download.
void FinishDownload(int address) {
    // Starts with the percentage, like the chunk packets. Each round then opens table i and ties
    // list 30 + i to it, so table 1 takes list 31 and table 8 takes list 38.
    std::vector<uint8_t> last{100};
    for (int i = 1; i <= 8; ++i) {
        last.push_back(0x22);
        PutRadioWord(last, i);
        PutRadioLong(last, 0);
        last.push_back(0x32);
        PutRadioWord(last, 30 + i);
        PutRadioWord(last, i);
    }
    SendRadioPacket({RadioPacketKind::Data, static_cast<uint8_t>(address), kPortDownload, std::move(last)});
    std::vector<uint8_t> done;
    PutRadioWord(done, kDownloadCode);
    SendRadioCommandReply(address, std::move(done));
}

// The order matters: the lists must have been sent before the last packet names them, and the
// command reply has to come at the very end.
void SendTerminalDownload(int address) {
    SendClock(address);
    SendListChunks(address, DownloadLists());
    FinishDownload(address);
}

// The download, statistics and report rows of the operation table.
void DownloadRequest(const RadioSessionRequest& request) { SendTerminalDownload(request.address); }

void StatisticsRequest(const RadioSessionRequest& request) {
    // Only the first statistics code carries an employee in its argument; for the others the
    // argument is not read and 0 is passed.
    Statistics(request.address, request.code, request.code == kFirstStatisticsCode ? request.Argument() : 0);
}

// A report names its cashier, table owner or shift only in a request longer than five bytes; the
// printer is the request's last word.
void ReportRequest(const RadioSessionRequest& request) {
    const std::span<const uint8_t> payload = request.payload;
    const int argument = payload.size() > 5 ? request.Argument() : 0;
    // The size test keeps the unsigned size - 2 from wrapping on a short payload, which gives
    // printer 0 instead. In a payload of 7 bytes the argument is read and the printer is in bytes
    // 5 and 6.
    const int printer = payload.size() >= 2 ? RadioWord(payload, payload.size() - 2) : 0;
    ReportCommand(request.employee, request.code, argument, printer);
}

void ClockRequest(const RadioSessionRequest& request) {
    ClockCommand(request.address, request.employee, request.code);
}

bool IsClockCode(int code) { return code == kClockInCode || code == kClockOutCode; }
bool IsDownloadCode(int code) { return code == kDownloadCode; }
bool IsStatisticsCode(int code) { return code >= kFirstStatisticsCode && code <= kLastStatisticsCode; }
bool IsReportCode(int code) {
    return std::any_of(std::begin(kReportRules), std::end(kReportRules),
                       [code](const ReportRule& r) { return r.code == code; });
}

// The operations of a hand-held, in the order they are looked for.
std::vector<RadioOperation> HandheldOperations() {
    // The codes claimed by the four rows spelled out here do not overlap, so their order among
    // themselves has no effect; their place after the table operation does if that one claims the
    // same code.
    return {
        HandheldTableOperation(),
        {IsClockCode, RadioIdentity::ArgumentIfGiven, ClockRequest},
        {IsDownloadCode, RadioIdentity::Login, DownloadRequest},
        {IsStatisticsCode, RadioIdentity::Login, StatisticsRequest},
        {IsReportCode, RadioIdentity::Login, ReportRequest},
    };
}

}  // namespace

void StartRadioTerminalProtocol() { StartRadioSession(EmployeeClockedIn, HandheldOperations()); }

void StopRadioTerminalProtocol() { StopRadioSession(); }

std::vector<uint8_t> StatisticsBars(std::span<const double> hours) {
    double largest = 0;
    for (const double value : hours) largest = std::max(largest, std::fabs(value));
    std::vector<uint8_t> bars(hours.size(), 0);
    // Guards the division below: with no sales, or for an empty input, the bars are returned as
    // zeros, one for each value.
    if (largest <= 1e-6) return bars;
    // With a largest value of 200, 50 gives 50 * 32 / 200 = 8 and -100 gives -16, sent as the
    // two's complement byte 240. Results lie between -32 and 32, so they fit the signed byte.
    for (size_t i = 0; i < hours.size(); ++i)
        bars[i] = static_cast<uint8_t>(static_cast<int8_t>(RoundToInt(hours[i] * 32 / largest)));
    return bars;
}
