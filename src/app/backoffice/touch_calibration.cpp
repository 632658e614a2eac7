#include "app/backoffice/touch_calibration.h"

#include <cstdint>
#include <cstdlib>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/input/input_link.h"
#include "ui/input/key_ring.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

bool calibrating = false;

// A scale of one in the mode's units.
std::optional<int64_t> ModeUnit(int mode) {
    if (mode == 0) return 16384;
    if (mode == 1 || mode == 2) return 500;
    return std::nullopt;
}

// scale and offset so that raw a maps onto target p and raw b onto target q.
std::optional<std::pair<int, int>> SolveAxis(int64_t unit, int p, int q, int a, int b) {
    if (std::abs(b - a) < 2) return std::nullopt;
    const int64_t scale = (int64_t{q} - p) * unit / (int64_t{b} - a);
    if (scale == 0) return std::nullopt;
    const int64_t offset = p - int64_t{a} * scale / unit;
    return std::pair{static_cast<int>(scale), static_cast<int>(offset)};
}

void StoreCalibration(const TouchCalibration& calibration) {
    PointerSettings settings = Pointer().settings;
    settings.scale_x = calibration.scale_x;
    settings.offset_x = calibration.offset_x;
    settings.scale_y = calibration.scale_y;
    settings.offset_y = calibration.offset_y;
    ApplyPointerSettings(settings);
    Log(LogCategory::Control, 1, "touch calibration x %d %d y %d %d", calibration.scale_x,
        calibration.offset_x, calibration.scale_y, calibration.offset_y);
    Table* terminals = Table::Lookup(TerminalRecord::kTableName);
    if (!terminals) return;
    auto record = terminals->GetByCode<TerminalRecord>(ThisTerminal.number);
    if (!record) return;
    record->mpos_scxa = calibration.scale_x;
    record->mpos_scxb = calibration.offset_x;
    record->mpos_scya = calibration.scale_y;
    record->mpos_scyb = calibration.offset_y;
    (void)terminals->Put(&*record, true);
    // A failed save has been reported by the file layer; the calibration stays applied.
    (void)terminals->Save();
}

class CalibrationWindow {
  public:
    CalibrationWindow()
        : window_(0, 0, ScreenColumns, ScreenRows, Translate("Touch Calibration")),
          hint_(&window_, ScreenColumns / 2 - 15, ScreenRows / 2 - 4,
                Translate("Touch the centre of each cross"), 2, -1, 0, 0) {
        const int right = ScreenColumns - 9;
        const int bottom = ScreenRows - 12;
        crosses_[0].Init(&window_, 4, 2, 5, 5, "+", 1, 0xFF, 0);
        crosses_[1].Init(&window_, right, 2, 5, 5, "+", 2, 0xFF, 0);
        crosses_[2].Init(&window_, 4, bottom, 5, 5, "+", 3, 0xFF, 0);
    }

    std::optional<TouchCalibration> Run() {
        std::array<PointerSample, 3> targets;
        std::array<PointerSample, 3> touches;
        for (auto& cross : crosses_) cross.Hide();
        window_.show(true);
        for (size_t i = 0; i < crosses_.size(); ++i) {
            for (auto& cross : crosses_) cross.Hide();
            crosses_[i].SetVisibleState(true);
            window_.Invalidate();
            const auto touch = WaitTouch();
            if (!touch) return std::nullopt;
            targets[i] = {(crosses_[i].x1 + crosses_[i].x2) / 2, (crosses_[i].y1 + crosses_[i].y2) / 2, 0};
            touches[i] = *touch;
        }
        return SolveTouchCalibration(Pointer().settings.calibration_mode, targets, touches);
    }

    ~CalibrationWindow() { window_.hide(); }

  private:
    // The next press where it was touched; nullopt for escape or a toolbar command.
    static std::optional<PointerSample> WaitTouch() {
        for (;;) {
            const UserEvent event = WaitUserEvent(kWaitPointer | kWaitTouch | kWaitKey | kWaitCard);
            if (event.type == UserEventType::PointerPressed || event.type == UserEventType::TouchPressed)
                return PointerSample{event.x, event.y, 1};
            if (event.type == UserEventType::Key && (GetKey().code & 0xFF) == kKeyEsc) return std::nullopt;
            if (event.type == UserEventType::Card || PendingToolbarCommand != kToolbarNone)
                return std::nullopt;
        }
    }

    Window window_;
    Label hint_;
    std::array<Button, 3> crosses_;
};

}  // namespace

std::optional<TouchCalibration> SolveTouchCalibration(int mode, const std::array<PointerSample, 3>& targets,
                                                      const std::array<PointerSample, 3>& touches) {
    const std::optional<int64_t> unit = ModeUnit(mode);
    if (!unit) return std::nullopt;
    // With the axes exchanged the screen's x follows the touch's y, and y its x.
    const bool swapped = mode == 2;
    const auto raw_x = [&](int i) { return swapped ? touches[i].y : touches[i].x; };
    const auto raw_y = [&](int i) { return swapped ? touches[i].x : touches[i].y; };
    const auto x = SolveAxis(*unit, targets[0].x, targets[1].x, raw_x(0), raw_x(1));
    const auto y = SolveAxis(*unit, targets[0].y, targets[2].y, raw_y(0), raw_y(2));
    if (!x || !y) return std::nullopt;
    return TouchCalibration{x->first, x->second, y->first, y->second};
}

void CalibrateTouchScreen() {
    if (calibrating) return;
    calibrating = true;
    std::optional<TouchCalibration> calibration = CalibrationWindow().Run();
    calibrating = false;
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    if (calibration) StoreCalibration(*calibration);
}

void ConnectTouchCalibration() {
    Link().calibrating = [] { return calibrating; };
    DialogLoopLinks links = CurrentDialogLoopLinks();
    links.calibrate_touch = CalibrateTouchScreen;
    SetDialogLoopLinks(std::move(links));
}
