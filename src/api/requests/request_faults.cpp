/*
 * Turns fault codes into the texts a client shows, and registration results into fault codes. The
 * two halves meet in the callers: OrderMethod passes a RequestResult through FaultOfRegistration,
 * and Answer::Fault then looks up the text of that code unless it is handed another one. Nothing
 * here keeps state, and the texts are string literals, so a returned pointer stays valid and is
 * not freed.
 */
#include "api/requests/request_faults.h"

namespace {

struct FaultText {
    int code;
    const char* text;
};

// Rows are found by their code, so gaps such as 135 do no harm, but the row of 101 must stay
// second because RequestFaultText falls back on it by position. A new RequestFault needs a row
// here, or clients get the general text.
constexpr FaultText kTexts[] = {
    {100, "OK"},
    {101, "The request could not be processed"},
    {102, "For products that are not menus, addons must be products of the type addon"},
    {103, "Cannot increase the quantity of a menu"},
    {104, "Quantities must be positive"},
    {105, "Invalid product"},
    {106, "Products of type addon must be attached to a parent"},
    {107, "Products of type addon cannot have addons"},
    {108, "Quantity cannot be zero"},
    {109, "No line selected"},
    {110, "Invalid table"},
    {111, "Invalid employee"},
    {112, "Employee cannot access this table"},
    {113, "Employee has not clocked in"},
    {114, "Too many addons for menu"},
    {115, "Request execution failed"},
    {116, "Table being used by another terminal"},
    {117, "Invalid pay method"},
    {118, "Invalid payment amount"},
    {119, "Invalid transaction identifier"},
    {120, "Discount given exceeds maximum allowed"},
    {121, "Employee does not have permissions to annul requests"},
    {122, "Employee does not have permissions to annul requests after printed consult"},
    {123, "There are invalid products/quantities to annul"},
    {124, "No delivery employee configured"},
    {125, "Delivery employee has not clocked in"},
    {126, "No delivery local configured"},
    {127, "Invalid delivery local"},
    {128, "Invalid delivery table"},
    {129, "Delivery table being used by another terminal"},
    {130, "The delivery request could not be processed"},
    {131, "This table has been used today"},
    {132, "Unknown automatic product"},
    {133, "Source table is being used"},
    {134, "There are no more products on the source table to transfer"},
    {136, "The requested quantity exceeds the configured limit"},
    {137, "There are excluded products in the request"},
    {138, "There are products on the request that can only be used inside a promotion"},
    {139, "The total value of the table exceeds the configured limit"},
};

}  // namespace

const char* RequestFaultText(int code) {
    for (const FaultText& entry : kTexts)
        if (entry.code == code) return entry.text;
    // Never null: 135, for example, matches no row and gets "The request could not be processed".
    return kTexts[1].text;
}

RequestFault FaultOfRegistration(RequestResult result) {
    switch (result) {
        case RequestResult::Ok:
            return RequestFault::Ok;
        // Becomes 129, which a client can tell from the 116 that OrderMethod answers when its own
        // lock on the table is refused.
        case RequestResult::TableInUse:
            return RequestFault::DeliveryTableInUse;
        case RequestResult::TableUsedToday:
            return RequestFault::TableUsedToday;
        case RequestResult::UnknownAutomaticProduct:
            return RequestFault::UnknownAutomaticProduct;
        case RequestResult::SourceTableInUse:
            return RequestFault::SourceTableInUse;
        case RequestResult::NoProductsOnSource:
            return RequestFault::NothingToTransfer;
        // Gives 108, apart from the 104 with which the editing steps refuse a quantity not above
        // 1e-6.
        case RequestResult::ZeroQuantity:
            return RequestFault::QuantityZero;
        case RequestResult::UnknownProduct:
            return RequestFault::InvalidProduct;
        case RequestResult::QuantityOverLimit:
            return RequestFault::QuantityOverLimit;
        case RequestResult::ExcludedProducts:
            return RequestFault::ExcludedProducts;
        case RequestResult::OnlyInsidePromotion:
            return RequestFault::OnlyInsidePromotion;
        case RequestResult::TotalOverLimit:
            return RequestFault::TotalOverLimit;
        case RequestResult::EmployeeClockedOut:
            return RequestFault::NotClockedIn;
    }
    // Reached only by a value that no case names. The switch has no default, so a compiler can
    // warn when a new RequestResult lacks its case.
    return RequestFault::DeliveryNotProcessed;
}
