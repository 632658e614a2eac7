#include "ui/dialogs/message_boxes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "data/access/current_employee.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/components/text_wrap.h"
#include "ui/dialogs/error_type_names.h"
#include "ui/display/system_display.h"
#include "ui/input/speaker.h"
#include "ui/input/user_event.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/compositor.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kEnterKey = 28;
constexpr int kEscapeKey = 1;
constexpr int kF1Key = 59;
// The Enter of the order monitor's keypad.
constexpr int kRequestScreenEnterKey = 183;
constexpr int kMessageFont = 4;
constexpr int kHeadingFont = 6;
constexpr int kLineColour = 255;
constexpr int kHeadingColour = 180;
constexpr int kMaxErrorText = 255;

// Ticks of the scheduler's clock (91 a second).
constexpr int64_t kErrorIdleCloseTicks = 2730;
constexpr int64_t kEscapeDelayTicks = 1365;
constexpr int64_t kContinueDelayTicks = 44;

MessageBoxLinks links;
// The texts of the error boxes on the screen, so that a nested call does not show one twice.
std::vector<String> open_errors;

int DefaultButtonHotkey() {
    return links.request_screen_active && links.request_screen_active() ? kRequestScreenEnterKey : kEnterKey;
}

bool IsBlank(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        if (*p > ' ') return false;
    return true;
}

// The text wrapped for a box, at most kMaxMessageLines lines.
std::vector<String> MessageLines(const char* text, int cells) {
    std::vector<String> lines = WrapTextLines(text, cells * CellWidth, kMessageFont);
    if (lines.size() > kMaxMessageLines) lines.resize(kMaxMessageLines);
    return lines;
}

// One label a line, three rows apart.
std::vector<std::unique_ptr<Label>> LineLabels(Window& window, const std::vector<String>& lines, int left,
                                               int top) {
    std::vector<std::unique_ptr<Label>> labels;
    for (size_t i = 0; i < lines.size(); ++i)
        labels.push_back(std::make_unique<Label>(&window, left, top + 3 * static_cast<int>(i),
                                                 lines[i].CStr(), kMessageFont, kLineColour, 0, 0));
    return labels;
}

class WarningDialog {
  public:
    explicit WarningDialog(const char* text)
        : lines_(MessageLines(text, 50)),
          count_(static_cast<int>(lines_.size())),
          window_(9, 10, 54, 3 * count_ + 12, Translate("Warning")),
          frame_(&window_, 1, 1, 52, 3 * count_ + 2, 1, 1),
          labels_(LineLabels(window_, lines_, 2, 2)),
          ok_(&window_, 42, 3 * count_ + 5, 11, 6, Translate("OK"), 0, kOkButtonColour,
              DefaultButtonHotkey()) {
        window_.Center(false);
    }
    void Run() {
        while (Window::DoEvents(&window_, 0, 0, 0) != 0) {
        }
        window_.hide();
    }

  private:
    std::vector<String> lines_;
    int count_;
    Window window_;
    Bevel frame_;
    std::vector<std::unique_ptr<Label>> labels_;
    Button ok_;
};

class ConfirmDialog {
  public:
    ConfirmDialog(const char* text, const char* first_caption, const char* second_caption, int first_colour,
                  int second_colour, const char* title)
        : lines_(MessageLines(text, 40)),
          count_(static_cast<int>(lines_.size())),
          window_(9, 10, 44, 3 * count_ + 12, title != nullptr ? title : Translate("Confirmation")),
          frame_(&window_, 1, 1, 42, 3 * count_ + 2, 1, 1),
          labels_(LineLabels(window_, lines_, 2, 2)),
          first_(&window_, 32, 3 * count_ + 5, 11, 6, first_caption, 0, first_colour, DefaultButtonHotkey()),
          second_(&window_, 20, 3 * count_ + 5, 11, 6, second_caption, 1, second_colour, kEscapeKey) {
        window_.Center(false);
    }
    bool Run() {
        int code;
        do code = Window::DoEvents(&window_, 0, 0, 0);
        while (code == -1);
        window_.hide();
        return code == 0;
    }

  private:
    std::vector<String> lines_;
    int count_;
    Window window_;
    Bevel frame_;
    std::vector<std::unique_ptr<Label>> labels_;
    Button first_;
    Button second_;
};

// The line feeds, ':' and ',' of a text as blanks, so that the audit line's fields stay apart.
String AuditCopy(const char* text) {
    String copy(text);
    for (const char* mark : {"\n", ":", ","}) copy = copy.Replace(mark, " ");
    return copy;
}

void WriteErrorAuditLine(ErrorType type, const char* type_name, const char* text) {
    String audit = AuditCopy(text);
    int employee = CurrentEmployee();
    String employee_name;
    if (const Table* employees = Table::Lookup(EmployeeRecord::kTableName))
        if (std::optional<EmployeeRecord> record = employees->GetByCode<EmployeeRecord>(employee))
            employee_name = String(record->internal_name);
    bool confirmed = links.employee_confirmed && links.employee_confirmed();
    Log(LogCategory::Control, 2,
        "[AUTO] ERROR, error_type_code:%d, error_text:%s, emp_code:%d, emp_confirmed:%d [DESC] %s, %s:%s, "
        "%s:%s, "
        "%s:%s, %s:%s",
        static_cast<int>(type), audit.Md5Hex().CStr(), employee, confirmed ? 1 : 0, Translate("Error"),
        Translate("error type\acontrol data"), type_name, Translate("error\acontrol data"), audit.CStr(),
        Translate("employee name\acontrol data"), employee_name.CStr(),
        Translate("user confirmed\acontrol data"), Translate(confirmed ? "yes" : "no"));
}

class ErrorDialog {
  public:
    ErrorDialog(const char* type_name, const char* text)
        : lines_(MessageLines(text, 40)),
          count_(static_cast<int>(lines_.size())),
          window_(8, 10, 46, 3 * count_ + 20, Translate("Error Message")),
          heading_(&window_, 1, 1, type_name, kHeadingFont, kHeadingColour, 0, 0),
          text_frame_(&window_, 3, 7, 42, 3 * count_ + 2, 1, 1),
          labels_(LineLabels(window_, lines_, 4, 8)),
          button_frame_(&window_, 1, 3 * count_ + 11, 44, 8, 1, 1),
          continue_(&window_, 33, 3 * count_ + 12, 11, 6, Translate("Continue"), 0, kOkButtonColour,
                    DefaultButtonHotkey()),
          help_(&window_, 2, 3 * count_ + 12, 11, 6, Translate("Help"), 2, kHelpButtonColour, kF1Key) {
        window_.Center(false);
    }

    // The closing code; 0 after a forced or idle close.
    int Run(ErrorType type) {
        int64_t start = GetTicks();
        int code;
        bool forced = false;
        for (;;) {
            code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == 2) {
                if (links.show_help_page) links.show_help_page(static_cast<int>(type));
                continue;
            }
            if (PendingToolbarCommand == kToolbarEscape) {
                // Escape and forced exits (the idle logout among them) close only after a while.
                PendingToolbarCommand = kToolbarNone;
                forced = GetTicks() - start > kEscapeDelayTicks;
                if (forced) break;
                continue;
            }
            // A touch that arrives with the box is not taken as Continue.
            if (code == 0 || code == 1) {
                if (GetTicks() - start > kContinueDelayTicks) break;
                Log(LogCategory::Gui, 2, "window \"%s\" takes no press yet", window_.title);
            }
        }
        window_.hide();
        if (PendingToolbarCommand == kToolbarEscape) {
            PendingToolbarCommand = kToolbarNone;
            forced = true;
        }
        return forced ? 0 : code;
    }

  private:
    std::vector<String> lines_;
    int count_;
    Window window_;
    Label heading_;
    Bevel text_frame_;
    std::vector<std::unique_ptr<Label>> labels_;
    Bevel button_frame_;
    Button continue_;
    Button help_;
};

// Arms the idle logout for the box and puts back the caller's one afterwards.
class ErrorIdleClose {
  public:
    ErrorIdleClose() : saved_(IdleLogoutTimer()) {
        IdleLogout& timer = IdleLogoutTimer();
        timer.fired = false;
        timer.length = kErrorIdleCloseTicks;
    }
    ~ErrorIdleClose() {
        IdleLogout& timer = IdleLogoutTimer();
        timer.length = saved_.length;
        timer.start = saved_.start;
        timer.fired = false;
    }
    ErrorIdleClose(const ErrorIdleClose&) = delete;
    ErrorIdleClose& operator=(const ErrorIdleClose&) = delete;

  private:
    IdleLogout saved_;
};

// Keeps the text in the open-error list while its box is shown.
class OpenErrorEntry {
  public:
    explicit OpenErrorEntry(const String& text) : text_(text) { open_errors.push_back(text_); }
    ~OpenErrorEntry() {
        auto found = std::find(open_errors.begin(), open_errors.end(), text_);
        if (found != open_errors.end()) open_errors.erase(found);
    }
    OpenErrorEntry(const OpenErrorEntry&) = delete;
    OpenErrorEntry& operator=(const OpenErrorEntry&) = delete;

  private:
    String text_;
};

String CutText(const char* text) {
    String cut(text);
    return cut.Length() > kMaxErrorText ? String(cut.View().substr(0, kMaxErrorText)) : cut;
}

}  // namespace

void SetMessageBoxLinks(MessageBoxLinks value) { links = std::move(value); }

void WarningBox(const char* text) {
    Beep();
    if (IsBlank(text)) return;
    // Nobody could press OK: the text goes to the console, as the error box does.
    if (!CompositorRunning) {
        ConsolePrint(String::Format("WARNING: %s\n\n", CutText(text).CStr()).View());
        return;
    }
    WarningDialog(text).Run();
}

bool ConfirmBox(const char* text, const char* first_caption, const char* second_caption, int first_colour,
                int second_colour, const char* title) {
    Beep();
    return ConfirmDialog(text, first_caption, second_caption, first_colour, second_colour, title).Run();
}

bool Confirm(const char* text, const char* title) {
    return ConfirmBox(text, Translate("OK"), Translate("Cancel"), kOkButtonColour, kCancelButtonColour,
                      title);
}

int ErrorBox(ErrorType type, const char* text) {
    // An error caused by an outside call goes back to its caller and the log, never on the screen.
    if (OutsideCallMessages::Current()) {
        QueueError(type, text);
        return 0;
    }
    const char* type_name = Translate(ErrorTypeName(type));
    String cut = CutText(text);
    if (!CompositorRunning) {
        ConsolePrint(String::Format("ERROR: %s %s\n\n", type_name, cut.CStr()).View());
        return 0;
    }
    if (std::find(open_errors.begin(), open_errors.end(), cut) != open_errors.end()) return 0;

    WriteErrorAuditLine(type, type_name, text);
    ErrorDialog dialog(type_name, text);
    Beep();
    ErrorIdleClose idle_close;
    OpenErrorEntry entry(cut);
    return dialog.Run(type);
}

bool ErrorBoxOpen() { return !open_errors.empty(); }

void StartBufferedDialogs() {
    RegisterProcess("Buffered Dialogs Process", &ShowNextBufferedMessage, nullptr, kIdleProcess);
}

void StopBufferedDialogs() {
    UnregisterProcess(&ShowNextBufferedMessage, nullptr);
    ClearBufferedMessages();
}

bool ShowNextBufferedMessage(void*) {
    // A box opened inside an outside call's wait would hold its answer until someone closes it:
    // the queued messages wait for the call to be answered.
    if (OutsideCallMessages::AnyWaiting()) return false;
    // A window posted for this idle moment (a screen printer's receipt, a customer screen) opens
    // first, at the end of this pass: the box then opens inside its wait, above it, instead of
    // under a window that would hide it and take its presses.
    if (IdleCallWaiting()) return false;
    std::optional<BufferedMessage> message = TakeBufferedMessage();
    if (!message) return false;
    if (message->kind == BufferedMessage::Kind::Warning)
        WarningBox(message->text.CStr());
    else
        (void)ErrorBox(message->type, message->text.CStr());
    return true;
}
