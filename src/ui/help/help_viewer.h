#pragma once
// The help viewer: a window with a page's title and text and the list of its links ("Ir Para").
// The user follows a link with the go-to button and goes back with "Anterior"; with
// "translate_help" on the command line an edit button opens the help editor on the page.
#include <cstdint>

#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/memo.h"
#include "ui/help/help_history.h"
#include "ui/help/help_store.h"
#include "ui/window/window.h"

// Opens the viewer at the page of code (error types and screens use their codes) and returns when
// it is closed. Without a help file nothing is shown but the error. An escape is consumed; other
// toolbar commands stay pending for the caller.
void ShowHelpPage(int32_t code);

class HelpViewer {
  public:
    enum Code : int { kBack = 1, kGoTo = 2, kEdit = 3, kLinkList = 15 };

    HelpViewer();
    // Runs the viewer on the pages of store (the editor may change them).
    void Run(HelpStore& store, int32_t code);

    // Starts at the page of code with an empty history.
    void Open(int32_t code);
    // What a press does; the page shown next is Current().
    void GoBack();
    void GoToSelectedLink();
    // Fetches the current page into the window and enables the buttons for it.
    void ShowCurrent(const HelpStore& store);
    int32_t Current() const { return current_; }
    bool CanGoBack() const { return back_.IsEnabled(); }
    bool CanGoTo() const { return go_to_.IsEnabled(); }
    const ListBox& Links() const { return links_; }
    ListBox& Links() { return links_; }
    const Memo& Text() const { return text_; }
    const Label& Title() const { return title_; }
    Window& Dialog() { return window_; }

  private:
    Window window_;
    Memo text_;
    Label title_;
    Button back_;
    Bevel links_frame_;
    ListBox links_;
    Button go_to_;
    Button edit_;
    HelpHistory history_;
    int32_t current_ = 0;
};
