/*
 * Presents one denomination list in two forms, a window with separate coin and note lists and a
 * printout. Both sort a copy of the rows by value and add up the totals per kind in whole cents.
 * The printout is built from the rows at each press of the print button, so the window keeps no
 * printing state.
 */
#include "cashmachines/dialogs/denomination_report.h"

#include <algorithm>

#include "cashmachines/base/cash_machine.h"
#include "drivers/printers/system_printer.h"
#include "foundation/format/money.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Sorts a copy, so the caller's order is untouched. The sort is stable: a coin and a note of the
// same value keep their order from the list.
std::vector<Denomination> Sorted(const DenominationList& rows) {
    std::vector<Denomination> sorted = rows.Rows();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Denomination& a, const Denomination& b) { return a.cents < b.cents; });
    return sorted;
}

// Widened to 64 bits before the multiplication, so a large count of a high value cannot overflow
// 32 bits.
int64_t KindTotal(const DenominationList& rows, DenominationKind kind) {
    int64_t cents = 0;
    for (const Denomination& row : rows.Rows())
        if (row.kind == kind) cents += static_cast<int64_t>(row.cents) * row.count;
    return cents;
}

String Money(int64_t cents) { return FormatMoney(cents * 0.01); }

constexpr int kPrintGlyph = 7;

}  // namespace

void BuildDenominationPrintout(const DenominationReport& report, const DenominationList& rows,
                               PrintJob& job) {
    job.AddControl(PrintCode::StartDocument);
    // Without a print heading the window's title heads the paper, so the printout can also be
    // built for a report that has no print button.
    job.AddCentredLine(Translate(report.print_heading ? report.print_heading : report.title));
    const int64_t now = LocalTimeSeconds();
    // Seconds since local midnight. 45296 prints as 12:34:56: 45296 / 3600 = 12, 45296 / 60 % 60 =
    // 34 and 45296 % 60 = 56.
    const int seconds = static_cast<int>(now % 86400);
    job.AddCentredLine(String::Format("%s: %s", Translate("Date"), FormatDate(UnixToDay(now)).CStr()).View());
    job.AddCentredLine(String::Format("%s: %02d:%02d:%02d", Translate("Time"), seconds / 3600,
                                      seconds / 60 % 60, seconds % 60)
                           .View());
    job.AddLine(Translate("Value                     Qnt."));
    job.AddRule(1);
    // The value is padded or cut to ten characters so that the counts line up under the column
    // heading.
    for (const Denomination& row : Sorted(rows))
        job.AddLine(
            String::Format("%-10.10s                 %-d", Money(row.cents).CStr(), row.count).View());
    job.AddRule(1);
    const int64_t coins = KindTotal(rows, DenominationKind::Coin),
                  notes = KindTotal(rows, DenominationKind::Note);
    // Captions are padded or cut to 25 characters, which keeps the three amounts in one column
    // whatever the translation's length.
    job.AddLine(
        String::Format("%-25.25s     %s", Translate(report.print_coin_total), Money(coins).CStr()).View());
    job.AddLine(
        String::Format("%-25.25s     %s", Translate(report.print_note_total), Money(notes).CStr()).View());
    job.AddLine(
        String::Format("%-25.25s     %s", Translate(report.print_total), Money(coins + notes).CStr()).View());
    job.AddControl(PrintCode::EndDocument);
}

void ShowDenominationReport(const DenominationReport& report, const DenominationList& rows) {
    Window window(0, 0, 63, 56, Translate(report.title));
    ListBox coins(&window, 2, 2, 27, 38, Translate(report.coin_caption), 0);
    ListBox notes(&window, 34, 2, 27, 38, Translate(report.note_caption), 0);
    // The second stop places the count, which follows the tab character in each line.
    constexpr int kStops[] = {0, 110};
    coins.SetTabs(2, kStops);
    notes.SetTabs(2, kStops);
    for (const Denomination& row : Sorted(rows)) {
        const String line = String::Format("%s\t%d", Money(row.cents).CStr(), row.count);
        (row.kind == DenominationKind::Coin ? coins : notes).Add(line.CStr(), 0, row.cents, 0);
    }
    const int64_t coin_cents = KindTotal(rows, DenominationKind::Coin);
    const int64_t note_cents = KindTotal(rows, DenominationKind::Note);
    // Amounts are cut to twelve characters for the total fields.
    auto shown = [](int64_t cents) { return String::Format("%.12s", Money(cents).CStr()); };
    Edit coin_total(&window, 2, 42, 27, shown(coin_cents).CStr(), 0, false, 0, Translate(report.coin_total),
                    0, 20, false, 0);
    Edit note_total(&window, 34, 42, 27, shown(note_cents).CStr(), 0, false, 0, Translate(report.note_total),
                    0, 20, false, 0);
    Edit total(&window, 2, 49, 27, shown(coin_cents + note_cents).CStr(), 0, false, 0,
               Translate(report.total), 0, 20, false, 0);
    Button ok(&window, 51, 49, 10, 6, Translate("OK"), 1, 511, 28);
    // The printer glyph above the caption, as on the other result screens of the machines.
    Button print(&window, 34, 49, 14, 6, Translate("Print"), 2, ButtonGlyphWord(kPrintGlyph), 0);
    if (!report.print_heading) print.Hide();
    window.Center(false);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == 1 || PendingToolbarCommand != kToolbarNone) break;
        // The heading is tested again although the button is hidden without one, so that Translate
        // below gets a text and not null.
        if (code == 2 && report.print_heading) {
            // A new job for each press, so a second press prints one complete report and not the
            // first one with another appended.
            PrintJob job;
            job.SetTitle(Translate(report.print_heading));
            BuildDenominationPrintout(report, rows, job);
            job.Send(GetSystemPrinter());
        }
    }
    window.hide();
}
