// The Petrotec error and status texts, and its purchase receipt.
#include <cstdio>
#include <string>

#include "devices/protocol/card_mask.h"
#include "documents/jobs/print_job.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"
#include "payments/petrotec/petrotec.h"

namespace {

// The index is the terminal's error number, so the order is fixed and the null at 0 keeps the
// numbers in step. PetrotecErrorText lets through 1 to 10; a text added at the end needs that
// range widened.
constexpr const char* kErrorTexts[] = {
    nullptr,
    "Invalid command length\aTPA",
    "Invalid command code\aTPA",
    "Invalid command version\aTPA",
    "Not open\aTPA",
    "Terminal busy\aTPA",
    "Cancelled by the operator, client or POS\aTPA",
    "Currency code is different from the terminal's currency\aTPA",
    "Pinpad error\aTPA",
    "Card error\aTPA",
    "Generic error\aTPA",
};

// contains is looked for anywhere in the terminal's message; text is the key given to Translate.
struct StatusWord {
    const char* contains;
    const char* text;
};
constexpr StatusWord kStatusWords[] = {
    {"EM SERVIÇO", "In service\aTPA"},
    {"PAGAM. EFECTUADO", "Successful payment\aTPA"},
    {"VERIF ASSINATURA", "Successful payment. Verify signaturea\aTPA"},
    {"IDENTIF. CLIENTE", "Successful payment. Identify client\aTPA"},
    {"IDENTIF+ASSINAT.", "Successful payment. Verify signature and identify client\aTPA"},
};

// The result is cut at 255 characters, as snprintf keeps the last byte for the terminator.
// Arguments pass through C varargs, so strings must come as c_str() and numbers must match their
// format.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// An offset past the end gives an empty string, where substr would throw, and a short rest comes
// back as it is. With no terminal data stored the slip therefore gets empty parts instead of
// failing.
std::string Part(std::string_view text, size_t offset, size_t width) {
    if (offset >= text.size()) return std::string();
    return std::string(text.substr(offset, width));
}

// An empty text counts as blank too.
bool IsBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ') return false;
    return true;
}

}  // namespace

// The number is read from the start of text, so 005 followed by other characters gives the
// terminal busy text. A number outside 1 to 10 is reported as a refusal by the host.
String PetrotecErrorText(std::string_view text) {
    const int64_t code = LeadingNumber(text);
    if (code >= 1 && code <= 10) return String(Translate(kErrorTexts[code]));
    return String(Translate("Refused by host\aTPA"));
}

// The known phrases are tried in table order and the first one found wins. The blank test compares
// the whole text, so a shorter run of spaces does not pass it, and an unknown message gives an
// empty String.
String PetrotecStatusText(std::string_view text) {
    for (const StatusWord& word : kStatusWords)
        if (text.find(word.contains) != std::string_view::npos) return String(Translate(word.text));
    if (text == "                ")
        return String(Translate("Last transaction data returned with success\aTPA"));
    if (text.find("ACCEPTED") != std::string_view::npos) return String(Translate("Accepted\aTPA"));
    return String();
}

// Writes cents into the # places from right to left: 00001250 becomes 12,50 and 01234567 becomes
// 12 345,67. The comma and the space of the pattern stay where they are.
std::string PetrotecAmountLine(std::string_view amount) {
    std::string line = "              EUR:            ### ###,##";
    // A leading sign is dropped and does not appear on the receipt.
    if (!amount.empty() && (amount[0] == '+' || amount[0] == '-')) amount.remove_prefix(1);
    std::string digits;
    for (char c : amount)
        if (c >= '0' && c <= '9') digits.push_back(c);
    const size_t first = digits.find_first_not_of('0');
    // Leading zeros go first, then zeros are put back up to three digits so that small amounts
    // keep a whole euro place: 00000005 turns into 5, then 005, and prints as 0,05.
    digits = first == std::string::npos ? std::string() : digits.substr(first);
    while (digits.size() < 3) digits.insert(digits.begin(), '0');
    int next = static_cast<int>(digits.size()) - 1;
    for (int i = static_cast<int>(line.size()) - 1; i >= 0; --i) {
        if (line[i] != '#') continue;
        // Places left over on the left become spaces, which keeps the amount aligned to the right.
        line[i] = next >= 0 ? digits[next--] : ' ';
    }
    return line;
}

PrintJob PetrotecPurchaseSlip(const CutRecord& f, std::string_view data, std::string_view request,
                              PetrotecSlipSettings settings) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddControl(PrintCode::LineFeed);
    // The header comes from the stored status reply, so it is printed only while that status
    // counts as accepted.
    if (settings.status_ok) {
        job.AddCentredLine(Part(data, 39, 20));
        job.AddCentredLine(Part(data, 59, 20));
        if (settings.full) job.AddCentredLine(Part(data, 79, 20));
        job.AddCentredLine(Part(data, 99, 20));
        if (settings.full)
            job.AddLine(Format("Merchant Fiscal Number:        %9s", Part(data, 139, 9).c_str()));
        job.AddLine(Format("POS Identification:            %9s", Part(data, 148, 9).c_str()));
    }
    const std::string when = f.Text("responseDateTime");
    Log(LogCategory::Device, 4, "date: %s\r\n", when.c_str());
    // The fourteen characters are cut as 4, 2, 2 for the date and 2, 2, 2 for the time; with
    // separators that makes the 10 and 8 characters the formats below expect.
    const std::string date = Part(when, 0, 4) + "/" + Part(when, 4, 2) + "/" + Part(when, 6, 2);
    const std::string time = Part(when, 8, 2) + ":" + Part(when, 10, 2) + ":" + Part(when, 12, 2);
    const int period = static_cast<int>(f.Number("accountPeriodNumber"));
    const int transaction = static_cast<int>(f.Number("transactionSequenceNumber"));
    const int message = static_cast<int>(f.Number("messageNumber"));
    if (settings.full) {
        job.AddLine(Format("Date: %10.10s          Time: %8.8s", date.c_str(), time.c_str()));
        job.AddLine(Format("Period:%03d  Transaction:%03d  Message:%03d", period, transaction, message));
    } else {
        job.AddLine(Format("%10.10s %8.8s Per%03d Tr%03d Msg%03d", date.c_str(), time.c_str(), period,
                           transaction, message));
    }
    const std::string code = f.Text("commandCode");
    if (code == "P251") {
        const std::string retailer = f.Text("retailerIdentification");
        // A retailer number that is empty or reads as zero gets no line.
        if (!retailer.empty() && LeadingNumber(retailer) != 0)
            job.AddLine(Format("Merchant Identification: %20s", retailer.c_str()));
    }
    job.AddCentredLine("*  *  *");
    if (code == "P251" || code == "P151") job.AddCentredLine("PURCHASE");
    if (code == "P155") job.AddCentredLine("PURCHASE - CHIP");
    // The card number reaches paper as its last four digits.
    job.AddLine(Format("Card:               %20s", MaskCardNumber(f.Text("PAN")).c_str()));
    job.AddLine(Format("Account/Authorization:%20s", f.Text("SAN_Authorisation").c_str()));
    job.AddRightLine(f.Text("issuerName"));
    // The amount is taken from characters 16 to 23 of the request the till sent, not from the
    // reply; a request shorter than 24 characters leaves the line out.
    if (request.size() >= 24) job.AddLine(PetrotecAmountLine(request.substr(16, 8)));
    const std::string amount_text = f.Text("amountText");
    if (!IsBlank(amount_text)) job.AddRightLine(amount_text);
    const int64_t format = f.Number("receiptFormat");
    // The format works like two flags: 2 asks for the client's identification, 1 for a signature,
    // and 3 for both.
    if (format == 2 || format == 3) {
        job.AddLine("Client Identification:");
        job.AddControl(PrintCode::LineFeed);
    }
    if (format == 1 || format == 3) {
        job.AddLine("Signature:");
        job.AddControl(PrintCode::LineFeed);
    }
    // The field can hold 255 characters but at most 128 are printed. Tabs, vertical tabs and form
    // feeds are turned into line breaks before printing.
    std::string text = f.Text("textClientReceipt").substr(0, 128);
    for (char& c : text)
        if (c == '\t' || c == '\v' || c == '\f') c = '\n';
    job.AddTextBlock(text);
    if (settings.full) job.AddCentredLine("*  *  *");
    // This line is outside the status test above: without terminal data Part gives an empty text
    // and the slip still ends normally.
    job.AddCentredLine(Part(data, 119, 20));
    job.AddControl(PrintCode::EndDocument);
    return job;
}
