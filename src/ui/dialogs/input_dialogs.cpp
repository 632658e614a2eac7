#include "ui/dialogs/input_dialogs.h"

#include <algorithm>

#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/window.h"

namespace {

constexpr int kOkCode = 1;
constexpr int kCancelCode = 2;
constexpr int kDeleteKey = 127;
constexpr int kBoxMaxChars = 256;

// A window holding one field that is edited as soon as the window shows.
class QuickEntry {
  public:
    QuickEntry(const char* title, int left, int width, const char* initial, EditType type, int max_chars)
        : window_(left, 20, width, 4, title),
          field_(&window_, 0, 0, width, initial, static_cast<int>(type), true, 0, "", 0, max_chars, false,
                 0) {}

    // False when the edit was cancelled.
    bool Run() {
        window_.show(false);
        bool done = field_.Press(0, 0, 0) != -1;
        window_.hide();
        return done;
    }
    Edit& Field() { return field_; }

  private:
    Window window_;
    Edit field_;
};

class TextBox {
  public:
    TextBox(const char* title, const char* initial)
        : window_(6, 17, 50, 14, title),
          field_(&window_, 1, 2, 48, initial, static_cast<int>(EditType::Text), true, -1, "", kDeleteKey,
                 kBoxMaxChars, false, 0),
          cancel_(&window_, 28, 7, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, 0),
          ok_(&window_, 39, 7, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, 0) {}

    // True after OK.
    bool Run() {
        int code;
        do code = Window::DoEvents(&window_, 1, 0, 0);
        while (code != kOkCode && code != kCancelCode);
        window_.hide();
        return code == kOkCode;
    }
    String Text() const { return field_.GetText(); }

  private:
    Window window_;
    Edit field_;
    Button cancel_;
    Button ok_;
};

class NumberBox {
  public:
    NumberBox(const char* title, int initial, bool require_non_zero, bool show_cancel)
        : require_non_zero_(require_non_zero),
          window_(16, 17, 30, 14, title),
          field_(&window_, 1, 2, 28, "", static_cast<int>(EditType::WholeNumber), true, 3, "", kDeleteKey,
                 kBoxMaxChars, false, 0),
          cancel_(&window_, 8, 7, 10, 6, Translate("Cancel"), kCancelCode, kCancelButtonColour, 0),
          ok_(&window_, 19, 7, 10, 6, Translate("OK"), kOkCode, kOkButtonColour, 0) {
        field_.SetInt(initial);
        if (!show_cancel) cancel_.Hide();
    }

    // True after OK.
    bool Run() {
        int code;
        do {
            ok_.SetEnableState(!require_non_zero_ || field_.GetInt() != 0);
            code = Window::DoEvents(&window_, 1, 0, 0);
        } while (code != kOkCode && code != kCancelCode);
        window_.hide();
        return code == kOkCode;
    }
    int Value() const { return field_.GetInt(); }

  private:
    bool require_non_zero_;
    Window window_;
    Edit field_;
    Button cancel_;
    Button ok_;
};

}  // namespace

String InputTextDialog(const char* title, int max_length, const char* initial) {
    int limit = std::clamp(max_length, 0, kMaxInputText);
    QuickEntry entry(title, 19, 26, initial, EditType::Text, limit);
    if (!entry.Run()) return String();
    String text = entry.Field().GetText();
    return text.Length() > limit ? String(text.View().substr(0, limit)) : text;
}

int InputNumberDialog(const char* title, int max_digits) {
    QuickEntry entry(title, 25, 14, "", EditType::WholeNumber, max_digits);
    return entry.Run() ? entry.Field().GetInt() : 0;
}

double InputDecimalDialog(const char* title, int max_digits, int decimals) {
    QuickEntry entry(title, 25, 14, "", EditType::Calculator, max_digits);
    entry.Field().SetPrecision(decimals);
    entry.Field().SetDouble(0);
    return entry.Run() ? entry.Field().GetDouble() : 0;
}

String InputTextBox(const char* title, const char* initial, const char* fallback) {
    TextBox box(title, initial);
    return box.Run() ? box.Text() : String(fallback);
}

int InputNumberBox(const char* title, int initial, int fallback, bool require_non_zero, bool show_cancel) {
    NumberBox box(title, initial, require_non_zero, show_cancel);
    return box.Run() ? box.Value() : fallback;
}
