#include "closing/radio/radio_staff_commands.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "cashday/employees/request_codes.h"
#include "cashday/sessions/clock_in.h"
#include "closing/reports/cashier_reports.h"
#include "closing/reports/daily_report.h"
#include "closing/reports/session_reports.h"
#include "closing/sessions/clock_out.h"
#include "closing/sessions/open_tables_list.h"
#include "data/access/access_checks.h"
#include "data/access/password_scramble.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/products.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/file_replacement.h"
#include "foundation/format/money.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "ui/input/card_data.h"
#include "ui/input/scancode_ring.h"

namespace {

// Item codes with a meaning of their own.
constexpr int kRequestCodeBase = 900;    // 900 + request slot names an employee
constexpr int kTimeQuery = 899;          // information: the date and the time
constexpr int kWholeCodeTable = 897;     // reset: send the whole code table
constexpr int kReportPrinterCode = 895;  // functions: the quantity is the printer
constexpr int kFirstFunction = 890;
constexpr int kFirstLocalKeyboard = 899;  // 899 + terminal number: this terminal's keyboard
constexpr int kLastRemoteKeyboard = 919;

// Access operations.
constexpr int kOpDayClose = 513;
constexpr int kOpOwnSessionReport = 521;

// The remote keyboard's end of day: these two keys in a row.
constexpr int kEndOfDayFirst = 684;
constexpr int kEndOfDaySecond = 351;
constexpr uint8_t kExtendedPrefix = 224;
constexpr uint8_t kFakeShift = 42;
constexpr uint8_t kFakeShiftRelease = 170;
constexpr uint8_t kRelease = 128;
constexpr int kArrowKeys[] = {72, 75, 77, 80};
// A keyboard message carries at most this many keys.
constexpr int kMaxKeyboardItems = 36;
constexpr size_t kKeyboardCommandBytes = 32;
constexpr size_t kTerminateClientBytes = 64;

constexpr const char* kCodeTableFile = "files\\data\\orvttcom.000";
constexpr size_t kCodeTableRecordBytes = 4 + kHandheldCodes * kHandheldCodeWidth;
static_assert(kCodeTableRecordBytes == 16388);
constexpr int kFirstSentCode = 10;
constexpr int kArticleCodesAt = 32;  // order code n is entry n + 32
constexpr int kLastArticleOrderCode = 889;
constexpr int kReportCaptionsAt = 922;
constexpr int kRequestSlotsAt = 932;  // slot s is entry s + 932
constexpr int kPaymentMethodsEntry = 30;
constexpr int kMethodsTextLength = 32;

// Set while a clock-in from a hand-held waits: the employee whose clock-in it is.
int clock_in_in_progress = 0;

String Text(const char* native) { return String(Translate(native)); }

void Tell(const RadioReplies& replies, const char* native, bool error) {
    replies.Tell(Text(native).CStr(), error);
}

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

std::optional<CurSessionRecord> FindSession(int employee) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    return sessions ? sessions->GetByCode<CurSessionRecord>(employee) : std::nullopt;
}

// The clocked-in employee the hand-held is attached to, or 0.
int AttachedEmployee(int terminal) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    if (!sessions || terminal <= 0) return 0;
    for (std::optional<int> at = sessions->FindWhere({{"comando", terminal}}); at;
         at = sessions->FindWhere({{"comando", terminal}}, *at + 1)) {
        const auto session = sessions->GetAt<CurSessionRecord>(*at);
        if (session && session->numero != 0) return session->codigo;
    }
    return 0;
}

bool ParamSet(const char* code) { return GetParamInt(code, 0) != 0; }

// The first item; a command without one names nobody.
RadioEntry FirstItem(std::span<const RadioEntry> items) {
    return items.empty() ? RadioEntry{} : items.front();
}

String InternalName(const EmployeeRecord& employee) { return String(employee.internal_name).Trim(); }

bool EmployeeKnown(int employee, const RadioReplies& replies) {
    if (FindEmployee(employee)) return true;
    Tell(replies, "  Employee not     registered\aCOM", true);
    return false;
}

bool PasswordChecked(int employee, int password, const RadioReplies& replies) {
    if (RadioPasswordMatches(employee, password)) return true;
    Tell(replies, "    INVALID         PASSWORD\aCOM", true);
    return false;
}

void Information(const RadioCommand& command, std::span<const RadioEntry> items,
                 const RadioReplies& replies) {
    if (!items.empty() && items.front().code == kTimeQuery) {
        const int64_t seconds = ProgramLocalSeconds();
        const DayNumber day = static_cast<DayNumber>(seconds / 86400);
        const int of_day = static_cast<int>(seconds % 86400);
        const PackedDate date = DayToDate(day);
        const String date_text = String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
        replies.Tell(String::Format(Translate("Hour: %02d:%02d  %sDate: %s\aCOM"), of_day / 3600,
                                    of_day / 60 % 60, WeekDayName(WeekDay(day), false), date_text.CStr())
                         .CStr(),
                     false);
        return;
    }
    const int attached = AttachedEmployee(command.terminal);
    if (attached == 0) return Tell(replies, "Command released\aCOM", false);
    const auto record = FindEmployee(attached);
    if (!record) return Tell(replies, "  Employee not     registered\aCOM", true);
    replies.Tell(String::Format(Translate("Command of empl.%s\aCOM"), InternalName(*record).CStr()).CStr(),
                 false);
}

void Attach(const RadioCommand& command, int employee, int password, const RadioStaffReplies& replies) {
    if (AttachedEmployee(command.terminal) != 0)
        return Tell(replies, "  This command     is in use.\aCOM", true);
    if (!PasswordChecked(employee, password, replies)) return;
    std::optional<CurSessionRecord> session = FindSession(employee);
    if (!session || session->numero == 0) return Tell(replies, "    You have      clocked-out.\aCOM", true);
    Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    session->comando = command.terminal;
    if (sessions->Put(&*session, true) == PutResult::Refused) return;
    (void)sessions->Save();
    NotifyActiveEmployeesChanged();
}

// The report functions: the acting employee, then the function and the printer from the items.
void Functions(const RadioCommand& command, std::span<const RadioEntry> items,
               const RadioStaffReplies& replies) {
    int acting = AttachedEmployee(command.terminal);
    std::span<const RadioEntry> rest = items;
    if (!items.empty() && items.front().code > kRequestCodeBase) {
        acting = RadioRequestEmployee(items.front().code);
        if (!EmployeeKnown(acting, replies) ||
            !PasswordChecked(acting, static_cast<int>(items.front().quantity), replies))
            return;
        rest = items.subspan(1);
    }
    if (acting == 0 || !FindEmployee(acting))
        return Tell(replies, "  Employee not     registered\aCOM", true);
    int function = 0, argument = 0, printer = kDefaultReportPrinter, article = 0;
    for (const RadioEntry& item : rest) {
        if (item.code == kReportPrinterCode) {
            printer = static_cast<int>(item.quantity);
            continue;
        }
        function = item.code;
        argument = static_cast<int>(item.quantity);
    }
    if (function > 0 && function < kFirstFunction) {
        article = ProductCodeByOrderCode(function);
        if (article != 0) function = static_cast<int>(RadioReport::Daily);
    }
    if (function < kFirstFunction || function > static_cast<int>(RadioReport::OpenTables))
        return Tell(replies, "Invalid function\aCOM", true);
    const RadioReport report = static_cast<RadioReport>(function);
    const bool own_session =
        report == RadioReport::Session && argument == acting && EmployeeMayDo(acting, kOpOwnSessionReport);
    if (!EmployeeMayDo(acting, RadioReportOperation(report)) && !own_session)
        return Tell(replies, "  No access to   this function.\aCOM", true);
    if (article != 0) {
        // The day's sale of one article, shown on the hand-held.
        double quantity = 0, value = 0;
        if (const Table* details = Table::Lookup(DocDetailRecord::kTableName)) {
            for (const RecordRef& ref : details->Records()) {
                const auto line = Table::CopyAs<DocDetailRecord>(ref.Bytes());
                if (!line || line->product_code != article || line->operation_type != 1) continue;
                quantity += line->qnt;
                value += RoundMoney(line->qnt * line->base_price) - RoundMoney(line->qnt * line->discount) -
                         RoundMoney(line->qnt * line->offer);
            }
        }
        const auto product = Table::Lookup(ProductRecord::kTableName)
                                 ? Table::Lookup(ProductRecord::kTableName)->GetByCode<ProductRecord>(article)
                                 : std::nullopt;
        replies.Tell(
            String::Format(Translate("%-12.12s%4dTotal%11.11s\aCOM"), product ? product->short_name : "",
                           static_cast<int>(quantity), FormatMoney(value).CStr())
                .CStr(),
            false);
        return;
    }
    PrintRadioReport(report, argument, printer, replies);
}

void PutKey(uint8_t code) { InjectScancode(code); }

// Every terminal is told the day is over, then this one ends.
void EndDayEverywhere() {
    std::array<uint8_t, kTerminateClientBytes> message{};
    message[0] = static_cast<uint8_t>(NetCode::TerminateClient);
    const String text = Translate("End of Day.");
    const size_t length = std::min(text.View().size(), message.size() - 3);
    std::copy_n(text.View().data(), length, message.begin() + 2);
    NetworkSendMessage(kToOthers, message);
    RequestShutdownWhenFree(false);
}

// Whether the hand-held's employee may drive a terminal's keyboard: clocked in, with the day close.
bool MayUseRemoteKeyboard(const RadioCommand& command) {
    const int employee = command.employee != 0 ? command.employee : AttachedEmployee(command.terminal);
    return employee != 0 && EmployeeClockedIn(employee) && EmployeeMayDo(employee, kOpDayClose);
}

String KeyboardMessage(const RadioCommand& command, std::span<const RadioEntry> items) {
    const size_t count = std::min<size_t>(items.size(), kMaxKeyboardItems);
    String bytes;
    ByteWriter writer(bytes);
    writer.U8(static_cast<uint8_t>(NetCode::KeyscanFromAntena));
    writer.I32(command.type);
    writer.I32(command.terminal);
    writer.I32(command.employee);
    writer.I32(0);
    writer.I32(0);
    writer.I32(static_cast<int32_t>(count));
    writer.I32(command.table);
    writer.I32(command.argument);
    for (size_t i = 0; i < count; ++i) {
        writer.I32(items[i].code);
        writer.I32(static_cast<int32_t>(items[i].quantity));
    }
    return bytes;
}

void RemoteKeyboard(const RadioCommand& command, std::span<const RadioEntry> items,
                    const RadioReplies& replies) {
    if (!MayUseRemoteKeyboard(command)) return Tell(replies, "  No access to   this function.\aCOM", true);
    const int first = FirstItem(items).code;
    if (first == kFirstLocalKeyboard + ThisTerminal.number) return RunRemoteKeys(items);
    if (first > kFirstLocalKeyboard && first <= kLastRemoteKeyboard) {
        const String message = KeyboardMessage(command, items);
        NetworkSendMessage(
            first - kFirstLocalKeyboard,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.CStr()), message.Length()));
    }
}

String CodeText(std::string_view text) { return String::Format("%-16.16s", String(text).CStr()); }

void PutCode(HandheldCodeTable& table, int index, std::string_view text) {
    const String padded = CodeText(text);
    std::memcpy(table[index].data(), padded.CStr(), kHandheldCodeWidth);
}

void PutMenuText(HandheldCodeTable& table, int index, const char* native) {
    PutCode(table, index, ToAscii(Translate(native)).View());
}

// The hand-held's table as last sent, from the cache file; nullopt when it has none.
std::optional<HandheldCodeTable> StoredCodeTable(const String& file, int handheld, size_t& at) {
    for (at = 0; at + kCodeTableRecordBytes <= static_cast<size_t>(file.Length());
         at += kCodeTableRecordBytes) {
        ByteReader reader(reinterpret_cast<const uint8_t*>(file.CStr()) + at, kCodeTableRecordBytes);
        if (reader.I32() != handheld) continue;
        HandheldCodeTable table{};
        std::memcpy(table.data(), file.CStr() + at + 4, kHandheldCodes * kHandheldCodeWidth);
        return table;
    }
    return std::nullopt;
}

}  // namespace

int RadioRequestEmployee(int code) {
    const int slot = code - kRequestCodeBase;
    if (slot >= 1 && slot <= kRequestSlots) {
        const RequestCodeSlots slots = ReadRequestCodes();
        if (slots[slot] != 0) return slots[slot];
    }
    return slot;
}

bool RadioPasswordMatches(int employee, int password) {
    const auto record = FindEmployee(employee);
    if (!record) return false;
    const int stored = UnscramblePassword(record->passwfo);
    return stored == 0 || stored == password;
}

bool RadioClockIn(int employee, std::optional<int> password, int terminal, const RadioStaffReplies& replies) {
    if (!EmployeeKnown(employee, replies)) return false;
    if (password && !PasswordChecked(employee, *password, replies)) return false;
    if (!ParamSet("ASESCM")) {
        Tell(replies, " Must clock-in    at terminal.\aCOM", true);
        return false;
    }
    if (clock_in_in_progress != 0 && clock_in_in_progress != employee) {
        Tell(replies, " Expected other     employee\aCOM", true);
        return false;
    }
    const auto record = FindEmployee(employee);
    const int cashier = GetTerminalParamInt("CXDEMP", 1, employee);
    const bool purse = GetParamInt("GBOLSA", 0) != 0;
    const double purse_amount = std::atof(GetParamText("GFMBOL", "0").CStr());
    clock_in_in_progress = employee;
    const ClockInResult result = ClockIn(employee, cashier, purse, purse_amount, terminal, true, true);
    clock_in_in_progress = 0;
    switch (result) {
        case ClockInResult::ClockedIn:
            SignalCardEvent();
            if (GetParamInt("AUTOUP", 1) != 0 && terminal > 0)
                SendHandheldCodeTable(terminal, false, replies);
            PrintClockInSlip(employee);
            replies.Tell(String::Format(Translate("Clock-in for:   %s\aCOM"),
                                        record ? InternalName(*record).CStr() : "")
                             .CStr(),
                         false);
            return true;
        case ClockInResult::UnknownEmployee:
            Tell(replies, "    Unknown         employee\aCOM", true);
            return false;
        case ClockInResult::CashierClosed:
            replies.Tell(String::Format(Translate("  Cashier %d is       closed\aCOM"), cashier).CStr(),
                         true);
            return false;
        case ClockInResult::AlreadyClockedIn:
            Tell(replies, "    You have       clocked-in\aCOM", true);
            return false;
    }
    Tell(replies, " Clock-in error\aCOM", true);
    return false;
}

bool RadioClockOut(int employee, std::optional<int> password, int terminal,
                   const RadioStaffReplies& replies) {
    if (!EmployeeKnown(employee, replies)) return false;
    if (!ParamSet("FSESCM")) {
        Tell(replies, " Must clock-out   at terminal.\aCOM", true);
        return false;
    }
    if (password && !PasswordChecked(employee, *password, replies)) return false;
    const auto record = FindEmployee(employee);
    switch (ClockOut(employee, true, 0, ClockOutMode::Automatic)) {
        case ClockOutResult::ClockedOut:
            replies.Tell(String::Format(Translate("Clock-out to:   %s\aCOM"),
                                        record ? InternalName(*record).CStr() : "")
                             .CStr(),
                         false);
            return true;
        case ClockOutResult::OpenTables:
            Tell(replies, " Products exist  at open tables\aCOM", true);
            return false;
        case ClockOutResult::NotClockedIn:
            Tell(replies, "    You have      clocked-out.\aCOM", true);
            return false;
        case ClockOutResult::NegativeBeverageCredits:
            Tell(replies, "Negative beveragcredits exist.\aCOM", true);
            return false;
        case ClockOutResult::CashierRefused:
            Tell(replies, "Cashier assignedto another user\aCOM", true);
            return false;
    }
    return false;
}

int RadioReportOperation(RadioReport report) {
    switch (report) {
        case RadioReport::Session:
            return 514;
        case RadioReport::Cashier:
            return 515;
        case RadioReport::Shift:
            return 516;
        case RadioReport::Daily:
            return 517;
        case RadioReport::OpenTables:
            return 100;
    }
    return 100;
}

void PrintRadioReport(RadioReport report, int argument, int printer, const RadioReplies& replies) {
    const DayNumber day = CurrentBusinessDay();
    switch (report) {
        case RadioReport::Session: {
            const auto session = FindSession(argument);
            if (!session || session->numero == 0)
                return Tell(replies, "  Employee not     clocked-in.\aCOM", true);
            SessionReportOptions options;
            options.cancel_details = ParamSet("GAP11");
            options.offer_details = ParamSet("GAP12");
            options.consumption_details = ParamSet("GAP13");
            options.convert = ParamSet("GAP14");
            options.quiet = true;
            options.printer = printer;
            (void)PrintSessionReport(day, argument, session->numero, options);
            return;
        }
        case RadioReport::Cashier: {
            const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
            const auto cashier = cashiers ? cashiers->GetByCode<CashierDefRecord>(argument) : std::nullopt;
            if (!cashier || cashier->aberta != 1) return Tell(replies, " Closed cashier\aCOM", true);
            CashierReportOptions options;
            options.partial_totals = ParamSet("GAP21");
            options.documents = ParamSet("GAP22");
            options.convert = ParamSet("GAP24");
            options.hide_details = ParamSet("GAP26");
            PrintCashierReport(day, cashier->turno, argument, options, printer);
            return;
        }
        case RadioReport::Shift: {
            ShiftReportOptions options;
            options.distinguish_movements = ParamSet("GAP31");
            options.convert = ParamSet("GAP32");
            PrintShiftReport(day, argument, options, printer);
            return;
        }
        case RadioReport::Daily: {
            DailyReportOptions options;
            options.family_level = GetParamInt("GAP41", 0);
            options.area_level = GetParamInt("GAP43", 0);
            options.sales_per_hour = ParamSet("PRTHOR");
            PrintDailyReport(day, options, printer);
            return;
        }
        case RadioReport::OpenTables:
            if (argument != kAllTablesEmployee && !EmployeeClockedIn(argument))
                return Tell(replies, "  Employee not     clocked-in.\aCOM", true);
            PrintOpenTables(argument, printer);
            return;
    }
}

HandheldCodeTable BuildHandheldCodeTable() {
    HandheldCodeTable table;
    for (auto& entry : table) std::memcpy(entry.data(), "------------    ", kHandheldCodeWidth);
    struct MenuText {
        int index;
        const char* native;
    };
    static constexpr MenuText kMenuTexts[] = {
        {10, "1Request 2Cancel\aCOM 1L"}, {11, "3Subtotal 4Bill\aCOM 1L"},
        {12, "5Transfer 6PPaym\aCOM 1L"}, {13, "7Other 8Discount\aCOM 1L"},
        {15, "Product      Qtd\aCOM 1L"}, {16, "Sending\aCOM 1L"},
        {18, "3Config 5Status\aCOM 1L"},  {20, "Oper.\aCOM 1L"},
        {21, "Invalid option\aCOM 1L"},   {22, "Clock-in     PSW\aCOM 1L"},
        {23, "Clock-out    PSW\aCOM 1L"}, {24, "Remote owner\aCOM 1L"},
        {25, "Change remote\aCOM 1L"},    {26, "Reports\aCOM 1L"},
        {27, "Reset remote\aCOM 1L"},     {28, "Invalid option\aCOM 1L"},
        {29, "1-Without 2-Loss\aCOM 1L"}, {31, " 1-Pass 2-Print\aCOM 1L"},
        {32, "?            ___\aCOM 1L"},
    };
    for (const MenuText& text : kMenuTexts) PutMenuText(table, text.index, text.native);
    PutMenuText(table, 14, ParamSet("CMCRMS") ? "Card\aCOM 1L" : "Table\aCOM 1L");
    PutMenuText(table, 19, ParamSet("PEDEMP") ? "Empl.\aCOM 1L" : "Clients\aCOM 1L");

    String methods;
    if (const Table* records = Table::Lookup(PaymentMethodRecord::kTableName)) {
        for (int code = 1; code <= 99; ++code) {
            const auto method = records->GetByCode<PaymentMethodRecord>(code);
            if (!method || !method->forpay || method->deleted) continue;
            methods += String::Format("%d%.2s ", code, method->sigla);
        }
    }
    PutCode(table, kPaymentMethodsEntry,
            methods.View().substr(
                0, std::min<size_t>(static_cast<size_t>(methods.Length()), kMethodsTextLength)));

    if (const Table* products = Table::Lookup(ProductRecord::kTableName)) {
        for (const RecordRef& ref : products->Records()) {
            const auto product = Table::CopyAs<ProductRecord>(ref.Bytes());
            if (!product || product->deleted || product->order_code < 1 ||
                product->order_code > kLastArticleOrderCode)
                continue;
            PutCode(table, product->order_code + kArticleCodesAt, product->short_name);
        }
    }
    static constexpr const char* kCaptions[] = {"Employees",   "Cashier", "Shifts",       "Daily Report",
                                                "Open Tables", "Printer", "All Products", "Complete",
                                                nullptr,       "Clock"};
    for (int i = 0; i < static_cast<int>(std::size(kCaptions)); ++i)
        if (kCaptions[i]) PutCode(table, kReportCaptionsAt + i, kCaptions[i]);

    const RequestCodeSlots slots = ReadRequestCodes();
    for (int slot = 1; slot <= kRequestSlots; ++slot) {
        const int code = slots[slot] != 0 ? slots[slot] : slot;
        const auto employee = FindEmployee(code);
        if (!employee || employee->deleted || InternalName(*employee).IsEmpty()) continue;
        PutCode(table, kRequestSlotsAt + slot, InternalName(*employee).View());
    }
    return table;
}

void SendHandheldCodeTable(int handheld, bool full, const RadioStaffReplies& replies) {
    const HandheldCodeTable table = BuildHandheldCodeTable();
    String file = String::LoadFile(kCodeTableFile, true).value_or(String());
    size_t at = 0;
    const std::optional<HandheldCodeTable> stored = StoredCodeTable(file, handheld, at);
    std::vector<HandheldCodeEntry> changed;
    for (int index = kFirstSentCode; index < kHandheldCodes; ++index) {
        if (!full && stored && (*stored)[index] == table[index]) continue;
        HandheldCodeEntry entry;
        entry.index = index;
        std::memcpy(entry.text, table[index].data(), kHandheldCodeWidth);
        changed.push_back(entry);
    }
    if (changed.empty()) return;
    if (replies.send_codes) replies.send_codes(changed);

    String record;
    ByteWriter writer(record);
    writer.I32(handheld);
    writer.Bytes(std::string_view(table.front().data(), kHandheldCodes * kHandheldCodeWidth));
    if (stored) {
        String updated(file.View().substr(0, at));
        updated += record;
        updated += String(file.View().substr(at + kCodeTableRecordBytes));
        file = updated;
    } else {
        // Whole records only: a torn tail is dropped.
        file = String(file.View().substr(
            0, static_cast<size_t>(file.Length()) / kCodeTableRecordBytes * kCodeTableRecordBytes));
        file += record;
    }
    (void)SaveWholeFile(kCodeTableFile, file.View());
}

void RunRemoteKeys(std::span<const RadioEntry> items) {
    for (size_t i = 0; i < items.size(); ++i) {
        const int key = static_cast<int>(items[i].quantity);
        if (key == kEndOfDayFirst && i + 1 < items.size() &&
            static_cast<int>(items[i + 1].quantity) == kEndOfDaySecond)
            return EndDayEverywhere();
        if (key <= 0 || key >= kRelease) continue;
        const uint8_t code = static_cast<uint8_t>(key);
        if (std::find(std::begin(kArrowKeys), std::end(kArrowKeys), key) != std::end(kArrowKeys)) {
            for (const uint8_t byte :
                 {kExtendedPrefix, kFakeShift, kExtendedPrefix, code, kExtendedPrefix,
                  static_cast<uint8_t>(code + kRelease), kExtendedPrefix, kFakeShiftRelease})
                PutKey(byte);
        } else {
            PutKey(code);
            PutKey(static_cast<uint8_t>(code + kRelease));
        }
    }
}

void OnRadioKeyboardMessage() {
    const std::span<const uint8_t> payload = CurrentNetPayload();
    ByteReader reader(payload.data(), payload.size());
    reader.Skip(1);
    RadioCommand command;
    command.type = static_cast<char>(reader.I32());
    command.terminal = reader.I32();
    command.employee = reader.I32();
    reader.Skip(8);
    const int count = reader.I32();
    command.table = reader.I32();
    command.argument = reader.I32();
    if (reader.Failed() || count < 0 || count > kMaxKeyboardItems) return;
    std::vector<RadioEntry> items;
    for (int i = 0; i < count; ++i) {
        const int code = reader.I32();
        const int quantity = reader.I32();
        if (reader.Failed()) return;
        items.push_back({code, static_cast<double>(quantity)});
    }
    // The sender's word is not enough: the hand-held's employee must hold the right here too.
    if (!MayUseRemoteKeyboard(command)) return;
    RunRemoteKeys(items);
}

void RegisterRadioStaffHandlers() {
    RegisterNetHandler(NetCode::KeyscanFromAntena, false, OnRadioKeyboardMessage);
    RegisterNetHandler(NetCode::ShowReceptor, false, [] {});
}

void ExecuteRadioStaffCommand(const RadioCommand& command, std::span<const RadioEntry> items,
                              const RadioStaffReplies& replies) {
    // The hand-held expects its answer after a short pause; the program keeps running meanwhile.
    SmallDelay(50);
    const RadioEntry first = FirstItem(items);
    const int employee = RadioRequestEmployee(first.code);
    const int password = static_cast<int>(first.quantity);
    const auto sub_command = static_cast<RadioStaffCommand>(command.argument);
    if (sub_command != RadioStaffCommand::Information && sub_command != RadioStaffCommand::Functions &&
        sub_command != RadioStaffCommand::Reset && sub_command != RadioStaffCommand::RemoteKeyboard &&
        !EmployeeKnown(employee, replies))
        return;
    switch (sub_command) {
        case RadioStaffCommand::ClockIn:
            if (AttachedEmployee(command.terminal) != 0)
                return Tell(replies, "  This command     is in use.\aCOM", true);
            (void)RadioClockIn(employee, password, command.terminal, replies);
            return;
        case RadioStaffCommand::ClockOut: {
            const int attached = AttachedEmployee(command.terminal);
            if (attached == 0) return Tell(replies, "  This command     is unused.\aCOM", true);
            if (!ParamSet("FSESCM")) return Tell(replies, " Must clock-out   at terminal.\aCOM", true);
            if (attached != employee) return Tell(replies, "    Invalid         employee\aCOM", true);
            (void)RadioClockOut(employee, password, command.terminal, replies);
            return;
        }
        case RadioStaffCommand::Information:
            return Information(command, items, replies);
        case RadioStaffCommand::Attach:
            return Attach(command, employee, password, replies);
        case RadioStaffCommand::Functions:
            return Functions(command, items, replies);
        case RadioStaffCommand::Reset:
            SendHandheldCodeTable(command.terminal, first.code == kWholeCodeTable, replies);
            return Tell(replies, "     Remote       inicialized.\aCOM", false);
        case RadioStaffCommand::RemoteKeyboard:
            return RemoteKeyboard(command, items, replies);
    }
}
