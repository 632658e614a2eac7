#include "payments/netpay/netpay_slips.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "documents/templates/template_printing.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"

namespace netpay {

namespace {

// The fields of a purchase or refund answer that the slips print; missing fields read as blank.
struct SaleFields {
    std::string tml, period, transaction, date, time, card, validity, auth_code, amount;
    int card_read = -1;
    bool signature = false;
    std::vector<std::string> lines;

    explicit SaleFields(const WireReader& reply) {
        tml = reply.TextAt(kTml, 8);
        period = reply.TextAt(kPeriod, 6);
        transaction = reply.TextAt(kTransaction, 6);
        const std::string d = reply.TextAt(kDate, 8);
        if (d.size() == 8) date = d.substr(0, 4) + "/" + d.substr(4, 2) + "/" + d.substr(6, 2);
        const std::string t = reply.TextAt(kTime, 4);
        if (t.size() == 4) time = t.substr(0, 2) + ":" + t.substr(2, 2);
        if (const std::optional<uint8_t> read = reply.At(kCardRead)) card_read = *read;
        // Trailing blanks and NULs of the card field are padding.
        card = reply.TextAt(kCard, 20);
        while (!card.empty() && (card.back() == ' ' || card.back() == '\0')) card.pop_back();
        const std::string v = reply.TextAt(kValidity, 4);
        if (v.size() == 4) validity = v.substr(0, 2) + "/" + v.substr(2, 2);
        auth_code = reply.TextAt(kAuthCode, 6);
        signature = reply.At(kSignature).value_or(0) != 0;
        WireReader field(reply);
        if (field.Seek(kAmount))
            if (const std::optional<int64_t> cents = field.Digits(8))
                amount = FormatMoney(static_cast<double>(*cents) / 100).CStr();
        for (int i = 0; i < kTextLineCount; ++i) {
            const std::string line = reply.TextAt(kTextLines + i * kTextLineWidth, kTextLineWidth);
            if (!line.empty() && line != std::string(kTextLineWidth, ' ')) lines.push_back(line);
        }
    }
};

// The head of every slip: the network, the company's lines, the title, and the terminal's TML, date
// and hour. The sale slips leave a line free under the title.
void SlipHeader(PrintJob& job, const WireReader& reply, const char* title, bool line_after_title) {
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine(Translate("NETPAY NETWORK\aLEN 40"));
    const DocumentContext context;
    AddTemplateLine(job, String("\\no"), context);
    AddTemplateLine(job, String("\\ds"), context);
    AddTemplateLine(job, String(Translate("VAT number: \\nc\aLEN 29")), context);
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddDoubleCentredLine(title);
    if (line_after_title) job.AddControl(PrintCode::LineFeed);
    const SaleFields slip(reply);
    job.AddLine(TranslateFormat(Translate("Terminal TML: %s\aLEN 34"), slip.tml.c_str()).View());
    const String date = TranslateFormat(Translate("Date: %s\aLEN 12"), slip.date.c_str());
    job.AddLine(
        TranslateFormat(Translate("%s      Hour: %s\aLEN 19"), date.CStr(), slip.time.c_str()).View());
}

int64_t DigitsAt(const WireReader& reply, int offset, int width) {
    WireReader field(reply);
    if (!field.Seek(offset)) return 0;
    return field.Digits(width).value_or(0);
}

String Money(int64_t cents) { return FormatMoney(static_cast<double>(cents) / 100); }

}  // namespace

PrintJob SaleSlip(const WireReader& reply, const char* title, bool merchant) {
    PrintJob job;
    SlipHeader(job, reply, title, true);
    const SaleFields slip(reply);
    const String card = TranslateFormat(Translate("Card: %s\aLEN 10"), MaskCardNumber(slip.card).c_str());
    job.AddLine(TranslateFormat(Translate("%s VAL: %s\aLEN 11"), card.CStr(), slip.validity.c_str()).View());
    const String period = TranslateFormat(Translate("Period: %s\aLEN 13"), slip.period.c_str());
    job.AddLine(
        TranslateFormat(Translate("%s   Transaction: %s\aLEN 21"), period.CStr(), slip.transaction.c_str())
            .View());
    job.AddLine(TranslateFormat(Translate("Auth. Code: %s\aLEN 36"), slip.auth_code.c_str()).View());
    switch (slip.card_read) {
        case 0:
            job.AddLine(Translate("I.C. MAG\aLEN 40"));
            break;
        case 1:
            job.AddLine(Translate("I.C. Chip Card online\aLEN 40"));
            break;
        case 2:
            job.AddLine(Translate("I.C. Chip Card offline\aLEN 40"));
            break;
        default:
            break;
    }
    if (slip.card_read == 1 || slip.card_read == 2)
        for (const std::string& line : slip.lines) job.AddLine(line);
    job.AddControl(PrintCode::LineFeed);
    job.AddControl(PrintCode::DoubleOn);
    job.AddLine(TranslateFormat(Translate("Amount:   %10s\aL14"), slip.amount.c_str()).View());
    job.AddControl(PrintCode::DoubleOff);
    if (merchant && slip.signature) {
        job.AddControl(PrintCode::LineFeed);
        job.AddLine(Translate("Ass.____________________________________\aLEN 40"));
        job.AddControl(PrintCode::LineFeed);
    }
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddControl(PrintCode::EndDocument);
    return job;
}

PrintJob AccountReport(const WireReader& reply) {
    PrintJob job;
    SlipHeader(job, reply, Translate("ACCOUNT CLOSE/OPEN\aLEN 20"), false);
    job.AddControl(PrintCode::UnderlineOn);
    job.AddLine(Translate("Description      Nr                Total\aLEN 17-7-16"));
    job.AddControl(PrintCode::UnderlineOff);
    const int64_t payments = DigitsAt(reply, 52, 10), refunds = DigitsAt(reply, 65, 10);
    const int payment_count = static_cast<int>(DigitsAt(reply, 62, 3));
    const int refund_count = static_cast<int>(DigitsAt(reply, 75, 3));
    const int64_t total = DigitsAt(reply, 78, 10), commission = DigitsAt(reply, 88, 8);
    const int64_t collect = DigitsAt(reply, 96, 10);
    job.AddLine(TranslateFormat(Translate("Payments       %4d     %16s\aLEN 15-8-4"), payment_count,
                                Money(payments).CStr())
                    .View());
    job.AddLine(TranslateFormat(Translate("Refunds        %4d     %16s\aLEN 15-8-4"), refund_count,
                                Money(refunds).CStr())
                    .View());
    job.AddControl(PrintCode::LineFeed);
    String commission_text;
    if (commission != 0) {
        for (int row = 0; row < 10; ++row) {
            const int offset = 106 + row * 24;
            const std::optional<uint8_t> first = reply.At(offset);
            if (!first || *first == 0x10 || *first == 0x02) break;
            const std::string brand = reply.TextAt(offset, 6);
            job.AddLine(TranslateFormat(Translate("%6s     Total        %16s\aLEN 8-13-4"), brand.c_str(),
                                        Money(DigitsAt(reply, offset + 6, 10)).CStr())
                            .View());
            job.AddLine(TranslateFormat(Translate("           Commission   %16s\aLEN 11-13-4"),
                                        Money(DigitsAt(reply, offset + 16, 8)).CStr())
                            .View());
            job.AddControl(PrintCode::LineFeed);
        }
        commission_text = Money(commission);
    } else {
        const int64_t difference = total - collect;
        if (difference > 0 && difference <= total) commission_text = Money(difference);
    }
    job.AddLine(
        TranslateFormat(Translate("Total                   %16s\aLEN 24-4"), Money(total).CStr()).View());
    job.AddLine(
        TranslateFormat(Translate("Total Comission         %16s\aLEN 24-4"), commission_text.CStr()).View());
    job.AddLine(
        TranslateFormat(Translate("To Collect              %16s\aLEN 24-4"), Money(collect).CStr()).View());
    job.AddControl(PrintCode::LineFeed);
    job.AddCentredLine("*  *  *");
    job.AddControl(PrintCode::EndDocument);
    return job;
}

}  // namespace netpay
