/*
 * Runs one dialog pass and reports a pending toolbar escape as Cancel, unless the dialog gave a
 * code; the escape stays pending until EndPicker.
 */
#include "ui/components/pickers/picker_loop.h"

#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

int PickerEvents(Window& window) {
    int code = RunDialogLoop(&window, ToolbarUse::EndsDialog, DialogMode::Normal, 0);
    if (code == kNoDialogCode && PendingToolbarCommand == kToolbarEscape) return kPickerCancel;
    return code;
}

void EndPicker() {
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
}
