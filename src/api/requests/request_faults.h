#pragma once
// The answers of the hand-held ordering methods: 100 is success, every other code a fault that the
// client shows by its text. The codes are what hand-helds know, so they never change.
#include "sales/lines/request_result.h"

enum class [[nodiscard]] RequestFault : int{
    Ok = 100,
    NotProcessed = 101,
    AddonsMustBeAddons = 102,
    MenuQuantityFixed = 103,
    QuantityNotPositive = 104,
    InvalidProduct = 105,
    AddonWithoutParent = 106,
    AddonWithAddons = 107,
    QuantityZero = 108,
    NoLineSelected = 109,
    InvalidTable = 110,
    InvalidEmployee = 111,
    TableNotAllowed = 112,
    NotClockedIn = 113,
    TooManyMenuParts = 114,
    ExecutionFailed = 115,
    TableInUse = 116,
    InvalidPayMethod = 117,
    InvalidAmount = 118,
    InvalidTransaction = 119,
    DiscountTooHigh = 120,
    MayNotAnnul = 121,
    MayNotAnnulAfterBill = 122,
    InvalidAnnulLines = 123,
    NoDeliveryEmployee = 124,
    DeliveryEmployeeNotClockedIn = 125,
    NoDeliveryLocal = 126,
    InvalidDeliveryLocal = 127,
    InvalidDeliveryTable = 128,
    DeliveryTableInUse = 129,
    DeliveryNotProcessed = 130,
    TableUsedToday = 131,
    UnknownAutomaticProduct = 132,
    SourceTableInUse = 133,
    NothingToTransfer = 134,
    QuantityOverLimit = 136,
    ExcludedProducts = 137,
    OnlyInsidePromotion = 138,
    TotalOverLimit = 139,
};

// The fault's text; a code without one of its own (outside 100..139, or 135) has that of 101.
const char* RequestFaultText(int code);
inline const char* RequestFaultText(RequestFault fault) { return RequestFaultText(static_cast<int>(fault)); }

// The answer to a registration of ordered lines on a table.
RequestFault FaultOfRegistration(RequestResult result);
