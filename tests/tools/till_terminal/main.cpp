// One terminal of a site that takes sales without a screen, for the end-to-end tests. Started in the
// site's folder with the terminal in "POSTO" (and "NET", "SERVER", "ORVNET" as the program reads
// them), it runs the program's start-up but for the screen, prints "ready" and reads commands from
// standard input, each answered by one line:
//   open <cashier> <employee>        opens the cashier's next shift       "opened" | "open refused"
//   clockin <employee> <cashier>     clocks the employee in                "clocked in" | "clock-in refused"
//   sale <table> <employee> <method> <article>[x<quantity>] ...
//                                    opens the table, orders the articles through the sales rules,
//                                    registers them, pays the total in the method and sends the
//                                    close to the master                   "sent <process>" | "refused <why>"
//   quit
// Every queued error is printed as "error <text>"; the master prints "documents <n>" whenever the
// number of the day's documents changed, once the registration is committed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/data_startup.h"
#include "app/documents_startup.h"
#include "app/line_views_startup.h"
#include "app/network_startup.h"
#include "app/pricing_connections.h"
#include "app/registration_startup.h"
#include "cashday/cashiers/cashiers.h"
#include "cashday/sessions/clock_in.h"
#include "data/catalogue/document_records.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "net/files/file_sharing.h"
#include "net/link/network.h"
#include "net/locks/network_locks.h"
#include "net/messages/net_message.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kCashSale = 1;  // the document type a sale is closed with; registration decides the rest

std::string pending_input;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void SayQueuedErrors() {
    while (std::optional<BufferedMessage> message = TakeBufferedMessage())
        Say("error " + std::string(message->text.CStr()));
}

// Says how many documents the day has whenever that changed; called between transactions, so that
// what it counts is on disk.
void SayDocumentCount() {
    static int said = -1;
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    const int count = headers ? headers->Count() : 0;
    if (count == said) return;
    said = count;
    Say("documents " + std::to_string(count));
}

// "10101" or "10101x2".
OrderLineList::Entry ParseEntry(const std::string& word) {
    OrderLineList::Entry entry;
    entry.article = std::atoi(word.c_str());
    const size_t times = word.find('x');
    entry.quantity = times == std::string::npos ? 1.0 : std::atof(word.c_str() + times + 1);
    return entry;
}

// Orders the entries on the table and pays its total, as the sales screen does with one payment
// line: the lines are registered under the table's lock and the close goes to the master.
std::string Sale(int table_number, int employee, int method, std::vector<OrderLineList::Entry> entries) {
    Mesa* table = FindMesa(table_number);
    if (!table) return "refused no table";
    if (table->RetryLockWhileShort() != TableLockResult::Held) return "refused table in use";
    OrderLineList lines;
    if (lines.BuildFromEntries(entries, employee, *table) != 0) {
        table->Unlock(false);
        return "refused bad article";
    }
    const RequestResult ordered = table->RegisterIfClockedIn(lines, employee, 0, 0, 1, 1);
    if (ordered != RequestResult::Ok) {
        table->Unlock(false);
        return "refused order " + std::to_string(static_cast<int>(ordered));
    }
    table->RecalcTotal();
    table->Save(true);
    PaymentSet payments;
    payments.employee = employee;
    payments.document_type = kCashSale;
    PaymentLine line;
    line.method = method;
    line.value = table->header.total;
    line.account = table->header.client_code;
    line.SetText(String::Format("Payment table %d", table_number).View());
    payments.SetLines({line});
    const int process = table->header.process;
    if (table->CloseDocument(payments, 0, false) != Mesa::CloseResult::Sent) {
        table->Unlock(true);
        return "refused close";
    }
    // The master's registration writes the table's image.
    table->Unlock(false);
    return "sent " + std::to_string(process);
}

void RunCommand(const std::string& line) {
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        const size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    if (words.empty()) return;
    const std::string& command = words[0];
    auto number = [&](size_t i) { return i < words.size() ? std::atoi(words[i].c_str()) : 0; };
    if (command == "quit") {
        WaitNetworkQueueClear();
        StopTerminalNetwork();
        std::exit(0);
    } else if (command == "open") {
        const int cashier = number(1);
        const CashierOpening opened = OpenCashier(number(2), cashier, NextCashierShift(cashier), 0.0);
        Say(opened == CashierOpening::Opened ? "opened" : "open refused");
    } else if (command == "clockin") {
        const ClockInResult result = ClockIn(number(1), number(2), false, 0, 0, false, true);
        Say(result == ClockInResult::ClockedIn ? "clocked in" : "clock-in refused");
    } else if (command == "sale" && words.size() >= 5) {
        std::vector<OrderLineList::Entry> entries;
        for (size_t i = 4; i < words.size(); ++i) entries.push_back(ParseEntry(words[i]));
        Say(Sale(number(1), number(2), number(3), std::move(entries)));
    } else {
        Say("unknown " + command);
    }
    SayQueuedErrors();
}

bool ReadInput(void*) {
    char buffer[4096];
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) {
        RunCommand("quit");
        return true;
    }
    pending_input.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending_input.find('\n')) != std::string::npos;) {
        const std::string line = pending_input.substr(0, end);
        pending_input.erase(0, end + 1);
        RunCommand(line);
    }
    return true;
}

// The program's start-up without the screen, the printers and the devices.
void StartTerminal() {
    LoadProgramSettings();
    (void)DetermineTerminalIdentity({}, HostName().View());
    if (ThisTerminal.IsMaster()) SetProgramClock(RealtimeNanos(), LocalTimeNanos());
    ApplyTerminalSettings(ThisTerminal.number);
    const String server = ProgramSettings.GetText("SERVER");
    if (!server.IsEmpty()) ThisTerminal.server_address = server;
    LogInit();
    InitCodePages();
    RegisterFileSharingHandlers();
    OpenTerminalTables();
    if (ProgramSettings.GetInt("ORVNET") != 0 && !ThisTerminal.IsMaster()) {
        StartTerminalNetwork();
        StartFileSharingClient();
        ReopenTerminalTables();
    } else {
        CheckOwnTerminalRecord();
        StartTerminalNetwork();
    }
    LoadDictionary();
    SelectInterfaceLanguage();
    if (ThisTerminal.IsMaster()) LoadCounters();
    if (!ThisTerminal.IsMaster() && NetworkIsUp()) {
        WaitLock("IMPORT", 0);
        ReleaseLock("IMPORT");
    }
    LoadTables();
    RecoverTransactions();
    RefreshPrintDateTime();
    LoadKnowledgeBase();
    MasterDataUpkeep();
    AdjustCountersToDocuments();
    PrepareDocumentSigning();
    if (ThisTerminal.IsMaster()) {
        ReleaseLock("IMPORT");
        ProcessDeferredMessages(static_cast<int>(NetCode::ReleaseLock));
    }
    ConnectPricing();
    ConnectOpenTables();
    ConnectLineViews();
    ConnectSaleRegistration();
    CreateTables();
    WaitNetworkQueueClear();
}

}  // namespace

int main() {
    StartTerminal();
    SayQueuedErrors();
    RegisterProcess("test input", ReadInput, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ReadInput, nullptr, 0);
    Say("ready");
    for (;;) {
        RunScheduler(200, false, Restriction::Unrestricted, "till_terminal");
        // Registrations and table images wait for a pass outside every transaction and dialog.
        while (ProcessDeferredMessages(-1)) {
        }
        if (ThisTerminal.IsMaster()) SayDocumentCount();
        SayQueuedErrors();
    }
}
