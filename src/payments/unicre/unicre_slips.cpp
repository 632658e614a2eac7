/*
 * Lays out the receipts that the till prints for the terminal, as print jobs of narrow text lines.
 * The purchase slip reads named fields from a reply that has already been cut, while the statement
 * and the last receipt pick their text out of the raw reply by position. Small helpers place a
 * line left, right or centred behind a common margin, and the slip builders decide which lines
 * appear. Nothing is printed here and no state is kept: each builder returns a job framed by a
 * start and an end of document, and the caller passes it on.
 */
#include "payments/unicre/unicre_slips.h"

#include <cstdio>
#include <cstdlib>

#include "devices/protocol/card_mask.h"
#include "documents/jobs/print_job.h"
#include "foundation/text/string_list.h"
#include "foundation/translation/translate.h"

namespace {

// Columns for text, not counting the eight spaces of kMargin, so a full line is 32 characters
// long.
constexpr int kArea = 24;
constexpr const char* kMargin = "        ";

// snprintf cuts the result at 599 characters and terminates it. The arguments pass through C
// varargs, so a std::string has to be given as c_str().
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char buffer[600];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// Does not cut or pad; callers keep to kArea through the widths in their formats.
void Left(PrintJob& job, const std::string& text) { job.AddLine(kMargin + text); }
// The width pads on the left and the precision keeps only the first 24 characters of a longer
// text.
void Right(PrintJob& job, const std::string& text) {
    job.AddLine(kMargin + Format("%*.*s", kArea, kArea, text.c_str()));
}
// Padding on the left to (n + 24) / 2 puts the text in the middle: "COMPRA" has n = 6, so the
// width is 15 and nine spaces come before it. From 24 characters on, the text starts at the margin
// and is cut.
void Centre(PrintJob& job, const std::string& text) {
    const int n = std::min(static_cast<int>(text.size()), kArea);
    job.AddLine(kMargin + Format("%*.*s", (n + kArea) / 2, kArea, text.c_str()));
}
void Blank(PrintJob& job) { job.AddControl(PrintCode::LineFeed); }

// Takes cents as digits, so "1250" becomes 12.50; an empty field gives 0 and prints as 0.00.
double Amount(const std::string& cents) { return std::strtod(cents.c_str(), nullptr) * 0.01; }

// Strips control characters as well as spaces. The cast to uint8_t keeps bytes above 127, such as
// those of accented letters, from counting as negative and being stripped.
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<uint8_t>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<uint8_t>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Puts separators between six pairs in the order they arrive: "250314093000" gives "25/03/14
// 09:30:00 GMT". Missing pairs stay empty while the separators remain, and no time zone is
// converted.
std::string DateLine(const std::string& pairs) {
    auto p = [&](size_t i) { return i * 2 < pairs.size() ? pairs.substr(i * 2, 2) : std::string(); };
    const std::string date = p(0) + "/" + p(1) + "/" + p(2);
    const std::string time = p(3) + ":" + p(4) + ":" + p(5);
    return Format("%8.8s %8.8s GMT", date.c_str(), time.c_str());
}

std::string Field(const std::string& reply, int offset, int width) {
    return Trim(M000Text(reply, offset, width));
}

}  // namespace

// Three things shape the slip: a P155 command code adds the aidName, tvr and tc lines, dcc adds
// the currency conversion parts, and tip adds its own block.
PrintJob UnicrePurchaseSlip(const CutRecord& f) {
    PrintJob job;
    const bool chip = f.Text("commandCode") == "P155";
    const bool dcc = f.Number("dcc") == 1;
    job.AddControl(PrintCode::StartDocument);
    Centre(job, f.Text("merchantName"));
    Centre(job, f.Text("addressInformation"));
    Blank(job);
    Centre(job, "COMPRA");
    Blank(job);
    Left(job, Format("ID COMERCIANTE:%09d", static_cast<int>(f.Number("merchantId"))));
    Left(job, Format("ID TERMINAL:%08d", static_cast<int>(f.Number("terminalId"))));
    Blank(job);
    Centre(job, DateLine(f.Text("dateTime")));
    Blank(job);
    // Only the last four digits of the card reach paper.
    const std::string card = f.Text("cardNumber");
    // The offset comes from the length of the full number, 12 for 16 digits, and is applied to the
    // masked text, so both must have the same length.
    const std::string last_four = MaskCardNumber(card).substr(card.size() > 4 ? card.size() - 4 : 0);
    Centre(job, Format("************%4s", last_four.c_str()));
    if (chip) Centre(job, f.Text("aidName"));
    Centre(job, f.Text("issuerName"));
    Centre(job, f.Text("cardholderName"));
    const int expiry = static_cast<int>(f.Number("cardExpiredDate"));
    // Splits a four-digit number into its halves: 2712 prints as 27/12.
    Left(job, Format("VALIDADE: %02d/%02d", expiry / 100, expiry % 100));
    if (dcc) {
        Blank(job);
        Left(job, "RETRIEVAL ID:");
        Right(job, Format("%18s", f.Text("retrievalId").c_str()));
        Left(job, "REFERENCE NO:");
        Right(job, Format("%14s", f.Text("referenceNo").c_str()));
        Blank(job);
    }
    Blank(job);
    // The label and number lines are sized to fill the 24 columns: 9 + 9 + 6 here, and 7 + 5 + 12
    // for the reference below.
    Left(job, Format("AUDIT NO:         %6s", f.Text("auditNumber").c_str()));
    Left(job, Format("REF NO:     %12s", f.Text("referenceNumber").c_str()));
    const std::string authorisation_format = Format("%16s: %%6s", Translate("NUM. AUTHORIZATION\aTPA"));
    Left(job, Format(authorisation_format.c_str(), f.Text("authorizationNumber").c_str()));
    if (chip) {
        Blank(job);
        Left(job, Format("TVR: %10s", f.Text("tvr").c_str()));
        Left(job, Format("TC: %16s", f.Text("tc").c_str()));
    }
    bool rate = false;
    const std::string currency = f.Text("exchangeRateForeignCurrency");
    if (dcc) {
        Blank(job);
        Left(job, "Valor LOCAL:");
        Left(job, Format("EUR        %12.2f", Amount(f.Text("localAmount"))));
        // rate stays false unless dcc is set and unit, rate and currency are all present. It also
        // governs the foreign tip and total further down, so those are not printed without a
        // currency to name.
        rate = f.Number("exchangeRateUnit") > 0 && f.Number("exchangeRateInverted") > 0 && !currency.empty();
        if (rate) {
            Left(job, "Taxa de CAMBIO");
            // A unit of 1 and an inverted rate of 92 print as 001, the currency, then 0.92EUR; the
            // rate arrives in hundredths.
            Left(job, Format("%3.3d %3s=%6.2fEUR", static_cast<int>(f.Number("exchangeRateUnit")),
                             currency.c_str(), static_cast<double>(f.Number("exchangeRateInverted")) * 0.01));
            const std::string commission_format = Format("%8s   %%12.2f", Translate("COMMISSION\aTPA"));
            Left(job, Format(commission_format.c_str(), Amount(f.Text("commision"))));
            Left(job, Format("MARK-UP : %2.2f%%", static_cast<double>(f.Number("markup")) * 0.01));
        }
    }
    if (f.Number("tip") == 1) {
        Blank(job);
        Left(job, "Valor Grat.:");
        if (rate)
            Right(job,
                  Format("%3s     %12.2f", currency.c_str(), Amount(f.Text("tipAmountInForeignCurrency"))));
        Right(job, Format("EUR     %12.2f", Amount(f.Text("tipAmountInLocalCurrency"))));
        Right(job, "---------------");
        Blank(job);
    }
    Left(job, Format("TOTAL      %12.2f", Amount(f.Text("totalAmount"))));
    if (rate) {
        Blank(job);
        Left(job, Translate("TOTAL Trans.Currency"));
        Right(job, Format("%3s     %12.2f", currency.c_str(), Amount(f.Text("totalTransactionsCurrency"))));
    }
    // A signature is asked for on a dcc purchase, or when the reply has something in
    // signatureLine.
    if (rate || dcc || !f.Text("signatureLine").empty()) {
        Blank(job);
        Left(job, "Assinatura");
        Left(job, "x_______________________");
    }
    if (dcc) {
        Blank(job);
        StringList lines = StringList::SplitLines(f.Text("dccdisclaimer"));
        // The disclaimer keeps its own line breaks; Left does not wrap it to 24 columns.
        for (int i = 0; i < lines.Count(); ++i) Left(job, lines[i].CStr());
    }
    job.AddControl(PrintCode::EndDocument);
    return job;
}

// The fields adjoin, each offset being the previous one plus its width: 29 + 24 = 53, 53 + 24 =
// 77, 77 + 15 = 92, and so on. Changing one width means moving every offset after it.
PrintJob UnicreStatementSlip(const std::string& r) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    Blank(job);
    Centre(job, Field(r, 29, 24));
    Centre(job, Field(r, 53, 24));
    Blank(job);
    Centre(job, "CONSULTA DE MOVIMENTOS");
    Blank(job);
    Left(job, Format("ID COMERCIANTE:%09d", static_cast<int>(LeadingNumber(Field(r, 77, 15)))));
    Left(job, Format("ID TERMINAL:%08d", static_cast<int>(LeadingNumber(Field(r, 92, 15)))));
    Centre(job, DateLine(Field(r, 107, 12)));
    Left(job, Format("AUDIT NO:         %6s", Field(r, 119, 6).c_str()));
    Left(job, Format("REF NO:     %12s", Field(r, 125, 12).c_str()));
    Blank(job);
    Left(job, "------------------------");
    Left(job, Format("Moeda Reconc.:       %3s", Field(r, 137, 3).c_str()));
    struct Section {
        const char* count;
        const char* amount;
        int at;
    };
    // Each section spans 29 characters, 5 for the count and 12 for each of two amounts, hence the
    // steps 140, 169, 198 and 227. The totals follow at 227 + 29 = 256.
    const Section sections[] = {
        {"N.Payment Credit:\aTPA", "Amount Payment Credit:\aTPA", 140},
        {"N.Payment Debit:\aTPA", "Amount Payment Debit:\aTPA", 169},
        {"N.Refunds:\aTPA", "Amount Refunds:\aTPA", 198},
        {"N.Cancelamentos:", "Valor Cancelamentos:", 227},
    };
    for (const Section& s : sections) {
        Blank(job);
        job.AddControl(PrintCode::RedOn);
        Left(job, Translate(s.count));
        job.AddControl(PrintCode::RedOff);
        Left(job, Format("                   %5s", Field(r, s.at, 5).c_str()));
        Left(job, Translate(s.amount));
        Left(job, Format("            %12.2f", Amount(Field(r, s.at + 5, 12))));
        Left(job, "Valor TSC:");
        Left(job, Format("            %12.2f", Amount(Field(r, s.at + 17, 12))));
    }
    Blank(job);
    job.AddControl(PrintCode::RedOn);
    Left(job, "Valor Total:");
    Left(job, Format("            %12.2f", Amount(Field(r, 256, 12))));
    Left(job, "Total TSC:");
    Left(job, Format("            %12.2f", Amount(Field(r, 268, 12))));
    Left(job, "Valor a Creditar:");
    Left(job, Format("            %12.2f", Amount(Field(r, 280, 12))));
    job.AddControl(PrintCode::RedOff);
    job.AddControl(PrintCode::EndDocument);
    return job;
}

// The receipt text begins at offset 107; a reply that ends there or earlier adds no text to the
// slip.
PrintJob UnicreLastReceiptSlip(const std::string& reply) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    std::string text = reply.size() > 107 ? reply.substr(107) : std::string();
    String lines_text = String(text).Replace("\r", "\r\n");
    StringList lines = StringList::SplitLines(lines_text.View());
    for (int i = 0; i < lines.Count(); ++i) {
        String line = lines[i];
        // Both marks are looked up before the replacements below remove them. A mark found
        // anywhere in a line applies to the whole line, and \x1b\x1a is removed without effect.
        const bool emphasised = line.View().find("\x1b\x19") != std::string_view::npos;
        const bool centred = line.View().find("\x1b\x17") != std::string_view::npos;
        if (emphasised) job.AddControl(PrintCode::RedOn);
        line = line.Replace("\x1b\x17", "").Replace("\x1b\x1a", "").Replace("\x1b\x19", "");
        const std::string plain = Trim(line.CStr());
        if (centred)
            Centre(job, plain);
        else
            Left(job, plain);
        // Sent after every line, emphasised or not, so red cannot run on into the next one.
        job.AddControl(PrintCode::RedOff);
    }
    job.AddControl(PrintCode::EndDocument);
    return job;
}

PrintJob UnicreRefundSlip() {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddControl(PrintCode::EndDocument);
    return job;
}
