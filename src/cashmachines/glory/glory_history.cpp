/*
 * Turns the reply to a cash-machine operation into short text lines, stores them in the document
 * archive, and reads them back for display and printing. For writing, ArchiveReport asks
 * GloryArchiveLines for the pending request's text and stores it under one archive class. For
 * reading, ShowGloryHistory opens the chosen day's tables, and GloryHistoryOf filters on that same
 * class and joins each header with its detail lines and employee name. The windows and both
 * printouts then work from the resulting entries alone. The column layouts written here matter
 * later, because a value can be recovered from a stored line by its character position.
 */
#include "cashmachines/glory/glory_history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "cashmachines/glory/glory_screens.h"
#include "data/access/current_employee.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/exchange/doc_archives.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "drivers/printers/system_printer.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/registers/consult_registers.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Written by ArchiveReport and tested by GloryHistoryOf; if the two used different classes, stored
// entries would no longer appear in the history.
constexpr int kCashMachineArchive = 5;
constexpr int kHistoryCounter = 22;
const std::string kDashes(40, '-');

String Money(double value) { return FormatMoney(value); }

// Sorts a copy, so the caller's list keeps its order; rows of equal value keep their relative
// order.
std::vector<Denomination> Ascending(const DenominationList& rows) {
    std::vector<Denomination> sorted = rows.Rows();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Denomination& a, const Denomination& b) { return a.cents < b.cents; });
    return sorted;
}

// The format must take exactly two strings, label then amount. Callers give the label a width and
// an equal precision, as in "%-25.25s", so a long translation is cut instead of pushing the amount
// out of its column.
String Line(const char* format, const char* label, double value) {
    return String::Format(format, Translate(label), Money(value).CStr());
}

// A fixed-size record field need not end in a zero byte, so the length is bounded by the field
// size: a full 8-byte field gives 8 characters, a shorter text stops at its first zero.
String FixedText(const char* text, size_t size) {
    return String(std::string_view(text, strnlen(text, size)));
}

// A money text as the archive shows it ("12,30", "12.30 EUR"): its digits, sign and decimal mark.
double ParseAmount(const std::string& text) {
    // "12,30 EUR" becomes "12.30" and then 12.3. Letters and blanks are dropped, and a text with
    // none of the kept characters gives 0.
    std::string number;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || c == '-') number += c;
        if (c == ',' || c == '.') number += '.';
    }
    return number.empty() ? 0 : std::strtod(number.c_str(), nullptr);
}

}  // namespace

// Three outcomes must be kept apart: nullopt stores no entry, an empty list stores an entry
// without text, and a filled list stores both. The state cannot be const here, since the fund and
// watermark case sorts the state's own list.
std::optional<std::vector<String>> GloryArchiveLines(GloryState& s, GloryMsg pending) {
    std::vector<String> lines;
    const int kind = s.request.inventory_kind;
    switch (pending) {
        case GloryMsg::Day: {
            lines.push_back(String(Translate("Value                Qnt.Dispensed")));
            lines.push_back(String(kDashes));
            for (const Denomination& row : Ascending(s.end_day))
                lines.push_back(String::Format("%-10.10s                 %-d",
                                               GloryDescription(row.cents).CStr(), row.count));
            lines.push_back(String(kDashes));
            constexpr const char* kLine = "%-25.25s    %s";
            lines.push_back(Line(kLine, "Total Coins Dispensed", s.end_day_coins));
            lines.push_back(Line(kLine, "Total Bills Dispensed", s.end_day_bills));
            lines.push_back(Line(kLine, "Total Dispensed", s.amount_f002));
            lines.push_back(Line(kLine, "Inventory Available", s.amount_f003));
            lines.push_back(Line(kLine, "Total Day Sales", s.day_sales));
            lines.push_back(Line(kLine, "Total Day Replenished", s.day_replenishes));
            lines.push_back(Line(kLine, "Total Returns", s.day_returns));
            lines.push_back(Line(kLine, "Total Collects", s.day_collects));
            // Values of -1 and below print as N/A, while a fund of 0 is a real amount and prints
            // as money.
            if (s.initial_fund <= -1)
                lines.push_back(String::Format("%-25.25s    N/A", Translate("Initial Fund")));
            else
                lines.push_back(Line(kLine, "Initial Fund", s.initial_fund));
            // Replenished money takes no part in the balance. Sales of 100, returns of 30 and
            // collects of 90 give -20, which is printed as 0.
            const double balance = s.day_sales - s.day_returns - s.day_collects;
            lines.push_back(Line(kLine, "Balance", balance < 0 ? 0 : balance));
            break;
        }
        case GloryMsg::Inventory: {
            // The difference kinds, 4 and 5, list value and count only, while the others add a
            // level column. Heading and rows both choose by this flag, so they stay aligned.
            const bool differences = kind == kGloryWatermarkDifference || kind == kGloryFundDifference;
            lines.push_back(String(Translate(GloryInventoryTitle(kind))));
            lines.push_back(String("\n"));
            lines.push_back(String(Translate(differences ? "Value                         Qnt."
                                                         : "Value         Qnt.        Level")));
            lines.push_back(String(kDashes));
            for (const Denomination& row : Ascending(GloryInventoryRows(s))) {
                if (differences)
                    lines.push_back(String::Format("%-10.10s                  %5d",
                                                   GloryDescription(row.cents).CStr(), row.count));
                else
                    lines.push_back(String::Format("%-10.10s  %5d         %-s",
                                                   GloryDescription(row.cents).CStr(), row.count,
                                                   GloryLevelText(row.level).CStr()));
            }
            lines.push_back(String(kDashes));
            // Kinds 1 to 3 end with money totals; for the difference kinds the text stops at the
            // dashes.
            if (kind >= 1 && kind <= 3) {
                constexpr const char* kLine = "%-20.20s       %s";
                lines.push_back(Line(kLine, "Total Coins:", s.inventory_coins));
                lines.push_back(Line(kLine, "Total Bills:", s.inventory_bills));
                lines.push_back(Line(kLine, "Total Inventory:", s.inventory_total));
            }
            break;
        }
        case GloryMsg::Replenish:
            // The opening reply stores nothing; the closing one the deposit.
            if (!s.request.replenish_open) return std::nullopt;
            lines.push_back(String::Format("Total: %.2f", s.replenish_total));
            lines.push_back(
                String::Format("%s %.12s", Translate("Total Coin"), Money(s.replenish_coins).CStr()));
            lines.push_back(
                String::Format("%s %.12s", Translate("Total Bill"), Money(s.replenish_bills).CStr()));
            // A deposit without denomination rows is stored with its three totals alone, not with
            // a heading over an empty table.
            if (!s.replenish.IsEmpty()) {
                lines.push_back(String(Translate("Value                     Qnt.")));
                for (const Denomination& row : Ascending(s.replenish))
                    lines.push_back(String::Format("%-10.10s                 %-d",
                                                   GloryDescription(row.cents).CStr(), row.count));
            }
            break;
        case GloryMsg::GetWatermark:
        case GloryMsg::SetWatermark:
        case GloryMsg::GetFund:
        case GloryMsg::SetFund: {
            const bool fund = pending == GloryMsg::GetFund || pending == GloryMsg::SetFund;
            lines.push_back(String(Translate("Value                         Level")));
            lines.push_back(String(kDashes));
            // This is a reference, not a copy: the sort below leaves the state's own list in
            // ascending order after the call, unlike the cases that go through Ascending.
            DenominationList& rows = fund ? s.fund : s.watermark;
            std::stable_sort(rows.Rows().begin(), rows.Rows().end(),
                             [](const Denomination& a, const Denomination& b) { return a.cents < b.cents; });
            for (const Denomination& row : rows.Rows())
                lines.push_back(String::Format("%-10.10s                   %5d",
                                               GloryDescription(row.cents).CStr(), row.count));
            lines.push_back(String(kDashes));
            if (fund) lines.push_back(Line("%-25.25s    %s", "Fund", s.fund_total));
            break;
        }
        // The amount starts at offset 27 here (20 for the label, 7 blanks), against 29 in the
        // wider lines. GloryHistoryOf cuts at 25 and strips blanks, so its parsing copes with
        // either layout.
        case GloryMsg::Collect:
        case GloryMsg::Return:
            lines.push_back(Line("%-20.20s       %s", "Returned Value", s.change_dispensed));
            break;
        case GloryMsg::Options:
        case GloryMsg::Cancel:
        case GloryMsg::SetTimeout:
        case GloryMsg::SetEndpoint:
        case GloryMsg::Status:
        case GloryMsg::None:
            return std::nullopt;
        // An exchange in mode 1 stores nothing; in another mode the list stays empty, which stores
        // the entry without text.
        case GloryMsg::Exchange:
            if (s.request.exchange_mode == 1) return std::nullopt;
            break;
        default:
            break;  // the entry alone, without text
    }
    return lines;
}

void GloryDriver::ArchiveReport(int operation) {
    // The day totals are computed before the lines are built, because the Day case only formats
    // what the state already holds.
    if (st_.pending == GloryMsg::Day) ComputeDayTotals();
    const std::optional<std::vector<String>> lines = GloryArchiveLines(st_, st_.pending);
    // Leaving here, before the counter is asked, means an operation with nothing to store takes no
    // document number.
    if (!lines) return;
    ArchivedText document;
    document.doc_class = kCashMachineArchive;
    document.doc_type = operation;
    document.doc_id = GetCounterNumber(kHistoryCounter, 1);
    document.employee = CurrentEmployee();
    // A failed store shows up in the log alone; the method returns nothing, so its caller cannot
    // react to it.
    if (!StoreDocArchiveLines(*lines, document))
        Log(LogCategory::Device, 1, "GLORY: archive entry not stored");
}

// ---- The history of a day ----

std::vector<GloryHistoryEntry> GloryHistoryOf(const Table* headers, const Table* details,
                                              const Table* documents) {
    // Names are gathered once, keyed by employee code, instead of searching the table for each
    // header. Without an employee table the map stays empty and entries show a blank name. A code
    // that occurs twice keeps the last name read.
    std::map<int, String> names;
    if (const Table* employees = Table::Lookup(EmployeeRecord::kTableName))
        for (int i = 0; i < employees->Count(); ++i)
            if (std::optional<EmployeeRecord> e = employees->GetAt<EmployeeRecord>(i))
                names[e->code] = FixedText(e->internal_name, sizeof e->internal_name);
    std::vector<GloryHistoryEntry> entries;
    // Headers are indispensable; without details or documents the entries are still listed, with
    // no lines or with values of 0.
    if (!headers) return entries;
    for (int i = 0; i < headers->Count(); ++i) {
        const std::optional<DocArchiveHeaderRecord> h = headers->GetAt<DocArchiveHeaderRecord>(i);
        if (!h || h->doc_class != kCashMachineArchive) continue;
        GloryHistoryEntry entry;
        entry.code = h->code;
        entry.process = h->process;
        entry.timestamp = h->rec_timestamp;
        entry.doc_type = h->doc_type;
        entry.date = FormatDate(h->doc_date);
        entry.time = FixedText(h->doc_time, sizeof h->doc_time);
        entry.employee = names.count(h->employee_code) ? names[h->employee_code] : String();
        if (details)
            for (int j = 0; j < details->Count(); ++j) {
                const std::optional<DocArchiveDetailRecord> d = details->GetAt<DocArchiveDetailRecord>(j);
                if (d && d->code == h->code) entry.lines.push_back(FixedText(d->text, sizeof d->text));
            }
        // The flag is set before an amount is found, so a sale or refund whose document is missing
        // shows 0 rather than an empty value.
        if (entry.doc_type == 0 || entry.doc_type == 1) {
            entry.has_value = true;
            // A process other than 0 is used as the key of a document header, whose total becomes
            // the value. With 0 there is no document to look up, and the amount is read from the
            // entry's own text.
            if (entry.process != 0) {
                if (documents)
                    if (std::optional<DocHeaderRecord> doc =
                            documents->Get<DocHeaderRecord>({FieldValue(entry.process)}))
                        entry.value = doc->total;
            } else if (!entry.lines.empty()) {
                // The sale's own archive line 0 holds its total after the 25-character label.
                std::string text(entry.lines[0].View());
                // A label padded to 25, four blanks and "12,30" leave "12,30" once the blanks are
                // erased, and the value becomes -12.30. The length test matters because substr
                // throws when its start lies beyond the end; a short line gives a zero value.
                text = text.size() > 25 ? text.substr(25) : std::string();
                text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
                entry.value = -ParseAmount(text);
            }
        }
        entries.push_back(std::move(entry));
    }
    // Entries with the same timestamp stay in table order.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const GloryHistoryEntry& a, const GloryHistoryEntry& b) { return a.timestamp < b.timestamp; });
    return entries;
}

// The heading takes its date from the first entry and is printed just once, so the entries passed
// in must all belong to one day.
void BuildGloryHistoryPrintout(const std::vector<GloryHistoryEntry>& entries, PrintJob& job) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const GloryHistoryEntry& e = entries[i];
        if (i == 0) {
            job.AddControl(PrintCode::StartDocument);
            job.AddCentredLine(Translate("Glory History Operations"));
            job.AddLine("");
            job.AddCentredLine(e.date.View());
            job.AddLine("");
            job.AddLine(Translate("ID    Operation        Time      Employee"));
            job.AddRule(1);
        }
        // Precisions cut as well as pad: a time text "14:35:20" prints as "14:35", and an employee
        // name is limited to 8 characters.
        job.AddLine(String::Format("%-5d %-13.13s   %.5s     %.8s", e.code,
                                   CashOperationName(e.doc_type).CStr(), e.time.CStr(), e.employee.CStr())
                        .View());
    }
    job.AddControl(PrintCode::EndDocument);
}

// Stored lines are printed unchanged, so the paper shows the same text as the detail window, in
// the language in force when the entry was archived.
void BuildGloryHistoryDetailPrintout(const GloryHistoryEntry& e, PrintJob& job) {
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine("GLORY");
    job.AddLine("");
    job.AddLine(String::Format("ID: %d", e.code).View());
    job.AddLine(String::Format("%s: %s", Translate("Date"), e.date.CStr()).View());
    job.AddLine(String::Format("%s: %s", Translate("Time"), e.time.CStr()).View());
    job.AddLine(
        String::Format("%s: %s", Translate("Operation Type"), CashOperationName(e.doc_type).CStr()).View());
    job.AddLine(String::Format("%s: %s", Translate("Employee"), e.employee.CStr()).View());
    job.AddLine("");
    for (const String& line : e.lines) job.AddLine(line.View());
    job.AddControl(PrintCode::EndDocument);
}

namespace {

// Runs its own event loop until closed. The entry is held by reference, so the caller's list must
// not change while the window is open.
void ShowDetail(const GloryHistoryEntry& entry) {
    Window window(0, 0, 63, 56, Translate("Detail History"));
    Button ok(&window, 51, 48, 11, 7, Translate("OK"), 1, 511, 28);
    Button print(&window, 38, 48, 11, 7, Translate("Print"), 2, 2303, 0);
    ListBox list(&window, 1, 1, 61, 46, "", 4);
    for (size_t i = 0; i < entry.lines.size(); ++i)
        list.Add(entry.lines[i].CStr(), 0, static_cast<int>(i), 0);
    window.Center(false);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // A toolbar command closes this window but is not cleared here, so the loop in
        // ShowGloryHistory, which tests the same variable, can close its window too.
        if (code == 1 || PendingToolbarCommand != kToolbarNone) break;
        if (code == 2) {
            PrintJob job;
            job.SetTitle("GLORY");
            BuildGloryHistoryDetailPrintout(entry, job);
            job.Send(GetSystemPrinter());
        }
    }
    window.hide();
}

}  // namespace

void ShowGloryHistory() {
    const int day = AskConsultDay();
    // A day of 0 ends the call before any table is opened.
    if (day == 0) return;
    DayDocuments documents;
    documents.OpenDay(day);
    const std::vector<GloryHistoryEntry> entries =
        GloryHistoryOf(documents.docarchiveheader, documents.docarchivedetail, documents.fdocheader);
    Window window(0, 0, 63, 56, Translate("Operation History"));
    Button ok(&window, 51, 48, 11, 7, Translate("OK"), 1, 511, 28);
    Button print(&window, 25, 48, 11, 7, Translate("Print"), 2, 2303, 0);
    ListBox list(&window, 1, 1, 61, 46, Translate("ID\tOperation\tValue\tTime\tOperator"), 4);
    constexpr int kStops[] = {0, 60, 190, 290, 350};
    list.SetTabs(5, kStops);
    Button details(&window, 38, 48, 11, 7, Translate("Details"), 3, 2815, 0);
    for (const GloryHistoryEntry& e : entries) {
        // Both formats contain four tabs. An entry without a value leaves the third column empty,
        // so its time still falls under the Time heading.
        const String line =
            e.has_value ? String::Format("%d\t%s\t%s\t%s\t%s", e.code, CashOperationName(e.doc_type).CStr(),
                                         Money(e.value).CStr(), e.time.CStr(), e.employee.CStr())
                        : String::Format("%d\t%s\t\t%s\t%s", e.code, CashOperationName(e.doc_type).CStr(),
                                         e.time.CStr(), e.employee.CStr());
        // The entry's code travels with the line and is what leads from a selection back to the
        // entry.
        list.Add(line.CStr(), 0, e.code, 0);
    }
    window.Center(false);
    // Searches by code instead of list position, so it does not depend on the two orders matching.
    // The pointer stays valid because the vector is const and outlives the loop.
    auto selected = [&]() -> const GloryHistoryEntry* {
        if (list.SelectedIndex() < 0) return nullptr;
        for (const GloryHistoryEntry& e : entries)
            if (e.code == list.SelectedCode()) return &e;
        return nullptr;
    };
    for (;;) {
        // Refreshed before each wait, so Details is enabled only while a listed entry is selected.
        details.SetEnableState(selected() != nullptr);
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == 1 || PendingToolbarCommand != kToolbarNone) break;
        if (code == 2) {
            PrintJob job;
            job.SetTitle(Translate("Glory History Operations"));
            BuildGloryHistoryPrintout(entries, job);
            job.Send(GetSystemPrinter());
        } else if (code == 3) {
            if (const GloryHistoryEntry* e = selected()) ShowDetail(*e);
        }
    }
    window.hide();
    // The loop ends only by break, so both ways of leaving the window reach this Close.
    documents.Close();
}
