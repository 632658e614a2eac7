/*
 * Turns the number of a request result into text by handing one fixed English sentence per code to
 * Translate. The enum overload in the header casts to int and lands in the same switch, so a new
 * enumerator needs a case here too, or it reads as "Invalid Request".
 */
#include "sales/lines/request_result.h"

#include "foundation/translation/translate.h"

const char* RegistrationMessage(int code) {
    switch (code) {
        case 0:
            return Translate("OK");
        case 1:
            return Translate("This table is being used.");
        case 2:
            return Translate("This table has been used today.");
        case 3:
            return Translate("Unknown automatic product.");
        case 4:
            return Translate("Source table is being used.");
        case 5:
            return Translate("There are no more products on the source table to transfer.");
        case 6:
            return Translate("Invalid request (zero quantity).");
        case 7:
            return Translate("Unknown product.");
        case 9:
            return Translate("The requested quantity exceeds the configured limit.");
        case 10:
            return Translate("There are excluded products in the request.");
        case 11:
            return Translate("There are products on the request that can only be used inside a promotion.");
        case 12:
            return Translate("The total value of the table exceeds the configured limit.");
        case 13:
            return Translate("The employee is clocked-out.");
        // Takes the gap at 8, which RequestResult leaves out as well, together with negative
        // numbers and those above 13.
        default:
            return Translate("Invalid Request");
    }
}
