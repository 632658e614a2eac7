// The receipts the Ingenico driver lays out itself when the POS prints them: purchase, refund, open
// and close of the period, from the fixed fields of the terminal's answers, 40 columns wide. Card
// numbers are masked to their last four digits.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "documents/jobs/print_job.h"
#include "foundation/translation/translate.h"
#include "payments/ingenico/ingenico.h"
#include "payments/ingenico/ingenico_protocol.h"

namespace {

using ingenico::Field;

constexpr const char* kSeparator = "*  *  *";
constexpr const char* kAmountMask = "              EUR:            ### ###,##";
constexpr int kMaxOperationLines = 12;
constexpr int kMaxContractLines = 24;
constexpr int kOperationLine = 23;
constexpr int kContractLine = 33;
constexpr int kTotalBlock = 31;
constexpr int kFreeText = 128;

std::string CutOf(std::span<const uint8_t> bytes, Field field) { return ingenico::Cut(bytes, field); }

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A field that holds no number worth printing (blank, zeros, or not starting with a digit).
bool FieldIsZero(std::string_view text) {
    if (IsBlank(text)) return true;
    const std::string copy(text);
    return std::atoi(copy.c_str()) == 0;
}

std::string Formatted(const char* format, std::string_view a) {
    char line[160];
    const std::string text(a);
    std::snprintf(line, sizeof line, format, text.c_str());
    return line;
}

}  // namespace

void Ingenico::StartReceipt(PrintJob& job, std::span<const uint8_t> answer) const {
    job.AddControl(PrintCode::StartDocument);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine(kSeparator);
    job.AddControl(PrintCode::LineFeed);
    if (status_ok_) {
        const std::span<const uint8_t> status = status_record_;
        job.AddCentredLine(CutOf(status, {39, 20}));
        job.AddCentredLine(CutOf(status, {59, 20}));
        if (full_receipt_) job.AddCentredLine(CutOf(status, {79, 20}));
        job.AddCentredLine(CutOf(status, {99, 20}));
        if (full_receipt_)
            job.AddLine(
                Formatted(Translate("Merchant Fiscal Number:        %9s\aTPA"), CutOf(status, {139, 9})));
        job.AddLine(Formatted(Translate("POS Identification:            %9s\aTPA"), CutOf(status, {148, 9})));
    }
    const std::string stamp = CutOf(answer, {38, 14});
    const std::string date = stamp.substr(0, 4) + "/" + stamp.substr(4, 2) + "/" + stamp.substr(6, 2);
    const std::string time = stamp.substr(8, 2) + ":" + stamp.substr(10, 2) + ":" + stamp.substr(12, 2);
    const std::string period = CutOf(answer, {29, 3});
    const std::string transaction = CutOf(answer, {32, 3});
    const std::string number = CutOf(answer, {35, 3});
    char line[160];
    if (full_receipt_) {
        std::snprintf(line, sizeof line, Translate("Date: %10.10s          Time: %8.8s\aTPA"), date.c_str(),
                      time.c_str());
        job.AddLine(line);
        std::snprintf(line, sizeof line, Translate("Period:%3.3s  Transaction:%3.3s  Message:%3.3s\aTPA"),
                      period.c_str(), transaction.c_str(), number.c_str());
        job.AddLine(line);
    } else {
        std::snprintf(line, sizeof line, Translate("%10.10s %8.8s Per%3.3s Tr%3.3s Msg%3.3s\aTPA"),
                      date.c_str(), time.c_str(), period.c_str(), transaction.c_str(), number.c_str());
        job.AddLine(line);
    }
}

void Ingenico::EndReceipt(PrintJob& job) const {
    if (full_receipt_) job.AddCentredLine(kSeparator);
    job.AddCentredLine(CutOf(status_record_, {119, 20}));
    job.AddControl(PrintCode::EndDocument);
}

namespace {

void CardLines(PrintJob& job, std::span<const uint8_t> answer) {
    job.AddLine(
        Formatted(Translate("Card:               %20s\aTPA"), MaskCardNumber(CutOf(answer, {60, 20}))));
    job.AddLine(Formatted(Translate("Account/Authorization:%20s\aTPA"), CutOf(answer, {80, 20})));
    job.AddRightLine(CutOf(answer, {100, 20}));
}

void AmountLine(PrintJob& job, std::span<const uint8_t> request) {
    job.AddLine(ingenico::FormatAmountMask(kAmountMask, CutOf(request, {16, 8}), '+'));
}

// The answer's free text from offset: up to its first NUL, at most 128 characters; tabs, vertical
// tabs and form feeds start new lines; card numbers in it are masked.
std::string FreeText(std::span<const uint8_t> answer, size_t offset) {
    std::string text;
    for (size_t i = offset; i < answer.size() && text.size() < kFreeText; ++i) {
        const char c = static_cast<char>(answer[i]);
        if (c == '\0') break;
        text += (c == '\t' || c == '\v' || c == '\f') ? '\n' : c;
    }
    return MaskCardNumbersIn(text);
}

}  // namespace

void Ingenico::PrintPurchaseReceipt(std::span<const uint8_t> answer) const {
    PrintJob job;
    StartReceipt(job, answer);
    const std::string id = CutOf(answer, {0, 4});
    size_t free_text = 0;
    if (id == "P151" || id == "P251") {
        if (id == "P251" && !FieldIsZero(CutOf(answer, {121, 20})))
            job.AddLine(Formatted(Translate("Merchant Identification: %20s\aTPA"), CutOf(answer, {121, 20})));
        job.AddCentredLine(kSeparator);
        job.AddCentredLine(Translate("PURCHASE\aTPA"));
        CardLines(job, answer);
        AmountLine(job, message_);
        if (id == "P251" && !IsBlank(CutOf(answer, {141, 20}))) job.AddRightLine(CutOf(answer, {141, 20}));
        free_text = id == "P151" ? 130 : 170;
    } else if (id == "P155") {
        if (!FieldIsZero(CutOf(answer, {130, 10})))
            job.AddLine(Formatted(Translate("Merchant Identification: %10s\aTPA"), CutOf(answer, {130, 10})));
        job.AddCentredLine(kSeparator);
        job.AddCentredLine(Formatted(Translate("PURCHASE - CHIP %5s\aTPA"),
                                     CutOf(answer, {140, 2}) + "/" + CutOf(answer, {142, 2})));
        char line[160];
        std::snprintf(line, sizeof line, Translate("Card:%2s %20s Op.:%5s\aTPA"),
                      CutOf(answer, {144, 2}).c_str(), MaskCardNumber(CutOf(answer, {60, 20})).c_str(),
                      CutOf(answer, {146, 5}).c_str());
        job.AddLine(line);
        job.AddControl(PrintCode::LineFeed);
        job.AddCentredLine(CutOf(answer, {151, 20}));
        job.AddCentredLine(CutOf(answer, {171, 16}));
        job.AddLine(Formatted(Translate("Account/Authorization:%20s\aTPA"), CutOf(answer, {80, 20})));
        job.AddRightLine(CutOf(answer, {100, 20}));
        AmountLine(job, message_);
        free_text = 187;
    }
    if (free_text > 0) {
        const std::string flag = CutOf(answer, {120, 1});
        if (flag == "2" || flag == "3") {
            job.AddLine(Translate("Client Identification:\aTPA"));
            job.AddControl(PrintCode::LineFeed);
        }
        if (flag == "1" || flag == "3") {
            job.AddLine(Translate("Signature:\aTPA"));
            job.AddControl(PrintCode::LineFeed);
        }
        const std::string text = FreeText(answer, free_text);
        if (!text.empty()) job.AddTextBlock(text);
    }
    EndReceipt(job);
    PrintSlip(job, 2);  // the customer's and the merchant's copy
}

void Ingenico::PrintRefundReceipt(std::span<const uint8_t> answer) const {
    PrintJob job;
    StartReceipt(job, answer);
    const std::string id = CutOf(answer, {0, 4});
    if (!FieldIsZero(CutOf(answer, {121, 20})))
        job.AddLine(Formatted(Translate("Merchant Identification: %20s\aTPA"), CutOf(answer, {121, 20})));
    job.AddCentredLine(kSeparator);
    job.AddCentredLine(Translate("REFUND\aTPA"));
    const std::string date = CutOf(message_, {32, 8});
    const std::string time = CutOf(message_, {40, 6});
    const std::string when_date = date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2);
    const std::string when_time = time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
    char line[160];
    std::snprintf(line, sizeof line, Translate("Source: %8.8s    %10.10s %8.8s \aTPA"),
                  CutOf(message_, {24, 8}).c_str(), when_date.c_str(), when_time.c_str());
    job.AddLine(line);
    CardLines(job, answer);
    AmountLine(job, message_);
    if (id == "P261" && !IsBlank(CutOf(answer, {141, 20}))) job.AddRightLine(CutOf(answer, {141, 20}));
    EndReceipt(job);
    PrintSlip(job, 2);
}

void Ingenico::PrintOpenPeriodReceipt() const {
    PrintJob job;
    const std::span<const uint8_t> record = open_record_;
    StartReceipt(job, record);
    job.AddCentredLine(kSeparator);
    job.AddCentredLine(Translate("OPEN PERIOD\aTPA"));
    job.AddLine(
        Formatted(Translate("Card:               %20s\aTPA"), MaskCardNumber(CutOf(record, {52, 20}))));
    job.AddLine(Formatted(Translate("Merchant Account:        %15s\aTPA"), CutOf(record, {72, 15})));
    EndReceipt(job);
    PrintSlip(job, 1);
}

void Ingenico::PrintClosePeriodReceipt() const {
    PrintJob job;
    const std::span<const uint8_t> record = close_record_;
    StartReceipt(job, record);
    job.AddCentredLine(kSeparator);
    job.AddCentredLine(Translate("CLOSE PERIOD\aTPA"));
    job.AddLine(
        Formatted(Translate("Card:               %20s\aTPA"), MaskCardNumber(CutOf(record, {52, 20}))));
    job.AddLine(Formatted(Translate("Merchant Account:        %15s\aTPA"), CutOf(record, {72, 15})));
    const WireReader reader(record);
    // The announced counts are stepped over whole, so what follows them is read from its own place;
    // only lines wholly inside the answer are printed.
    const int operations = std::max(0, ingenico::CutNumber(reader, {87, 2}));
    const int contracts = std::max(0, ingenico::CutNumber(reader, {89, 2}));
    const int size = static_cast<int>(record.size());
    const int first_contract = 91 + operations * kOperationLine;
    const int total_at = first_contract + contracts * kContractLine;
    char line[200];
    if (operations > 0) {
        job.AddLine(Translate("  Operation    Nunber          Value    \aTPA"));
        for (int i = 0; i < std::min(operations, kMaxOperationLines); ++i) {
            const int at = 91 + i * kOperationLine;
            if (at + kOperationLine > size) break;
            std::snprintf(line, sizeof line, "  %10.10s    %03d   ## ### ###,## EUR ",
                          CutOf(record, {at, 10}).c_str(), ingenico::CutNumber(reader, {at + 10, 3}));
            job.AddLine(ingenico::FormatAmountMask(line, CutOf(record, {at + 13, 10}), '+'));
        }
    }
    if (contracts > 0) {
        job.AddLine(Translate("Contract   Nr.    Total Value   Discount\aTPA"));
        for (int i = 0; i < std::min(contracts, kMaxContractLines); ++i) {
            const int at = first_contract + i * kContractLine;
            if (at + kContractLine > size) break;
            std::snprintf(line, sizeof line, "%10s %03d ########,##^", CutOf(record, {at, 10}).c_str(),
                          ingenico::CutNumber(reader, {at + 10, 3}));
            const std::string total = ingenico::FormatAmountMask(line, CutOf(record, {at + 14, 10}),
                                                                 CutOf(record, {at + 13, 1})[0]);
            std::snprintf(line, sizeof line, "%27s ######,##^EU", total.c_str());
            job.AddLine(ingenico::FormatAmountMask(line, CutOf(record, {at + 25, 8}),
                                                   CutOf(record, {at + 24, 1})[0]));
        }
    }
    job.AddControl(PrintCode::LineFeed);
    // A total block the answer does not hold reads as blank.
    const std::string sign = CutOf(record, {total_at, 1});
    job.AddLine(ingenico::FormatAmountMask(Translate("TOTAL MOVE:             ########,##^ EUR\aTPA"),
                                           CutOf(record, {total_at + 1, 10}),
                                           sign[0] == ' ' ? '+' : sign[0]));
    const std::string total_line = CutOf(record, {total_at + 11, 15});
    if (!IsBlank(total_line)) job.AddRightLine(total_line);
    EndReceipt(job);
    PrintSlip(job, 1);
}
