// One terminal of a site that sells, for the end-to-end tests of sales across terminals:
//   sale_terminal <terminal> <net> [master address] [Setting=value ...]
// started in a site folder. It starts as the program does, without a screen: settings, the terminal
// tables, the network (a client with "ORVNET" works on the master's files), the catalogue, the
// counters, the open tables and the registration of closed sales. It prints "ready" once all of that
// runs, "connected N" and "disconnected N" when terminal N joins or leaves, and reads commands from
// standard input, each answered by one line:
//   "setup EMPLOYEE CASHIER [HANDHELD]" opens the cashier record and clocks the employee in on it,
//                             attached to the radio hand-held HANDHELD when given ("setup done")
//   "open CASHIER EMPLOYEE"   opens the cashier's next shift as the cashier screen does ("opened" or
//                             "open refused")
//   "clockin EMPLOYEE CASHIER" clocks the employee in as the clock-in screen does ("clocked in" or
//                             "clock-in refused")
//   "clockout EMPLOYEE"       ends the employee's session: numero 0 ("clocked-out EMPLOYEE")
//   "cashier CASHIER open|closed" opens or closes the cashier record ("cashier-open CASHIER", ...)
//   "order TABLE EMPLOYEE ITEM ..." orders on the table under its lock: an ITEM is an article code,
//                             "CODE+ADDON+ADDON" an article with add-ons, "menu:CODE" the set menu
//                             with the first article of every course (answered as "table" is)
//   "pay TABLE EMPLOYEE METHOD [hold]" takes the table's lock and pays the whole table in one method
//                             as the sales screen does; with hold it answers "paying TABLE" and waits
//                             for "go" while it keeps the lock, as the payment dialog does
//                             ("sent TABLE", "refused TABLE" or "in-use TABLE")
//   "payscreen TABLE EMPLOYEE" pays as the sales screen's Pay button does; the screen being down, only
//                             a refusal before the payment dialog answers ("pay-refused TABLE")
//   "send TABLE EMPLOYEE METHOD copies N" and "... cut N" close the table like "pay" but hand the
//                             REGISTA_MESA payload to the network N times, or without its last N bytes
//   "resend"                  hands the last payload of "send" to the network again ("resent")
//   "settle"                  handles every message that waits ("settled")
//   "sale TABLE EMPLOYEE METHOD ARTICLE[xQUANTITY][/o|/dPERCENT] ..." orders the articles on the table
//                             through the sales rules (/o gives the line away, /d takes PERCENT off it)
//                             and pays its total in the method, as the sales screen does
//                             with one payment line ("sold PROCESS" or "sale-refused WHY")
//   "transfer TABLE DEST EMPLOYEE all|ARTICLE[xQUANTITY] ... [hold]" moves all lines, or the quantities of
//                             the articles, from TABLE to DEST as the transfer dialog does once confirmed
//                             ("transferred TABLE DEST", "transfer-refused WHY" or "in-use TABLE"); with hold
//                             it answers "transferring TABLE" and waits for "go" while it keeps both locks
//   "credit PROCESS EMPLOYEE [ARTICLE[xQUANTITY] ...] [hold]" credits the articles (everything that is
//                             left when none is given) of the day's document PROCESS under its credit
//                             lock, refunded in cash; with hold it answers "crediting PROCESS" once it
//                             holds the lock and waits for "go" ("credited PROCESS", "credit-in-use
//                             PROCESS", "credit-nothing PROCESS" or "credit-refused PROCESS")
//   "cancel PROCESS EMPLOYEE [SEQ ...]" cancels the day's document PROCESS as the registers' Delete does
//                             once confirmed: the lines SEQ go with waste, and the document is not
//                             registered again ("cancelled PROCESS", "cancel-refused PROCESS" or
//                             "no-document PROCESS")
//   "left PROCESS"            what is left to credit, read under the credit lock ("left PROCESS
//                             CODE*QTY,..." or "left PROCESS -")
//   "changemethod PROCESS METHOD" gives the closed document another payment method ("changed PROCESS"
//                             or "change-refused PROCESS REASON")
//   "table TABLE"             "table TABLE open O lines L items I total T process P articles CODE*QTY,..."
//   "booking EMPLOYEE"        where this terminal would book the employee's sale now, by its own copy of
//                             the records: "booking EMPLOYEE allowed", "... not-clocked-in",
//                             "... cashier-closed" or "... cashier-refused"
//   "documents"               "documents N", the day's committed document headers
//   "report FILE KIND ..."    writes a cash report of the day into FILE (tools/sale_terminal/reports.h)
//   "dayclose EMPLOYEE MODE"  closes the day as the day close does up to the end of the program (mode 1
//                             automatic, 2 forced): "day closed DAY" or "day close refused DAY", DAY the
//                             business day after it as yyyy-mm-dd
//   "rtm FILE DEFINITION ..." writes a report definition's report (tools/sale_terminal/definition_reports.h)
//   "quit"
// The master says "documents N" whenever the day's committed document headers come to N, and "saved TABLE
// open O items I process P" once a change of an open table is on its files. With "DieInRegistration=TABLE"
// the master kills itself with SIGKILL when the registration first saves that day table (fdocheader, cashier,
// ...), inside the registration's transaction; it says "registering" first. With "PauseInRegistration=TABLE"
// it says "registering" there once and holds the registration until a line "continue" ("continuing").
// With "DieInDayClose=TABLE" the master kills itself with SIGKILL when a day close first changes that
// table (cashier: the cashier close; fdocheader: the emptying after the export); it says "closing"
// first. A client ends when the master's day close tells it to.
// With "DieAtTable=TABLE" the master kills itself with SIGKILL when that open table first changes in its
// memory (a save of its own inside the transaction, or a client's image before it is on file); it says
// "dying" first.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/data_startup.h"
#include "app/network_startup.h"
#include "app/startup.h"
#include "cashday/cashiers/cashiers.h"
#include "cashday/sessions/clock_in.h"
#include "closing/day/day_close.h"
#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/journal/journal.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/lifecycle/shutdown_request.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "net/files/file_sharing.h"
#include "net/link/network.h"
#include "net/messages/net_message.h"
#include "sales/credit/closed_document_change.h"
#include "sales/credit/credit_note.h"
#include "sales/credit/refunded_quantities.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/menus/menu_model.h"
#include "sales/moves/line_moves.h"
#include "sales/payment/payment_set.h"
#include "sales/registers/day_document_loading.h"
#include "sales/registers/document_revision.h"
#include "sales/registration/registration.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "sales/transfer/table_transfer.h"
#include "tools/command_input.h"
#include "tools/sale_terminal/definition_reports.h"
#include "tools/sale_terminal/reports.h"
#include "tools/terminal_words.h"

namespace {

constexpr int kHighestTerminal = 9;
CommandInput input;
std::set<int> connected_terminals;

// The payment that waits for "go", as a payment dialog that is open on the screen.
struct HeldPayment {
    int table = 0;
    int employee = 0;
    int method = 0;
};
std::optional<HeldPayment> held;
// The transfer that waits for "go", as a transfer dialog that is open on the screen.
std::unique_ptr<TableTransfer> held_transfer;
EmployeeRecord transfer_employee;
// The credit that waits for "go" while it holds its original's credit lock.
struct HeldCredit {
    int process = 0;
    int employee = 0;
    std::vector<std::string> articles;
    std::unique_ptr<CreditLock> lock;
};
std::optional<HeldCredit> held_credit;
// The last REGISTA_MESA payload that "send" handed to the network.
String last_message;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Number(int value) { return std::to_string(value); }

void Quit() {
    StopTerminalNetwork();
    Say("stopped");
    std::exit(0);
}

// A stop order (the day close's) ends the tool as the program's shutdown does: what is queued for
// the other terminals is sent first.
void ShutDown(const char*, bool) {
    StopTerminalNetwork();
    Say("shut down");
    std::exit(1);
}

template <class Record>
void PutAndSave(const Record& record) {
    Table* table = Table::Lookup(Record::kTableName);
    if (!table) return;
    BeginTransaction();
    (void)table->Put(&record, true);
    (void)table->Save();
    EndTransaction();
}

void Setup(int employee, int cashier, int handheld) {
    const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
    CashierDefRecord record =
        cashiers ? cashiers->GetByCode<CashierDefRecord>(cashier).value_or(CashierDefRecord{})
                 : CashierDefRecord{};
    record.codigo = cashier;
    record.aberta = 1;
    if (record.turno == 0) record.turno = 1;
    PutAndSave(record);
    Say(WriteClockInRecord(employee, cashier, handheld, false, 0) == ClockInRecordResult::Written
            ? "setup done"
            : "setup refused");
}

void SetCashierOpen(int cashier, bool open) {
    const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
    auto record = cashiers ? cashiers->GetByCode<CashierDefRecord>(cashier) : std::nullopt;
    if (!record) {
        Say("no-cashier " + Number(cashier));
        return;
    }
    record->aberta = open ? 1 : 0;
    PutAndSave(*record);
    Say((open ? "cashier-open " : "cashier-closed ") + Number(cashier));
}

void ClockOut(int employee) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    auto session = sessions ? sessions->GetByCode<CurSessionRecord>(employee) : std::nullopt;
    if (!session) {
        Say("no-session " + Number(employee));
        return;
    }
    session->numero = 0;
    PutAndSave(*session);
    Say("clocked-out " + Number(employee));
}

int CountItems(const Mesa& table) {
    int items = 0;
    table.lines.ForEachItem([&](const LineItem&) { ++items; });
    return items;
}

void ReportTable(int number) {
    Mesa* table = FindMesa(number);
    if (!table) {
        Say("no-table " + Number(number));
        return;
    }
    char total[32];
    std::snprintf(total, sizeof total, "%.2f", table->state.is_open ? table->header.total : 0.0);
    std::string items;
    table->lines.ForEachItem([&](const LineItem& item) {
        char one[48];
        std::snprintf(one, sizeof one, "%s%d*%.3f", items.empty() ? "" : ",", item.product_code, item.qnt);
        items += one;
    });
    Say("table " + Number(number) + " open " + Number(table->state.is_open) + " lines " +
        Number(table->lines.Count()) + " items " + Number(CountItems(*table)) + " total " + total +
        " process " + Number(table->header.process) + " articles " + (items.empty() ? "-" : items));
}

// The set menu with the first article of every course.
std::unique_ptr<OrderLine> MenuLine(const Mesa& table, int employee, int menu) {
    MenuModel model;
    if (!model.Load(menu, true)) return nullptr;
    std::vector<std::unique_ptr<OrderLine>> selections(static_cast<size_t>(model.choice_group_count));
    for (int group = 0; group < model.choice_group_count; ++group) {
        const int article = model.ArticleAt(group, 0);
        auto line = std::make_unique<OrderLine>();
        const double price = table.ArticlePrice(employee, article);
        line->Init(article, 1, price, employee, price, 0);
        line->main.promotion = 1;
        selections[static_cast<size_t>(group)] = std::move(line);
    }
    const std::vector<int> nesting;
    MenuComposition composition{
        table, employee, menu,       1,      0, model, MenuPriceFactor(nullptr, table, menu),
        1,     false,    selections, nesting};
    return ComposeMenuAtTablePrice(composition);
}

bool AddItem(Mesa& table, OrderLineList& pending, int employee, const std::string& item) {
    if (item.starts_with("menu:")) {
        std::unique_ptr<OrderLine> line = MenuLine(table, employee, std::atoi(item.c_str() + 5));
        return line && pending.Append(std::move(line));
    }
    std::stringstream parts(item);
    std::string code;
    std::getline(parts, code, '+');
    const int article = std::atoi(code.c_str());
    auto line = std::make_unique<OrderLine>();
    const double price = table.ArticlePrice(employee, article);
    line->Init(article, 1, price, employee, price, 0);
    while (std::getline(parts, code, '+')) {
        const int addon = std::atoi(code.c_str());
        if (!line->AddComponent(addon, 1, table.ArticlePrice(employee, addon), employee, false)) return false;
    }
    return pending.Append(std::move(line)) != nullptr;
}

void Order(int number, int employee, const std::vector<std::string>& items) {
    Mesa* table = FindMesa(number);
    if (!table) {
        Say("no-table " + Number(number));
        return;
    }
    if (table->RetryLockWhileShort(0) != TableLockResult::Held) {
        Say("in-use " + Number(number));
        return;
    }
    OrderLineList pending;
    for (const std::string& item : items)
        if (!AddItem(*table, pending, employee, item)) {
            table->Unlock(false);
            Say("bad-item " + item);
            return;
        }
    pending.Recalculate();
    const RequestResult result = table->Register(pending, employee, kPrintNothing,
                                                 FindOrigin(OriginKind::Terminal, ThisTerminal.number), 2, 0);
    table->Unlock(true);
    if (result != RequestResult::Ok) {
        Say("order-refused " + Number(number));
        return;
    }
    ReportTable(number);
}

// Takes the lock, as the payment does before its dialog opens; the payment itself tests the table
// under it.
Mesa* LockForPayment(int number) {
    Mesa* table = FindMesa(number);
    if (!table) {
        Say("no-table " + Number(number));
        return nullptr;
    }
    if (table->RetryLockWhileShort(1) != TableLockResult::Held) {
        Say("in-use " + Number(number));
        return nullptr;
    }
    return table;
}

void FinishPayment(Mesa& table, int employee, int method) {
    const bool sent = table.QuickPay(employee, FindOrigin(OriginKind::Terminal, ThisTerminal.number),
                                     table.header.total, method);
    // After a sent close the master's registration writes the table.
    table.Unlock(!sent);
    Say((sent ? "sent " : "refused ") + Number(table.state.table_number));
}

void Pay(int number, int employee, int method, bool hold) {
    Mesa* table = LockForPayment(number);
    if (!table) return;
    if (hold) {
        held = HeldPayment{number, employee, method};
        Say("paying " + Number(number));
        return;
    }
    FinishPayment(*table, employee, method);
}

// The payment of the sales screen. Its dialog needs the screen, so the tool reports only the
// refusals made before the dialog opens.
void PayOnScreen(int number, int employee_code) {
    Mesa* table = FindMesa(number);
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    const auto employee = employees ? employees->GetByCode<EmployeeRecord>(employee_code) : std::nullopt;
    if (!table || !employee) {
        Say("no-table " + Number(number));
        return;
    }
    const PayOutcome outcome = table->Pay(*employee, PayLock::Take);
    Say((outcome.result == PayResult::Refused ? "pay-refused " : "pay-other ") + Number(number));
}

// The close's own message, handed to the network as the test asks.
void Send(int number, int employee, int method, const std::string& how, int count) {
    Mesa* table = LockForPayment(number);
    if (!table) return;
    PaymentSet payments;
    payments.employee = employee;
    payments.origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    payments.document_type = kDocCashSale;
    payments.print_kind = kPrintNothing;
    PaymentLine line;
    line.value = table->header.total;
    line.method = method;
    line.account = table->header.client_code;
    payments.SetLines({line});
    table->NumberPendingLines();
    std::vector<CloseElement> elements;
    auto copy = std::make_unique<Mesa>(number, table->state.local_code, true);
    copy->CopyFrom(*table);
    copy->no_file = 1;
    copy->header.doc_date = CurrentBusinessDay();
    elements.push_back({std::move(copy), payments});
    table->ClearDocument();
    const String message =
        BuildRegistrationMessage(number, table->no_file != 0, elements, table->BuildImage().View());
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(message.Data()),
                                   static_cast<size_t>(message.Length()));
    last_message = message;
    if (how == "cut") {
        NetworkSendMessage(kToMaster, bytes.first(bytes.size() - static_cast<size_t>(count)));
    } else {
        for (int i = 0; i < count; ++i) NetworkSendMessage(kToMaster, bytes);
    }
    table->Unlock(false);
    Say("sent " + Number(number));
}

// "10101" or "10101x2"; "/o" after it gives the line away, "/d15" takes 15 percent off it.
struct SaleEntry {
    OrderLineList::Entry entry;
    bool offered = false;
    double discount_percent = 0;
};

SaleEntry ParseEntry(const std::string& word) {
    SaleEntry sale;
    sale.entry.article = std::atoi(word.c_str());
    const size_t times = word.find('x');
    sale.entry.quantity = times == std::string::npos ? 1.0 : std::atof(word.c_str() + times + 1);
    const size_t slash = word.find('/');
    if (slash != std::string::npos && word.compare(slash, 2, "/o") == 0) sale.offered = true;
    if (slash != std::string::npos && word.compare(slash, 2, "/d") == 0)
        sale.discount_percent = std::atof(word.c_str() + slash + 2);
    return sale;
}

// Gives away or discounts the lines as the sales screen's offer and discount keys do, one line per entry.
bool AdjustLines(OrderLineList& lines, const std::vector<SaleEntry>& sales) {
    if (lines.Count() != static_cast<int>(sales.size())) return false;
    for (int i = 0; i < lines.Count(); ++i) {
        OrderLine& line = lines.At(i);
        if (sales[i].offered) line.ApplyOfferFactor(1.0, 0, 0);
        if (sales[i].discount_percent > 0)
            line.SpreadDiscount(line.NetValue() * sales[i].discount_percent / 100);
    }
    return true;
}

// Orders the entries on the table and pays its total, as the sales screen does with one payment
// line: the lines are registered under the table's lock and the close goes to the master.
std::string Sale(int table_number, int employee, int method, const std::vector<SaleEntry>& sales) {
    Mesa* table = FindMesa(table_number);
    if (!table) return "sale-refused no table";
    if (table->RetryLockWhileShort() != TableLockResult::Held) return "sale-refused table in use";
    std::vector<OrderLineList::Entry> entries;
    for (const SaleEntry& sale : sales) entries.push_back(sale.entry);
    OrderLineList lines;
    if (lines.BuildFromEntries(entries, employee, *table) != 0) {
        table->Unlock(false);
        return "sale-refused bad article";
    }
    if (!AdjustLines(lines, sales)) {
        table->Unlock(false);
        return "sale-refused lines";
    }
    const RequestResult ordered = table->RegisterIfClockedIn(lines, employee, 0, 0, 1, 1);
    if (ordered != RequestResult::Ok) {
        table->Unlock(false);
        return "sale-refused order " + Number(static_cast<int>(ordered));
    }
    table->RecalcTotal();
    table->Save(true);
    PaymentSet payments;
    payments.employee = employee;
    payments.document_type = kDocCashSale;
    PaymentLine line;
    line.method = method;
    line.value = table->header.total;
    line.account = table->header.client_code;
    line.SetText(String::Format("Payment table %d", table_number).View());
    payments.SetLines({line});
    const int process = table->header.process;
    if (table->CloseDocument(payments, 0, false) != Mesa::CloseResult::Sent) {
        table->Unlock(true);
        return "sale-refused close";
    }
    // The master's registration writes the table's image.
    table->Unlock(false);
    return "sold " + Number(process);
}

bool die_in_close_armed = false;
void DieInDayClose() {
    if (!die_in_close_armed) return;
    Say("closing");
    raise(SIGKILL);
}

void DayClose(int employee, int mode) {
    die_in_close_armed = true;
    const DayCloseResult result = RunDayClose(employee, static_cast<DayCloseMode>(mode));
    die_in_close_armed = false;
    Say(std::string(result == DayCloseResult::Closed ? "day closed " : "day close refused ") +
        FormatDateYmd(CurrentBusinessDay()).CStr());
}

std::optional<EmployeeRecord> FindEmployeeRecord(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// The index of the first line of the article on the table, or -1.
int LineOf(const Mesa& table, int article) {
    for (int i = 0; i < table.lines.Count(); ++i)
        if (table.lines.At(i).main.product_code == article) return i;
    return -1;
}

void FinishTransfer() {
    std::unique_ptr<TableTransfer> transfer = std::move(held_transfer);
    const int from = transfer->Left().state.table_number, to = transfer->Right().state.table_number;
    if (!transfer->Changed()) {
        Say("transfer-refused nothing moved");
        return;
    }
    transfer->Confirm(transfer_employee, "", 0);
    transfer.reset();
    Say("transferred " + Number(from) + " " + Number(to));
}

// The transfer as the dialog makes it: the checks before it opens, both locks, the moves between the
// working copies and the confirmation.
void Transfer(int from, int to, int employee_code, const std::vector<std::string>& items) {
    Mesa* table = FindMesa(from);
    const auto employee = FindEmployeeRecord(employee_code);
    if (!table || !employee) {
        Say("transfer-refused no table");
        return;
    }
    if (!MayStartTransfer(*table, *employee)) {
        Say("transfer-refused denied");
        return;
    }
    Mesa* destination = FindMesa(to);
    if (CheckTransferDestination(*table, destination, *employee) != DestinationCheck::Ready) {
        Say("transfer-refused destination");
        return;
    }
    auto transfer = std::make_unique<TableTransfer>(*table, *destination, TransferNeedsReason(*table));
    if (!transfer->Lock()) {
        Say("in-use " + Number(from));
        return;
    }
    bool hold = false;
    for (const std::string& item : items) {
        if (item == "hold") {
            hold = true;
        } else if (item == "all") {
            MergeAllLines(transfer->Right(), transfer->Left().lines);
        } else {
            const SaleEntry entry = ParseEntry(item);
            const int index = LineOf(transfer->Left(), entry.entry.article);
            (void)MoveLineQuantity(transfer->Right().lines, transfer->Left().lines, index,
                                   entry.entry.quantity, false, false);
        }
    }
    transfer->Left().RecalcTotal();
    transfer->Right().RecalcTotal();
    held_transfer = std::move(transfer);
    transfer_employee = *employee;
    if (hold) {
        Say("transferring " + Number(from));
        return;
    }
    FinishTransfer();
}

// "CODE*QTY,..." of a line list, "-" when empty.
std::string ItemsText(const OrderLineList& lines) {
    std::string items;
    lines.ForEachItem([&](const LineItem& item) {
        char one[48];
        std::snprintf(one, sizeof one, "%s%d*%.3f", items.empty() ? "" : ",", item.product_code, item.qnt);
        items += one;
    });
    return items.empty() ? "-" : items;
}

std::string Left(int process) {
    const CreditLock lock(process);
    if (!lock) return "credit-in-use " + Number(process);
    DayDocuments day;
    day.OpenDay(CurrentBusinessDay());
    Mesa original(0, 0, true);
    if (!LoadDocument(day, original, process)) return "no-document " + Number(process);
    Mesa remaining(0, 0, true);
    FillRemainingLines(original, remaining);
    return "left " + Number(process) + " " + ItemsText(remaining.lines);
}

// Credits the articles of the document while the caller holds its lock.
std::string Credit(int process, int employee, const std::vector<std::string>& articles) {
    DayDocuments day;
    day.OpenDay(CurrentBusinessDay());
    Mesa original(0, 0, true);
    if (!LoadDocument(day, original, process)) return "no-document " + Number(process);
    OrderLineList wanted;
    if (!articles.empty()) {
        std::vector<OrderLineList::Entry> entries;
        for (const std::string& word : articles) entries.push_back(ParseEntry(word).entry);
        if (wanted.BuildFromEntries(entries, employee, original) != 0)
            return "credit-refused " + Number(process);
    }
    CreditNoteClose close;
    close.employee = employee;
    close.method = 1;
    close.reference = DocumentIdText(day, process, false);
    switch (CreditDocumentLines(original, day, articles.empty() ? nullptr : &wanted, close)) {
        case CreditOutcome::Sent:
            return "credited " + Number(process);
        case CreditOutcome::NothingToCredit:
            return "credit-nothing " + Number(process);
        case CreditOutcome::Refused:
        case CreditOutcome::NoAccount:
            break;
    }
    return "credit-refused " + Number(process);
}

void StartCredit(int process, int employee, std::vector<std::string> articles) {
    const bool hold = !articles.empty() && articles.back() == "hold";
    if (hold) articles.pop_back();
    auto lock = std::make_unique<CreditLock>(process);
    if (!*lock) {
        Say("credit-in-use " + Number(process));
        return;
    }
    if (hold) {
        held_credit = HeldCredit{process, employee, std::move(articles), std::move(lock)};
        Say("crediting " + Number(process));
        return;
    }
    Say(Credit(process, employee, articles));
}

// The registers' cancellation of a loaded document, with the questions answered beforehand.
std::string Cancel(int process, int employee, const std::vector<std::string>& waste) {
    SetCurrentEmployee(employee, false);
    DayDocuments day;
    day.OpenDay(CurrentBusinessDay());
    Mesa document(0, 0, true);
    std::vector<PaymentLine> payments;
    if (!LoadDocument(day, document, process, &payments)) return "no-document " + Number(process);
    const auto header = day.fdocheader->Get<DocHeaderRecord>({process});
    if (!header || !MayCancelClosedDocument(*header, day, employee))
        return "cancel-refused " + Number(process);
    CancelAnswers answers;
    for (const std::string& seq : waste) answers.with_waste.insert(std::atoi(seq.c_str()));
    PaymentSet payment_set;
    if (CancelClosedDocument(document, day, payment_set, employee, payments, &answers) !=
        CancelResult::Cancelled)
        return "cancel-refused " + Number(process);
    return "cancelled " + Number(process);
}

const char* BookingWord(SaleBooking booking) {
    switch (booking) {
        case SaleBooking::Allowed:
            return "allowed";
        case SaleBooking::NotClockedIn:
            return "not-clocked-in";
        case SaleBooking::CashierClosed:
            return "cashier-closed";
        case SaleBooking::CashierRefused:
            return "cashier-refused";
    }
    return "unknown";
}

int CommittedDocuments() {
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    return headers ? headers->Count() : 0;
}

void RunCommand(const std::string& line) {
    std::stringstream words(line);
    std::string command;
    words >> command;
    std::vector<std::string> rest;
    for (std::string word; words >> word;) rest.push_back(word);
    auto arg = [&](size_t i) { return i < rest.size() ? std::atoi(rest[i].c_str()) : 0; };
    if (command == "quit") Quit();
    if (command == "go" && held_transfer) {
        FinishTransfer();
    } else if (command == "go" && held_credit) {
        HeldCredit credit = std::move(*held_credit);
        held_credit.reset();
        Say(Credit(credit.process, credit.employee, credit.articles));
    } else if (command == "go" && held) {
        const HeldPayment payment = *held;
        held.reset();
        if (Mesa* table = FindMesa(payment.table)) FinishPayment(*table, payment.employee, payment.method);
    } else if (command == "setup") {
        Setup(arg(0), arg(1), arg(2));
    } else if (command == "open") {
        const int cashier = arg(0);
        const CashierOpening opened = OpenCashier(arg(1), cashier, NextCashierShift(cashier), 0.0);
        Say(opened == CashierOpening::Opened ? "opened" : "open refused");
    } else if (command == "clockin") {
        const ClockInResult result = ClockIn(arg(0), arg(1), false, 0, 0, false, true);
        Say(result == ClockInResult::ClockedIn ? "clocked in" : "clock-in refused");
    } else if (command == "sale" && rest.size() >= 4) {
        std::vector<SaleEntry> entries;
        for (size_t i = 3; i < rest.size(); ++i) entries.push_back(ParseEntry(rest[i]));
        Say(Sale(arg(0), arg(1), arg(2), entries));
    } else if (command == "report") {
        Say(WriteReport(rest));
    } else if (command == "rtm") {
        Say(WriteDefinitionReport(rest));
    } else if (command == "documents") {
        Say("documents " + Number(CommittedDocuments()));
    } else if (command == "cashier" && rest.size() >= 2) {
        SetCashierOpen(arg(0), rest[1] == "open");
    } else if (command == "resend") {
        NetworkSendMessage(kToMaster, {reinterpret_cast<const uint8_t*>(last_message.Data()),
                                       static_cast<size_t>(last_message.Length())});
        Say("resent");
    } else if (command == "clockout") {
        ClockOut(arg(0));
    } else if (command == "order" && rest.size() >= 3) {
        Order(arg(0), arg(1), std::vector<std::string>(rest.begin() + 2, rest.end()));
    } else if (command == "pay" && rest.size() >= 3) {
        Pay(arg(0), arg(1), arg(2), rest.size() > 3 && rest[3] == "hold");
    } else if (command == "payscreen" && rest.size() >= 2) {
        PayOnScreen(arg(0), arg(1));
    } else if (command == "send" && rest.size() >= 5) {
        Send(arg(0), arg(1), arg(2), rest[3], arg(4));
    } else if (command == "dayclose" && rest.size() >= 2) {
        DayClose(arg(0), arg(1));
    } else if (command == "settle") {
        WaitNetworkQueueClear();
        Say("settled");
    } else if (command == "transfer" && rest.size() >= 4) {
        Transfer(arg(0), arg(1), arg(2), std::vector<std::string>(rest.begin() + 3, rest.end()));
    } else if (command == "credit" && rest.size() >= 2) {
        StartCredit(arg(0), arg(1), std::vector<std::string>(rest.begin() + 2, rest.end()));
    } else if (command == "cancel" && rest.size() >= 2) {
        Say(Cancel(arg(0), arg(1), std::vector<std::string>(rest.begin() + 2, rest.end())));
    } else if (command == "left") {
        Say(Left(arg(0)));
    } else if (command == "changemethod" && rest.size() >= 2) {
        const std::optional<String> refusal = ChangeClosedDocument(arg(0), 0, 0, arg(1));
        Say(refusal ? "change-refused " + rest[0] + " " + refusal->CStr() : "changed " + rest[0]);
    } else if (command == "table") {
        ReportTable(arg(0));
    } else if (command == "booking" && !rest.empty()) {
        Say("booking " + rest[0] + " " +
            BookingWord(FindSaleTarget(arg(0), false, ThisTerminal.number, true).booking));
    } else {
        Say("unknown " + line);
    }
}

bool ReadInput(void*) {
    if (!input.Read(RunCommand)) Quit();
    return true;
}

// The day's document headers, reported on a pass outside every transaction, once they are on the
// master's files: a registration notifies them before its transaction commits.
int documents_reported = 0;
bool documents_changed = false;
void NoteDocuments() { documents_changed = true; }

void ReportDocuments() {
    if (!documents_changed || Journal::Instance().Depth() != 0) return;
    documents_changed = false;
    const int count = CommittedDocuments();
    if (count == documents_reported) return;
    documents_reported = count;
    Say("documents " + Number(count));
}

// Tables changed by a save or a received image, reported on the next pass, once the change is on
// this terminal's files.
std::set<int> changed_tables;

void ReportChangedTables() {
    for (int number : std::exchange(changed_tables, {}))
        if (const Mesa* table = FindMesa(number))
            Say("saved " + Number(number) + " open " + Number(table->state.is_open) + " items " +
                Number(CountItems(*table)) + " process " + Number(table->header.process));
}

bool WatchTerminals(void*) {
    ReportChangedTables();
    ReportDocuments();
    for (int terminal = 1; terminal <= kHighestTerminal; ++terminal) {
        if (terminal == ThisTerminal.number) continue;
        const bool now = TerminalConnected(terminal);
        if (now && connected_terminals.insert(terminal).second) Say("connected " + Number(terminal));
        if (!now && connected_terminals.erase(terminal) != 0) Say("disconnected " + Number(terminal));
    }
    return true;
}

bool die_armed = false;
void DieInRegistration() {
    if (!die_armed) return;
    Say("registering");
    raise(SIGKILL);
}

// Holds the registration, inside its transaction, until standard input brings "continue".
bool pause_armed = false;
void PauseInRegistration() {
    if (!pause_armed) return;
    pause_armed = false;
    Say("registering");
    std::string line;
    for (char c; read(0, &c, 1) == 1;) {
        if (c != '\n') {
            line += c;
        } else if (line == "continue") {
            break;
        } else {
            line.clear();
        }
    }
    Say("continuing");
}

// The start-up's order, less the screen and the devices.
void StartUp() {
    RegisterFileSharingHandlers();
    OpenTerminalTables();
    JoinTerminalNetwork();
    LoadDictionary();
    SelectInterfaceLanguage();
    if (ThisTerminal.IsMaster()) LoadCounters();
    LoadData();
    CreateSalesTables();
}

}  // namespace

int main(int argc, char** argv) {
    if (!TakeTerminalWords(argc, argv)) return 2;
    LogInit();
    SetShutdownHandler(&ShutDown);
    if (!InitCodePages()) return 3;
    StartUp();
    const String pause_at = ProgramSettings.GetText("PauseInRegistration");
    if (!pause_at.IsEmpty() && ThisTerminal.IsMaster())
        if (Table* table = Table::Lookup(pause_at.View())) {
            table->AddListener(&PauseInRegistration);
            pause_armed = true;
        }
    const String die_at = ProgramSettings.GetText("DieInRegistration");
    if (!die_at.IsEmpty() && ThisTerminal.IsMaster())
        if (Table* table = Table::Lookup(die_at.View())) {
            table->AddListener(&DieInRegistration);
            die_armed = true;
        }

    const String die_in_close = ProgramSettings.GetText("DieInDayClose");
    if (!die_in_close.IsEmpty() && ThisTerminal.IsMaster())
        if (Table* table = Table::Lookup(die_in_close.View())) table->AddListener(&DieInDayClose);

    const int die_at_table = ProgramSettings.GetInt("DieAtTable");
    if (ThisTerminal.IsMaster())
        Mesa::SetTableChangedHook([die_at_table](int number) {
            if (die_at_table != 0 && number == die_at_table) {
                Say("dying");
                raise(SIGKILL);
            }
            changed_tables.insert(number);
        });
    if (ThisTerminal.IsMaster())
        if (Table* headers = Table::Lookup(DocHeaderRecord::kTableName)) {
            documents_reported = headers->Count();
            headers->AddListener(&NoteDocuments);
        }

    RegisterProcess("test input", ReadInput, nullptr, kRunsWhenRestricted);
    SetProcessHandle(ReadInput, nullptr, 0);
    RegisterProcess("test terminals", WatchTerminals, nullptr, kProcessOrdinary);
    SetProcessPeriod(WatchTerminals, nullptr, 20);
    Say("ready");
    for (;;) RunScheduler(-1, false, Restriction::Unrestricted, "sale_terminal");
}
