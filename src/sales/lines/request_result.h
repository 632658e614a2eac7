#pragma once
// The result of a request on a table: registering lines, taking automatic products, opening. The
// codes reach hand-helds and outside programs, so they never change.
#include <cstdint>

enum class [[nodiscard]] RequestResult : int32_t{
    Ok = 0,
    TableInUse = 1,
    TableUsedToday = 2,
    UnknownAutomaticProduct = 3,
    SourceTableInUse = 4,
    NoProductsOnSource = 5,
    ZeroQuantity = 6,
    UnknownProduct = 7,
    QuantityOverLimit = 9,
    ExcludedProducts = 10,
    OnlyInsidePromotion = 11,
    TotalOverLimit = 12,
    EmployeeClockedOut = 13,
};

// The translated text of a result code; codes outside the table give "Invalid Request".
const char* RegistrationMessage(int code);
inline const char* RegistrationMessage(RequestResult result) {
    return RegistrationMessage(static_cast<int>(result));
}
