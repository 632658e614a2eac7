#pragma once
// The common part of the dialogs that work on chosen lines of a table: the table's lines on the
// left, the chosen ones on the right, the four move keys between them, the quantity they move and
// the scale that weighs it. The sides are working copies; the dialog decides what happens to the
// table when it is confirmed.
#include "sales/moves/line_moves.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"

class Mesa;
class Window;

// The table's lock for the length of a dialog: taken unless this terminal already holds it (the
// sales screen keeps its table locked from entry to exit), and released only when taken here.
class DialogTableLock {
  public:
    explicit DialogTableLock(Mesa& table);
    DialogTableLock(const DialogTableLock&) = delete;
    DialogTableLock& operator=(const DialogTableLock&) = delete;
    // Releases without writing when Finish was not called.
    ~DialogTableLock();
    explicit operator bool() const { return held_; }
    // Writes the table to its file and every terminal when written, then releases the lock if it
    // was taken here.
    void Finish(bool write);

  private:
    Mesa& table_;
    bool taken_here_ = false;
    bool held_ = false;
};

// The codes of the panel's components; the dialogs give 5 and 6 to "OK" and "Cancel".
enum LineMovePanelCode : int {
    kPanelOk = 5,
    kPanelCancel = 6,
    kPanelWeigh = 7,
    kPanelQuantity = 8,
    kPanelLeftList = 9,
    kPanelRightList = 10,
};

class LineMovePanel {
  public:
    // The lists fill rows 1 to list_rows of window; the scale button goes at (scale_left,
    // scale_top) and is hidden without a scale.
    LineMovePanel(Window& window, const char* left_caption, const char* right_caption, int list_rows,
                  int scale_left, int scale_top);

    // Shows the copies; the left list leaves out the lines marked for a subtotal when asked.
    void Show(const Mesa& left, const Mesa& right, bool left_skips_subtotalled);
    // Acts on a move key, the scale button or a typed quantity; false for any other code. Every
    // move sets the quantity back to 1.
    bool Handle(int code, Mesa& left, Mesa& right, LineMoveOptions options);
    // Every move then moves one unit; the quantity field and the scale are hidden, and codes 7 and
    // 8 are left to the dialog.
    void UseUnitMoves();
    ListBox& LeftList() { return left_; }
    ListBox& RightList() { return right_; }

  private:
    void Weigh();

    ListBox left_;
    Button all_right_;
    Button chosen_right_;
    Button chosen_left_;
    Button all_left_;
    Edit quantity_;
    ListBox right_;
    Button scale_;
    bool weighed_ = false;  // the quantity is the scale's weight
    bool unit_moves_ = false;
};
