/*
 * Shows one day's figures as a chart or as a text list, and lets the user change the measure, the
 * period and the look. The screen's event loop turns each button code into a new choice, and the
 * choices that alter the display go through one recompute step, which reads the day again and
 * refills chart, list and summary together. Printing uses the data that step left behind. The
 * style dialog runs on top of the screen with its own loop, and both loops watch the same pending
 * toolbar command to know when to leave. The entry point at the end opens the day first and keeps
 * it alive while the screen refers to it.
 */
#include "sales/registers/statistics_window.h"

#include <algorithm>
#include <array>

#include "data/memory/remembered_values.h"
#include "documents/day/day_documents.h"
#include "foundation/core/error_types.h"
#include "foundation/translation/translate.h"
#include "sales/pricing/prices.h"
#include "sales/registers/consult_registers.h"
#include "sales/registers/day_statistics.h"
#include "ui/components/button.h"
#include "ui/components/chart.h"
#include "ui/components/color_box.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Minutes per step, in the order of the rows of the period list: row 1, "30 min", gives 30.
// Changing one means changing the other.
constexpr int kPeriods[] = {60, 30, 15};
// Position of "Text" in the style dialog's list; this style swaps the chart for the list of
// values.
constexpr int kTextStyle = 4;

enum Code : int {
    kOk = 1,
    kPeriodList = 15,
    kConfigure = 20,
    kPrint = 21,
    kFirstKind = 30,  // the kind buttons: kFirstKind + kind
};

// "Statistics": the chart's style and colours.
class ChartStyleDialog {
  public:
    ChartStyleDialog(int style, int colour, int colour2)
        : window_(15, 10, 33, 30, Translate("Statistics")),
          style_(&window_, 1, 1, 18, 21, Translate("Style"), 0),
          colour_(&window_, 21, 2, colour, 0, 6, 1),
          colour2_(&window_, 21, 10, colour2, 0, 6, 1),
          ok_(&window_, 21, 22, 11, 6, Translate("OK"), kOk, kOkButtonColour, 0) {
        // Count() is read before the row is added, so the rows get the values 0 to 4 in this
        // order, which is also the meaning of the remembered style number.
        for (const char* name : {"Simple Bars", "Gradient Bars", "Relief Bars", "Lines", "Text"})
            style_.AddItem(Translate(name), style_.Count(), 0);
        // The style comes from a remembered value, so one outside 0 to 4 is brought to the nearest
        // row.
        style_.SetSelectedIndex(std::clamp(style, 0, style_.Count() - 1));
        colour_.SetCaption(Translate("Color"));
        colour2_.SetCaption(Translate("Color 2"));
    }

    // False when the dialog was left without OK.
    bool Run(int& style, int& colour, int& colour2) {
        bool accepted = false;
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            if (code == kOk) {
                accepted = true;
                break;
            }
        }
        // Escape is used up here, otherwise the statistics screen's loop would see it too and
        // close as well. Other commands stay pending and end that loop in turn.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
        if (!accepted) return false;
        // The caller's values are written only after OK; without a selected row the first style is
        // taken.
        style = std::max(style_.SelectedIndex(), 0);
        colour = colour_.GetColor();
        colour2 = colour2_.GetColor();
        return true;
    }

  private:
    Window window_;
    ListBox style_;
    ColorBox colour_;
    ColorBox colour2_;
    Button ok_;
};

class StatisticsScreen {
  public:
    explicit StatisticsScreen(const DayDocuments& day)
        : day_(day),
          window_(0, 0, 63, 56, Translate("Statistics")),
          chart_(&window_, 1, 1, 61, 38),
          text_(&window_, 1, 1, 61, 38, "", 0),
          kinds_{Button(&window_, 1, 40, 11, 7, Translate("Income"), kFirstKind + 1, 0xFF, 0),
                 Button(&window_, 13, 40, 11, 7, Translate("Clients"), kFirstKind + 2, 0xFF, 0),
                 Button(&window_, 25, 40, 11, 7, Translate("Personnel\\Costs"), kFirstKind + 3, 0xFF, 0),
                 Button(&window_, 37, 40, 11, 7, Translate("Costs/\\Income"), kFirstKind + 4, 0xFF, 0),
                 Button(&window_, 49, 40, 11, 7, Translate("Income/\\Client"), kFirstKind + 5, 0xFF, 0)},
          period_(&window_, 1, 48, 16, 6, Translate("Period"), kPeriodList),
          summary_(&window_, 18, 48, 30, 6, "", 0),
          configure_(&window_, 38, 48, 11, 6, Translate("Configure"), kConfigure, 0xFF, 0),
          print_(&window_, 50, 48, 11, 6, Translate("Print"), kPrint, 0xFF, 0),
          series_(chart_.AddSeries()) {
        for (Button& button : kinds_) button.SetType(kButtonRadio);
        period_.AddItem(Translate("1 Hour"), 0, 0);
        period_.AddItem(Translate("30 min"), 1, 0);
        period_.AddItem(Translate("15 min"), 2, 0);
        period_.SetSelectedIndex(std::clamp(RecallInt("CHARTPERIOD"), 0, 2));
        style_ = RecallInt("CHARTTIPO");
        colour_ = RecallInt("CHARTCOR");
        colour2_ = RecallInt("CHARTCOR2");
        // A colour of 0 counts as not chosen and takes the default of the new series.
        if (colour_ == 0) colour_ = series_.colour1;
        if (colour2_ == 0) colour2_ = series_.colour2;
    }

    void Run() {
        // Fills the screen before the first event; the kind is not remembered, so each run starts
        // with income.
        Choose(StatisticsKind::Income);
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            // The button code carries the kind: 33 less kFirstKind gives 3, the personnel costs
            // button.
            if (code > kFirstKind && code <= kFirstKind + 5)
                Choose(static_cast<StatisticsKind>(code - kFirstKind));
            if (code == kPeriodList) Recompute();
            // The members go in as starting values and are also the references the dialog writes
            // to. Leaving it without OK returns false, so nothing is recomputed.
            if (code == kConfigure &&
                ChartStyleDialog(style_, colour_, colour2_).Run(style_, colour_, colour2_))
                Recompute();
            // Prints the data of the last recompute, which is what the screen shows.
            if (code == kPrint)
                StatisticsChartJob(chart_data_, kind_, Translate("Statistics"), day_.Day())
                    .Send(SystemPrinterNumber());
        }
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
        // Saved however the window was left, since every way out of the loop passes here.
        RememberInt(false, std::max(period_.SelectedIndex(), 0), "CHARTPERIOD");
        RememberInt(false, style_, "CHARTTIPO");
        RememberInt(false, colour_, "CHARTCOR");
        RememberInt(false, colour2_, "CHARTCOR2");
    }

  private:
    void Choose(StatisticsKind kind) {
        kind_ = kind;
        // Kinds count from 1 and buttons from 0, so button i stands for kind i + 1; the others are
        // switched off.
        for (int i = 0; i < static_cast<int>(kinds_.size()); ++i)
            kinds_[static_cast<size_t>(i)].SetState(i + 1 == static_cast<int>(kind) ? 1 : 0);
        Recompute();
    }

    // Must run after any change of kind, period, style or colour. It refills the chart and the
    // text list alike, whichever is visible.
    void Recompute() {
        const int period = kPeriods[std::clamp(period_.SelectedIndex(), 0, 2)];
        chart_data_ = ComputeStatisticsChart(kind_, period, day_);
        series_.Clear();
        text_.Clear();
        for (const StatisticsPoint& point : chart_data_.points) {
            series_.AddValue(point.label.CStr(), 1, point.value);
            // Label padded to 5 on the left and value to 13 on the right, so "09:30" with a short
            // value makes a row of 19 characters.
            text_.AddItem(String::Format("%-5s %13s", point.label.CStr(),
                                         StatisticsValueText(kind_, point.value).CStr())
                              .CStr(),
                          0, 0);
        }
        // style_ is kept as it was remembered, so it is limited here to the chart types; the text
        // style is dealt with below by hiding the chart.
        series_.type = std::clamp(style_, 0, static_cast<int>(kChartLine));
        series_.colour1 = colour_;
        series_.colour2 = colour2_;
        // Clients are whole numbers and costs over income a percentage; the other three kinds are
        // money.
        series_.formatter = kind_ == StatisticsKind::Clients          ? ChartWholeLabel
                            : kind_ == StatisticsKind::CostsPerIncome ? ChartPercentLabel
                                                                      : ChartMoneyLabel;
        // Chart and list occupy the same rectangle, so one is hidden before the other is shown.
        if (style_ == kTextStyle) {
            chart_.Hide();
            text_.SetVisibleState(true);
        } else {
            text_.Hide();
            chart_.SetVisibleState(true);
        }
        summary_.Clear();
        summary_.AddItem(chart_data_.summary.CStr(), 0, 0);
        chart_.Repaint();
    }

    // Held by reference and read at every recompute: the day must outlive the screen.
    const DayDocuments& day_;
    Window window_;
    Chart chart_;
    ListBox text_;
    std::array<Button, 5> kinds_;
    ListBox period_;
    ListBox summary_;
    Button configure_;
    Button print_;
    // Refers to the series made by chart_, so chart_ has to be declared, and thus constructed,
    // before it.
    ChartSeries& series_;
    StatisticsKind kind_ = StatisticsKind::Income;
    StatisticsChart chart_data_;
    int style_ = 0;
    int colour_ = 0;
    int colour2_ = 0;
};

}  // namespace

void StatisticsWindow(const DayDocuments& day) { StatisticsScreen(day).Run(); }

void ShowStatistics() {
    const int day_number = AskConsultDay();
    // Day 0 means there is nothing to consult, and the function ends without a message.
    if (day_number == 0) return;
    DayDocuments day;
    day.OpenDay(day_number);
    // Each table is tested for null before IsEmpty is called on it; one absent or empty table is
    // enough to stop.
    if (!day.fdocheader || day.fdocheader->IsEmpty() || !day.fdocdetail || day.fdocdetail->IsEmpty() ||
        !day.fdocfooter || day.fdocfooter->IsEmpty()) {
        (void)ErrorBox(ErrorType::Database, Translate("Registers do not exist."));
        return;
    }
    StatisticsWindow(day);
}
