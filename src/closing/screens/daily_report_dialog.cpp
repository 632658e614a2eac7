/*
 * Lets the user pick a day, a printer and the level of detail, and prints the daily report from
 * them. The lists are filled first, then the remembered options are restored into them; Print
 * turns the controls into DailyReportOptions each time the dialog calls it. When the dialog ends,
 * some of the options are packed into one integer and remembered for next time. List codes carry
 * their number times 16, so the packing keeps whole codes while Print divides them by 16.
 */
#include "closing/screens/daily_report_dialog.h"

#include <span>

#include "closing/reports/daily_report.h"
#include "closing/screens/cash_report_dialogs.h"
#include "closing/screens/consult_day_list.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/key_ring.h"
#include "ui/lists/table_lists.h"
#include "ui/window/window.h"

namespace {

enum DialogCode : int {
    kHelp = 1,
    kPrint = 2,
    kDateList = 3,
    kPrinterList = 6,
    kOptionBox = 7,
    kLevelList = 8,
    kOriginList = 9,
    kAreaList = 10,
};

constexpr int kKeyF2 = kKeyF1 + 1;
constexpr int kHelpPage = 5012;

// List codes are a number times 16 plus a tag, so that "Others" (origin 0) is 15 and "All" (no
// origin chosen, -1) is -16; integer division gives the number back.
constexpr int kOtherOrigins = 15;
constexpr int kAllOrigins = -16;
constexpr int kArticlesOnly = 128;  // family level 8

// The remembered options: the area code in bits 0..7, the family code in bits 8..15, the detailed
// discounts in bits 16..23 and the sales per hour in bits 24..31.
constexpr const char* kOptionsKey = "ApuraDiaDef";
// Each option has eight bits, so a list code must stay within 0 to 255 to be remembered; the
// largest now is kArticlesOnly, 128.
constexpr int kAreaShift = 0;
constexpr int kLevelShift = 8;
constexpr int kDiscountsShift = 16;
constexpr int kHoursShift = 24;

// The caption is kept untranslated, so that the tables can be compile-time constants; FillRows
// translates it when the row is added.
struct ListRow {
    const char* caption;
    int code;
};

void FillRows(ListBox& list, std::span<const ListRow> rows) {
    for (const ListRow& row : rows) list.AddItem(Translate(row.caption), row.code, 0);
    list.SelectFirst();
}

class DailyReportWindow {
  public:
    DailyReportWindow()
        : window_(8, 3, 41, 32, Translate("Daily Report")),
          date_(&window_, 1, 1, 15, 6, Translate("Date"), kDateList),
          printer_(&window_, 1, 8, 15, 6, Translate("Printer"), kPrinterList),
          origin_(&window_, 1, 15, 15, 6, Translate("Origin"), kOriginList),
          level_(&window_, 19, 1, 20, 6, Translate("Differentiate"), kLevelList),
          areas_(&window_, 19, 7, 20, 6, Translate("Descriminate areas"), kAreaList),
          discounts_(&window_, 19, 14, 20, Translate("Discounts Detailed"), kOptionBox, 0),
          separate_zero_(&window_, 19, 17, 20, Translate("Separate discounts from sales"), kOptionBox, 0),
          per_hour_(&window_, 19, 20, 20, Translate("Print sales per hour"), kOptionBox, 0),
          help_(&window_, 30, 25, 10, 6, Translate("Help"), kHelp, kHelpButtonColour, kKeyF1),
          print_(&window_, 17, 25, 12, 6, Translate("Print"), kPrint, kOkButtonColour, kKeyF2) {}

    void Run() {
        // Without a day to report on, no window opens and the remembered options stay as they
        // were.
        FillConsultDayList(date_, false);
        if (date_.Count() == 0) return;
        FillReportPrinters(printer_);
        FillOrigins();
        FillLevels();
        static constexpr ListRow kAreaRows[] = {
            {"Nothing", 0}, {"Totals Only", 16}, {"Families", 32}, {"Fam., Sub-Families", 48}, {"All", 64}};
        FillRows(areas_, kAreaRows);
        // Must follow the filling of the lists, since the stored codes are selected among their
        // rows.
        Restore(RecallInt(kOptionsKey));
        RunReportDialog(
            window_, kHelpPage, [] {}, [this] { Print(); });
        // Saved when the dialog ends, whether or not a report was printed.
        RememberInt(false, Options(), kOptionsKey);
    }

  private:
    // The named origins of the site, then "Others" and "All"; a site without named origins does
    // not show the list and prints every origin.
    void FillOrigins() {
        int named = 0;
        if (const Table* params = ParamTable()) {
            const FieldCondition origins[] = {{"tipo", "ORIGNM"}};
            para_lista(*params, origin_, "dscr", "codigo", 16, 15, origins);
            // Counted before "Others" and "All" are added; afterwards the count would never be 0
            // and the list would always show.
            named = origin_.Count();
        }
        origin_.AddItem(Translate("Others"), kOtherOrigins, 0);
        origin_.AddItem(Translate("All"), kAllOrigins, 0);
        (void)origin_.SetSelected(kAllOrigins);
        // The hidden list keeps "All" selected, so Print still reads -1 from it. A parameter table
        // that is not open ends here too.
        if (named == 0) {
            origin_.Hide();
            origin_.Disable();
        }
    }

    void FillLevels() {
        static constexpr ListRow kLevelRows[] = {
            {"Nothing", 0}, {"Families", 16}, {"Fam., Sub-Families", 32}, {"All", 48}};
        FillRows(level_, kLevelRows);
        // Added after FillRows has selected the first row, so "Nothing" remains the starting
        // choice.
        if ((CountryFlags & kNoArticleOnlyReports) == 0)
            level_.AddItem(Translate("Only articles"), kArticlesOnly, 0);
    }

    void Restore(int options) {
        (void)areas_.SetSelected((options >> kAreaShift) & 0xFF);
        (void)level_.SetSelected((options >> kLevelShift) & 0xFF);
        discounts_.SetState(((options >> kDiscountsShift) & 0xFF) != 0);
        per_hour_.SetState(((options >> kHoursShift) & 0xFF) != 0);
    }

    // Example: areas "Families" (32), level "All" (48) and detailed discounts without sales per
    // hour give 32 + 48 * 256 + 65536 = 77856; Restore gets 32 back from the low byte and 48 from
    // the next. A list without a selection counts as 0. The origin and the separate-discounts box
    // are not included, so they start afresh each time.
    int Options() const {
        const int area = areas_.SelectedCode() < 0 ? 0 : areas_.SelectedCode();
        const int level = level_.SelectedCode() < 0 ? 0 : level_.SelectedCode();
        return area << kAreaShift | level << kLevelShift |
               (discounts_.GetState() != 0 ? 1 : 0) << kDiscountsShift |
               (per_hour_.GetState() != 0 ? 1 : 0) << kHoursShift;
    }

    // Does nothing while no day is selected, so the dialog stays usable.
    void Print() {
        if (date_.SelectedCode() < 0) return;
        DailyReportOptions options;
        // The code becomes a level by division: "Fam., Sub-Families" is 32 here and gives 2, "Only
        // articles" gives 128 / 16 = 8.
        options.family_level = level_.SelectedCode() < 0 ? 0 : level_.SelectedCode() / 16;
        options.area_level = areas_.SelectedCode() < 0 ? 0 : areas_.SelectedCode() / 16;
        // The test is on the selected item and not on a negative code as above, because "All" has
        // a negative code of its own: -16 / 16 gives -1, the same value as for no selection.
        options.origin = origin_.SelectedItem() ? origin_.SelectedCode() / 16 : -1;
        options.discounts_detailed = discounts_.GetState() != 0;
        options.separate_zero = separate_zero_.GetState() != 0;
        options.sales_per_hour = per_hour_.GetState() != 0;
        PrintDailyReport(date_.SelectedCode(), options, printer_.SelectedCode());
    }

    Window window_;
    ListBox date_;
    ListBox printer_;
    ListBox origin_;
    ListBox level_;
    ListBox areas_;
    CheckBox discounts_;
    CheckBox separate_zero_;
    CheckBox per_hour_;
    Button help_;
    Button print_;
};

}  // namespace

void DailyReportDialog() { DailyReportWindow().Run(); }
