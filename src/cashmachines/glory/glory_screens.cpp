/*
 * Shows the results of Glory operations, prints them and asks for denomination quantities.
 * GloryDriver::RunScreen sends each screen code to a function that reads the driver's state; the
 * report functions fill a ResultScreen, and RunResultScreen draws it and calls back to print from
 * that same state. The insertion and retry windows instead poll the state while they are open.
 * ChooseGloryDenominations takes its limits and its OK rule from the state and passes the result
 * to the driver, whose TakeCounts returns here through ApplyGloryDenominations. Rows hold values
 * in cents, while the totals in the state are money amounts.
 */
#include "cashmachines/glory/glory_screens.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/dialogs/denomination_grid.h"
#include "data/catalogue/document_records.h"
#include "data/tables/table.h"
#include "drivers/printers/system_printer.h"
#include "foundation/format/money.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kMoneyField = 4;

String Money(double value) { return FormatMoney(value); }
// Cuts the text to 12 characters for the fields of the result screens, so a formatted amount of 13
// loses its last one. The printouts use Money and are not cut.
String Shown(double value) { return String::Format("%.12s", Money(value).CStr()); }

std::vector<Denomination> Ascending(const DenominationList& rows) {
    // Works on a copy, so the order of the rows in the driver's state does not change. The stable
    // sort keeps rows of equal value in the order they had.
    std::vector<Denomination> sorted = rows.Rows();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Denomination& a, const Denomination& b) { return a.cents < b.cents; });
    return sorted;
}

double Balance(const GloryState& s) {
    // The same sum that RequestEndDay turns into cents. Sales of 100, returns of 30 and collects
    // of 90 give -20, which is shown as 0.
    const double balance = s.day_sales - s.day_returns - s.day_collects;
    return balance < 0 ? 0 : balance;
}

// The date and time of the archive entry just stored for the operation reported.
struct Stamp {
    String date, time;
};
Stamp LastArchiveStamp() {
    Stamp stamp;
    const Table* table = Table::Lookup(DocArchiveHeaderRecord::kTableName);
    // Without the table both texts stay empty, and the heading still prints its date and time
    // lines with nothing after the colon.
    if (!table) return stamp;
    std::optional<DocArchiveHeaderRecord> last;
    for (int i = 0; i < table->Count(); ++i) {
        std::optional<DocArchiveHeaderRecord> row = table->GetAt<DocArchiveHeaderRecord>(i);
        // Takes the row with the highest code, wherever it stands in the table, so the table need
        // not be in order. The whole table is read each time a stamped heading is printed.
        if (row && (!last || row->code > last->code)) last = row;
    }
    if (last) {
        stamp.date = FormatDate(last->doc_date);
        // The length is bounded by the field's size, because a time that fills the field
        // completely may have no terminating zero.
        stamp.time = String(std::string_view(last->doc_time, strnlen(last->doc_time, sizeof last->doc_time)));
    }
    return stamp;
}

// Opens the document; each builder that calls this has to close it with EndDocument after its last
// line.
void Heading(PrintJob& job, const String& title, bool with_stamp) {
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine(title.View());
    if (!with_stamp) return;
    const Stamp stamp = LastArchiveStamp();
    job.AddCentredLine(String::Format("%s: %s", Translate("Date"), stamp.date.CStr()).View());
    job.AddCentredLine(String::Format("%s: %s", Translate("Time"), stamp.time.CStr()).View());
}

// One denomination's row of a printout: its description and count laid out by format.
void CountLine(PrintJob& job, const char* format, const Denomination& row) {
    // The format must take a text first and an int second, because the arguments are passed
    // without type checks. A "%-10.10s" in it pads or cuts the description to ten characters and
    // so keeps the column straight.
    job.AddLine(String::Format(format, GloryDescription(row.cents).CStr(), row.count).View());
}

void Total(PrintJob& job, const char* format, const char* label, double value) {
    // Here the format takes two texts, the translated label and the formatted amount.
    job.AddLine(String::Format(format, Translate(label), Money(value).CStr()).View());
}

// The title given here names the print job; the heading on the paper comes from the builder. The
// job is built completely before it goes to the printer.
void Send(void (*build)(const GloryState&, PrintJob&), const GloryState& state, const char* title) {
    PrintJob job;
    job.SetTitle(Translate(title));
    build(state, job);
    job.Send(GetSystemPrinter());
}

// ---- The result screens ----

struct ScreenField {
    const char* caption;
    int left, top;
    String text;
};

struct ResultScreen {
    String title;
    // The sizes and places below suit the inventory and replenish reports as they are; the other
    // screens override what differs.
    int height = 56;
    int list_top = 2, list_height = 38;
    const char* coin_caption = "Coin\tQnt.";
    const char* note_caption = "Bill\tQnt.";
    // Adds a third column to both lists. The captions do not follow by themselves, so a screen
    // that sets this also has to give captions with "Level" in them, as ShowInventory does.
    bool with_level = false;
    std::vector<ScreenField> fields;
    CashRect print{34, 49, 14, 6};
    const char* print_caption = "Print";
    CashRect ok{51, 49, 10, 6};
};

void RunResultScreen(const ResultScreen& screen, const DenominationList& rows,
                     const std::function<void()>& print) {
    Window window(0, 0, 63, screen.height, screen.title.CStr());
    ListBox coins(&window, 2, screen.list_top, 27, screen.list_height, Translate(screen.coin_caption), 0);
    ListBox notes(&window, 34, screen.list_top, 27, screen.list_height, Translate(screen.note_caption), 0);
    constexpr int kTwo[] = {0, 110};
    constexpr int kThree[] = {0, 80, 130};
    coins.SetTabs(screen.with_level ? 3 : 2, screen.with_level ? kThree : kTwo);
    notes.SetTabs(screen.with_level ? 3 : 2, screen.with_level ? kThree : kTwo);
    // Both lists are filled in one pass from the sorted rows; the row's kind, not its value,
    // decides between coins and notes.
    for (const Denomination& row : Ascending(rows)) {
        String line = String::Format("%s\t%d", GloryDescription(row.cents).CStr(), row.count);
        if (screen.with_level) line.AppendChar('\t').Append(GloryLevelText(row.level));
        (row.kind == DenominationKind::Coin ? coins : notes).Add(line.CStr(), 0, row.cents, 0);
    }
    // Holding the fields by pointer keeps each Edit at a fixed address while the vector grows.
    std::vector<std::unique_ptr<Edit>> fields;
    for (const ScreenField& field : screen.fields)
        fields.push_back(std::make_unique<Edit>(&window, field.left, field.top, 27, field.text.CStr(), 0,
                                                false, 0, Translate(field.caption), 0, 20, false, 0));
    Button print_button(&window, screen.print.left, screen.print.top, screen.print.width, screen.print.height,
                        Translate(screen.print_caption), 2, 2303, 0);
    Button ok(&window, screen.ok.left, screen.ok.top, screen.ok.width, screen.ok.height, Translate("OK"), 1,
              511, 28);
    window.Center(false);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // A pending toolbar command closes the report just as OK does.
        if (code == 1 || PendingToolbarCommand != kToolbarNone) break;
        // Printing leaves the screen open, so the operator can print again before closing it.
        if (code == 2) print();
    }
    window.hide();
}

int ShowEndDay(const GloryState& s) {
    ResultScreen screen;
    screen.title = String(Translate("End Day Relatory"));
    screen.list_top = 1;
    screen.list_height = 13;
    screen.coin_caption = "Coin\tQnt.Dispensed";
    screen.note_caption = "Bill\tQnt.Dispensed";
    // A fund of -1 or lower stands for no amount and is shown as N/A.
    const String initial = s.initial_fund <= -1 ? String("N/A") : Shown(s.initial_fund);
    screen.fields = {{"Total Coins Dispensed", 2, 14, Shown(s.end_day_coins)},
                     {"Total Bills Dispensed", 34, 14, Shown(s.end_day_bills)},
                     {"Total Dispensed", 2, 21, Shown(s.amount_f002)},
                     {"Inventory Available", 34, 21, Shown(s.amount_f003)},
                     {"Total Day Sales", 2, 28, Shown(s.day_sales)},
                     {"Total Day Replenishes", 34, 28, Shown(s.day_replenishes)},
                     {"Total Returns", 2, 35, Shown(s.day_returns)},
                     {"Total Collects", 34, 35, Shown(s.day_collects)},
                     {"Initial Fund", 2, 42, initial},
                     {"Balance", 34, 42, Shown(Balance(s))}};
    screen.print = {34, 50, 14, 6};
    screen.ok = {51, 50, 10, 6};
    // The callback refers to the state and does not copy it, so the printout uses what the state
    // holds when Print is pressed.
    RunResultScreen(screen, s.end_day, [&] { Send(BuildGloryEndDayPrintout, s, "GLORY: End Day Relatory"); });
    return 1;
}

int ShowInventory(const GloryState& s) {
    const DenominationList rows = GloryInventoryRows(s);
    // An automatic check that finds no denomination below its watermark opens no window and
    // returns 1, the same as a report that was shown and closed.
    if (s.auto_watermark_check && rows.IsEmpty()) return 1;
    const int kind = s.request.inventory_kind;
    ResultScreen screen;
    screen.title = String(Translate(GloryInventoryTitle(kind)));
    const bool differences = kind == kGloryWatermarkDifference || kind == kGloryFundDifference;
    // Differences requested by hand have two columns; the automatic check adds the level even
    // though it too may list differences.
    screen.with_level = !differences || s.auto_watermark_check;
    if (screen.with_level) {
        screen.coin_caption = "Coin\tQnt.\tLevel";
        screen.note_caption = "Bill\tQnt.\tLevel";
    }
    // The totals describe the money held, so they are left out when the rows are differences.
    if (!differences)
        screen.fields = {{"Total Coin", 2, 42, Shown(s.inventory_coins)},
                         {"Total Inventory", 2, 49, Shown(s.inventory_total)},
                         {"Total Bill", 34, 42, Shown(s.inventory_bills)}};
    RunResultScreen(screen, rows, [&] { Send(BuildGloryInventoryPrintout, s, "GLORY"); });
    return 1;
}

int ShowLevels(const GloryState& s) {
    ResultScreen screen;
    // The watermark mode is looked at first throughout: if a fund mode is set as well, the title
    // and the rows are still those of the watermark.
    const bool watermark = s.watermark_mode == 1 || s.watermark_mode == 2;
    const char* title = s.watermark_mode == 1   ? "Read Watermark"
                        : s.watermark_mode == 2 ? "Set Watermark"
                        : s.fund_mode == 1      ? "Set Fund"
                        : s.fund_mode == 2      ? "Read Fund"
                                                : "";
    screen.title = String(Translate(title));
    screen.height = 48;
    // The Level column shows each row's count, since in these lists the count is the level itself;
    // with_level therefore stays false.
    screen.coin_caption = "Coin\tLevel";
    screen.note_caption = "Bill\tLevel";
    if (!watermark && s.fund_mode > 0) screen.fields = {{"Fund", 2, 41, Shown(s.fund_total)}};
    screen.print = {34, 41, 14, 6};
    screen.ok = {51, 41, 10, 6};
    // Gives the lists something to show when neither a watermark nor a fund mode is set; the
    // window then opens with empty lists.
    const DenominationList empty;
    const DenominationList& rows = watermark ? s.watermark : s.fund_mode > 0 ? s.fund : empty;
    RunResultScreen(screen, rows, [&] { Send(BuildGloryLevelsPrintout, s, "GLORY"); });
    return 1;
}

int ShowMissingValue(const GloryState& s) {
    ResultScreen screen;
    screen.title = String(Translate("End Day: Missing Value/Exchangeable Denominations"));
    screen.height = 48;
    screen.coin_caption = "Coin\tQnt Exchangeable";
    screen.note_caption = "Bill\tQnt Exchangeable";
    screen.fields = {{"Missing Value", 2, 41, Shown(s.amount_m001)}};
    screen.print = {40, 41, 10, 6};
    screen.ok = {51, 41, 10, 6};
    // Only denominations with a count are listed, as a zero means there is nothing of it to
    // exchange. BuildGloryMissingValuePrintout applies the same test.
    DenominationList rows;
    for (const Denomination& row : s.end_day.Rows())
        if (row.count != 0) rows.Add(row);
    RunResultScreen(screen, rows, [&] { Send(BuildGloryMissingValuePrintout, s, "GLORY: End Day"); });
    return 1;
}

int ShowReplenishReport(const GloryState& s) {
    ResultScreen screen;
    screen.title = String(Translate("End Replenish Relatory"));
    screen.coin_caption = "Coin\tQnt. Inserted";
    screen.note_caption = "Bill\tQnt. Inserted";
    screen.fields = {{"Total Coin Inserted", 2, 42, Shown(s.replenish_coins)},
                     {"Total Inventory Inserted", 2, 49, Shown(s.replenish_total)},
                     {"Total Bill Inserted", 34, 42, Shown(s.replenish_bills)}};
    RunResultScreen(screen, s.replenish,
                    [&] { Send(BuildGloryReplenishPrintout, s, "GLORY Replenish Relatory"); });
    return 1;
}

// The replenish and manual-exchange windows: the amount counted so far until OK.
int ShowInsertion(GloryDriver& driver, const char* title, const char* first, const char* second) {
    Window window(1, 15, 61, 20, Translate(title));
    Label one(&window, 2, 2, Translate(first), 3, 255, 0, 0);
    Label two(&window, 2, 8, Translate(second), 3, 255, 0, 0);
    Button ok(&window, 50, 13, 10, 6, Translate("OK"), 1, 511, 28);
    Edit inserted(&window, 2, 12, 31, "", kMoneyField, false, 0, Translate("Amount Inserted"), 0, 31, false,
                  0);
    window.Center(false);
    UserTaskGuard user_task(100);
    // OK is the one way out of this loop: there is no time limit, and a toolbar command does not
    // close the window.
    for (;;) {
        const int code = Window::DoEvents(&window, 0, 0, 0);
        // Read again on every pass, so the field follows the driver's count while the money goes
        // in.
        inserted.SetDouble(driver.State().amount_inserted);
        if (code == 1) break;
    }
    window.hide();
    return 1;
}

// Marks a window that shows the money being counted as open, for as long as it is.
class CountingShown {
  public:
    // Keeps a reference and raises the flag at once; the flag has to outlive this object, whose
    // destructor writes to it.
    explicit CountingShown(bool& shown) : shown_(shown) { shown_ = true; }
    // Runs however the scope is left, by a return or an exception, so the flag cannot stay up
    // after the window has gone.
    ~CountingShown() { shown_ = false; }
    // A copy would lower the flag when it was destroyed, while the first object's window was still
    // open.
    CountingShown(const CountingShown&) = delete;
    CountingShown& operator=(const CountingShown&) = delete;

  private:
    bool& shown_;
};

// Takes the live state by reference: the loop ends when retry is changed while the window handles
// events. If retry is not Sale on entry, the loop does not run and the window is hidden straight
// away.
int ShowBusyRetry(const GloryState& s) {
    Window window(10, 10, 35, 20, Translate("Retry Sale"));
    Label busy(&window, 1, 2, Translate("Glory is busy with another operation."), 3, 255, 0, 0);
    Label wait(&window, 1, 7, Translate("Please Wait..."), 3, 255, 0, 0);
    Button cancel(&window, 21, 12, 12, 6, Translate("Cancel"), 1, 767, 0);
    window.Center(false);
    UserTaskGuard user_task(100);
    // The step closes the window once the purchase went again; Cancel gives the sale up.
    bool cancelled = false;
    while (s.retry == GloryRetry::Sale && !cancelled) cancelled = Window::DoEvents(&window, 0, 0, 0) == 1;
    window.hide();
    // 0 gives the sale up, either by Cancel or because retry became Finish; another value than
    // Sale or Finish returns 1. Cancel wins even if retry changed in the same pass.
    return cancelled || s.retry == GloryRetry::Finish ? 0 : 1;
}

}  // namespace

int GloryDriver::RunScreen(GloryScreen screen) {
    const GloryState& s = st_;
    switch (screen) {
        case GloryScreen::BusyRetry:
            return ShowBusyRetry(s);
        case GloryScreen::ReplenishOpen: {
            // The guard lives to the end of this case's block, so the flag is up for as long as
            // ShowInsertion runs and down once it has returned.
            const CountingShown counting(counting_shown_);
            return ShowInsertion(*this, "Replenish",
                                 "Replenish started with success! Insert the coins and notes you want!",
                                 "To finish the replenish press OK button");
        }
        case GloryScreen::ManualExchange: {
            const CountingShown counting(counting_shown_);
            return ShowInsertion(*this, "Exchange",
                                 "Manual exchange started with success! Insert the value needed!",
                                 "To finish the exchange press OK button.");
        }
        case GloryScreen::ReplenishReport:
            return ShowReplenishReport(s);
        case GloryScreen::EndDayReport:
            return ShowEndDay(s);
        case GloryScreen::Inventory:
            return ShowInventory(s);
        case GloryScreen::Levels:
            return ShowLevels(s);
        case GloryScreen::MissingValue:
            return ShowMissingValue(s);
        case GloryScreen::Denominations:
            // Cancel in the dialog returns 0 and OK returns 1. The driver already holds the counts
            // by the time 1 is returned.
            return ChooseGloryDenominations(*this, true) ? 1 : 0;
    }
    return 1;
}

// ---- Texts and rows ----

String GloryLevelText(int level) {
    constexpr const char* kLevels[] = {"Empty", "Almost Empty", "OK", "Almost Full", "Full"};
    // Checked before the array is read. A level of -1, which ApplyGloryDenominations gives its
    // rows, yields an empty text.
    if (level < 0 || level > 4) return String();
    // Cut to 14 characters; the English words fit, but a longer translation is shortened.
    return String::Format("%.14s", Translate(kLevels[level]));
}

const char* GloryInventoryTitle(int kind) {
    constexpr const char* kTitles[] = {"Total Inventory", "Dispensable Inventory", "Cassette Inventory",
                                       "Watermark Difference", "Fund Difference"};
    // Kinds are counted from 1 and the array from 0, so kind 3 gives "Cassette Inventory". Kinds
    // outside 1 to 5 give an empty title.
    return kind >= 1 && kind <= 5 ? kTitles[kind - 1] : "";
}

String GloryDescription(int32_t cents) { return String::Format("%.24s", Money(CentsToMoney(cents)).CStr()); }

// The inventory screen and its printout both take their rows from here, so that they list the same
// denominations.
DenominationList GloryInventoryRows(const GloryState& s) {
    // The automatic check comes first, whatever kind was requested. It keeps just the negative
    // counts: of -2, 0 and 5, the row with -2 remains.
    if (s.auto_watermark_check) {
        DenominationList below;
        for (const Denomination& row : s.inventory.Rows())
            if (row.count < 0) below.Add(row);
        return below;
    }
    // Fund differences can have a list of their own, used when the request asked for it; otherwise
    // the last inventory is returned.
    if (s.request.inventory_kind == kGloryFundDifference && s.request.level_inventory)
        return s.level_inventory;
    return s.inventory;
}

void NoteGloryFundDifference(GloryState& s) {
    s.fund_shortage = false;
    for (const Denomination& row : s.inventory.Rows())
        if (row.count < 0) s.fund_shortage = true;
    // Without a shortage the two amounts keep their earlier values, so fund_shortage has to be
    // checked before they are read.
    if (!s.fund_shortage) return;
    // Summed as whole cents, so no rounding builds up. With -3 of 500 cents and 4 of 200, missing
    // is 1500 and surplus 800, stored as 15.00 and 8.00.
    int64_t missing = 0, surplus = 0;
    for (const Denomination& row : s.inventory.Rows()) {
        // Widened before the multiplication, since the product of two 32-bit numbers could
        // overflow. Subtracting a negative product makes missing positive.
        if (row.count < 0) missing -= static_cast<int64_t>(row.count) * row.cents;
        if (row.count > 0) surplus += static_cast<int64_t>(row.count) * row.cents;
    }
    s.fund_missing = static_cast<double>(missing) * 0.01;
    s.fund_surplus = static_cast<double>(surplus) * 0.01;
}

void NoteGloryExchangeValue(GloryState& s) {
    // The half rounds to the nearest cent, so 1234.9999 becomes 1235 and not 1234.
    const int64_t missing = static_cast<int64_t>(s.amount_m001 * 100 + 0.5);
    // Looks for the smallest denomination that is in stock and worth more than the missing value.
    // With 700 missing and rows of 500, 1000 and 2000 in stock, 1000 is chosen and stored as
    // 10.00. A denomination of exactly 700 would not qualify.
    std::optional<int32_t> smallest;
    for (const Denomination& row : s.end_day.Rows())
        if (row.count != 0 && row.cents > missing && (!smallest || row.cents < *smallest))
            smallest = row.cents;
    // With 0, ChooseGloryDenominations does not use the end-of-day rows as its limits.
    s.exchange_value = smallest ? CentsToMoney(*smallest) : 0;
}

// ---- Printouts ----

void BuildGloryEndDayPrintout(const GloryState& s, PrintJob& job) {
    Heading(job, String(Translate("GLORY: End Day Relatory")), true);
    job.AddLine(Translate("Value                     Qnt.Dispensed"));
    job.AddRule(1);
    for (const Denomination& row : Ascending(s.end_day)) CountLine(job, "%-10.10s                 %-d", row);
    job.AddRule(1);
    // Pads or cuts each label to 25 characters, so with the four spaces the amounts line up after
    // 29.
    constexpr const char* kLine = "%-25.25s    %s";
    Total(job, kLine, "Total Coins Dispensed", s.end_day_coins);
    Total(job, kLine, "Total Bills Dispensed", s.end_day_bills);
    Total(job, kLine, "Total Dispensed", s.amount_f002);
    Total(job, kLine, "Inventory Available", s.amount_f003);
    Total(job, kLine, "Total Day Sales", s.day_sales);
    Total(job, kLine, "Total Day Replenishes", s.day_replenishes);
    Total(job, kLine, "Total Returns", s.day_returns);
    Total(job, kLine, "Total Collects", s.day_collects);
    // A negative fund stands for no amount, as on the screen, and prints N/A in the amounts'
    // column.
    if (s.initial_fund < 0)
        job.AddLine(String::Format("%-25.25s    N/A", Translate("Initial Fund")).View());
    else
        Total(job, kLine, "Initial Fund", s.initial_fund);
    Total(job, kLine, "Balance", Balance(s));
    job.AddControl(PrintCode::EndDocument);
}

void BuildGloryInventoryPrintout(const GloryState& s, PrintJob& job) {
    const int kind = s.request.inventory_kind;
    // Decides the layout by the kind alone: differences print without levels, also after an
    // automatic check, whose screen does show them.
    const bool differences = kind == kGloryWatermarkDifference || kind == kGloryFundDifference;
    Heading(job, String::Format("GLORY: %s", Translate(GloryInventoryTitle(kind))), true);
    job.AddLine(
        Translate(differences ? "Value                         Qnt." : "Value         Qnt.        Level"));
    job.AddRule(1);
    for (const Denomination& row : Ascending(GloryInventoryRows(s))) {
        if (differences)
            CountLine(job, "%-10.10s                  %5d", row);
        else
            job.AddLine(String::Format("%-10.10s  %5d         %-s", GloryDescription(row.cents).CStr(),
                                       row.count, GloryLevelText(row.level).CStr())
                            .View());
    }
    job.AddRule(1);
    // As on the screen, the totals of the money held have no place under a list of differences.
    if (!differences) {
        constexpr const char* kLine = "%-20.20s       %s";
        Total(job, kLine, "Total Coins:", s.inventory_coins);
        Total(job, kLine, "Total Bills:", s.inventory_bills);
        Total(job, kLine, "Total Inventory:", s.inventory_total);
    }
    job.AddControl(PrintCode::EndDocument);
}

void BuildGloryLevelsPrintout(const GloryState& s, PrintJob& job) {
    const bool watermark = s.watermark_mode == 1 || s.watermark_mode == 2;
    // The modes are tested in the same order as in ShowLevels, but here whatever is left over
    // prints as "Read Fund".
    const char* title = s.watermark_mode == 1   ? "GLORY: Read Watermark"
                        : s.watermark_mode == 2 ? "GLORY: Set Watermark"
                        : s.fund_mode == 1      ? "GLORY: Set Fund"
                                                : "GLORY: Read Fund";
    Heading(job, String(Translate(title)), true);
    job.AddLine(Translate("Value                         Level"));
    job.AddRule(1);
    // Watermark rows are sorted by value, while fund rows print in the order in which they are
    // stored.
    const std::vector<Denomination> rows = watermark ? Ascending(s.watermark) : s.fund.Rows();
    for (const Denomination& row : rows) CountLine(job, "%-10.10s                   %5d", row);
    job.AddRule(1);
    if (!watermark) Total(job, "%-25.25s    %s", "Fund", s.fund_total);
    job.AddControl(PrintCode::EndDocument);
}

void BuildGloryMissingValuePrintout(const GloryState& s, PrintJob& job) {
    // The one printout without a date and time, so the archive is not searched for it.
    Heading(job, String(Translate("GLORY: End Day")), false);
    job.AddCentredLine(Translate("Missing Value/Exchangeable Denominations"));
    job.AddLine(Translate("Value                     Qnt.Exchangeable"));
    job.AddRule(1);
    // Prints in stored order, whereas the screen sorts the same rows by value.
    for (const Denomination& row : s.end_day.Rows())
        if (row.count != 0) CountLine(job, "%-10.10s                 %-d", row);
    job.AddRule(1);
    Total(job, "%-20.20s       %s", "Missing Value", s.amount_m001);
    job.AddControl(PrintCode::EndDocument);
}

void BuildGloryReplenishPrintout(const GloryState& s, PrintJob& job) {
    Heading(job, String(Translate("GLORY Replenish Relatory")), true);
    job.AddLine(Translate("Value                     Qnt."));
    job.AddRule(1);
    // Prints every row of the replenish list, including those with a count of zero.
    for (const Denomination& row : Ascending(s.replenish))
        CountLine(job, "%-10.10s                 %-d", row);
    job.AddRule(1);
    constexpr const char* kLine = "%-25.25s     %s";
    Total(job, kLine, "Total Coins Inserted:", s.replenish_coins);
    Total(job, kLine, "Total Bills Inserted:", s.replenish_bills);
    Total(job, kLine, "Total Money Replenished:", s.replenish_total);
    job.AddControl(PrintCode::EndDocument);
}

// ---- The denomination quantity dialog ----

void ApplyGloryDenominations(GloryState& s, const DenominationList& counts) {
    // Clears the quantities of the previous request before the slots are filled again.
    ClearGloryQuantities(s.request.quantities);
    const bool set_watermark = s.watermark_mode == 2;
    const bool set_fund = s.fund_mode == 1;
    // Emptied first because the loop below adds a row per slot; without this a second set would
    // append to the old levels.
    if (set_watermark) s.watermark.Clear();
    if (set_fund) s.fund.Clear();
    int64_t total = 0;
    // Goes through the machine's slots and not through the counts given, so a denomination missing
    // from counts is written as 0. A value that has no slot is ignored, and if a value occurs
    // twice the last row wins.
    for (int n = 0; n < kGlorySlots; ++n) {
        int count = 0;
        for (const Denomination& row : counts.Rows())
            if (row.cents == kGloryDenominations[n]) count = row.count;
        SetGloryQuantity(s.request.quantities, n, count);
        total += static_cast<int64_t>(count) * kGloryDenominations[n];
        if (set_watermark || set_fund) {
            // Values above 200 cents count as notes, so 200 is a coin and 500 a note. The -1 in
            // the new row marks its level as not known.
            const DenominationKind kind =
                kGloryDenominations[n] > 200 ? DenominationKind::Note : DenominationKind::Coin;
            (set_watermark ? s.watermark : s.fund).Add({kind, kGloryDenominations[n], count, -1});
        }
    }
    // Two of 500 cents and three of 200 make 1600, stored as 16.00. The total is kept just for a
    // fund; in other modes fund_total is left alone.
    if (set_fund) s.fund_total = static_cast<double>(total) * 0.01;
}

bool ChooseGloryDenominations(GloryDriver& driver, bool replace_missing) {
    const GloryState& s = driver.State();
    // When levels are being set, the counts are wishes and not money to hand over, so neither
    // limits nor a target apply.
    const bool set_mode = s.watermark_mode == 2 || s.fund_mode == 1;
    // Limits: what the machine holds (levelling) or what the refused end of day can exchange.
    const DenominationList* available = nullptr;
    // Levelling has priority over a refused end of day. If neither applies, available stays null
    // and the counts are not limited by stock.
    if (!set_mode && s.exchange_from_inventory)
        available = &s.inventory;
    else if (!set_mode && s.exchange_value > 0)
        available = &s.end_day;
    DenominationList rows;
    for (int32_t cents : kGloryDenominations) {
        int limit = 999;
        if (available) {
            // With a stock list in force, a denomination that is not in it gets a limit of 0 and
            // not 999.
            limit = 0;
            for (const Denomination& row : available->Rows())
                if (row.cents == cents) {
                    // The limit is placed in the new row's last field, where other lists carry the
                    // level; the count itself starts at 0.
                    limit = row.count;
                    break;
                }
        }
        rows.Add({cents > 200 ? DenominationKind::Note : DenominationKind::Coin, cents, 0, limit});
    }
    // With a target of 2000 cents, EqualsTarget asks for exactly that, such as four of 500,
    // whereas AtLeastTarget, used for levelling, also takes five of 500.
    const DenominationOkRule rule = set_mode                    ? DenominationOkRule::Free
                                    : s.exchange_from_inventory ? DenominationOkRule::AtLeastTarget
                                                                : DenominationOkRule::EqualsTarget;
    DenominationGrid grid;
    grid.title = replace_missing ? "Exchange to replace missing denominations"
                                 : "Specify which quantity from each denomination you want";
    grid.show_target = !set_mode;
    // A watermark is a set of levels and its sum means nothing to the operator's choice, so the
    // total is hidden; it stays visible for a fund, whose total is stored.
    grid.show_total = s.watermark_mode != 2;
    DenominationCounts counts(rows, available != nullptr, rule, s.request.amount_cents);
    const std::optional<DenominationList> chosen = RunDenominationGrid(grid, counts);
    // Nothing has been passed to the driver yet. On the menu's path ChooseCounts then calls
    // DropCounts; RunScreen returns 0 instead.
    if (!chosen) return false;
    int32_t cents = s.request.amount_cents;
    // For levelling the amount follows what was chosen: with a target of 1730 and 2000 selected,
    // 2000 is stored. The comparison is made in 64 bits before it is narrowed to the request's
    // type.
    if (rule == DenominationOkRule::AtLeastTarget)
        cents = static_cast<int32_t>(std::max<int64_t>(chosen->TotalCents(), cents));
    // Stores the amount and fills the request's quantities; the message itself is not started
    // here.
    driver.TakeCounts(*chosen, cents);
    return true;
}
