/*
 * Turns changes on the status lines of a parallel port into typed keys, and provides the dialog
 * that sets those keys. SetInfo() loads the keys and the modifier choice, Init() and Control()
 * forget the last reading, and Poll() compares each new reading with the last one and pushes a key
 * for a line that has become set. The dialog works on its own copies of the key arrays and writes
 * them to the settings on OK, so a device keeps its present keys until SetInfo() reads them again.
 */
#include "drivers/keypads/parallel_keypad.h"

#include <memory>
#include <string>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "drivers/keypads/keypad_keys.h"
#include "drivers/ports/parallel_port.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/window/window.h"

namespace {

// Joined to a key's code by OR in Poll() while the modifier line is set.
constexpr int kCtrlKey = 0x400;
// Status lines of the port, key 1 in the highest bit; bit 3 is the Error (15) pin.
constexpr int kLines = 0xF8;
constexpr int kErrorLine = 0x08;

// "Parelel Button Pad": each of the five pins with the key it types and a button that takes the
// next key typed; with "Error (15) = Ctrl" the fifth pin is the modifier and has no key.
class ParallelKeypadDialog {
  public:
    enum Code : int { kOk = 1, kCancel = 2, kControl = 3, kFirstCapture = 10 };

    explicit ParallelKeypadDialog(DeviceConfig& config) : config_(config) {
        ReadKeypadKeys(config, scan_, character_);
    }

    void Run() {
        static const char* const kPins[] = {"Busy (11)", "Ack (10)", "Paper (12)", "Select (13)",
                                            "Error (15)"};
        Window window(10, 4, 52, 32, Translate("Parelel Button Pad"));
        Edit name(&window, 14, 1, 36, config_.GetString("NAME").CStr(), 0, true, -1, Translate("Name"), 0,
                  127, false, 12);
        std::array<Label, ParallelKeypad::kKeys> pins;
        std::array<Edit, ParallelKeypad::kKeys> fields;
        std::array<Button, ParallelKeypad::kKeys> captures;
        for (int n = 0; n < ParallelKeypad::kKeys; ++n) {
            const int top = 5 + 4 * n;
            pins[n].Init(&window, 1, top, Translate(kPins[n]), 0, -1, 0, 0);
            fields[n].Init(&window, 14, top, 24, KeyName(scan_[n]).CStr(), 0, false, -1, "", 0, 20, false, 0);
            captures[n].Init(&window, 40, top - 1, 6, 3, "...", kFirstCapture + n, -1, 0);
        }
        CheckBox control(&window, 1, 25, 30, Translate("Error (15) = Ctrl"), kControl, -1);
        control.SetState(config_.GetInt("CONTROL") != 0 ? 1 : 0);
        Button ok(&window, 36, 27, 14, 3, Translate("OK"), kOk, kOkButtonColour, 13);
        Button cancel(&window, 20, 27, 14, 3, Translate("Cancel"), kCancel, kCancelButtonColour, 27);
        // While the check box is on, the fifth pin has no key, so its field and capture button are
        // disabled. This runs once before the loop for the stored state and again at each click of
        // the box.
        const auto show_control = [&] {
            const bool key_free = control.GetState() == 0;
            fields[4].SetEnableState(key_free);
            captures[4].SetEnableState(key_free);
        };
        show_control();
        for (;;) {
            const int code = Window::DoEvents(&window, 0, 0, 0);
            if (code == kOk) {
                // Captured keys stay in the dialog's arrays until this point, which is why Cancel
                // can leave without undoing anything.
                config_.SetString("NAME", name.GetText().View());
                config_.SetInt("CONTROL", control.GetState() != 0 ? 1 : 0);
                StoreKeypadKeys(config_, scan_, character_);
                break;
            }
            if (code == kCancel) break;
            if (code == kControl) show_control();
            // Capture codes 10 to 14 stand for array indexes 0 to 4, so the other codes must stay
            // outside that range.
            if (code >= kFirstCapture && code < kFirstCapture + ParallelKeypad::kKeys) {
                const int n = code - kFirstCapture;
                CaptureKeypadKey(scan_[n], character_[n], fields[n]);
            }
        }
        window.hide();
    }

  private:
    DeviceConfig& config_;
    std::array<int, ParallelKeypad::kKeys> scan_{};
    std::array<int, ParallelKeypad::kKeys> character_{};
};

void ConfigureParallelKeypad(DeviceConfig& config) { ParallelKeypadDialog(config).Run(); }

}  // namespace

const DeviceType kParallelKeypadType{
    ParallelKeypad::kTypeId,
    "Parallel Keypad",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<ParallelKeypad>(); },
    ConfigureParallelKeypad,
    ParallelKeypad::WriteDefaults,
    0,
    1,
    123,
    99};

void ParallelKeypad::WriteDefaults(DeviceConfig& config) { WriteKeypadKeyDefaults(config, kKeys); }

void ParallelKeypad::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    ReadKeypadKeys(config, scan_, character_);
    error_is_ctrl_ = config.GetInt("CONTROL") != 0;
}

void ParallelKeypad::Init() {
    // No real reading can equal -1, because Poll() masks the lines with 0xF8; it marks that there
    // is nothing to compare with yet.
    last_word_ = -1;
    last_tick_ = 0;
    active_ = true;
}

// The screen going inactive stops the scanning; the first reading after either change only notes
// the lines, so that a button held meanwhile gives no key.
int ParallelKeypad::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    if (message[0] == static_cast<uint8_t>(DeviceCode::ScreenInactive) ||
        message[0] == static_cast<uint8_t>(DeviceCode::ScreenActive)) {
        active_ = message[0] == static_cast<uint8_t>(DeviceCode::ScreenActive);
        last_word_ = -1;
    }
    return 0;
}

void ParallelKeypad::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (!active_ || !port) return;
    const int64_t now = GetTicks();
    // Polls that fall within the same tick value are dropped, so the port is asked at most once
    // for each value.
    if (now == last_tick_) return;
    last_tick_ = now;
    const uint8_t read = static_cast<uint8_t>(ParallelCode::StatusLines);
    const int word = port->ControlPeer(std::span<const uint8_t>(&read, 1)) & kLines;
    // The first reading after Init() or a screen change only becomes the base for the next
    // comparison. Without this test, -1 has all bits set and would count as every button held.
    if (word == last_word_ || last_word_ == -1) {
        last_word_ = word;
        return;
    }
    // Keeps the lines that are set now and were clear before. Going from 0x80 to 0xC0 leaves 0x40,
    // which is 0x80 >> 1 and so types key 2; a release leaves nothing.
    const int pressed = word & ~last_word_ & kLines;
    // The modifier is taken from the present reading and not from the change, so it applies for as
    // long as its line is set. A key code of 0x203 then goes out as 0x603.
    const int modifier = error_is_ctrl_ && (word & kErrorLine) ? kCtrlKey : 0;
    // With the modifier in use the loop ends at bit 0x10, so the fifth line types no key of its
    // own.
    const int keys = error_is_ctrl_ ? kKeys - 1 : kKeys;
    for (int n = 0; n < keys; ++n)
        if (pressed & (0x80 >> n)) PushKey(scan_[n] | modifier, character_[n]);
    last_word_ = word;
}
