#pragma once
// The modal message boxes of every subsystem: the warning, the two-button question and the error
// box, which also writes an audit line for each error shown. Code that may not open a window queues
// its message (foundation/messages/message_queue.h); the "Buffered Dialogs Process" shows the queue
// one message at a time when the program is idle, also inside the wait of a box already open.
#include <functional>

#include "foundation/core/error_types.h"

// Colour words of the OK and Cancel buttons.
inline constexpr int kOkButtonColour = 0x1FF;
inline constexpr int kCancelButtonColour = 0x2FF;
inline constexpr int kHelpButtonColour = 0x3FF;

// Lines beyond this many are not shown; the boxes are sized for at most this many.
inline constexpr int kMaxMessageLines = 20;

// What the boxes ask of later layers; each is connected at start-up, and an unset one answers no
// (or does nothing).
struct MessageBoxLinks {
    // Whether the working employee's identity was confirmed (written into the audit line).
    std::function<bool()> employee_confirmed;
    // Whether the order-monitor request screen is open: its keypad has no Enter key.
    std::function<bool()> request_screen_active;
    // Opens the help page of an error type (the error box's Help button).
    std::function<void(int type)> show_help_page;
};
void SetMessageBoxLinks(MessageBoxLinks links);

// Shows the text with an OK button until OK is pressed. A text with no character above the space
// only beeps. With the graphics down it prints the text on the console and returns.
void WarningBox(const char* text);
// Asks with two buttons; true for the first, false for the second or Escape. A null title is
// "Confirmation".
[[nodiscard]] bool ConfirmBox(const char* text, const char* first_caption, const char* second_caption,
                              int first_colour, int second_colour, const char* title);
// ConfirmBox with OK and Cancel; true for OK.
[[nodiscard]] bool Confirm(const char* text, const char* title);

// Shows an error with Continue and Help and writes the audit line "[AUTO] ERROR" in category
// CONTROL. Returns the code that closed it: 0 for Continue and after a forced or idle close (30 s).
// When the same text is already shown by an open error box, returns 0 at once. With the graphics
// down it prints the message on the console and returns 0, logging nothing. Within an outside call
// (OutsideCallMessages) the error is that call's and returns 0 without a box.
int ErrorBox(ErrorType type, const char* text);
// True while an error box is on the screen.
bool ErrorBoxOpen();

// Registers the idle process that shows the queued messages; call once the graphics are up.
void StartBufferedDialogs();
// Unregisters it and discards what is still queued.
void StopBufferedDialogs();
// The process callback: shows the oldest queued message; false when the queue was empty or the
// message waits (for an outside call's answer, or for a window posted for this idle moment).
bool ShowNextBufferedMessage(void* context);
