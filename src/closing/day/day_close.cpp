#include "closing/day/day_close.h"

#include <array>
#include <climits>

#include "cashday/cashiers/cashiers.h"
#include "cashday/common/cashday_links.h"
#include "cashday/day/working_days.h"
#include "closing/reports/daily_report.h"
#include "closing/screens/cashier_close_dialogs.h"
#include "closing/screens/clock_out_dialog.h"
#include "closing/screens/close_problems.h"
#include "closing/sessions/attendance_clock.h"
#include "data/access/access_checks.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/exchange/backup.h"
#include "data/exchange/data_export.h"
#include "data/exchange/day_files.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/network/device_messages.h"
#include "documents/templates/field_codes.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"
#include "foundation/translation/translate.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"
#include "sales/payment/payment_rules.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kCloseWithoutIntegration = 531;
constexpr int kTablesKeptOpenArea1 = 46;
constexpr int kTablesKeptOpenArea2 = 55;
constexpr int kEveryPaymentPrintsDocument = 0x4000;
constexpr int kAutomaticLocal = 0x4;
constexpr int kDocumentWithoutPrint = 3;
constexpr int kCashMethod = 1;
constexpr uint8_t kDayCloseDeviceMessage = 5;
constexpr uint32_t kFiscalPrinterType = 0x01010003;
constexpr uint32_t kRequestScreenType = 0x01010004;
constexpr int kShutdownWarningGapMs = 20;
constexpr size_t kTerminateClientBytes = 64;
// The clients are given this long to finish what they are sending and to leave.
constexpr int64_t kClientsLeaveMs = 30000;
constexpr int kHighestTerminal = 1023;
// Bounds the clock-out and cashier loops: each pass closes one or refuses.
constexpr int kMostClosingPasses = 10000;
constexpr const char* kClockedInQuery = "Group(Select(Filter(orvtses,numero,<>,0),codigo),count)";

DayCloseReports& Reports() {
    static DayCloseReports reports;
    return reports;
}
DayCloseServices& Services() {
    static DayCloseServices services;
    return services;
}
std::function<std::optional<DayNumber>()>& NextDayChooser() {
    static std::function<std::optional<DayNumber>()> chooser;
    return chooser;
}

bool ParamSet(const char* code) { return GetParamInt(code, 0) != 0; }
bool Unattended(DayCloseMode mode) { return mode != DayCloseMode::Interactive; }

// The refusals that the close queues whatever its mode.
void QueueRefusal(const char* text) { QueueWarning(Translate(text)); }

bool Confirmed(const char* text) { return CashLinks().confirm(Translate(text)); }

// ---- The tables ---------------------------------------------------------------------------------

std::optional<LocalRecord> FindLocal(int local) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    return locals ? locals->GetByCode<LocalRecord>(local) : std::nullopt;
}

bool HasRecordOf(std::string_view code, int record) {
    return GetTerminalParamInt(code, INT_MIN, record) != INT_MIN;
}

// A table of an "EMPAUT" employee in an automatic local outlives a forced close.
bool KeptOpenByAutomaticEmployee(const Mesa& table) {
    const auto local = FindLocal(table.state.local_code);
    if (!local || (local->mloc_aut2 & kAutomaticLocal) == 0) return false;
    return HasRecordOf("EMPAUT", table.header.opening_emp);
}

enum class TableClose : uint8_t { Closed, Refused };

// Pays the table's total in cash for its holder, printed when the total calls for an invoice or the
// local prints every payment.
TableClose CloseOpenTable(Mesa& table, DayCloseMode mode, int origin) {
    if (table.RetryLockWhileShort() != TableLockResult::Held) {
        ReportCloseProblem(ErrorType::Share, Translate("Table being used by another terminal."), mode);
        return TableClose::Refused;
    }
    // A terminal that paid the table sent its sale and its image before giving the lock back: they
    // are booked first, so that the table is not closed a second time here.
    (void)ProcessDeferredMessages(static_cast<int>(NetCode::NetworkTransaction));
    (void)ProcessDeferredMessages(static_cast<int>(NetCode::RegistaMesa));
    if (!table.state.is_open) {
        table.Unlock(false);
        return TableClose::Closed;
    }
    const auto local = FindLocal(table.state.local_code);
    PaymentSet payments;
    payments.employee = table.header.opening_emp;
    payments.origin = origin;
    payments.document_type = kDocumentWithoutPrint;
    payments.print_kind = ExceedsMinimumInvoice(table.header.total, table.state.local_code)
                              ? 1
                              : (local && (local->mloc_autf & kEveryPaymentPrintsDocument) ? 1 : 0);
    const bool sent = table.CloseDocument(payments, kCashMethod, false, true) == Mesa::CloseResult::Sent;
    // After a sent close the master's registration writes the table's image.
    table.Unlock(!sent);
    if (!sent) {
        ReportCloseProblem(ErrorType::Table, Translate("Day can't be closed due to:\nOpened tables"), mode);
        return TableClose::Refused;
    }
    return TableClose::Closed;
}

// One pass over the tables; Refused stops the close, else the number of tables closed.
std::optional<int> CloseTablesPass(DayCloseMode mode, bool forced_tables, int origin) {
    int closed = 0;
    for (int i = 0; i < TableCount(); ++i) {
        Mesa* table = TableAt(i);
        if (!table || !table->state.is_open || table->employee_consumption) continue;
        if (forced_tables && KeptOpenByAutomaticEmployee(*table)) continue;
        if (mode == DayCloseMode::Automatic) {
            QueueRefusal("Day can't be auto closed due to:\nOpened tables");
            return std::nullopt;
        }
        const int local = table->state.local_code;
        if (GetAreaParam(local, kTablesKeptOpenArea1, 0) != 0 ||
            GetAreaParam(local, kTablesKeptOpenArea2, 0) != 0) {
            QueueRefusal("Day can't be closed due to:\nOpened tables");
            return std::nullopt;
        }
        if (mode == DayCloseMode::Interactive &&
            !CashLinks().confirm(
                TranslateFormat("Table %d is open. Do you want to close it?", table->state.table_number)
                    .CStr()))
            return std::nullopt;
        if (CloseOpenTable(*table, mode, origin) == TableClose::Refused) return std::nullopt;
        ++closed;
    }
    return closed;
}

bool AnybodyClockedIn() { return QueryInt(kClockedInQuery, 0) > 0; }

// ---- The broadcast and the devices --------------------------------------------------------------

std::span<const uint8_t> AsBytes(const String& text) {
    return {reinterpret_cast<const uint8_t*>(text.View().data()), text.View().size()};
}

void SendShutdownWarning() {
    const uint8_t warning = static_cast<uint8_t>(NetCode::WarnShutdown);
    NetworkSendMessage(kToEveryTerminal, std::span<const uint8_t>(&warning, 1));
}

void SendTerminateClients() {
    std::array<uint8_t, kTerminateClientBytes> message{};
    message[0] = static_cast<uint8_t>(NetCode::TerminateClient);
    message[1] = 0;
    const String text = Translate("End of Day.");
    const size_t length = std::min(text.View().size(), message.size() - 3);
    std::copy_n(text.View().data(), length, message.begin() + 2);
    NetworkSendMessage(kToOthers, message);
}

// The fiscal printers and Request Screens are told the day that ended.
void TellDevicesOfDayClose(DayNumber day) {
    String message;
    ByteWriter writer(message);
    writer.U8(kDayCloseDeviceMessage);
    writer.Bytes(std::string_view("\0\0\0", 3));
    writer.I32(day);
    for (const auto& config : DeviceConfigs()) {
        const uint32_t type = config->GetHex("DEV_ID");
        if (type != kFiscalPrinterType && type != kRequestScreenType) continue;
        (void)SendDeviceMessage(config->InstanceId(), AsBytes(message));
    }
}

bool OtherTerminalsConnected() {
    for (int terminal = 2; terminal <= kHighestTerminal; ++terminal)
        if (TerminalConnected(terminal)) return true;
    return false;
}

// What the clients still send (a sale they were registering) arrives before they leave; it is
// booked before the day is exported.
void WaitForClientsToLeave() {
    const int64_t start = MonotonicMillis();
    while (NetworkIsUp() && OtherTerminalsConnected() && !TimeoutExpired(start, kClientsLeaveMs))
        RunScheduler(100, false, Restriction::Unrestricted, "DayCloseClientsLeave");
    if (OtherTerminalsConnected()) Log(LogCategory::Flow, 1, "day close: terminals still connected");
    WaitNetworkQueueClear();
}

// ---- The steps ----------------------------------------------------------------------------------

bool BeverageCreditsAllow(DayCloseMode mode) {
    const bool negative = Reports().beverage_credits && Reports().beverage_credits();
    if (!negative || mode == DayCloseMode::Forced) return true;
    QueueRefusal("Day can't be closed due to:\nBeverage negative credits. Please, regularize the situation.");
    return false;
}

bool DataIntegrationAllows(int employee, DayCloseMode mode, DayNumber day) {
    if (mode == DayCloseMode::Forced || DayMarkerExists(day)) return true;
    // Unattended nobody can confirm: the automatic close stops as for an employee without the right.
    if (mode != DayCloseMode::Interactive || !EmployeeMayDo(employee, kCloseWithoutIntegration)) {
        QueueRefusal(
            "Day can't be closed due to:\nData integration from Centrova was not performed for the current "
            "day.");
        return false;
    }
    return Confirmed(
        "Data integration from Centrova was not performed for the current day.\nNotice that after close the "
        "day will not be possible to integrate data of previous days from satellite stores.\nAre you sure "
        "you "
        "want to close the day?");
}

void ClockEverybodyOutOfAttendance() {
    const Table* clock = Table::Lookup(AttendanceClockRecord::kTableName);
    if (!clock) return;
    std::vector<int> present;
    for (int i = 0; i < clock->Count(); ++i)
        if (const auto record = clock->GetAt<AttendanceClockRecord>(i); record && record->state == 1)
            present.push_back(record->code);
    for (int employee : present) (void)RecordClockInOut(employee, true);
}

std::optional<DayNumber> NextBusinessDay(DayCloseMode mode, DayNumber day) {
    if (mode != DayCloseMode::Interactive) return AutomaticNextBusinessDay(day, SystemDay());
    if (!NextDayChooser()) return std::nullopt;
    return NextDayChooser()();
}

bool SalesUploadAccepted() {
    const Table* params = Table::Lookup(TypedParamRecord::kTableName);
    if (!params) return false;
    for (int i = 0; i < params->Count(); ++i) {
        const auto record = params->GetAt<TypedParamRecord>(i);
        if (record && std::string_view(record->param_type) == "VSTL" &&
            String(record->code).Trim().View() == "AGREEMENT")
            return record->reserved1 == 1;
    }
    return false;
}

// Steps after the export: the day is closed whatever they do.
void PrintDayReports(DayNumber day) {
    if (Reports().event_reports) Reports().event_reports(day);
    if ((CountryFlags & kChainWithLinesDigest) && day >= DateToDay(2018, 1, 1))
        (void)WriteDayClosureTaxes(day);
    if (ParamSet("GAPUR4") && GetParamInt("GAP41", 0) != -1 && Reports().daily_report)
        Reports().daily_report(day);
    if (ParamSet("GAP23") && Reports().sessions_report) Reports().sessions_report(day);
    if (SalesUploadAccepted() && Services().sales_upload) Services().sales_upload(day);
}

constexpr std::array<int, 18> kSalesDocumentTypes = {1,  2,  3,  5,  6,  9,  10, 11, 12,
                                                     13, 14, 15, 16, 17, 18, 19, 20, 22};

bool IsSalesDocumentType(int type) {
    if (type == 23 || type == 24) return true;
    for (int sales : kSalesDocumentTypes)
        if (sales == type) return true;
    return false;
}

// A close that stops after its broadcast listens for the terminals again, so that they can come back.
class ListenerBack {
  public:
    ListenerBack() = default;
    ListenerBack(const ListenerBack&) = delete;
    ListenerBack& operator=(const ListenerBack&) = delete;
    ~ListenerBack() {
        if (armed_) SetMasterListening(true);
    }
    void Arm() { armed_ = ThisTerminal.IsMaster(); }
    void Disarm() { armed_ = false; }

  private:
    bool armed_ = false;
};

}  // namespace

void SetDayCloseReports(DayCloseReports reports) { Reports() = std::move(reports); }
void SetDayCloseServices(DayCloseServices services) { Services() = std::move(services); }
void SetNextBusinessDayChooser(std::function<std::optional<DayNumber>()> chooser) {
    NextDayChooser() = std::move(chooser);
}

DayCloseCheck CheckDayCloseConditions(int employee, DayCloseMode mode) {
    const int origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    if (ParamSet("MNTTOT") && Reports().maintenance_documents) Reports().maintenance_documents();

    const bool forced_tables = ParamSet("AUTFOR") || mode == DayCloseMode::Forced;
    // Sales already sent close their tables before the tables are looked at.
    WaitNetworkQueueClear();
    for (;;) {
        const std::optional<int> closed = CloseTablesPass(mode, forced_tables, origin);
        if (!closed) return DayCloseCheck::Refused;
        if (*closed == 0) break;
    }
    WaitNetworkQueueClear();

    const bool unattended = ParamSet("GAP42") || Unattended(mode);
    for (int pass = 0; AnybodyClockedIn(); ++pass)
        if (pass == kMostClosingPasses || !ClockOutDialog(0, unattended, mode)) return DayCloseCheck::Refused;
    for (int pass = 0; !NoCashierOpen(); ++pass)
        if (pass == kMostClosingPasses ||
            CloseCashierDialog(employee, unattended, mode) != CashierCloseResult::Closed)
            return DayCloseCheck::Refused;
    return DayCloseCheck::MayClose;
}

DayCloseResult RunDayClose(int employee, DayCloseMode mode) {
    Log(LogCategory::Flow, 1, "day close by employee %d, mode %d", employee, static_cast<int>(mode));
    ListenerBack listener_back;
    if (mode == DayCloseMode::Forced) {
        // The clients end first: what they were sending is booked and their tables are free.
        DayCloseBroadcast(true);
        listener_back.Arm();
        WaitForClientsToLeave();
    }
    if (mode == DayCloseMode::Interactive && !Confirmed("Are you sure you want to close the day?"))
        return DayCloseResult::Refused;
    if (!BeverageCreditsAllow(mode)) return DayCloseResult::Refused;

    const DayNumber day = CurrentBusinessDay();
    if (!DataIntegrationAllows(employee, mode, day)) return DayCloseResult::Refused;
    if (CheckDayCloseConditions(employee, mode) != DayCloseCheck::MayClose) return DayCloseResult::Refused;
    if (ParamSet("COUTAU")) ClockEverybodyOutOfAttendance();

    // Sales that clients sent are booked before the day's total is taken.
    WaitNetworkQueueClear();
    StoreDayTotal();

    const std::optional<DayNumber> next_day = NextBusinessDay(mode, day);
    if (!next_day) return DayCloseResult::Refused;
    TellDevicesOfDayClose(day);
    if (Services().card_terminals_close) Services().card_terminals_close();
    if (mode != DayCloseMode::Forced) {
        DayCloseBroadcast(true);
        listener_back.Arm();
    }

    WaitForClientsToLeave();
    if (Services().ticket_campaigns) Services().ticket_campaigns();
    if (ExportDayFiles() != DayExportResult::Exported) {
        // The export said which file failed; the day and its tables stay as they are.
        ReportCloseProblem(ErrorType::File, Translate("The day's files could not be exported."), mode);
        return DayCloseResult::Refused;
    }
    if (Services().data_integration_files) Services().data_integration_files(day);
    DeleteDayMarker(day);

    if (SetBusinessDay(*next_day) != DayChange::Done) {
        Log(LogCategory::Flow, 1, "day close: the business day could not move to %s",
            FormatDate(*next_day).CStr());
        return DayCloseResult::Refused;
    }
    listener_back.Disarm();
    Log(LogCategory::Flow, 1, "day %s closed, business day now %s", FormatDate(day).CStr(),
        FormatDate(*next_day).CStr());
    if (ProgramSettings.GetInt("no_backup") == 0) (void)BackupDatabase();
    SyncDisks();
    SmallDelay(1000);
    PrintDayReports(day);
    return DayCloseResult::Closed;
}

void CloseDay(int employee, DayCloseMode mode) {
    if (RunDayClose(employee, mode) != DayCloseResult::Closed) return;
    if (mode == DayCloseMode::Interactive)
        CashLinks().warning_box(Translate("System is shut off. Press OK when all printing tasks are done."));
    RequestShutdown(nullptr, GetTerminalParamInt("PWROFF", 0) != 0);
}

void DayCloseBroadcast(bool send) {
    if (!send) return;
    if (ThisTerminal.IsMaster()) SetMasterListening(false);
    if (Services().api_event) Services().api_event("DAY_CLOSE");
    SendShutdownWarning();
    SmallDelay(kShutdownWarningGapMs);
    SendTerminateClients();
}

double DaySalesTotal() {
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    if (!headers) return 0;
    double total = 0;
    for (int i = 0; i < headers->Count(); ++i) {
        const auto header = headers->GetAt<DocHeaderRecord>(i);
        if (header && !header->canceled && IsSalesDocumentType(header->doc_type)) total += header->total;
    }
    return total;
}

void StoreDayTotal() {
    if (Services().daily_total) Services().daily_total(CurrentBusinessDay(), DaySalesTotal());
}

DayNumber AutomaticNextBusinessDay(DayNumber business_day, DayNumber system_day) {
    // A clock behind the business day would move the day backwards, which is refused after the export.
    return system_day <= business_day ? NextWorkingDay(business_day) : system_day;
}
