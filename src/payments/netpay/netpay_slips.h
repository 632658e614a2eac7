#pragma once
// The Netpay terminal's REPLY and the slips the driver prints from it: the purchase's merchant and
// customer copies, the refund's copy and the account report. Fields missing from a short answer
// print blank (amounts as 0).
class PrintJob;
class WireReader;

namespace netpay {

// Offsets of a REPLY. A reprint answer names the reprinted operation at 34 and otherwise has that
// operation's layout.
inline constexpr int kReplyOperation = 5;
inline constexpr int kReplySequence = 8;
inline constexpr int kTml = 14;
inline constexpr int kPeriod = 22;
inline constexpr int kTransaction = 28;
inline constexpr int kReprinted = 34;
inline constexpr int kDate = 37;
inline constexpr int kTime = 45;
inline constexpr int kResult = 51;
inline constexpr int kCardRead = 52;
inline constexpr int kCard = 79;
inline constexpr int kValidity = 99;
inline constexpr int kAuthCode = 103;
inline constexpr int kSignature = 129;
inline constexpr int kAmount = 130;
inline constexpr int kTextLines = 146;
inline constexpr int kTextLineWidth = 32;
inline constexpr int kTextLineCount = 6;

// One copy of a purchase or refund slip. The card number shows its last four digits only; the
// merchant's copy has the signature line when the cardholder must sign.
PrintJob SaleSlip(const WireReader& reply, const char* title, bool merchant);
// The account report of an account close: counts, totals, the card brands and the commission.
PrintJob AccountReport(const WireReader& reply);

}  // namespace netpay
