/*
 * Shows an amount as counts of face values and, when editable, lets the user change them.
 * FaceValueDialog loads the values, and FaceValueCounter splits the amount among them, builds a
 * row for each and loops on dialog codes until OK or Cancel. The counts in rows_ are the state
 * behind it all: fields, button visibility and totals are refreshed from them after a change, and
 * the caller's amount is written only at the end of Run.
 */
#include "ui/components/pickers/face_value_dialog.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/pickers/picker_loop.h"
#include "ui/components/pickers/picker_rules.h"
#include "ui/input/key_ring.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Slack for floating-point remainders: an amount due this close to 0 counts as balanced, and a
// configured value must exceed it to become a row.
constexpr double kTolerance = 1e-6;
constexpr int kCollapsedColour = 180;
constexpr int kCountColour = 215;
constexpr int kBalancedColour = 104;
constexpr int kUnbalancedColour = 194;
constexpr int kRowStep = 6;
// The low four bits of a row's dialog code; 0 there stands for the count field itself.
constexpr int kDecrement = 1;
constexpr int kIncrement = 2;

// One face value: its count field between "-" and "+".
struct FaceValueRow {
    double value = 0;
    int count = 0;
    Button minus;
    Edit field;
    Button plus;
};

class FaceValueCounter {
  public:
    FaceValueCounter(double& amount, bool editable, const char* caption, const std::vector<double>& values)
        : amount_(amount), editable_(editable) {
        String title(Translate("Facevalues"));
        if (caption != nullptr && caption[0] != '\0')
            title = String::Format("%s - %s", title.CStr(), Translate(caption));
        window_.Init(2, 12, 58, 58, title.CStr());
        std::vector<int> counts = SplitIntoFaceValues(amount, values);
        LayOutRows(values, counts);
    }

    // The totals are refreshed after each pass, the closing one included. Cancel leaves the
    // caller's amount as it was.
    int Run() {
        int code = 0;
        while (code != kPickerOk && code != kPickerCancel) {
            code = editable_ ? PickerEvents(window_) : ReadOnlyEvents();
            // Row codes start at 16, above the picker codes: 18 is row 18 / 16 - 1 = 0 with action
            // 18 & 15 = 2, its "+".
            if (code > 15) {
                ChangeRow(code / 16 - 1, code & 15);
            } else if (code == kPickerAction) {
                for (size_t i = 0; i < rows_.size(); ++i) SetCount(i, 0);
                total_.SetDouble(0);
            }
            UpdateTotals();
        }
        EndPicker();
        if (code == kPickerOk && editable_) amount_ = Total();
        return code;
    }

  private:
    // Fills the columns from top to bottom, then puts totals and buttons to their right. Nine
    // values give five rows per column, so the sixth starts a new column at x = 13 + 7 = 20.
    void LayOutRows(const std::vector<double>& values, const std::vector<int>& counts) {
        int n = static_cast<int>(values.size());
        int per_column = FaceValueRowsPerColumn(n);
        int x = 1, y = 1, plus_column = 0, lowest = 0;
        rows_.reserve(n);
        for (int i = 0; i < n; ++i) {
            if (i > 0 && i % per_column == 0) {
                x = plus_column + 7;
                y = 1;
            }
            // Allocated one by one, so the buttons and the field keep their addresses when the
            // pointer moves into rows_ or rows_ grows.
            auto row = std::make_unique<FaceValueRow>();
            row->value = values[i];
            row->count = counts[i];
            int base = 16 * (i + 1);
            row->minus.Init(&window_, x, y, 6, 6, "-", base + kDecrement, 255, 0);
            row->field.Init(&window_, x + 6, y, 6, String::Format("%d", row->count).CStr(),
                            int(EditType::WholeNumber), true, base, FormatMoney(values[i]).CStr(), 0, 9,
                            false, 0);
            row->plus.Init(&window_, x + 12, y, 6, 6, "+", base + kIncrement, 255, 0);
            plus_column = std::max(plus_column, x + 12);
            lowest = std::max(lowest, y + kRowStep);
            y += kRowStep;
            rows_.push_back(std::move(row));
            ShowCount(rows_.size() - 1);
        }
        int w = plus_column + 7;
        int column = w + 2;
        total_.Init(&window_, column, 1, 12, "0", int(EditType::Money), false, -1, Translate("Total"), 0, 20,
                    false, 0);
        due_.Init(&window_, column, 8, 12, "0", int(EditType::Money), false, -1, Translate("Amount due"), 0,
                  20, false, 0);
        ok_.Init(&window_, column, 8, 12, 6, Translate("OK"), kPickerOk, 511, 28);
        cancel_.Init(&window_, column, 15, 12, 6, Translate("Cancel"), kPickerCancel, 767, 1);
        clean_.Init(&window_, column, 22, 12, 6, Translate("Clean"), kPickerAction, 255, 0);
        // The amount due and OK share one place in the window, so each mode has to hide one of
        // them.
        if (editable_) {
            due_.Hide();
        } else {
            ok_.Hide();
            cancel_.Hide();
            clean_.Hide();
        }
        // Clean ends at 22 + 6 = 28, so an editable window is at least that high, however few its
        // rows.
        int h = std::max(lowest, editable_ ? 28 : 14);
        window_.SetSize(w + 15, h + 1);
        int work_columns = ScreenTurned ? 60 : 71;
        int work_rows = ScreenTurned ? 69 : 56;
        window_.MoveTo((work_columns - (w + 15)) / 2, (work_rows - (h + 1)) / 2, false);
        UpdateTotals();
    }

    // The read-only counter has no buttons to close it: Escape counts as Cancel.
    int ReadOnlyEvents() {
        // A code from the dialog wins; toolbar and keyboard are asked only when there is none.
        int code = RunDialogLoop(&window_, ToolbarUse::EndsDialog, DialogMode::UnusedBack, 0);
        if (code != kNoDialogCode) return code;
        if (PendingToolbarCommand == kToolbarEscape) return kPickerCancel;
        if (KeyAvailable() && GetKey().code == kKeyEsc) return kPickerCancel;
        return kNoDialogCode;
    }

    // An index outside the rows is ignored. Lowering stops at 0 and a negative typed number
    // becomes 0; SetCount then writes the accepted count back into the field.
    void ChangeRow(int index, int action) {
        if (index < 0 || index >= static_cast<int>(rows_.size())) return;
        FaceValueRow& row = *rows_[index];
        int count = row.count;
        if (action == kDecrement)
            count = std::max(0, count - 1);
        else if (action == kIncrement)
            count += 1;
        else if (action == 0)
            count = std::max(0, row.field.GetInt());
        SetCount(index, count);
    }

    void SetCount(size_t index, int count) {
        rows_[index]->count = count;
        rows_[index]->field.SetInt(count);
        ShowCount(index);
    }

    void ShowCount(size_t index) {
        FaceValueRow& row = *rows_[index];
        FaceValueRowLook look = LookOfFaceValueRow(row.count, editable_);
        row.field.SetBackColor(look.collapsed ? kCollapsedColour : kCountColour);
        row.field.SetEdit(look.field_editable);
        row.minus.SetVisibleState(look.minus_shown);
        row.plus.SetVisibleState(look.plus_shown);
    }

    double Total() const {
        std::vector<int> counts;
        std::vector<double> values;
        for (const auto& row : rows_) {
            counts.push_back(row->count);
            values.push_back(row->value);
        }
        return FaceValueTotal(counts, values);
    }

    // The read-only counter also shows what the counts leave over: 10.03 in values of 5 and 0.05
    // gives a total of 10 and 0.03 due, hence the unbalanced colour.
    void UpdateTotals() {
        double total = Total();
        if (!editable_) {
            double due = amount_ - total;
            total_.SetBackColor(std::fabs(due) <= kTolerance ? kBalancedColour : kUnbalancedColour);
            due_.SetDouble(due);
        }
        total_.SetDouble(total);
    }

    double& amount_;
    bool editable_;
    Window window_;
    std::vector<std::unique_ptr<FaceValueRow>> rows_;
    Edit total_;
    Edit due_;
    Button ok_;
    Button cancel_;
    Button clean_;
};

}  // namespace

// A missing table gives an empty list, and a record that cannot be copied as a typed parameter is
// skipped. Equal values are not merged: each gets its own row.
std::vector<double> ConfiguredFaceValues() {
    std::vector<double> values;
    if (const Table* params = Table::Lookup(TypedParamRecord::kTableName)) {
        for (const RecordRef& record : params->Records()) {
            std::optional<TypedParamRecord> param = Table::CopyAs<TypedParamRecord>(record.Bytes());
            if (param && std::string_view(param->param_type) == "FCVL" && param->param_value > kTolerance)
                values.push_back(RoundMoney(param->param_value));
        }
    }
    // SplitIntoFaceValues works greedily in list order, so a smaller value placed first would take
    // the share of the larger ones.
    std::sort(values.begin(), values.end(), [](double a, double b) { return a > b; });
    return values;
}

int FaceValueDialog(double& amount, bool editable, const char* caption) {
    std::vector<double> values = ConfiguredFaceValues();
    // Without face values there is nothing to count, and nothing to divide by.
    if (values.empty()) return -1;
    return FaceValueCounter(amount, editable, caption, values).Run();
}
