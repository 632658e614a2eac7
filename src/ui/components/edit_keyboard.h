#pragma once
// The small "Keyboard" window that an edit field or memo opens beside itself while it is edited on
// a terminal without a physical keyboard. It holds a KeyboardPanel, whose presses reach the key
// ring like typed keys. Without the on-screen keyboard no window opens and the field waits for
// keys directly.
#include <memory>

#include "ui/components/keyboard_panel.h"
#include "ui/window/window.h"

struct KeyboardPanelSize {
    int width = 0;
    int height = 0;
};

class EditKeyboardWindow {
  public:
    // layout is a PanelLayout.
    explicit EditKeyboardWindow(int layout);
    // Hides the window and drops the panel.
    ~EditKeyboardWindow();
    EditKeyboardWindow(const EditKeyboardWindow&) = delete;
    EditKeyboardWindow& operator=(const EditKeyboardWindow&) = delete;

    bool IsOpen() const { return panel_ != nullptr; }
    const KeyboardPanelSize& Size() const { return size_; }
    void Place(int column, int row) { window_.MoveTo(column, row, false); }
    // Shows the window when hidden and runs its dialog loop until a key arrives that it does not
    // use (left in the key ring) or the window is left.
    void WaitForKey();

  private:
    Window window_;
    std::unique_ptr<KeyboardPanel> panel_;
    KeyboardPanelSize size_;
};

// The column of the keyboard window centred under a field whose centre is at pixel x, kept on the
// screen.
int KeyboardWindowColumn(int centre_x, int panel_width);
