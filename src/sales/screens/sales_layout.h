#pragma once
// The geometry of the sales screen in its two modes: landscape (71 by 56 cells) and portrait (60 by
// 69, a turned screen). Every place is in client cells of the screen's window.
#include "ui/components/component.h"

struct SalesLayout {
    bool portrait = false;
    bool side_list = false;  // the new lines run down the left side beside the products
    bool quick = false;      // quick mode: the new lines take the place of the "Request" total
    bool quantity_mode = false;
    bool single_page = false;  // one family, one sub-family: the products fill the upper area

    int Width() const { return portrait ? 60 : 71; }
    int Height() const { return portrait ? 69 : 56; }
    int RowHeight() const { return portrait ? 7 : 6; }        // N
    int ListWidth() const { return portrait ? 25 : 23; }      // L
    int ProductHeight() const { return portrait ? 26 : 24; }  // H
    int ListHeight() const { return portrait ? 16 : 14; }
    int TotalsRow() const { return ProductHeight() + 2 * RowHeight(); }  // R
    int Side() const { return side_list ? 1 : 0; }

    CellRect RequestButton() const { return portrait ? CellRect{26, 42, 8, 9} : CellRect{24, 38, 8, 8}; }
    CellRect DeleteButton() const { return portrait ? CellRect{26, 53, 8, 9} : CellRect{24, 48, 8, 8}; }
    CellRect PageBack() const { return portrait ? CellRect{0, 63, 6, 6} : CellRect{65, 13, 6, 6}; }
    CellRect PageForward() const { return portrait ? CellRect{54, 63, 6, 6} : CellRect{65, 20, 6, 6}; }
    // The quantity field (its width) in and outside quantity mode.
    CellRect QuantityField(bool as_quantity_mode) const {
        // Beside the layer button, which takes the left of the place.
        if (as_quantity_mode) return portrait ? CellRect{41, 42, 8, 4} : CellRect{39, 38, 8, 4};
        return portrait ? CellRect{7, 63, 8, 4} : CellRect{65, 28, 6, 4};
    }
    CellRect LayerButton() const {
        if (quantity_mode) return portrait ? CellRect{35, 42, 6, 4} : CellRect{33, 38, 6, 4};
        return portrait ? CellRect{28, 63, 6, 6} : CellRect{65, 36, 6, 6};
    }
    CellRect MealButton() const { return portrait ? CellRect{7, 63, 8, 6} : CellRect{65, 36, 6, 6}; }
    CellRect CancelButton() const {
        return portrait ? CellRect{22, 63, 6, 6} : CellRect{65, single_page ? 44 : 43, 6, 6};
    }
    CellRect DiscountButton() const { return portrait ? CellRect{16, 63, 6, 6} : CellRect{65, 50, 6, 6}; }
    CellRect TransferButton() const {
        return portrait ? CellRect{28, 63, 6, 6} : CellRect{65, single_page ? 38 : 36, 6, 6};
    }
    CellRect SubtotalButton() const { return portrait ? CellRect{36, 63, 8, 6} : CellRect{57, 48, 7, 8}; }
    CellRect PayButton() const { return portrait ? CellRect{45, 63, 8, 6} : CellRect{57, 38, 7, 8}; }
    CellRect PaidField() const { return portrait ? CellRect{35, 46, 14, 4} : CellRect{33, 42, 14, 4}; }
    CellRect ChangeField() const { return portrait ? CellRect{35, 50, 14, 4} : CellRect{33, 46, 14, 4}; }
    CellRect PaymentOption() const { return portrait ? CellRect{35, 54, 14, 6} : CellRect{33, 50, 14, 6}; }
    CellRect StateBox() const { return portrait ? CellRect{16, 63, 6, 6} : CellRect{65, 34, 3, 3}; }

    CellRect RequestTotal() const {
        return {0, TotalsRow() - (ProductHeight() + 1) * Side() + 2, ListWidth(), 4};
    }
    CellRect ConsumptionField() const {
        if (quick) return QuantityField(true);
        if (quantity_mode) return {ListWidth() + 16, TotalsRow() + 2, ListWidth() - 6, 4};
        return {ListWidth() + 10, TotalsRow() + 2, ListWidth(), 4};
    }
    CellRect TableLines() const { return {ListWidth() + 10, TotalsRow() + 6, ListWidth(), ListHeight()}; }
    CellRect NewLines() const {
        const int q = quick ? 1 : 0;
        return {0, TotalsRow() + 6 - (ProductHeight() + 1) * Side() - 4 * q, ListWidth(),
                ListHeight() + (ProductHeight() + 1) * Side() + 4 * q};
    }
    // The product grid area.
    CellRect ProductArea(bool follow_up_column) const {
        if (single_page) return {0, 0, 71, 37};
        const int width =
            60 + 4 * (portrait ? 0 : 1) - 9 * (follow_up_column ? 1 : 0) - (ListWidth() + 1) * Side();
        return {(ListWidth() + 1) * Side(), 2 * RowHeight() + 1, width, ProductHeight()};
    }
    int FollowUpColumn() const { return 55 - 4 * (portrait ? 1 : 0); }
    int FollowUpTop() const { return portrait ? 15 : 13; }
    int FollowUpRows() const { return portrait ? 21 : 19; }
    CellRect ExtrasButton() const { return {FollowUpColumn(), 32 + 4 * (portrait ? 1 : 0), 9, 5}; }
    // Amount button k of columns x 3 (k from 0), sharing 23 columns from column 48 (portrait 10 from 50).
    CellRect AmountButton(int k, int columns) const {
        const int row = k / columns, column = k % columns;
        const int span = portrait ? 10 : 23, first = portrait ? 50 : 48;
        const int x0 = first + column * span / columns, x1 = first + (column + 1) * span / columns;
        return {x0, (portrait ? 42 : 38) + 6 * row, x1 - x0, 6};
    }
};
