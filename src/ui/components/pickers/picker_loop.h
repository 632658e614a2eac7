#pragma once
// The loop shared by the pickers: a dialog code, with the toolbar's escape taken as Cancel.
class Window;

inline constexpr int kPickerOk = 1;
inline constexpr int kPickerCancel = 2;
inline constexpr int kPickerAction = 3;

// One pass of the window's dialog loop; a toolbar escape gives kPickerCancel.
int PickerEvents(Window& window);
// Clears the toolbar's escape once the picker has used it.
void EndPicker();
