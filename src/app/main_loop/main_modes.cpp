#include "app/main_loop/main_modes.h"

#include "cashday/screens/cashier_menu.h"
#include "sales/maps/table_map.h"

bool IsMainMode(int mode) { return mode == kTableMapMode || mode == kCashierMode; }

void RunMainMode(int mode, int employee) {
    switch (mode) {
        case kTableMapMode:
            TableMapScreen(employee);
            return;
        case kCashierMode:
            CashierOperationsMenu(employee);
            return;
        default:
            return;
    }
}
