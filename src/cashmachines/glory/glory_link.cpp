/*
 * Converts between the driver's values and the byte records exchanged with the Glory server,
 * without doing any input or output itself. Going out, denomination counts are held as reversed
 * digits in four-character slots, and BuildGloryRequest combines them with a mode and an amount
 * into a fixed-size request. Coming in, GloryStreamCutter takes one byte at a time and reports
 * when an event or reply is complete; its Record must be read before the next byte is fed. An
 * event's XML can then be summed by GloryEventCountedCents. The other functions read item numbers
 * and turn codes into display or trace text.
 */
#include "cashmachines/glory/glory_link.h"

#include <algorithm>
#include <string_view>

#include <strings.h>

#include "foundation/translation/translate.h"
#include "foundation/trees/xml_filters.h"
#include "foundation/trees/xml_node.h"

namespace {

constexpr size_t kParamsAt = 11;

struct CodeText {
    int code;
    const char* text;
};

// Return codes and machine states need separate tables because their numbers overlap: 0 is
// "Success" here and "INICIALIZE" among the states. These texts are also what GloryReturnText
// passes to Translate, so rewording one changes its translation key.
constexpr CodeText kReturnTexts[] = {
    {0, "Success"},
    {1, "Cancel"},
    {2, "Reset"},
    {3, "Occupied by other"},
    {4, "Occupation not available"},
    {5, "Not occupied"},
    {6, "Designation denomination shortage"},
    {9, "Shortage cancel"},
    {10, "No change"},
    {11, "Exclusive error"},
    {12, "Inventory error"},
    {13, "Change reset"},
    {15, "User authentication failure"},
    {16, "Number of session over"},
    {17, "Occupied by itself"},
    {20, "Session not available"},
    {21, "Invalid session"},
    {22, "Timeout"},
    {26, "Manual deposit disagreement"},
    {32, "Verification error"},
    {33, "Illegal denomination error"},
    {34, "Shortage STK error"},
    {35, "CI-Server communication error"},
    {40, "Invalid cassette number"},
    {41, "Improper cassette"},
    {98, "Parameter error"},
    {99, "Internal error"},
    {100, "Device error"},
    {101, "Partial payment"},
    {102, "Timeout on purchase"},
    {-1, "Soap Error"},
    {kGloryNoReply, "Error! Verify if the Glory server is online"},
};

constexpr CodeText kStateTexts[] = {
    {0, "INICIALIZE"},
    {1000, "IDLE"},
    {1500, "IDLE OCCUPY"},
    {2000, "DEPOSIT BUSY"},
    {2050, "DEPOSIT COUNTING"},
    {2055, "DEPOSIT END"},
    {2100, "WAIT STORE"},
    {2200, "STORE BUSY"},
    {2300, "STORE END"},
    {2500, "WAIT RETURN"},
    {2600, "COUNT BUSY"},
    {2610, "COUNT COUNTING"},
    {2700, "REPLENISH BUSY"},
    {3000, "DISPENSE BUSY"},
    {3100, "WAIT DESPENSE"},
    {4000, "REFILL"},
    {4050, "REFILL COUNTING"},
    {4055, "REFILL END"},
    {5000, "RESET"},
    {6000, "COLLECT BUSY"},
    {6500, "VERIFY BUSY"},
    {6600, "VERIFY COLLECT BUSY"},
    {7000, "INVENTORY CLEAR"},
    {7100, "INVENTORY ADJUST"},
    {8000, "DOWNLOAD BUSY"},
    {8100, "LOG READ BUSY"},
    {9100, "BUSY"},
    {9200, "ERROR"},
    {9300, "COM ERROR"},
    {9400, "WAIT FOR RESET"},
    {9500, "CONFIG ERROR"},
    {50000, "LOCKED BY OTHER SESSION"},
    {-1, "SOAP ERROR"},
};

// Returns null for an unlisted code, which the callers turn into an empty text.
const char* FindText(std::span<const CodeText> table, int code) {
    for (const CodeText& row : table)
        if (row.code == code) return row.text;
    return nullptr;
}

// A mode or kind digit, or byte 0 for a value outside the range.
char Digit(int value, int low, int high) {
    // With the range 0 to 2, the value 2 gives '2', while -1, the unset mode in
    // GloryRequestInputs, gives byte 0, which stays distinct from the digit '0' of a real mode 0.
    return value >= low && value <= high ? static_cast<char>('0' + value) : '\0';
}

std::string Zeros(int n) { return std::string(static_cast<size_t>(n), '0'); }

// A request's 22 parameter bytes: the given first ones, then zeros.
std::string Params(std::string_view head) {
    std::string params(head);
    // resize pads or cuts to 22: "01" becomes "01" followed by 20 zeros.
    params.resize(22, '0');
    return params;
}

std::string Groups(const GloryQuantities& quantities) {
    std::string text;
    // Sixteen groups of three digits make 48 characters. A slot holds its last digit first and is
    // read backwards, so a count of 25, stored as "5200", goes out as "025". Groups beyond the
    // driver's 11 slots are sent as "000".
    for (int group = 0; group < kGloryGroups; ++group) {
        if (group >= kGlorySlots) {
            text += "000";
            continue;
        }
        const char* slot = quantities.data() + group * 4;
        text += slot[2];
        text += slot[1];
        text += slot[0];
    }
    return text;
}

}  // namespace

// Fills with the character '0', not byte 0. A value-initialised GloryQuantities holds zero bytes,
// which Groups would copy into the request as they are, so clear the slots before setting single
// ones.
void ClearGloryQuantities(GloryQuantities& quantities) { quantities.fill('0'); }

void SetGloryQuantity(GloryQuantities& quantities, int slot, int count) {
    if (slot < 0 || slot >= kGlorySlots) return;
    char* digits = quantities.data() + slot * 4;
    std::fill(digits, digits + 4, '0');
    count = std::clamp(count, 0, 9999);
    // A count of 120 is written as '0', '2', '1', '0'. The loop stops when the count runs out, and
    // the fill above has already supplied the remaining zeros.
    for (int i = 0; i < 4 && count > 0; ++i, count /= 10) digits[i] = static_cast<char>('0' + count % 10);
}

int GloryQuantity(const GloryQuantities& quantities, int slot) {
    if (slot < 0 || slot >= kGlorySlots) return 0;
    const char* digits = quantities.data() + slot * 4;
    int count = 0;
    // Reads the same three digits that Groups sends, so a stored 1234 is returned as 234. A
    // character that is not a digit counts as 0, which makes untouched zero-byte slots read as 0.
    for (int i = 2; i >= 0; --i)
        count = count * 10 + (digits[i] >= '0' && digits[i] <= '9' ? digits[i] - '0' : 0);
    return count;
}

GloryRequest BuildGloryRequest(GloryMsg kind, const GloryRequestInputs& in) {
    // Kinds without a case below, such as Cancel, Status and GetFund, go out with these defaults.
    char mode = '0';
    int64_t cents = 0;
    std::string params = Zeros(22);
    switch (kind) {
        case GloryMsg::Purchase:
            mode = '1';
            cents = in.amount_cents;
            break;
        case GloryMsg::Return:
            mode = in.level_inventory ? '1' : '0';
            cents = in.amount_cents;
            // Quantities accompany a return only when it levels the inventory; otherwise the
            // parameters stay 22 zeros and the amount alone describes it.
            if (in.level_inventory) params = Groups(in.quantities);
            break;
        case GloryMsg::Day:
            mode = Digit(in.end_day_mode, 0, 2);
            // Only the collect-balance mode sends an amount; the other end-of-day modes send 0
            // even if the inputs hold one.
            cents = in.end_day_mode == kGloryCollectBalance ? in.amount_cents : 0;
            params = Params("1");
            break;
        case GloryMsg::Exchange:
            mode = Digit(in.exchange_mode, 0, 2);
            cents = in.amount_cents;
            params = Groups(in.quantities);
            break;
        case GloryMsg::SetFund:
        case GloryMsg::SetWatermark:
            params = Groups(in.quantities);
            break;
        case GloryMsg::Replenish:
            if (in.replenish_open) params = Params("01");
            break;
        case GloryMsg::Collect:
            params = Params(in.level_inventory ? "1" : "01");
            break;
        case GloryMsg::Options:
            // Mode 0 keeps the 22 zeros, mode 2 puts '2' first, and another value, including the
            // unset -1, puts byte 0 first. The explicit length 1 is needed because a view made
            // from the plain literal would end at that zero byte and be empty.
            if (in.options_mode == 2)
                params = Params("2");
            else if (in.options_mode != 0)
                params = Params(std::string_view("\0", 1));
            break;
        case GloryMsg::Unlock:
            params = Params(in.unlock_rcw ? "11" : "01");
            break;
        case GloryMsg::Inventory:
            params = Params(std::string(1, Digit(in.inventory_kind, 1, 5)));
            break;
        case GloryMsg::SetEndpoint: {
            // The address field is 15 bytes, padded with zero bytes and not with '0' characters,
            // which would read as part of the address. A longer text is cut at 15, and seven zeros
            // bring the total to 22.
            params.assign(15, '\0');
            params.replace(0, std::min<size_t>(in.glory_ip.size(), 15), in.glory_ip.substr(0, 15));
            params += Zeros(7);
            break;
        }
        case GloryMsg::SetTimeout: {
            // The limit of 999 keeps the value in three digits: 75 seconds goes out as "075",
            // followed by 19 zeros.
            const int seconds = std::clamp(in.timeout_seconds, 0, 999);
            params = {static_cast<char>('0' + seconds / 100), static_cast<char>('0' + seconds / 10 % 10),
                      static_cast<char>('0' + seconds % 10)};
            params += Zeros(19);
            break;
        }
        default:
            break;
    }
    GloryRequest request{};
    // The record has eight digits for the amount, so larger values are held at 99999999 and
    // negative ones become 0.
    const int64_t amount = std::clamp<int64_t>(cents, 0, 99999999);
    // On failure the record is cleared, so a partly written request is not returned; its first
    // byte is then that of GloryMsg::None.
    if (!WriteFixedRequestHead(request, static_cast<char>(kind), mode, amount, params)) request.fill(0);
    return request;
}

GloryStreamCutter::Completed GloryStreamCutter::Feed(uint8_t byte) {
    // A finished record is kept until the next byte arrives, which starts a new one. That is why
    // Record can be read after Feed returns, and why Count still gives the full size until then.
    if (completed_size_ > 0) {
        completed_size_ = 0;
        count_ = 0;
    }
    // The first byte alone fixes the kind, and with it the expected length; an 'X' further on in a
    // record is ordinary data.
    if (count_ == 0) event_ = byte == 'X';
    buffer_[static_cast<size_t>(count_++)] = byte;
    if (event_ && count_ == kGloryEventSize) {
        completed_size_ = kGloryEventSize;
        return Completed::Event;
    }
    if (!event_ && count_ == kGloryReplySize) {
        completed_size_ = kGloryReplySize;
        return Completed::Reply;
    }
    return Completed::Nothing;
}

std::span<const uint8_t> GloryStreamCutter::Record() const {
    return std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(completed_size_));
}

void GloryStreamCutter::Reset() {
    // A partly received record is dropped, and the next byte fed is taken as the first of a new
    // record.
    count_ = 0;
    completed_size_ = 0;
    event_ = false;
    buffer_.fill(0);
}

std::optional<int64_t> GloryEventCountedCents(std::span<const uint8_t> event, GloryMsg pending) {
    const char* counter = nullptr;
    if (pending == GloryMsg::Purchase || pending == GloryMsg::Exchange)
        counter = "eventDepositCountMonitor";
    else if (pending == GloryMsg::Replenish)
        counter = "eventReplenishCountChange";
    // Nine bytes are the least that allow reading byte 8 and starting the text behind it.
    if (!counter || event.size() < 9) return std::nullopt;
    // The text starts at byte 8, or at byte 9 if byte 8 is zero. It ends at the next zero byte, or
    // at the end of the record if there is none.
    const size_t from = event[8] == 0 ? 9 : 8;
    const auto* text = reinterpret_cast<const char*>(event.data() + from);
    const size_t length = std::find(event.begin() + static_cast<std::ptrdiff_t>(from), event.end(), 0) -
                          (event.begin() + static_cast<std::ptrdiff_t>(from));
    const String xml = NormalizeXmlText(String(std::string_view(text, length)));
    const std::optional<XmlNode> tree = XmlNode::Parse(xml.View(), {true, true});
    if (!tree) return std::nullopt;
    // The cashier event is the document's root element or a child of it.
    const std::string inner = std::string("__VALUE__.") + counter + ".__VALUE__";
    const XmlNode* counted = tree->Find("__VALUE__.GlyCashierEvent." + inner);
    // The inner path is tried from the root only when the root itself is the cashier event,
    // compared without regard to case.
    if (!counted && strcasecmp(tree->Name().CStr(), "GlyCashierEvent") == 0) counted = tree->Find(inner);
    if (!counted) return std::nullopt;
    // Each child adds its face value times its pieces: 3 pieces of 500 and 2 of 50 give 1600
    // cents. A missing number counts as 0, so a counter without children gives 0, not nullopt.
    int64_t cents = 0;
    for (const auto& child : counted->Children()) {
        const int64_t face = child->GetInt("__ATTRIBUTE__.fv", 0);
        const int64_t pieces = child->GetInt("__VALUE__.Piece.__VALUE__", 0);
        cents += face * pieces;
    }
    return cents;
}

int64_t GloryItemNumber(const std::string& value) {
    int64_t number = 0;
    bool negative = false;
    size_t i = 0;
    while (i < value.size() && value[i] == ' ') ++i;
    // One sign at most is consumed, whether '-' or '+'.
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    // Reading stops at the first character that is not a digit, so "20x" gives 20. The bound is
    // tested before each step, so the number cannot pass 999999999999 and a long text cannot
    // overflow; further digits are ignored.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9' && number < 100000000000LL; ++i)
        number = number * 10 + (value[i] - '0');
    return negative ? -number : number;
}

String GloryReturnText(int code) {
    const char* text = FindText(kReturnTexts, code);
    return text ? String(Translate(text)) : String();
}

// Unlike the return texts, state names are not translated. An unknown state gives an empty text.
String GloryStateText(int code) {
    const char* text = FindText(kStateTexts, code);
    return text ? String(text) : String();
}

const char* GloryRequestName(GloryMsg kind) {
    // With no default label, compilers that check enum switches can point out a newly added kind;
    // values outside the enum fall through to the empty text below.
    switch (kind) {
        case GloryMsg::Replenish:
            return " * MSG_REPLENISH *";
        case GloryMsg::Collect:
            return " * MSG_COLLECT *";
        case GloryMsg::Options:
            return " * MSG_OPTIONS *";
        case GloryMsg::Unlock:
            return " * MSG_UNLOCK *";
        case GloryMsg::Purchase:
            return " * MSG_PURCHASE *";
        case GloryMsg::Inventory:
            return " * MSG_INVENTORY *";
        case GloryMsg::Cancel:
            return " * MSG_CANCEL *";
        case GloryMsg::Return:
            return " * MSG_RETURN *";
        case GloryMsg::Day:
            return " * MSG_DAY *";
        case GloryMsg::Status:
            return " * MSG_STATUS *";
        case GloryMsg::Exchange:
            return " * MSG_EXCHANGE *";
        case GloryMsg::SetEndpoint:
            return " * MSG_SET_ENDPOINT *";
        case GloryMsg::SetFund:
            return " * MSG_SET_FUND *";
        case GloryMsg::SetTimeout:
            return " * MSG_SET_TIMEOUT *";
        case GloryMsg::SetWatermark:
            return " * MSG_SET_WATERMARK *";
        case GloryMsg::GetFund:
            return " * MSG_GET_FUND *";
        case GloryMsg::GetWatermark:
            return " * MSG_GET_WATERMARK *";
        case GloryMsg::None:
            return " * MSG_NONE *";
    }
    return "";
}

const char* GloryResultName(GloryResult result) {
    // The order must follow GloryResult exactly, since the enum value is the index: Options is 15
    // and selects "GLORY_OPTIONS". A result inserted in the enum needs its name at the same
    // position.
    constexpr const char* kNames[] = {
        "GLORY_NONE",       "GLORY_PURCHASE",      "GLORY_TIMEOUT",       "GLORY_ERROR",
        "GLORY_REPLENISH",  "GLORY_COLLECT",       "GLORY_INVENTORY",     "GLORY_RBW_UNLOCK",
        "GLORY_RCW_UNLOCK", "GLORY_ERROR_PLUGIN",  "GLORY_RETURN",        "GLORY_CANCEL",
        "GLORY_DAY",        "GLORY_SET_TIMEOUT",   "GLORY_SET_ENDPOINT",  "GLORY_OPTIONS",
        "GLORY EXCHANGE",   "GLORY GET WATERMARK", "GLORY SET WATERMARK", "GLORY_STATUS",
        "GLORY_SET_FUND",   "GLORY_GET_FUND",
    };
    // A negative value becomes a very large index in this cast, so the one comparison below
    // rejects values on both sides of the range.
    const auto index = static_cast<size_t>(result);
    return index < std::size(kNames) ? kNames[index] : "";
}
