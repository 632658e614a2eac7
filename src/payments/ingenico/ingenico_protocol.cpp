/*
 * Writes the fixed-width request fields and reads answers by position. An answer's first four
 * characters give its group through GroupOf, and that group decides where ResultCode and IsSuccess
 * look for the result. The cutters then take fields by offset and width from the same answer,
 * whether or not it is long enough, and the text functions turn result texts and codes into
 * translated reasons. What lasts between calls is the request number source and the generator
 * behind its default.
 */
#include "payments/ingenico/ingenico_protocol.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "devices/protocol/card_mask.h"
#include "foundation/translation/translate.h"

namespace ingenico {

namespace {

// The generator is seeded once, on the first call, and then advances. The remainder runs from 0 to
// 998, and two calls may give the same number.
int DefaultNumber() {
    static std::minstd_rand generator(std::random_device{}());
    return static_cast<int>(generator() % 999);
}

// Never null: SetRequestNumberSource puts DefaultNumber back when given null, so RequestNumber
// calls it unchecked.
int (*g_number_source)() = DefaultNumber;

struct IdRow {
    const char* id;
    AnswerGroup group;
};
// In the order the ids are compared.
constexpr IdRow kIds[] = {
    {"M000", AnswerGroup::Status},      {"P151", AnswerGroup::Purchase},
    {"P051", AnswerGroup::Purchase},    {"P251", AnswerGroup::Purchase},
    {"P155", AnswerGroup::Purchase},    {"P101", AnswerGroup::OpenPeriod},
    {"P102", AnswerGroup::OpenPeriod},  {"P001", AnswerGroup::OpenPeriod},
    {"P142", AnswerGroup::ClosePeriod}, {"P042", AnswerGroup::ClosePeriod},
    {"P161", AnswerGroup::Refund},      {"P261", AnswerGroup::Refund},
    {"P061", AnswerGroup::Refund},      {"M001", AnswerGroup::KeepAlive},
    {"M00E", AnswerGroup::Error},       {"M004", AnswerGroup::ReceiptText},
    {"M005", AnswerGroup::MenuResult},  {"M020", AnswerGroup::Confirmation},
};

// A null reason marks the text whose reason SuccessText chooses by verify_fixed.
struct TextRow {
    const char* terminal;
    const char* reason;
};

}  // namespace

FrameRule LinkRule() {
    FrameRule rule;
    rule.shape = FrameShape::Delimited;
    rule.start = ctl::kStx;
    rule.end = ctl::kEtx;
    rule.check.kind = CheckKind::Xor8;
    rule.check.covers_end = true;
    rule.max_size = 1021;
    return rule;
}

// An answer_seconds of 0 or less means 240 seconds, giving 240000 ms.
ExchangeOptions LinkOptions(int answer_seconds) {
    ExchangeOptions options;
    options.sends = 3;
    options.ack_ms = 4000;
    options.answer_ms = (answer_seconds > 0 ? answer_seconds : 240) * 1000;
    options.ack_pause_ms = 100;
    options.ack_resets_attempts = false;
    options.outside_answer = FrameOutsideAnswer::Nak;
    return options;
}

// The remainder is taken again so that a replaced source also fits three digits: 1000 becomes 1.
// It keeps a minus sign, so a source must not return negative numbers.
int RequestNumber() { return g_number_source() % 999; }
void SetRequestNumberSource(int (*source)()) { g_number_source = source ? source : DefaultNumber; }

// The fields have no separators, so the order and widths of these writes are the layout: 4 + 2 + 1
// + 3 + 2 + 4 = 16 bytes.
void WriteRequestHead(WireWriter& out, std::string_view id, std::string_view kind, char print,
                      std::string_view station) {
    out.FixedText(id, 4);
    out.FixedText(kind, 2, '0');
    out.U8(static_cast<uint8_t>(print));
    (void)out.Digits(RequestNumber(), 3);
    out.FixedText(station, 2, '0');
    out.Text("9782");
}

// The limit is tested on the converted cents, where 99999999 is the largest eight-digit value.
// Callers must check for -1 before writing the field.
int64_t AmountCents(double value) {
    const int64_t cents = MoneyToCents(value);
    if (cents < 0 || cents > 99999999) return -1;
    return cents;
}

// The ids in the table are distinct, so the first match is the only one.
AnswerGroup GroupOf(const WireReader& answer) {
    const std::string id = answer.TextAt(0, 4);
    for (const IdRow& row : kIds)
        if (id == row.id) return row.group;
    return AnswerGroup::Unknown;
}

int ResultOffset(AnswerGroup group) {
    switch (group) {
        case AnswerGroup::Status:
        case AnswerGroup::Error:
        case AnswerGroup::MenuResult:
        case AnswerGroup::Confirmation:
            return 4;
        // KeepAlive, ReceiptText and Unknown also land here, as does a new group until it is
        // listed above.
        default:
            return 10;
    }
}

std::optional<int> ResultCode(const WireReader& answer, AnswerGroup group) {
    const std::string digits = answer.TextAt(ResultOffset(group), 3);
    // Without this check a field cut short to "00" could be read as the number 0, the same value
    // as success.
    if (digits.size() != 3) return std::nullopt;
    WireReader field{std::string_view(digits)};
    const std::optional<int64_t> value = field.Digits(3);
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

bool IsSuccess(const WireReader& answer, AnswerGroup group) {
    // Comparing text needs no parsing, and a field that is short or blank simply differs from
    // "000".
    return answer.TextAt(ResultOffset(group), 3) == "000";
}

// Base 0 lets the prefix choose the notation: "12" gives 12, "0x1F" gives 31 and "017" gives 15.
// Parsing stops at the first character that does not fit, so a body starting with a letter, such
// as "P151", gives 0.
long ErrorCodeBody(const WireReader& answer) {
    const std::string text = answer.TextAt(0, answer.Size());
    const long value = std::strtol(text.c_str(), nullptr, 0);
    return value > 0 ? value : 0;
}

// The text starts as blanks and is overwritten byte by byte, so stopping early leaves the rest
// blank. With offset 10 and width 3, a 12-byte answer gives two characters and one blank. A width
// of 0 or less gives an empty text.
std::string Cut(std::span<const uint8_t> answer, Field field) {
    std::string text(static_cast<size_t>(field.width > 0 ? field.width : 0), ' ');
    for (int i = 0; i < field.width; ++i) {
        const int at = field.offset + i;
        if (at < 0 || at >= static_cast<int>(answer.size())) break;
        const uint8_t byte = answer[static_cast<size_t>(at)];
        // The byte is compared unsigned, so values from 0x80 up are kept; as a signed char they
        // would turn into blanks.
        if (byte >= 0x20) text[static_cast<size_t>(i)] = static_cast<char>(byte);
    }
    return text;
}

// Keep this in step with the span overload: the end of the answer shows here as At returning no
// value.
std::string Cut(const WireReader& answer, Field field) {
    std::string text(static_cast<size_t>(field.width > 0 ? field.width : 0), ' ');
    for (int i = 0; i < field.width; ++i) {
        const std::optional<uint8_t> byte = answer.At(field.offset + i);
        if (!byte) break;
        if (*byte >= 0x20) text[static_cast<size_t>(i)] = static_cast<char>(*byte);
    }
    return text;
}

std::string CutTrimmed(const WireReader& answer, Field field) {
    std::string text = Cut(answer, field);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Reading stops at the first non-digit, so "12 34" gives 12.
int CutNumber(const WireReader& answer, Field field) {
    const std::string text = CutTrimmed(answer, field);
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Tested after the digit is added, so the largest result is 999999999, which still fits an
        // int.
        if (value > 99999999) break;
    }
    return value;
}

// Rows are tried in order and match anywhere within the first 16 bytes, and the blank and
// "ACCEPTED" checks come only after them.
String SuccessText(std::string_view text, bool keep_unknown, bool verify_fixed) {
    const std::string sixteen(text.substr(0, 16));
    static constexpr TextRow kTexts[] = {
        {"EM SERVIÇO", "In service\aTPA"},
        {"PAGAM. EFECTUADO", "Successful payment\aTPA"},
        {"VERIF ASSINATURA", nullptr},
        {"IDENTIF. CLIENTE", "Successful payment. Identify client\aTPA"},
        {"IDENTIF+ASSINAT.", "Successful payment. Verify signature and identify client\aTPA"},
    };
    for (const TextRow& row : kTexts) {
        if (sixteen.find(row.terminal) == std::string::npos) continue;
        if (!row.reason)
            return String(Translate(verify_fixed ? "Successful payment. Verify signature\aTPA"
                                                 : "Successful payment. Verify signaturea\aTPA"));
        return String(Translate(row.reason));
    }
    // The size test matters because an empty or shorter blank text also has no non-blank
    // character, yet must not count as returned transaction data.
    if (sixteen.size() == 16 && sixteen.find_first_not_of(' ') == std::string::npos)
        return String(Translate("Last transaction data returned with success\aTPA"));
    if (sixteen.find("ACCEPTED") != std::string::npos) return String(Translate("Accepted\aTPA"));
    return keep_unknown ? String(std::string_view(sixteen)) : String();
}

String ErrorText(int code) {
    static constexpr const char* kTexts[] = {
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
    // The code is the index into kTexts, so the upper bound must grow with the table. The lower
    // bound keeps out the null entry at 0; 0 and negative codes get the host refusal like those
    // above 10.
    if (code >= 1 && code <= 10) return String(Translate(kTexts[code]));
    return String(Translate("Refused by host\aTPA"));
}

// The digits of an amount in cents placed into a mask from its end: '#' takes a digit (or a blank
// when none is left), '^' the sign; at least three digits show, so 0,05 keeps its 0.
std::string FormatAmountMask(std::string_view mask, std::string_view digits, char sign) {
    // A sign leading the digits replaces the sign argument, then leading zeros are dropped and the
    // value is padded back to three digits. With mask "^###,##", digits "00000005" and '+', the
    // value becomes "005" and the result "+  0,05".
    size_t skipped = 0;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        sign = digits[0];
        skipped = 1;
    }
    while (skipped < digits.size() && digits[skipped] == '0') ++skipped;
    const std::string_view shown = digits.substr(std::min(skipped, digits.size()));
    std::string value(shown);
    while (value.size() < 3) value.insert(value.begin(), '0');
    std::string out(mask);
    int next = static_cast<int>(value.size()) - 1;
    // Filling runs from the right so that cents meet the mask's end. The mask needs enough '#'
    // places, since surplus leading digits are left out: "123456" in "^###,##" shows 234,56.
    for (int i = static_cast<int>(out.size()) - 1; i >= 0; --i) {
        char& c = out[static_cast<size_t>(i)];
        if (c == '#') {
            c = next >= 0 ? value[static_cast<size_t>(next--)] : ' ';
        } else if (c == '^') {
            c = sign;
        }
    }
    return out;
}

// Uses Cut, not CutTrimmed, so the masking gets the field at its full width, blanks included.
std::string MaskedCard(const WireReader& answer, Field field) { return MaskCardNumber(Cut(answer, field)); }

}  // namespace ingenico
