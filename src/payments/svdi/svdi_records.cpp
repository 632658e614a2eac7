// The SVDI request data texts, the reply tree and the readers of its values.
#include <cstdio>
#include <string>

#include "foundation/text/string.h"
#include "payments/svdi/svdi_terminal.h"

namespace {

// The letter is the code put into the request and is case-sensitive: 'P' is the polling command,
// 'p' the private-label print. The texts are literals, so pointers to them stay valid for the life
// of the program.
struct KindRow {
    char kind;
    const char* name;
    const char* trace;
};

// Every kind the service knows, with its name and its trace.
constexpr KindRow kKinds[] = {
    {'?', "Print Pinpad", "MSG_PINPAD_CHARACTERISTICS"},
    {'A', "Automatic Close & Open Period", "MSG_AUTOMATIC_CLOSE_OPEN_ACCOUNTING_PERIOD"},
    {'B', "Credit Authorization", "MSG_CREDIT_AUTHORISATION"},
    {'C', "Communication Test", "MSG_COMMUNICATION_TEST"},
    {'D', "Refund", "MSG_REFUND"},
    {'E', "Cancel Credit Authorization", "MSG_CANCEL_CREDIT_AUTHORISATION"},
    {'F', "Free Format Inquiry", "MSG_FREE_FORMAT_INQUIRY"},
    {'G', "Print Pending Reversal", "MSG_PRINT_PENDING_REVERSAL"},
    {'H', "Authorization", "MSG_AUTHORIZATION"},
    {'I', "Inquiry Last POS Transaction", "MSG_INQUIRY_LAST_POS_TRANSACTION"},
    {'K', "Purchase After Authorization", "MSG_PURCHASE_AFTER_AUTHORIZATION"},
    {'L', "Print Local Data", "MSG_PRINT_LOCAL_DATA"},
    {'M', "Maintenance Intervention", "MSG_MAINTENANCE_INTERVENTION"},
    {'N', "Pinpad Test", "MSG_PINPAD_TEST"},
    {'O', "Open Period", "MSG_OPEN_ACCOUNTING_PERIOD"},
    {'P', "Polling Command", "MSG_POLLING_COMMAND"},
    {'Q', "Service Payment", "MSG_SERVICE_PAYMENT"},
    {'R', "Print Offline Records", "MSG_PRINT_OFFLINE_RECORDS"},
    {'S', "Purchase", "MSG_PURCHASE"},
    {'T', "Print Last ICC Transaction", "MSG_PRINT_LAST_ICC_TRANSACTION_DATA"},
    {'U', "Upload Offline Records", "MSG_UPLOAD_OFFLINE_RECORDS"},
    {'V', "Close Period", "MSG_CLOSE_ACCOUNTING_PERIOD"},
    {'W', "Close & Open Period", "MSG_CLOSE_OPEN_ACCOUNTING_PERIOD"},
    {'Y', "Set Date & Time", "MSG_SET_DATE_TIME"},
    {'Z', "Repeat Last Receipt", "MSG_REPEAT_LAST_RECEIPT"},
    {'c', "Software Update", "MSG_SOFTWARE_UPDATE"},
    {'f', "Confirm Sale", "MSG_CONFIRM_SALE"},
    {'g', "Delete Pending Reversal", "MSG_DELETE_PENDING_REVERSAL"},
    {'h', "Change Supervisor PIN", "MSG_CHANGE_SUPERVISOR_PIN"},
    {'m', "Statement Inquiry", "MSG_STATEMENT_INQUIRY"},
    {'o', "Automatic Open Period", "MSG_AUTOMATIC_OPEN_ACCOUNTING_PERIOD"},
    {'p', "Print Private Label", "MSG_PRIVATE_LABEL"},
    {'r', "Delete Offline Records", "MSG_DELETE_OFFLINE_RECORDS"},
    {'s', "Balance Inquiry", "MSG_BALANCE_INQUIRY"},
    {'u', "Print Pending Authorization", "MSG_PRINT_PENDING_AUTHORIZATIONS"},
    {'v', "Automatic Close Period", "MSG_AUTOMATIC_CLOSE_ACCOUNTING_PERIOD"},
    {'x', "Customer Satisfaction Survey", "MSG_SATISFACTION_SURVEY"},
    {'y', "Delete Pending Authorization", "MSG_DELETE_PENDING_AUTHORIZATIONS"},
    {'z', "Activate Maintenance Menu", "MSG_ACTIVATE_MAINTENANCE_MENU"},
};

// Takes an int, so a value that matches no letter, including a negative one, finds no row and
// gives null. The two public lookups turn that into an empty text.
const KindRow* FindKind(int code) {
    for (const KindRow& row : kKinds)
        if (row.kind == code) return &row;
    return nullptr;
}

// Compares tags without regard to case, folding only a to z, so the result does not depend on the
// locale.
bool SameTag(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Skips leading spaces, then reads digits up to the first other character; no digits give 0 and a
// sign is not accepted. The bound stops reading once nine significant digits are in, which fits an
// int: "1234567890" gives 123456789.
int Number(std::string_view text) {
    int value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

void AddField(XmlNode* to, const FixedRecordItem& item) {
    if (to) to->AddText(String(std::string_view(item.tag)), item.value.c_str());
}

}  // namespace

const char* SvdiKindName(int code) {
    const KindRow* row = FindKind(code);
    return row ? row->name : "";
}

// An unknown code gives an empty text rather than null; TraceMessageKind tests the first character
// and then logs nothing.
const char* SvdiKindTrace(int code) {
    const KindRow* row = FindKind(code);
    return row ? row->trace : "";
}

// Fixed columns: pinpad in 8 digits, year in 4, the other parts in 2 each. Pinpad 1234 on 5 March
// 2024 at 14:07:09 gives "0000123420240305140709". The widths are minimums, so a longer number
// would push the later columns to the right before the cut.
std::string SvdiRefundData(int pinpad, int year, int month, int day, int hour, int minute, int second) {
    char text[64];
    std::snprintf(text, sizeof text, "%08d%04d%02d%02d%02d%02d%02d", pinpad, year, month, day, hour, minute,
                  second);
    return std::string(text).substr(0, kFixedDataSize);
}

// Entity 123 with reference 456789 starts "00123000456789"; the zeros after it fill the rest, and
// whatever passes kFixedDataSize is cut.
std::string SvdiServicePaymentData(int entity, int reference) {
    char text[64];
    std::snprintf(text, sizeof text, "%05d%09d0000000000", entity, reference);
    return std::string(text).substr(0, kFixedDataSize);
}

// Survey 3 with time-out 5, paid electronically, on 5 March 2024 at 14:07:09 gives "0305", "0",
// "20240305140709" and "000", joined without separators.
std::string SvdiSurveyData(int survey, int timeout, bool paid_electronically, int year, int month, int day,
                           int hour, int minute, int second) {
    char text[80];
    std::snprintf(text, sizeof text, "%02d%02d%01d%04d%02d%02d%02d%02d%02d000", survey, timeout,
                  paid_electronically ? 0 : 1, year, month, day, hour, minute, second);
    return std::string(text).substr(0, kFixedDataSize);
}

// The zeros go on the right, so option 2 becomes "2000..." and not a number padded on the left.
std::string SvdiOptionData(int option) {
    char text[32];
    std::snprintf(text, sizeof text, "%01d", option);
    std::string data(text);
    data.resize(kFixedDataSize, '0');
    return data;
}

// Turns the flat list of reply items into nested elements in one pass. Since the items carry no
// nesting, A030 picks the mode and the count fields say how many of the following items belong to
// a group. No item is dropped: what no group takes goes to "fields" of the current command.
XmlNode SvdiReplyTree(const FixedReply& reply) {
    XmlNode tree(String("data"));
    tree.AddInt(String("ret"), reply.code);
    tree.AddInt(String("siz"), static_cast<int>(reply.receipt.size()));
    XmlNode* command = tree.AddElement(String("command"));
    XmlNode* fields = command->AddElement(String("fields"));
    // Elements are held by unique_ptr in their parent, so these pointers stay good while siblings
    // are added.
    XmlNode* transactions = nullptr;
    XmlNode* contracts = nullptr;
    XmlNode* records = nullptr;
    XmlNode* transaction = nullptr;
    XmlNode* contract = nullptr;
    XmlNode* record = nullptr;
    // How many fields each group is still owed, not how many entries it has.
    int transaction_fields = 0, contract_fields = 0, record_fields = 0;
    bool transaction_mode = false, record_mode = false, has_message = false;
    for (const FixedRecordItem& item : reply.items) {
        const std::string_view tag = item.tag;
        if (tag == "A030") {
            // P142 turns on the transaction and contract groups, P108 the record group. Any other
            // message turns both off, and its items all land in "fields".
            transaction_mode = item.value.starts_with("P142");
            record_mode = !transaction_mode && item.value.starts_with("P108");
            // Each answer message starts a command; the fields before the first belong to it.
            if (has_message) {
                command = tree.AddElement(String("command"));
                fields = command->AddElement(String("fields"));
                // Without this reset the second message's items would be added to the groups of
                // the first.
                transactions = contracts = records = nullptr;
                transaction = contract = record = nullptr;
                transaction_fields = contract_fields = record_fields = 0;
            }
            has_message = true;
            AddField(fields, item);
            continue;
        }
        if (transaction_mode) {
            // The first A164 counts transactions of three fields each, the second contracts of
            // six. A value of "02" therefore means 6 transaction fields or 12 contract fields. A
            // later A164 opens nothing but is still kept in "fields".
            if (tag == "A164") {
                if (!transactions) {
                    transaction_fields = 3 * Number(item.value);
                    transactions = command->AddElement(String("transactions"));
                } else if (!contracts) {
                    contract_fields = 6 * Number(item.value);
                    contracts = command->AddElement(String("contracts"));
                }
                AddField(fields, item);
                continue;
            }
            // A054 starts a new transaction. The test for null also opens one when the group
            // begins with another tag, so that field is not lost.
            if (transaction_fields > 0 && (tag == "A054" || tag == "A052" || tag == "A053")) {
                --transaction_fields;
                if (tag == "A054" || !transaction)
                    transaction = transactions->AddElement(String("transaction"));
                AddField(transaction, item);
                continue;
            }
            // Transactions and contracts share A054, A052 and A053; only the count tells them
            // apart. A contract therefore starts only after the last owed transaction field has
            // been used up. Once both counts are spent, the same tags fall through to "fields".
            if (transaction_fields == 0 && contract_fields > 0 &&
                (tag == "A054" || tag == "A052" || tag == "A149" || tag == "A053" || tag == "A103")) {
                --contract_fields;
                // The entries have the same name as their parent. ReadPeriodTotals walks the
                // children without checking names, so it does not depend on this, but a lookup by
                // path would.
                if (tag == "A054" || !contract) contract = contracts->AddElement(String("contracts"));
                AddField(contract, item);
                continue;
            }
            AddField(fields, item);
            continue;
        }
        if (record_mode) {
            // Each record has two fields, so "03" announces six. Unlike A164, every A346 opens a
            // new "records" element.
            if (tag == "A346") {
                record_fields = 2 * Number(item.value);
                records = command->AddElement(String("records"));
                AddField(fields, item);
                continue;
            }
            if (record_fields > 0 && (tag == "A135" || tag == "A161" || tag == "A132" || tag == "A134")) {
                // A135 or A161 opens a record; A132 or A134 joins the open one.
                if (tag == "A135" || tag == "A161" || !record) record = records->AddElement(String("record"));
                --record_fields;
                AddField(record, item);
                continue;
            }
        }
        AddField(fields, item);
    }
    return tree;
}

// Reads at most length characters as whole cents: "0000012345" gives 123.45. The cut comes before
// spaces are skipped, so leading blanks use up the length. Blank text gives 0, and reading stops
// at the first character that is no digit.
double ParseCents(std::string_view text, int length, char sign) {
    if (length > 127) length = 127;
    if (length < 0) length = 0;
    text = text.substr(0, static_cast<size_t>(length));
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return 0;
    double value = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    value *= 0.01;
    if (negative) value = -value;
    // The outside sign is applied on top of one in the text, so "-500" with '-' gives 5.00. Any
    // sign other than '-' counts as plus.
    return sign == '-' ? -value : value;
}

// Counts from zero among the direct children: n = 1 gives the second A149 of a contract. Too few
// matches give an empty text, which the callers read as 0 or plus.
String NthFieldText(const XmlNode& element, std::string_view tag, int n) {
    for (const std::unique_ptr<XmlNode>& child : element.Children()) {
        if (!SameTag(child->Name().View(), tag)) continue;
        if (n-- == 0) return child->Text("");
    }
    return String();
}

// Only the first two characters count: "12345" gives 12 and " 7" gives 7.
int TwoDigitCount(std::string_view text) { return Number(text.substr(0, 2)); }

// Cuts at each three-byte separator and leaves it out. A last piece is added only if it has text,
// so "A", separator, "B", separator gives two pieces, while a leading separator gives an empty
// first one.
std::vector<std::string> SplitSvdiReceipts(std::string_view text) {
    static constexpr std::string_view kSeparator("\x1bt\x03", 3);
    std::vector<std::string> pieces;
    for (;;) {
        const size_t at = text.find(kSeparator);
        if (at == std::string_view::npos) {
            if (!text.empty()) pieces.emplace_back(text);
            return pieces;
        }
        pieces.emplace_back(text.substr(0, at));
        text.remove_prefix(at + kSeparator.size());
    }
}
