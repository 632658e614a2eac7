// ui_gallery [LAYOUT [turned]]: starts the screen the way the program does (the machine's display,
// fonts, glyphs, skin, desktop and toolbar from "config" of the working directory) and runs a dialog
// holding every kind of component. It prints what it receives, one line each:
//   "ready", "code CODE STATE TEXT" (texts in UTF-8) for each code the dialog reports (the component's state
//   value and its text as a log shows it), "key CODE CHARACTER" for a key the dialog hands back, "result NAME
//   VALUE" after a dialog opened by a button, "component TITLE|CODE KIND X1 Y1 X2 Y2" and "panelkey SCANCODE
//   X Y" for the "dump" command, "end".
// Commands on standard input, read whenever the program waits: "dump" lists every component of
// every shown window and the keys of every shown on-screen keyboard, "osk 0|1" switches the
// on-screen keyboard of edit fields, "hide" and "show" take the windows off the screen and back,
// "clip TEXT" stores clipboard text, "quit" ends.
// LAYOUT is the keyboard layout value (1 US, 2 Portuguese, 3 Spanish; default 2); "turned" shows
// the screen in portrait.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/screen_startup.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "ui/components/bar.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/chart.h"
#include "ui/components/check_box.h"
#include "ui/components/color_box.h"
#include "ui/components/draw_panel.h"
#include "ui/components/edit.h"
#include "ui/components/grid.h"
#include "ui/components/keyboard_panel.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/components/paint_box.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/select_dialogs.h"
#include "ui/display/system_display.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum GalleryCode : int {
    kOk = 1,
    kAskText = 10,
    kAskNumber = 11,
    kAskDecimal = 12,
    kChooseFile = 13,
    kFind = 14,
    kCheck = 20,
    kColour = 21,
    kText = 30,
    kPassword = 31,
    kDate = 32,
    kTime = 33,
    kMoney = 34,
    kList = 40,
    kMemo = 41,
    kGrid = 42,
    kDrawPanel = 43,
    kPaintBox = 44,
};

// A dark blue face with a white caption for the buttons that open dialogs.
constexpr int kToolFace = PlainButtonWord(16, 255);
// The palette's nearest colour to the skin's accent.
constexpr int kAccentBlue = 59;

std::string input_line;
std::vector<Window*> hidden;

void Print(const char* format, auto... arguments) {
    std::printf(format, arguments...);
    std::fflush(stdout);
}

void DumpWindows() {
    for (Window* window : WindowList) {
        for (Component* component : window->components) {
            if (!component->IsVisible()) continue;
            Print("component %s|%d %d %d %d %d %d\n", window->title, component->code,
                  static_cast<int>(component->Kind()), component->x1, component->y1, component->x2,
                  component->y2);
            if (component->Kind() != ComponentKind::KeyboardPanel) continue;
            auto* panel = static_cast<KeyboardPanel*>(component);
            for (const PanelKey& key : panel->Keys()) {
                int x = component->x1 + (key.column * 2 + key.width) * CellWidth / 2;
                int y = component->y1 + (key.row * 2 + key.height) * CellHeight / 2;
                Print("panelkey %d %d %d\n", key.scancode, x, y);
            }
        }
    }
    Print("dumped\n");
}

void Command(const std::string& line) {
    if (line == "dump") {
        DumpWindows();
    } else if (line.rfind("osk ", 0) == 0) {
        OnScreenKeyboard = line[4] == '1';
        Print("osk %d\n", OnScreenKeyboard ? 1 : 0);
    } else if (line.rfind("clip ", 0) == 0) {
        SetClipboardText(line.substr(5));
        Print("stored\n");
    } else if (line.rfind("save ", 0) == 0) {
        Print("saved %d\n", ScreenBitmap.SaveBmp(line.substr(5).c_str(), false) ? 1 : 0);
    } else if (line == "hide") {
        // Shows the bare desktop: every window leaves the screen until "show".
        while (Window* top = TopWindow()) {
            hidden.push_back(top);
            top->hide();
        }
        Print("hidden\n");
    } else if (line == "show") {
        for (; !hidden.empty(); hidden.pop_back()) hidden.back()->show(true);
        Print("shown\n");
    } else if (line == "quit") {
        // Ends at once, from inside whichever dialog is open.
        Print("end\n");
        StopScreen();
        std::_Exit(0);
    }
}

// Standard input is a process of the scheduler, so commands are read inside every modal wait.
bool ReadCommands(void*) {
    char buffer[512];
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) {
        SetProcessHandle(&ReadCommands, nullptr, -1);
        Command("quit");
        return true;
    }
    input_line.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = input_line.find('\n')) != std::string::npos;) {
        std::string line = input_line.substr(0, end);
        input_line.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Command(line);
    }
    return true;
}

void PaintStripes(int scroll, int x, int y, int width, int height) {
    for (int row = 0; row < height; ++row) {
        int colour = ((row + scroll) / 10) % 2 == 0 ? 30 : 180;
        ScreenBitmap.FillRect(x, y + row, x + width - 1, y + row, colour);
    }
}

class Gallery {
  public:
    Gallery()
        : window(1, 1, 58, 54, "Gallery"),
          title(&window, 0, 0, "Every kind", 3, -1, 0, 0),
          ok(&window, 48, 0, 10, 6, "OK", kOk, ButtonGlyphWord(0), 28),
          ask_text(&window, 0, 3, 9, 5, "Text", kAskText, kToolFace, 0),
          ask_number(&window, 9, 3, 9, 5, "Number", kAskNumber, kToolFace, 0),
          ask_decimal(&window, 18, 3, 9, 5, "Decimal", kAskDecimal, kToolFace, 0),
          choose_file(&window, 27, 3, 9, 5, "File", kChooseFile, kToolFace, 0),
          find(&window, 36, 3, 9, 5, "Find", kFind, kToolFace, 0),
          check(&window, 0, 9, 16, "Check", kCheck, 0),
          bar(&window, 17, 8, 16, 4, "Bar", 100, 0),
          colour(&window, 35, 8, 40, kColour, 5, 1),
          bevel(&window, 43, 8, 5, 5, 1, 2),
          text(&window, 0, 14, 28, "", int(EditType::Text), true, kText, "Text", 0, 60, false, 0),
          password(&window, 29, 14, 29, "", int(EditType::Text), true, kPassword, "Password", 0, 20, true, 0),
          date(&window, 0, 20, 19, "", int(EditType::Date), true, kDate, "Date", 0, 10, false, 0),
          time(&window, 20, 20, 18, "12:30", int(EditType::Time), true, kTime, "Time", 0, 8, false, 0),
          money(&window, 39, 20, 19, "0", int(EditType::Calculator), true, kMoney, "Amount", 0, 12, false, 0),
          list(&window, 0, 26, 10, 13, "List", kList),
          memo(&window, 11, 26, 11, 13, "Memo", kMemo),
          grid(&window, 23, 26, 11, 13, "Grid", kGrid),
          draw_panel(&window, 0, 40, 10, 6, 200, kDrawPanel, &PaintStripes),
          paint_box(&window, 0, 47, 10, 6, nullptr, nullptr, nullptr, nullptr),
          chart(&window, 11, 40, 23, 13),
          keys(&window, 34, 26, kPanelWholeNumbers) {
        paint_box.Init(
            &window, 0, 47, 10, 6,
            [](int x1, int y1, PaintBox& box) {
                ScreenBitmap.FillRect(x1, y1, box.x2, box.y2, 5);
                ScreenBitmap.FillRect(x1 + 4, y1 + 4, x1 + 20, y1 + 20, 215);
            },
            [this](int x, int y) { Print("paintbox press %d %d\n", x - paint_box.x1, y - paint_box.y1); },
            nullptr, nullptr);
        paint_box.code = kPaintBox;
        bar.SetValue(60);
        for (int i = 0; i < 40; ++i) list.AddItem(("Item " + std::to_string(i)).c_str(), 100 + i, 0);
        list.SetSelectedIndex(0);
        memo.SetText("A memo holds lines\nof plain text\nthat scroll");
        grid.SetSize(5, 2);
        grid.SetFixedRows(1);
        for (int col = 0; col < 2; ++col) grid.SetColWidth(col, 4.5);
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 2; ++col) {
                GridCell cell;
                cell.text = String::Format("%c%d", 'A' + col, row);
                cell.editable = row > 0 ? 1 : 0;
                grid.SetCell(row, col, &cell);
            }
        }
        ChartSeries& series = chart.AddSeries();
        series.type = kChartFlatBars;
        series.flags = kChartNoLabels;
        series.colour1 = series.colour2 = kAccentBlue;
        chart.SetTextStyle(255, false);
        const double values[] = {3, 7, 2, 9, 5};
        for (int i = 0; i < 5; ++i) series.AddValue(String::Format("%d", i + 1).CStr(), i + 1, values[i]);
        window.SetFocusTo(&ok);
    }

    void Run() {
        Print("ready\n");
        for (;;) {
            int code = RunDialogLoop(&window, ToolbarUse::Ignored, DialogMode::UnusedBack, 0);
            if (code == kNoDialogCode) {
                while (KeyAvailable()) {
                    KeyEvent key = GetKey();
                    Print("key %d %d\n", key.code, static_cast<unsigned char>(key.character));
                }
                continue;
            }
            Report(code);
            if (code == kOk) break;
            OpenDialog(code);
        }
        window.hide();
    }

  private:
    void Report(int code) {
        Component* component = window.FindComponentByCode(code);
        if (component == nullptr) {
            Print("code %d\n", code);
            return;
        }
        int state = component->StateValue();
        if (component == &list) state = list.SelectedCode();
        String shown = component == &memo ? String(memo.GetText()) : component->LoggedText();
        Print("code %d %d %s\n", code, state, ToUtf8(shown.View()).CStr());
    }

    void OpenDialog(int code) {
        switch (code) {
            case kAskText:
                Print("result text %s\n", ToUtf8(InputTextDialog("Type a text", 40, "").View()).CStr());
                break;
            case kAskNumber:
                Print("result number %d\n", InputNumberDialog("Type a number", 6));
                break;
            case kAskDecimal:
                Print("result decimal %.2f\n", InputDecimalDialog("Type an amount", 8, 2));
                break;
            case kChooseFile:
                Print("result file %s\n", SelectFileDialog("gallery", "none").CStr());
                break;
            case kFind:
                Print("result find %d\n", FindInList(list, InputTextDialog("Find", 20, "").CStr()));
                break;
            default:
                break;
        }
    }

    Window window;
    Label title;
    Button ok, ask_text, ask_number, ask_decimal, choose_file, find;
    CheckBox check;
    Bar bar;
    ColorBox colour;
    Bevel bevel;
    Edit text, password, date, time, money;
    ListBox list;
    Memo memo;
    Grid grid;
    DrawPanel draw_panel;
    PaintBox paint_box;
    Chart chart;
    KeyboardPanel keys;
};

}  // namespace

int main(int argc, char** argv) {
    int layout = argc > 1 ? std::atoi(argv[1]) : 2;
    bool turned = argc > 2 && std::strcmp(argv[2], "turned") == 0;
    ApplyEnvironmentOverrides();
    LogInit();
    if (!InitCodePages()) return 3;
    StartInput();
    StartGraphics(true);
    if (turned) ReconfigureScreen(DisplayModeIndex, ScreenNumber, false, true);
    (void)LoadKeyboardLayout(PrimaryLayout(), layout);
    // The toolbar as a working employee sees it.
    for (int n = 0; n < kToolbarButtons; ++n) SetToolbarButtonState(n, false, true, true);
    RegisterProcess("gallery commands", &ReadCommands, nullptr, kRunsWhenRestricted);
    SetProcessHandle(&ReadCommands, nullptr, 0);
    {
        Gallery gallery;
        gallery.Run();
    }
    Print("end\n");
    UnregisterProcess(&ReadCommands, nullptr);
    StopScreen();
    return 0;
}
