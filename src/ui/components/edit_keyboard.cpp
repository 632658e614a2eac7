/*
 * Sizes a window to the keyboard panel it holds and runs that window's dialog loop while a field
 * waits for a key.
 */
#include "ui/components/edit_keyboard.h"

#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/input/keyboard_layout.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"

EditKeyboardWindow::EditKeyboardWindow(int layout) {
    // panel_ stays null here, which is what IsOpen reports.
    if (!OnScreenKeyboard) return;
    window_.Init(0, 0, 10, 10, Translate("Keyboard"));
    panel_ = std::make_unique<KeyboardPanel>(&window_, 0, 0, layout);
    size_ = {panel_->width, panel_->height};
    window_.SetSize(size_.width, size_.height);
}

EditKeyboardWindow::~EditKeyboardWindow() {
    if (window_.shown) window_.hide();
    panel_.reset();
}

void EditKeyboardWindow::WaitForKey() {
    if (!window_.shown) window_.show(false);
    RunDialogLoop(&window_, ToolbarUse::EndsDialog, DialogMode::UnusedBack, 0);
}

int KeyboardWindowColumn(int centre_x, int panel_width) {
    if (panel_width + 2 >= ScreenColumns) return (ScreenColumns - panel_width) / 2 - 1;
    // The window is two columns wider than its panel: centre column 40 and panel width 20 give 40
    // - 11 = 29.
    int column = centre_x / CellWidth - (panel_width + 2) / 2;
    return Clamp(column, 0, ScreenColumns - panel_width - 2);
}
