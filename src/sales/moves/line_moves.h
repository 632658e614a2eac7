#pragma once
// Moving lines between two tables shown side by side, as the transfer, cancellation, partial
// subtotal and discount dialogs do: the tables are working copies, each shown in its own list
// box, and a line moves whole or is split when only part of its quantity moves.
#include "sales/lines/order_line_list.h"

class ListBox;
class Mesa;

// The move keys, by their button codes.
enum class LineMove : int {
    AllRight = 1,     // every line of the left copy to the right
    ChosenRight = 2,  // the chosen line of the left list, by the quantity
    ChosenLeft = 3,   // the chosen line of the right list, by the quantity
    AllLeft = 4,
};

struct LineMoveOptions {
    double quantity = 1;      // moved by the chosen-line keys
    bool one_by_one = false;  // AllRight moves the chosen left line by the quantity until none is shown
    bool ignore_sizes = false;
    bool no_merge = false;
};

// The merge options of lines that arrive on a table by a move: "MERGE_TRANSFER", default 112.
int TransferMergeOptions();

// Moves the quantity of the source's line at index (the whole line when it holds no more) to the
// destination, merged into an equal line with the "MERGE_TRANSFER" options (default 112) unless
// no_merge. A split line keeps its components in proportion, and of several add-ons of one size
// only the first goes along unless sizes are ignored ("TransferIgnoreSizes" or ignore_sizes).
// Returns the quantity moved: 0, with nothing moved, for no such line or a quantity of 0 or less.
double MoveLineQuantity(OrderLineList& destination, OrderLineList& source, int index, double quantity,
                        bool ignore_sizes, bool no_merge);

// Performs one move key between the working copies left and right, shown in the two lists. Nothing
// happens when the side to move from is empty; a chosen-line move that moves less than asked, and
// any move by a quantity of 0 or less, sounds the error beep. Both copies are totalled again and
// both lists refilled, keeping their positions.
void MoveTableLines(LineMove move, ListBox& left_list, ListBox& right_list, Mesa& left, Mesa& right,
                    const LineMoveOptions& options);
