/*
 * Shows and prints what a CashlogyMachine holds and turns an operator's choice of pieces into a
 * withdrawal. The dialog path builds the offered denominations from the inventory, runs the grid
 * and then either passes the chosen counts to the machine or sets it idle. The inventory and
 * end-of-day windows share one structure for their two lists and their event loop, and each gives
 * that loop a callback that builds a print job. All amounts stay in whole cents until they are
 * formatted. The machine is the only shared state, so its totals must be up to date before a
 * window opens.
 */
#include "cashmachines/cashlogy/cashlogy_reports.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "cashmachines/cashlogy/cashlogy_driver.h"
#include "cashmachines/dialogs/denomination_grid.h"
#include "drivers/printers/system_printer.h"
#include "foundation/format/money.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Cents, largest first; the choices keep this order. An inventory value that is not listed here is
// never offered.
constexpr int32_t kOffered[] = {2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};
constexpr int kOk = 1;
constexpr int kPrint = 2;

// Converts cents to currency units just before formatting, so 1250 reaches FormatMoney as 12.5.
String Money(int64_t cents) { return FormatMoney(static_cast<double>(cents) * 0.01); }

// Pairs each row with its position in the machine's inventory before sorting, so a list item's
// code still points to the inventory row and not to the place on screen. Rows of 500, 100 and 200
// cents get codes 0, 1 and 2 and come out as 100 (1), 200 (2), 500 (0). The stable sort keeps rows
// of equal value in inventory order.
std::vector<std::pair<Denomination, int>> ByValue(const CashlogyMachine& machine) {
    std::vector<std::pair<Denomination, int>> rows;
    int code = 0;
    for (const Denomination& row : machine.Inventory().Rows()) rows.push_back({row, code++});
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first.cents < b.first.cents; });
    return rows;
}

// Translates the caption itself, so callers pass the native text; the value must already be
// formatted.
Edit Field(Window& window, int left, int top, int width, const char* caption, const String& text) {
    return Edit(&window, left, top, width, text.CStr(), 0, false, 0, Translate(caption), 0, 31, false, 0);
}

// The coin and bill lists and the window's loop, shared by the two windows.
struct ContentsWindow {
    // Must stay declared before the lists: members are built in declaration order and both lists
    // take the window's address. It is also destroyed after them.
    Window window;
    ListBox coins;
    ListBox bills;

    ContentsWindow(const CashlogyMachine& machine, const char* title, int height, int list_top,
                   int list_height, int tab)
        : window(0, 0, 63, height, title),
          coins(&window, 2, list_top, 27, list_height, Translate("Coin\tQnt."), 0),
          bills(&window, 34, list_top, 27, list_height, Translate("Bill\tQnt."), 0) {
        const int stops[] = {0, tab};
        coins.SetTabs(2, stops);
        bills.SetTabs(2, stops);
        // The lists are filled once, here; later inventory changes do not reach an open window.
        // Any kind other than Coin lands in the bill list.
        for (const auto& [row, code] : ByValue(machine)) {
            const String line = String::Format("%.24s\t%d", Money(row.cents).CStr(), row.count);
            (row.kind == DenominationKind::Coin ? coins : bills).AddItem(line.CStr(), code, 0);
        }
    }

    // Blocks until OK, until the machine closes its dialog, or until a toolbar command is pending.
    // That command is left set for the code further up to handle. Print runs inside the loop and
    // the window stays open, so it can be pressed again. Because the call blocks, callbacks may
    // capture the caller's locals by reference.
    template <typename Print>
    void Run(const CashlogyMachine& machine, Print print) {
        window.Center(false);
        while (machine.DialogOpen() && PendingToolbarCommand == kToolbarNone) {
            const int code = Window::DoEvents(&window, 1, 0, 100);
            if (code == kOk) break;
            if (code == kPrint) print();
        }
        window.hide();
    }
};

void SendToSystemPrinter(PrintJob& job) { job.Send(GetSystemPrinter()); }

// Takes the native label and translates it here. The label is padded or cut to 25 characters,
// which keeps the amounts of successive totals aligned.
void AddTotal(PrintJob& job, const char* label, int64_t cents) {
    job.AddLine(String::Format("%-25.25s     %s", Translate(label), Money(cents).CStr()).View());
}

// Prints the rows in inventory order, unlike the windows, which sort by value. It reads the
// machine when called, so a printout shows the inventory at the moment Print was pressed.
void AddRows(const CashlogyMachine& machine, PrintJob& job) {
    job.AddLine(Translate("Value                            Qnt."));
    job.AddRule(1);
    for (const Denomination& row : machine.Inventory().Rows())
        job.AddLine(String::Format("%-10.10s                         %-d", Money(row.cents).CStr(), row.count)
                        .View());
    job.AddRule(1);
}

// Gives native text that the caller translates; None yields an empty title.
const char* InventoryTitle(CashlogyInventoryMode mode) {
    switch (mode) {
        case CashlogyInventoryMode::Total:
            return "Total Inventory";
        case CashlogyInventoryMode::Dispensable:
            return "Dispensable Inventory";
        case CashlogyInventoryMode::Cassette:
            return "Cassette Inventory";
        case CashlogyInventoryMode::None:
            break;
    }
    return "";
}

}  // namespace

// Offers every listed value even when the machine has none of it; such a value gets a limit of 0.
// The first inventory row with the same cents supplies the limit, so a second row of that value
// would be ignored. Values up to 200 cents count as coins: 200 is a coin, 500 a note.
DenominationList CashlogyDenominationChoices(const CashlogyMachine& machine) {
    DenominationList choices;
    for (int32_t cents : kOffered) {
        int available = 0;
        for (const Denomination& row : machine.Inventory().Rows())
            if (row.cents == cents) {
                available = row.count;
                break;
            }
        choices.Add({cents <= 200 ? DenominationKind::Coin : DenominationKind::Note, cents, 0, available});
    }
    return choices;
}

// Ends in exactly one of two ways: the counts go to the machine, or it is set idle. Counts chosen
// after the machine has closed its dialog are discarded and lead to idle as well.
void RunCashlogyDenominationDialog(CashlogyMachine& machine) {
    DenominationGrid grid;
    grid.columns = 3;
    // The target is just the 1 passed below for the OK rule, not an amount the operator asked for.
    grid.show_target = false;
    // OK needs a total above 0; the chosen total then becomes the amount.
    DenominationCounts counts(CashlogyDenominationChoices(machine), true, DenominationOkRule::AtLeastTarget,
                              1);
    const std::optional<DenominationList> chosen = RunDenominationGrid(grid, std::move(counts));
    // Escape is used up by closing this dialog; left pending, it would also end the next loop that
    // checks for toolbar commands. Other commands stay pending.
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    if (chosen && machine.DialogOpen())
        machine.ChooseDenominations(*chosen);
    else
        machine.SetState(CashlogyState::Idle);
}

// The title is printed as given, so callers translate it first.
void PrintCashlogyHeader(PrintJob& job, const char* title) {
    job.AddCentredLine(title);
    // Read once, so the date and the time belong to the same moment even around midnight.
    const DayAndTime now = CurrentDayAndTime();
    const PackedDate date = DayToDate(now.day);
    job.AddCentredLine(String::Format("%s %02d/%02d/%04d, %02d:%02d", Translate("Printed"), date.Day(),
                                      date.Month(), date.Year(), now.time.hours, now.time.minutes)
                           .View());
    job.AddRule(1);
    job.AddControl(PrintCode::LineFeed);
    job.AddText("\n");
}

void BuildCashlogyInventoryPrintout(const CashlogyMachine& machine, const char* title, PrintJob& job) {
    job.AddControl(PrintCode::StartDocument);
    PrintCashlogyHeader(job, title);
    AddRows(machine, job);
    // The totals come from the machine and are not summed from the rows printed above.
    AddTotal(job, "Total Coin", machine.TotalCoinCents());
    AddTotal(job, "Total Bill", machine.TotalBillCents());
    AddTotal(job, "Total Inventory", machine.TotalInventoryCents());
    job.AddControl(PrintCode::EndDocument);
}

void BuildCashlogyEndDayPrintout(const CashlogyMachine& machine, PrintJob& job) {
    job.AddControl(PrintCode::StartDocument);
    PrintCashlogyHeader(job, Translate("Cashlogy: End Day Report"));
    job.AddCentredLine(Translate("Dispensable Inventory"));
    AddRows(machine, job);
    AddTotal(job, "Total Coin", machine.TotalCoinCents());
    AddTotal(job, "Total Bill", machine.TotalBillCents());
    // The fund is the same figure the inventory printout calls the total inventory.
    AddTotal(job, "Fund", machine.TotalInventoryCents());
    AddTotal(job, "Total Dispensed", machine.Dispensed());
    job.AddControl(PrintCode::EndDocument);
}

void ShowCashlogyInventory(CashlogyMachine& machine) {
    // Looked up once, so the window, the job title and the printed heading agree.
    const char* title = Translate(InventoryTitle(machine.InventoryMode()));
    ContentsWindow contents(machine, title, 56, 2, 38, 115);
    Window& window = contents.window;
    // Controls are declared after the contents, so they are destroyed before the window they were
    // given.
    Button ok(&window, 51, 49, 10, 6, Translate("OK"), kOk, 511, 0);
    Button print(&window, 40, 49, 10, 6, Translate("Print"), kPrint, 2303, 0);
    Edit coin = Field(window, 2, 42, 27, "Total Coin", Money(machine.TotalCoinCents()));
    Edit bill = Field(window, 34, 42, 27, "Total Bill", Money(machine.TotalBillCents()));
    Edit total = Field(window, 2, 49, 27, "Total Inventory", Money(machine.TotalInventoryCents()));
    contents.Run(machine, [&] {
        PrintJob job;
        job.SetTitle(title);
        BuildCashlogyInventoryPrintout(machine, title, job);
        SendToSystemPrinter(job);
    });
}

void ShowCashlogyEndDay(CashlogyMachine& machine) {
    ContentsWindow contents(machine, Translate("End Day Relatory"), 48, 1, 25, 130);
    Window& window = contents.window;
    Button ok(&window, 51, 41, 10, 6, Translate("OK"), kOk, 511, 0);
    Button print(&window, 40, 41, 10, 6, Translate("Print"), kPrint, 2303, 0);
    Edit coin = Field(window, 2, 27, 27, "Total Coin", Money(machine.TotalCoinCents()));
    Edit bill = Field(window, 34, 27, 27, "Total Bill", Money(machine.TotalBillCents()));
    Edit dispensed = Field(window, 2, 34, 27, "Total Dispensed", Money(machine.Dispensed()));
    Edit fund = Field(window, 34, 34, 27, "Fund", Money(machine.TotalInventoryCents()));
    Edit left = Field(window, 2, 41, 35, "Cashlogy couldn't dispense all the change. Left:",
                      Money(machine.Target() - machine.Dispensed()));
    if (machine.Dispensed() == machine.SurplusAsked()) left.Hide();
    contents.Run(machine, [&] {
        PrintJob job;
        job.SetTitle(Translate("Cashlogy: End Day Report"));
        BuildCashlogyEndDayPrintout(machine, job);
        SendToSystemPrinter(job);
    });
}
