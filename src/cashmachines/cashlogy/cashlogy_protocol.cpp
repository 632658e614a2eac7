/*
 * Builds the text of each Cashlogy command and takes the '#'-separated replies apart, with no
 * input, output or state of its own. A command's enum value picks one table row, which gives both
 * the text to send and the name for the log. For a reply, CheckCashlogyReply decides whether the
 * collected bytes are whole and which status they carry. CashlogyReplyBody then cuts off the
 * status word, and the other readers take numbers, inventory, dispensed amounts or error data from
 * what is left. Those readers expect the body with its leading '#' still in place.
 */
#include "cashmachines/cashlogy/cashlogy_protocol.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

struct CommandRow {
    const char* name;
    const char* text;  // printf form; at most one argument
};

// Row indexes this table with the enum value, so the rows must keep the order of CashlogyCommand.
// The empty first row also answers for values beyond the end.
constexpr CommandRow kCommands[] = {
    {"", ""},
    {"STARTUP", "#I#"},
    {"START_ACCEPTANCE", "#B#0#0#0#"},
    {"SEE_AMOUNT_ACCEPTANCE", "#Q#"},
    {"STOP_ACCEPTANCE", "#J#"},
    {"DISPENSE", "#P#%d#0#0#0#"},
    {"CLOSE", "#E#"},
    {"CANCEL", "#!#"},
    {"ADD_CHANGE", "#A#2#"},
    {"COMPLETE_EMPTYING", "#V#2#0#"},
    {"MAINTENANCE", "#W#%d#"},
    {"RESET", "#Z#"},
    {"AMOUNT_ALL_VALUES", "#Y#"},
    {"DISPENSE_BY_DENOMINATION", "#U#%s#0#0#0#"},
    {"EMPTY_STACKER", "#S#2#"},
    {"ERROR", "#?#"},
    {"ERROR_DETAILS", "#?#%d#"},
};

const CommandRow& Row(CashlogyCommand command) {
    const auto index = static_cast<size_t>(command);
    return index < std::size(kCommands) ? kCommands[index] : kCommands[0];
}

// Removing the hashes also joins neighbouring fields, "#12#34#" becoming "1234", so this suits
// bodies with a single field.
std::string WithoutHashes(std::string_view body) {
    std::string text;
    for (char c : body)
        if (c != '#') text += c;
    return text;
}

int32_t Decimal(std::string_view text) {
    // strtol needs a terminating zero, which a string_view doesn't promise, hence the copy. Text
    // that doesn't start with a number gives 0.
    const std::string copy(text);
    return static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

// A count written as a C integer literal (decimal, 0x hexadecimal or 0 octal).
int32_t Literal(std::string_view text) {
    const std::string copy(text);
    // Base 0 lets the prefix choose: "10" is 10, "0x10" is 16 and "010" is 8.
    return static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 0));
}

// Empty parts in the middle are kept but one after the last separator is not: "a,,b," gives "a",
// "" and "b". The parts point into the given text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        // Without this break npos + 1 would wrap to 0, nothing would be removed and the loop would
        // never end.
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return parts;
}

struct Item {
    int32_t cents = 0;
    int32_t count = 0;
};

// Reads a list such as "50:3,200:10" as value and count pairs. A part without a colon gets the
// count 0, and decimals in the value are cut off.
std::vector<Item> Items(std::string_view section) {
    std::vector<Item> items;
    for (std::string_view part : Split(section, ',')) {
        if (part.empty()) continue;
        const size_t colon = part.find(':');
        const std::string_view value = part.substr(0, colon);
        const std::string_view count = colon == std::string_view::npos ? "" : part.substr(colon + 1);
        items.push_back(
            {static_cast<int32_t>(std::strtod(std::string(value).c_str(), nullptr)), Literal(count)});
    }
    return items;
}

// The body's first character dropped and ';' read as ','.
std::string Sections(std::string_view body) {
    // The empty case is kept apart because substr(1) on an empty view throws.
    std::string text(body.empty() ? body : body.substr(1));
    std::replace(text.begin(), text.end(), ';', ',');
    return text;
}

}  // namespace

// The row's text serves as a format only for the commands that take an argument: Dispense with
// target 1250 gives "#P#1250#0#0#0#". A new row with a placeholder needs its own case here, or the
// placeholder would be sent as it stands.
String CashlogyCommandText(CashlogyCommand command, const CashlogyArguments& arguments) {
    const CommandRow& row = Row(command);
    switch (command) {
        case CashlogyCommand::Dispense:
            return String::Format(row.text, arguments.target);
        case CashlogyCommand::Maintenance:
            return String::Format(row.text, arguments.reset_counter);
        case CashlogyCommand::DispenseByDenomination:
            return String::Format(row.text, arguments.denominations.CStr());
        case CashlogyCommand::ErrorDetails:
            return String::Format(row.text, arguments.error_code);
        default:
            return String(row.text);
    }
}

const char* CashlogyCommandName(CashlogyCommand command) { return Row(command).name; }

const char* CashlogyStatusLogText(CashlogyStatus status) {
    switch (status) {
        case CashlogyStatus::Ok:
            return "Ret: OK";
        case CashlogyStatus::Error:
            return "Ret: ERROR";
        case CashlogyStatus::Busy:
            return "Ret: BUSY";
        case CashlogyStatus::None:
            break;
    }
    return "Ret: TIMEOUT";
}

// The number of fields expected after the status word of a good reply. CheckCashlogyReply adds it
// to the two hashes around that word to know when the reply is complete.
int CashlogyReplyFields(CashlogyCommand command, int32_t reset_counter) {
    switch (command) {
        case CashlogyCommand::SeeAmount:
        case CashlogyCommand::Dispense:
        case CashlogyCommand::CompleteEmptying:
        case CashlogyCommand::DispenseByDenomination:
        case CashlogyCommand::EmptyStacker:
        case CashlogyCommand::Error:
        case CashlogyCommand::ErrorDetails:
            return 1;
        case CashlogyCommand::Maintenance:
            return reset_counter ? 0 : 1;
        case CashlogyCommand::AmountAllValues:
            return 2;
        default:
            return 0;
    }
}

// Called on what has arrived so far; while whole stays false, more has to be read.
CashlogyReplyCheck CheckCashlogyReply(std::string_view buffer, CashlogyCommand last, int32_t reset_counter) {
    CashlogyReplyCheck check;
    // A complete reply ends in '#', so a buffer cut off inside a field has to wait.
    if (buffer.empty() || buffer.back() != '#') return check;
    const auto hashes = static_cast<int>(std::count(buffer.begin(), buffer.end(), '#'));
    // The status word is known once it is closed.
    if (buffer.front() == '#' && hashes < 2) return check;
    const bool dispensing =
        last == CashlogyCommand::Dispense || last == CashlogyCommand::DispenseByDenomination;
    if (buffer.starts_with("#0#") || buffer.starts_with("#WR")) {
        check.status = CashlogyStatus::Ok;
        check.low_level = buffer.starts_with("#WR:LEVEL#");
    } else if (buffer.starts_with("#ER:BUSY#")) {
        check.status = CashlogyStatus::Busy;
    } else if (buffer.starts_with("#ER")) {
        // For the two dispensing commands a generic error counts as Ok, which makes the reply wait
        // for its amount field: "#ER:GENERIC#" is not whole yet, "#ER:GENERIC#1250#" is.
        check.status =
            dispensing && buffer.starts_with("#ER:GENERIC") ? CashlogyStatus::Ok : CashlogyStatus::Error;
    }
    // After SeeAmount "#0#" has two hashes where three are needed, so it waits; "#0#1250#" is
    // whole. Busy and Error replies skip this test and are whole once the status word is closed.
    if (check.status == CashlogyStatus::Ok && hashes < 2 + CashlogyReplyFields(last, reset_counter))
        return check;
    check.whole = true;
    return check;
}

std::string_view CashlogyReplyBody(std::string_view reply) {
    if (reply.empty()) return reply;
    // The search starts behind the opening '#', so "#0#1250#" yields "#1250#".
    const size_t at = reply.find('#', 1);
    return at == std::string_view::npos ? std::string_view() : reply.substr(at);
}

int32_t CashlogyBodyNumber(std::string_view body) { return Decimal(WithoutHashes(body)); }

int32_t CashlogyFirstField(std::string_view body) {
    if (body.empty()) return 0;
    const size_t end = body.find('#', 1);
    // "#1250#300#" gives 1250, where CashlogyBodyNumber would run both fields together.
    return Decimal(body.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
}

// The body holds the dispensable pieces, a '#', then the stacked ones. In Total mode
// "#1:5;500:2#500:7#" adds 5 pieces of 1 and 9 of 500. The list is not emptied here first.
void ReadCashlogyInventory(std::string_view body, CashlogyInventoryMode mode, DenominationList& into) {
    if (mode == CashlogyInventoryMode::None) return;
    const std::string text = Sections(body);
    const size_t hash = text.find('#');
    const std::string_view all(text);
    const std::string_view first = all.substr(0, hash);
    std::string_view second;
    if (hash != std::string::npos) {
        second = all.substr(hash + 1);
        // Takes off the '#' that closes the body, which would otherwise stay on the last count.
        if (!second.empty()) second.remove_suffix(1);
    }
    std::vector<Item> items;
    if (mode == CashlogyInventoryMode::Dispensable) items = Items(first);
    if (mode == CashlogyInventoryMode::Cassette) items = Items(second);
    if (mode == CashlogyInventoryMode::Total) {
        // The stackers' pieces are added to the dispensable ones of the same value, so that a
        // section listing other values or another order still sums up what the machine holds.
        items = Items(first);
        for (const Item& stacked : Items(second)) {
            auto same = std::find_if(items.begin(), items.end(),
                                     [&](const Item& i) { return i.cents == stacked.cents; });
            if (same != items.end())
                same->count += stacked.count;
            else
                items.push_back(stacked);
        }
    }
    for (const Item& item : items) {
        // 200 is still a coin; 500 is a note.
        const DenominationKind kind = item.cents <= 200 ? DenominationKind::Coin : DenominationKind::Note;
        into.Add({kind, item.cents, item.count, 0});
    }
}

int32_t CashlogyDispensedByDenomination(std::string_view body) {
    const std::string text = Sections(body);
    int32_t cents = 0;
    // Only the section before the first '#' is summed. The small addend makes up for binary
    // rounding before the cast truncates: 29 pieces of 1 cent are 0.29, which times 100 can land
    // just below 29 and become 28.
    for (const Item& item : Items(std::string_view(text).substr(0, text.find('#'))))
        cents += static_cast<int32_t>((item.cents * 0.01 * item.count + 0.000001) * 100);
    return cents;
}

std::vector<String> CashlogyErrorCodes(std::string_view body) {
    std::vector<String> codes;
    const std::string text = WithoutHashes(body);
    // Each part is turned into a String because the views point into the local text. Empty codes
    // between others keep their place; only those at the end are dropped.
    for (std::string_view part : Split(text, ',')) codes.emplace_back(part);
    while (!codes.empty() && codes.back().IsEmpty()) codes.pop_back();
    return codes;
}

// Fields that the reply lacks leave their members as they were, and anything past the sixth is
// ignored.
void ReadCashlogyErrorDetails(std::string_view body, CashlogyErrorDetails& details) {
    const std::string text = WithoutHashes(body);
    const std::vector<std::string_view> fields = Split(text, '|');
    if (fields.size() > 0) details.code = Decimal(fields[0]);
    if (fields.size() > 1) details.level = Decimal(fields[1]);
    if (fields.size() > 2) details.field3 = String(fields[2]);
    if (fields.size() > 3) details.message = String(fields[3]);
    if (fields.size() > 4) details.additional = String(fields[4]);
    if (fields.size() > 5) details.video = String(fields[5]);
}

String CashlogyVideoFile(std::string_view video_name) {
    // Only the part after the last backslash is kept. With the steps below, "videos\63 Stacker
    // Collect.avi" becomes the member "63_Stacker_Collect.mq".
    const size_t slash = video_name.rfind('\\');
    std::string name(slash == std::string_view::npos ? video_name : video_name.substr(slash + 1));
    std::replace(name.begin(), name.end(), ' ', '_');
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot + 1);
    String path("files/cashlogy_videos.otar@");
    path.Append(name).Append("mq");
    return path;
}
