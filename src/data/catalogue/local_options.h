#pragma once
// The option bits of a local (orvttloc `mloc_autf` and `mloc_aut2`), by name. Test them with
// HasLocalOption / HasLocalOption2 rather than by value.
#include <cstdint>

#include "data/catalogue/local_records.h"

// Bits of `mloc_autf`.
enum LocalOption : int32_t {
    kLocalCloseScreenOnClose = 0x2,             // the sales screen closes once the table is closed
    kLocalBillAfterRequest = 0x4,               // the bill is printed after every request
    kLocalPayNeedsGuests = 0x8,                 // paying needs the number of guests
    kLocalRequestClosesTable = 0x10,            // a request closes the table at once
    kLocalBillAfterCancellation = 0x20,         // the bill is printed after a cancellation
    kLocalPartialPaymentPrintsBill = 0x40,      // a partial payment prints its bill
    kLocalHandheldPartialBillDocument = 0x80,   // a partial bill by hand-held is always a printed document
    kLocalDelivery = 0x100,                     // delivery local
    kLocalBillAtRegistration = 0x200,           // the bill is printed when the document is registered
    kLocalExpandedProductsFree = 0x800,         // products that an ordered product expands into cost nothing
    kLocalEmployeeConsumption = 0x1000,         // employee-consumption local
    kLocalEveryPaymentPrintsDocument = 0x4000,  // every payment prints a document
    kLocalPricesWithoutTax = 0x8000,            // prices and menu supplements are kept without tax
    kLocalQuantityMode = 0x10000,               // quantity mode of the sales screen
    kLocalHandheldGuestsOnOpen = 0x20000,       // a hand-held must give the guests when it opens a table
    kLocalOnlyComponentOrdersToKitchen = 0x40000,  // only orders with components go to the kitchen
    kLocalMealButton = 0x80000,                    // the sales screen shows the meal button
    kLocalSideListLayout = 0x200000,               // side-list layout of the sales screen
    kLocalTableOnceADay = 0x400000,                // a table is used once a day
    kLocalExternalSoftware = 0x800000,           // documents are handled by external software and get type 8
    kLocalGuestsFirst = 0x1000000,               // the guests are asked first
    kLocalNoLineMerge = 0x2000000,               // equal lines are not merged
    kLocalZeroGuestsAccepted = 0x4000000,        // zero guests is accepted
    kLocalHandheldNoMenuCompose = 0x8000000,     // menus are not composed from hand-held entries
    kLocalAmountMustBeTyped = 0x10000000,        // the amount paid must be typed
    kLocalCloseScreenAfterRequest = 0x20000000,  // the sales screen closes after every request
};

// Bits of `mloc_aut2`.
enum LocalOption2 : int32_t {
    kLocal2MonitorsShowEntry = 0x1,  // order monitors show the order while it is entered
    kLocal2QuickMode = 0x2,          // quick mode, paid at the counter
    kLocal2Automatic = 0x4,          // automatic local, whose tables may stay open over the day close
    kLocal2Refund = 0x8,             // refund local
    kLocal2TableMode = 0x10,         // table mode of the sales screen
    kLocal2PartialSubtotal = 0x40,   // the subtotal button opens the partial subtotal
};

inline bool HasLocalOption(const LocalRecord& local, LocalOption option) {
    return (local.mloc_autf & option) != 0;
}
inline bool HasLocalOption2(const LocalRecord& local, LocalOption2 option) {
    return (local.mloc_aut2 & option) != 0;
}
