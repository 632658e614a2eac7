/*
 * Turns the terminal's results into text for the user, and the refund dialog's values into one
 * fixed-width digit string. A result is judged first by how its message begins and only then by
 * its numeric code, because a host refusal carries a more precise number inside the message. The
 * texts come from constant tables and pass through translation on the way out. Neither public
 * function keeps state or talks to the terminal, so both can be called at any time and in any
 * order.
 */
#include "payments/unicre/unicre.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "devices/protocol/wire.h"
#include "foundation/translation/translate.h"
#include "payments/unicre/unicre.h"

namespace {

// One row of a table whose codes have gaps. The text is the key handed to Translate, including its
// \aTPA ending, so changing a character here also changes which translation is asked for.
struct CodeText {
    int code;
    const char* text;
};

// The position in this array is the response code: "Terminal busy" is code 5 because it is the
// sixth entry. A new text therefore belongs at the end; one put in the middle would give every
// later code its neighbour's text.
constexpr const char* kResponseTexts[] = {
    "Operation process successfully\aTPA",
    "Invalid command length\aTPA",
    "Invalid command code\aTPA",
    "Invalid command version\aTPA",
    "Not open M000\aTPA",
    "Terminal busy\aTPA",
    "Cancelled by the operator or client\aTPA",
    "Currency code is different from the terminal\xE2\x80\x99s currency\aTPA",
    "CONNECTION ERROR\aTPA",
    "DECLINED\aTPA",
};

// Numbers a host sends within a "DECLINED" message, unrelated to the response codes above. The
// rows may stand in whatever order, since they are found by comparison. None has code 0, which
// leaves 0 free to mean that the message held no number.
constexpr CodeText kHostRefusals[] = {
    {100, "Do not honour\aTPA"},
    {101, "Card expired\aTPA"},
    {102, "Fraud detected\aTPA"},
    {104, "Card has reserved use\aTPA"},
    {106, "PIN tries number allowed exceeded\aTPA"},
    {107, "Refer to Card Issuer\aTPA"},
    {108, "Refer to Card Issuer special conditions\aTPA"},
    {109, "Wrong business\aTPA"},
    {110, "Wrong amount\aTPA"},
    {111, "Wrong card No.\aTPA"},
    {112, "Data linked to PIN required\aTPA"},
    {114, "No account for type requested\aTPA"},
    {115, "Function requested not undertaken\aTPA"},
    {116, "Insufficient funds\aTPA"},
    {117, "PIN incorrect\aTPA"},
    {118, "Card not recorded\aTPA"},
    {119, "Transaction not authorised for Holder\aTPA"},
    {120, "Transaction not accepted by terminal\aTPA"},
    {121, "Withdrawal limits exceeded\aTPA"},
    {122, "Security violation\aTPA"},
    {123, "Exceeding withdrawal authorised frequency\aTPA"},
    {125, "Card not in service\aTPA"},
    {126, "Wrong PIN format\aTPA"},
    {127, "Wrong PIN length\aTPA"},
    {128, "Synchro error of PIN key\aTPA"},
    {129, "Card counterfeit detected\aTPA"},
    {180, "Shadow account not found\aTPA"},
    {181, "Check account not found\aTPA"},
    {182, "Saving account not found\aTPA"},
    {183, "CVV invalid\aTPA"},
    {184, "Date invalid\aTPA"},
    {200, "Do not honour, capture card\aTPA"},
    {201, "Card expired, capture card\aTPA"},
    {202, "Fraud detected, capture card\aTPA"},
    {204, "Card has reserved use, capture\aTPA"},
    {205, "Card acceptor calls for acquirer security service, capture\aTPA"},
    {206, "PIN validation tries number allowed exceeded\aTPA"},
    {207, "Special Conditions, capture card\aTPA"},
    {208, "Card lost, capture card\aTPA"},
    {209, "Card stolen, capture card\aTPA"},
    {210, "Card counterfeit detected, capture card\aTPA"},
    {280, "Alternative amount cancelled\aTPA"},
    {299, "Capture card\aTPA"},
    {300, "Processing fulfilled\aTPA"},
    {301, "Not supported by sender\aTPA"},
    {302, "Unable to spot record in file\aTPA"},
    {303, "Duplicate record, old record replaced\aTPA"},
    {304, "Zone control error\aTPA"},
    {305, "File locked\aTPA"},
    {306, "Processing failed\aTPA"},
    {307, "Format error\aTPA"},
    {308, "Duplicate processing, new record rejected\aTPA"},
    {309, "File unknown\aTPA"},
    {381, "Recrord not found. Account not cut off. Withdrawal not processed\aTPA"},
    {382, "Clearing balance record\aTPA"},
    {383, "Updating balance\aTPA"},
    {385, "Balance request\aTPA"},
    {480, "Reversal correct\aTPA"},
    {481, "Reversal amount incorrect\aTPA"},
    {482, "Transaction already cancelled\aTPA"},
    {500, "Reconciliation succeeded\aTPA"},
    {503, "Totals not available\aTPA"},
    {581, "Reconciliation already done\aTPA"},
    {582, "Reconciliation procedure not available\aTPA"},
    {800, "Cut-off in process\aTPA"},
    {880, "Connection not accepted\aTPA"},
    {888, "Send of cut-off\aTPA"},
    {902, "Transaction invalid\aTPA"},
    {908, "Transaction sender not referenced for switch\aTPA"},
    {909, "System defect\aTPA"},
    {911, "Issuer undue response\aTPA"},
    {912, "Card issuer not available\aTPA"},
    {992, "Issuer not found\aTPA"},
    {993, "PINN verification not allowed\aTPA"},
    {994, "Error in transaction processing\aTPA"},
    {995, "Error in server processing\aTPA"},
};

constexpr CodeText kConnectionErrors[] = {
    {10, "Timeout occurred\aTPA"},
    {13, "Error while sending messages.\aTPA"},
    {14, "Error while receiving messages.\aTPA"},
    {18,
     "Carrier signal not detected while connecting via modem; or carrier signal has been lost during a "
     "communication.\aTPA"},
    {19, "Calling ton not found during connexion try.\aTPA"},
    {20, "Servidor não responde a chamada.\aTPA"},
    {22, "Line busy.\aTPA"},
    {23, "Internal error.\aTPA"},
    {33, "Line not connected.\aTPA"},
    {41, "Error in Local IP searching.\aTPA"},
    {42, "Error in open socket – PPP or ETH\aTPA"},
    {43, "Error in the socket connection attempt - PPP or ETH – SOCK\aTPA"},
    {50, "Error when trying to get the host IP by the DNS – ETH\aTPA"},
    {53, "Part of communication library missed on terminal.\aTPA"},
    {101, "Didn't find the certificate directory in the DFS\aTPA"},
    {102, "Didn't find the certificate in the DFS\aTPA"},
    {103, "Problem to read one of the certificate file status in the certificate directory\aTPA"},
    {104,
     "One of the certificate file size is bigger than the maximum allowed in the certificate directory\aTPA"},
    {105, "Problem to open one of the certificate file in the certificate directory\aTPA"},
    {106, "Problem to read one of the certificate file in the certificate directory\aTPA"},
    {107, "Problem to load the certificate\aTPA"},
    {108, "Problem to close the certificate file\aTPA"},
    {109, "Error when looking for certificates\aTPA"},
    {110, "Problem in the function psyFileFindClose used to finish the certificatesearch\aTPA"},
    {111, "The certificate was not found in the terminal\aTPA"},
    {112, "The certificate file is bigger than the maximum allowed size\aTPA"},
    {113, "Problem to open the certificate file\aTPA"},
    {114, "problem to read the certificate file\aTPA"},
    {115, "Problem to load the certificate\aTPA"},
    {116, "Problem to close the certificate file\aTPA"},
    {117, "The sslPrivateKeyName file was not fount in the terminal\aTPA"},
    {118, "The private key file is bigger than the allowed maximum\aTPA"},
    {119, "Problem to open the private key file\aTPA"},
    {120, "Problem to read the private key file\aTPA"},
    {121, "Problem to load the private key\aTPA"},
    {122, "Problem to close the private key file\aTPA"},
    {123, "Probably the function sslInit was not called before start the gcl connection\aTPA"},
    {124, "Error when creating the context\aTPA"},
    {125, "Error in the function (sslContextCertificateVerifySet)\aTPA"},
    {126, "Error creating a session\aTPA"},
    {127, "Error attaching a socket\aTPA"},
    {128, "Error in the ssl Connection attempt\aTPA"},
    {129, "Error in the malloc function to allocate memory to the load the certificate in the memory\aTPA"},
    {130, "If the connection type is not the one that permit the SSL\aTPA"},
    {131, "Error when attaching the SSL connection\aTPA"},
    {132, "Error in the function sslContextSetCipherList\aTPA"},
    {133, "No private key provided in the privateKeyStr entry\aTPA"},
    {134, "---"},
    {135, "Error while reading the server certificate\aTPA"},
    {136, "Certificate life span small than required\aTPA"},
    {140, "Plugin not configured\aTPA"},
    {141, "Error plugin connect\aTPA"},
    {142, "Plugin not found\aTPA"},
};

// Scans from the top and returns the first match. A null result means the code has no row; the
// caller picks the fallback, because the wording depends on which table was searched. The pointer
// refers to a string literal, so it stays valid after the call.
const char* Lookup(std::span<const CodeText> rows, int code) {
    for (const CodeText& row : rows)
        if (row.code == code) return row.text;
    return nullptr;
}

// Characters 13 to 15 of the message as a number; 0 when they are not three digits.
int NumberInMessage(std::string_view message) {
    // The loop reads up to index 15, so 16 characters is the shortest message it can read without
    // running past the end of the view.
    if (message.size() < 16) return 0;
    int value = 0;
    for (size_t i = 13; i < 16; ++i) {
        if (message[i] < '0' || message[i] > '9') return 0;
        // Builds the number digit by digit. For "DECLINED" followed by five spaces and "116",
        // value goes 1, 11, 116, which finds "Insufficient funds".
        value = value * 10 + (message[i] - '0');
    }
    return value;
}

// Two digits at offset of text, or nullopt.
std::optional<int> Pair(std::string_view text, size_t offset) {
    // Lets a pair end exactly at the end of the text: offset 6 in an 8-character time gives 8 > 8,
    // which is false, so the seconds are read. In a 7-character text the same offset yields
    // nullopt.
    if (offset + 2 > text.size()) return std::nullopt;
    const char a = text[offset], b = text[offset + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
    return (a - '0') * 10 + (b - '0');
}

}  // namespace

// The message is tested before the code, since code 9 alone could say no more than "DECLINED". The
// code decides only when neither prefix matches, so an empty message goes straight to the table of
// response texts.
String UnicreReasonText(int code, std::string_view message) {
    if (message.starts_with("DECLINED")) {
        const char* text = Lookup(kHostRefusals, NumberInMessage(message));
        // A refusal without a readable number, or with one that has no row, still tells the user
        // that the host refused.
        return String(Translate(text ? text : "Refused by Host\aTPA"));
    }
    if (message.starts_with("CONNECTION ERROR")) {
        const char* text = Lookup(kConnectionErrors, NumberInMessage(message));
        if (text && std::string_view(text) == "---") return String(text);
        return String(Translate(text ? text : "Connection Error\aTPA"));
    }
    // The upper bound follows the size of the table, so an added text is reachable without a
    // change here. With ten texts, 9 is the last code accepted; 10 and -1 both end at "Unknown
    // error".
    if (code >= 0 && code < static_cast<int>(std::size(kResponseTexts)))
        return String(Translate(kResponseTexts[code]));
    return String(Translate("Unknown error\aTPA"));
}

// Joins the values without separators: 8 digits of cents, 6 of authorisation, 6 of audit, then
// year, month, day, hour, minute and second in two digits each. For example 12.50, 123456, 789,
// 05/03/2025 and 14:07:09 give 00001250 123456 000789 250305 140709, written here with spaces for
// reading only.
std::optional<std::string> UnicreRefundData(double amount, int authorisation, int audit,
                                            std::string_view date, std::string_view time) {
    const int64_t cents = MoneyToCents(amount);
    // The limits are the largest values that fit the printed widths. %08lld and %06d pad but do
    // not cut, so 100000000 cents would take nine digits and push every later field one place
    // along; a minus sign would spoil the digits likewise. An amount of zero is refused, while
    // zero is accepted as authorisation or audit number, so telling an empty field from a typed 0
    // is left to the caller.
    if (cents <= 0 || cents > 99999999 || authorisation < 0 || authorisation > 999999 || audit < 0 ||
        audit > 999999)
        return std::nullopt;
    // The year is the last two digits of the date's year, whether it is written with two or four.
    const size_t year_at = date.size() >= 10 ? 8 : 6;
    // Fields are taken by position, so day and month need their leading zeros: "05/03/2025" gives
    // 05, 03 and, from offset 8, 25, whereas "05/03/25" has its year at offset 6.
    const std::optional<int> year = Pair(date, year_at), month = Pair(date, 3), day = Pair(date, 0);
    const std::optional<int> hour = Pair(time, 0), minute = Pair(time, 3), second = Pair(time, 6);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // Room for the 32 digits and the terminating null, with some to spare.
    char data[40];
    // The date goes out with the year first, the reverse of how it is typed. The cast makes the
    // argument match %lld on platforms where int64_t is a plain long.
    std::snprintf(data, sizeof data, "%08lld%06d%06d%02d%02d%02d%02d%02d%02d", static_cast<long long>(cents),
                  authorisation, audit, *year, *month, *day, *hour, *minute, *second);
    return std::string(data);
}
