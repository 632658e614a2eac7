#pragma once
// The message protocol shared by the terminals that speak four-character message ids ("M000"
// status, "P051" purchase, "P001"/"P042" open and close period, "P061" refund, and their answers
// "P151", "P101", "P142", "P161" ...), for every driver of that family:
//
// - the link: STX, body, ETX, an XOR check of body and ETX; ACK or NAK alone; three sends with
//   four seconds for the acknowledgement, and a pause of the link before our ACK;
// - the 16-byte head of the operation requests (id, kind, print character, a fresh three-digit
//   number, station, terminal code) and the eight-digit amount field;
// - the answer ids and their groups, and the three-digit result code, read only when the answer is
//   long enough to hold it;
// - a table-driven field cutter: an answer's fields are named rows of offset and width, and a field
//   the answer is too short for reads as blank;
// - the terminal's result texts ("PAGAM. EFECTUADO", ...) and error codes as reasons.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devices/protocol/ack_exchange.h"
#include "devices/protocol/frame_scanner.h"
#include "devices/protocol/wire.h"
#include "foundation/text/string.h"

namespace ingenico {

// STX, body, ETX, LRC (XOR of body and ETX); received frames up to 1021 body bytes.
FrameRule LinkRule();
// Three sends, 4 s for ACK or NAK, 100 ms pause of the link before our ACK, the attempt count not
// reset by an ACK, frames outside an awaited answer refused with NAK.
ExchangeOptions LinkOptions(int answer_seconds);

// The three-digit number of a request (0 to 998), fresh for each request. Tests fix it.
int RequestNumber();
void SetRequestNumberSource(int (*source)());

// The 16-byte head of an operation request: id (4), kind (2), print character, RequestNumber()
// ("%03d"), station (2), "9782".
void WriteRequestHead(WireWriter& out, std::string_view id, std::string_view kind, char print,
                      std::string_view station);
// The amount of a request in cents, or -1 when it does not fit the eight digits (negative, or
// above 999999.99).
int64_t AmountCents(double value);

// The groups of answer ids.
enum class AnswerGroup : uint8_t {
    Unknown,
    Status,       // "M000"
    Purchase,     // "P151", "P051", "P251", "P155"
    OpenPeriod,   // "P101", "P102", "P001"
    ClosePeriod,  // "P142", "P042"
    Refund,       // "P161", "P261", "P061"
    KeepAlive,    // "M001"
    Error,        // "M00E"
    ReceiptText,  // "M004"
    MenuResult,   // "M005"
    Confirmation  // "M020"
};
AnswerGroup GroupOf(const WireReader& answer);
// Where the result code of an answer of that group sits: 4 for the "M..." answers, 10 otherwise.
int ResultOffset(AnswerGroup group);
// The three-digit result code, or nullopt when the answer is too short to hold it (such an answer
// is not taken) or the field holds no number.
std::optional<int> ResultCode(const WireReader& answer, AnswerGroup group);
// True when the answer holds the result "000".
bool IsSuccess(const WireReader& answer, AnswerGroup group);
// A body that is only an error code: its value as a number literal (decimal, "0x" hexadecimal,
// leading-zero octal) when above 0, else 0.
long ErrorCodeBody(const WireReader& answer);

// One field of an answer: offset and width.
struct Field {
    int offset;
    int width;
};
// The field's text; the part the answer is too short for reads as blanks, so a field always has
// its width. Bytes below blank (NUL, controls) read as blanks too.
std::string Cut(const WireReader& answer, Field field);
std::string Cut(std::span<const uint8_t> answer, Field field);
// The same with blanks trimmed at both ends.
std::string CutTrimmed(const WireReader& answer, Field field);
// The decimal value of a field of digits (0 when it holds none).
int CutNumber(const WireReader& answer, Field field);

// The reason for the terminal's 16-character result text; unknown texts give "" (or, with
// keep_unknown, the text itself). verify_fixed spells the signature text without the old typo.
String SuccessText(std::string_view text, bool keep_unknown, bool verify_fixed);
// The reason for a terminal error code.
String ErrorText(int code);

// The digits of an amount in cents (leading '+' or '-' replacing sign) placed into a mask from its
// end: '#' takes a digit, or a blank when none is left, '^' the sign; at least three digits show,
// so five cents read 0,05.
std::string FormatAmountMask(std::string_view mask, std::string_view digits, char sign);

// Masks the card number of the card field for slips and logs (last four digits shown).
std::string MaskedCard(const WireReader& answer, Field field);

}  // namespace ingenico
