// cash_dialogs NAME: starts the screen the way the program does ("config" of the working
// directory) and shows one of the cash machines' shared windows with sample figures, until it is
// closed or the program is ended: "sale", "grid", "report", "chooser", "amount", "menu", "wait",
// "table". Prints "ready" once the screen is up and "end" at the end.
#include <cstdio>
#include <cstring>

#include "app/screen_startup.h"
#include "cashmachines/base/denominations.h"
#include "cashmachines/dialogs/cash_choosers.h"
#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/dialogs/cash_wait_box.h"
#include "cashmachines/dialogs/denomination_grid.h"
#include "cashmachines/dialogs/denomination_report.h"
#include "cashmachines/dialogs/table_window.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"

namespace {

// Builds eleven entries with values in cents, from the 20.00 note (2000) down to the 0.01 coin
// (1). All notes share one pair of figures, 3 and 5, and all coins another, 7 and 20.
DenominationList Sample() {
    DenominationList list;
    const int notes[] = {2000, 1000, 500};
    const int coins[] = {200, 100, 50, 20, 10, 5, 2, 1};
    for (int cents : notes) list.Add({DenominationKind::Note, cents, 3, 5});
    for (int cents : coins) list.Add({DenominationKind::Coin, cents, 7, 20});
    return list;
}

// Picks the window by exact name and drops whatever result it gives. An unknown name matches no
// branch, so the function returns at once without opening anything.
void Show(const char* name) {
    if (std::strcmp(name, "sale") == 0) {
        RunCashSaleWindow(
            "CashGuard Sale", [] { return true; },
            [] {
                // The figures agree with each other: 20.00 less 12.30 is 7.70. The callback
                // returns the same three at every call.
                return CashSaleFigures{12.30, 20.00, 7.70};
            },
            true, 100);
    } else if (std::strcmp(name, "grid") == 0) {
        (void)RunDenominationGrid(DenominationGrid{},
                                  DenominationCounts(Sample(), true, DenominationOkRule::EqualsTarget, 3000));
    } else if (std::strcmp(name, "report") == 0) {
        DenominationReport report;
        report.print_heading = "Replenish";
        ShowDenominationReport(report, Sample());
    } else if (std::strcmp(name, "chooser") == 0) {
        // The numbers run from 0 in step with the positions, so the selected 1 below means
        // "Collect balance money" whether it is read as a number or as a position counted from 0.
        const CashChoice choices[] = {{"Collect all money inside Glory", 0},
                                      {"Collect balance money", 1},
                                      {"Collect the money above fund", 2}};
        CashListChooser chooser;
        chooser.title = "Choose End Day Mode";
        chooser.choices = choices;
        chooser.selected = 1;
        (void)RunCashListChooser(chooser);
    } else if (std::strcmp(name, "amount") == 0) {
        CashAmountPrompt prompt;
        prompt.title = "Withdrawal";
        prompt.label = "How much money do you want to withdraw ?";
        (void)RunCashAmountPrompt(prompt);
    } else if (std::strcmp(name, "menu") == 0) {
        // The doubled backslash is C++ escaping; the label itself holds a single one.
        const CashMenuButton buttons[] = {{1, "Inventory", 2, 3, 0, nullptr, {}},
                                          {11, "Watermark", 20, 3, 0, nullptr, {}},
                                          {14, "Fund", 38, 3, 0, nullptr, {}},
                                          {2, "Replenish", 2, 14, 0, nullptr, {}},
                                          {7, "Partial\\Withdrawal", 38, 14, 0, nullptr, {}},
                                          {13, "Status", 2, 46, 0, nullptr, {}}};
        CashButtonMenu menu;
        menu.title = "Glory";
        menu.buttons = buttons;
        RunCashButtonMenu(menu);
    } else if (std::strcmp(name, "wait") == 0) {
        // The callback answers false every time, so it never reports a change while the box is up.
        CashWaitBox box;
        box.text = "Please Wait...";
        box.allow_abort = true;
        (void)RunCashWaitBox(box, [] { return false; });
    } else if (std::strcmp(name, "table") == 0) {
        // Headers, widths and the cells of each row go together by position, so a new column needs
        // an entry in all of them.
        const char* headers[] = {"Value", "Quantity", "Level"};
        const int widths[] = {13, 10, 13};
        ShowTableWindow(
            {"CashGuard - Level Warnings", 1, 1, 39, 50, headers, widths},
            {{String("5.00"), String("2"), String("Low")}, {String("20.00"), String("0"), String("Empty")}});
    }
}

}  // namespace

// Starts the services, then the screen, and shows one window. Without an argument that is "sale".
// An unknown name still prints both words and exits 0.
int main(int argc, char** argv) {
    ApplyEnvironmentOverrides();
    LogInit();
    // Leaves before input and graphics are started, so there is no screen to stop on this path.
    if (!InitCodePages()) return 3;
    StartInput();
    StartGraphics(true);
    std::printf("ready\n");
    // Output to a pipe is held in a buffer, and the window may block for long; without the flush a
    // waiting test would not see "ready" in time.
    std::fflush(stdout);
    Show(argc > 1 ? argv[1] : "sale");
    std::printf("end\n");
    StopScreen();
    return 0;
}
