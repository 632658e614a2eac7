/*
 * Scans a button matrix over the control lines of a serial port and types a key for each button
 * newly found pressed; it also provides the dialog that assigns the keys. Init() must find a port
 * and switch the break on before Poll() does any work, and Close() switches it off again. Poll()
 * takes four line readings, ButtonWord() packs them into twelve bits, and the result is compared
 * with last_word_. The dialog edits its own copies of the keys and stores them on OK.
 */
#include "drivers/keypads/serial_keypad.h"

#include <memory>
#include <string>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "drivers/keypads/keypad_keys.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/window/window.h"

namespace {

// "Serial Keypad": the three rows of four keys, each shown by name with a button that takes the
// next key typed.
class SerialKeypadDialog {
  public:
    enum Code : int { kOk = 1, kCancel = 2, kFirstCapture = 10 };

    explicit SerialKeypadDialog(DeviceConfig& config) : config_(config) {
        ReadKeypadKeys(config, scan_, character_);
    }

    void Run() {
        Window window(2, 2, 76, 22, Translate("Serial Keypad"));
        Edit name(&window, 14, 1, 40, config_.GetString("NAME").CStr(), 0, true, -1, Translate("Name"), 0,
                  127, false, 12);
        static const char* const kRows[] = {"TX(3)", "DTR(4)", "RTS(7)"};
        static const char* const kColumns[] = {"CD(1)", "RI(9)", "DSR(6)", "CTS(8)"};
        std::array<Label, 3> rows;
        std::array<Label, 4> columns;
        std::array<Edit, SerialKeypad::kKeys> fields;
        std::array<Button, SerialKeypad::kKeys> captures;
        for (int c = 0; c < 4; ++c) columns[c].Init(&window, 10 + 16 * c, 4, kColumns[c], 0, -1, 0, 0);
        for (int r = 0; r < 3; ++r) {
            rows[r].Init(&window, 1, 6 + 4 * r, kRows[r], 0, -1, 0, 0);
            for (int c = 0; c < 4; ++c) {
                // Keys are numbered row by row: row 1, column 2 is index 6, stored as key 7 and
                // captured with code 16. Poll() relies on the same order.
                const int n = 4 * r + c;
                fields[n].Init(&window, 10 + 16 * c, 6 + 4 * r, 9, KeyName(scan_[n]).CStr(), 0, false, -1, "",
                               0, 20, false, 0);
                captures[n].Init(&window, 19 + 16 * c, 5 + 4 * r, 5, 3, "...", kFirstCapture + n, -1, 0);
            }
        }
        Button ok(&window, 44, 18, 14, 3, Translate("OK"), kOk, kOkButtonColour, 13);
        Button cancel(&window, 60, 18, 14, 3, Translate("Cancel"), kCancel, kCancelButtonColour, 27);
        for (;;) {
            const int code = Window::DoEvents(&window, 0, 0, 0);
            if (code == kOk) {
                config_.SetString("NAME", name.GetText().View());
                // The only place where the dialog writes its keys, so leaving by Cancel keeps the
                // stored ones.
                StoreKeypadKeys(config_, scan_, character_);
                break;
            }
            if (code == kCancel) break;
            if (code >= kFirstCapture && code < kFirstCapture + SerialKeypad::kKeys) {
                const int n = code - kFirstCapture;
                CaptureKeypadKey(scan_[n], character_[n], fields[n]);
            }
        }
        window.hide();
    }

  private:
    DeviceConfig& config_;
    std::array<int, SerialKeypad::kKeys> scan_{};
    std::array<int, SerialKeypad::kKeys> character_{};
};

void ConfigureSerialKeypad(DeviceConfig& config) { SerialKeypadDialog(config).Run(); }

}  // namespace

const DeviceType kSerialKeypadType{
    SerialKeypad::kTypeId,
    "Serial Keypad",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<SerialKeypad>(); },
    ConfigureSerialKeypad,
    SerialKeypad::WriteDefaults,
    0,
    1,
    123,
    99};

void SerialKeypad::WriteDefaults(DeviceConfig& config) { WriteKeypadKeyDefaults(config, kKeys); }

// Packs one bit for each button, with the first key in the highest bit. For example tx_only 8,
// with_dtr 0xC, with_rts 8 and none 0 give idle 8; the 8 is removed from both other rows, leaving
// 0x40, and the word is 0x840, which means keys 1 and 6.
int SerialKeypad::ButtonWord(int tx_only, int with_dtr, int with_rts, int none) {
    // A line seen without DTR or RTS driven, before or after the scan, says nothing about those
    // two rows.
    const int idle = (tx_only | none) & 0x0F;
    // The mask is repeated for both nibbles, so a line counted as idle is cleared from the DTR row
    // and the RTS row alike.
    const int rows = ((with_dtr & 0x0F) << 4 | (with_rts & 0x0F)) & ~(idle | idle << 4);
    return idle << 8 | (rows & 0xFF);
}

void SerialKeypad::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    ReadKeypadKeys(config, scan_, character_);
}

void SerialKeypad::Init() {
    last_word_ = -1;
    last_tick_ = 0;
    // Stays in force if there is no port, and makes Poll() return at once.
    status = kDeviceUnavailable;
    if (!Input(0)) return;
    // The break stays on between polls, so the TX row is driven during all four readings and needs
    // no switching in Poll().
    const uint8_t on[] = {static_cast<uint8_t>(PortCode::Break), 1};
    (void)Input(0)->ControlPeer(on);
    status = kDeviceReady;
    active_ = true;
}

bool SerialKeypad::Close(bool) {
    if (Input(0)) {
        const uint8_t off[] = {static_cast<uint8_t>(PortCode::Break), 0};
        (void)Input(0)->ControlPeer(off);
    }
    return true;
}

// The screen going inactive stops the scanning; the first reading after either change only notes
// the lines, so that a button held meanwhile gives no key.
int SerialKeypad::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    // Code 201 resumes the scanning and 200 stops it.
    if (message[0] == 200 || message[0] == 201) {
        active_ = message[0] == 201;
        last_word_ = -1;
    }
    return 0;
}

// Needs a connected port: Input(0) is used without a test here and in Line(), and Poll() has
// already checked it.
int SerialKeypad::ReadLines() {
    const uint8_t read = static_cast<uint8_t>(PortCode::ModemLines);
    return Input(0)->ControlPeer(std::span<const uint8_t>(&read, 1));
}

void SerialKeypad::Line(uint8_t code, bool on) {
    const uint8_t message[] = {code, static_cast<uint8_t>(on ? 1 : 0)};
    (void)Input(0)->ControlPeer(message);
}

void SerialKeypad::Poll() {
    if (!active_ || !Input(0) || status == kDeviceUnavailable) return;
    const int64_t now = GetTicks();
    if (now == last_tick_) return;
    last_tick_ = now;
    const uint8_t dtr = static_cast<uint8_t>(PortCode::Dtr), rts = static_cast<uint8_t>(PortCode::Rts);
    // The order matters: the first reading is taken with DTR and RTS not yet raised, and each of
    // the two is lowered again before the next step, so that no reading has both raised. The last
    // reading repeats the first, to catch a line that changed during the scan.
    const int tx_only = ReadLines();
    Line(dtr, true);
    const int with_dtr = ReadLines();
    Line(dtr, false);
    Line(rts, true);
    const int with_rts = ReadLines();
    Line(rts, false);
    const int none = ReadLines();
    const int word = ButtonWord(tx_only, with_dtr, with_rts, none);
    // A last_word_ of -1 means there is no earlier reading, so this one is only noted.
    if (word != last_word_ && last_word_ != -1)
        for (int n = 0; n < kKeys; ++n) {
            // Runs from 0x800 for index 0 down to 1 for index 11, matching the rows of
            // ButtonWord().
            const int bit = 0x800 >> n;
            if ((word & bit) && !(last_word_ & bit)) PushKey(scan_[n], character_[n]);
        }
    last_word_ = word;
}
