// One sale through every fiscal printer model, each against a scripted printer that checks the
// frames it receives and keeps the amounts it would print: the receipt's items less its discounts,
// and its payments, must come to the document's total to the cent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/catalogue/document_records.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "drivers/fiscal/legal_printer.h"
#include "foundation/core/byte_writer.h"
#include "net/messages/net_message.h"
#include "sales/lines/order_line_list.h"
#include "sales/tables/table_list.h"
#include "support/device_rig.h"
#include "support/master_folder.h"
#include "support/pricing_site.h"

using namespace pricing_site;

namespace {

// Carried by both payment records in SetUp and both order lines in Request, so payments and lines
// belong to the same document.
constexpr int kProcess = 77;
constexpr int kTableNumber = 3;
constexpr int kCardMethod = 3;
constexpr int kCashMethod = 1;

// What a scripted printer printed.
struct Tape {
    // Some protocols send an item already reduced, others send it gross with the discount
    // elsewhere. The script puts each amount where its protocol states it, and Total brings the
    // forms together.
    int64_t items = 0;        // item amounts after their own discounts, in cents
    int64_t discounts = 0;    // discounts given apart from the items, in cents
    // 10 % is stored as 1000.
    int64_t global_rate = 0;  // a discount rate on the whole receipt, x 100
    std::vector<int64_t> payments;
    std::vector<std::string> names;
    // Stays true once set. Tests that must know how many receipts were closed, or in which order,
    // compare events.
    bool closed = false;
    std::vector<std::string> events;  // "close" for each receipt closed, "z" for each day close
    // Read by some of the scripts only, and each refuses in its own way: with a NAK, with silence,
    // with an error code, or for item commands alone.
    bool refuse = false;              // the printer refuses what it is sent
    void Close() {
        closed = true;
        events.push_back("close");
    }
    // The rate is taken from the items and rounded half up to the cent. Items of 1850 with a rate
    // of 1000 give (1850000 + 5000) / 10000 = 185, so 1665; with no rate the last term is 5000 /
    // 10000 = 0.
    int64_t Total() const { return items - discounts - (items * global_rate + 5000) / 10000; }
    int64_t Paid() const {
        int64_t sum = 0;
        for (int64_t p : payments) sum += p;
        return sum;
    }
};

// A printer of one model: it takes what the driver wrote since the last call and answers.
using ScriptedPrinter = std::function<std::string(std::string& sent, Tape& tape)>;

// Skips whatever is not a digit, so padding and separators do no harm: "12.50" gives 1250. A minus
// sign anywhere makes the result negative, and text without digits gives 0.
int64_t Number(std::string_view text) {
    int64_t value = 0;
    bool negative = false;
    for (char c : text) {
        if (c == '-') negative = true;
        if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// "12,50" or "12.50" in cents (or "1,500" in thousandths, by the digits after the point).
int64_t Scaled(std::string_view text, int decimals) {
    // With three decimals "1.5" becomes whole "1" and fraction "500", so 1500. Without a point the
    // whole text is the integer part and the fraction is filled with zeros; digits beyond the
    // wanted decimals are cut, not rounded.
    size_t point = text.find_first_of(",.");
    std::string whole(text.substr(0, point));
    std::string fraction = point == std::string_view::npos ? "" : std::string(text.substr(point + 1));
    while (static_cast<int>(fraction.size()) < decimals) fraction += '0';
    return Number(whole) * static_cast<int64_t>(std::pow(10, decimals)) +
           Number(fraction.substr(0, decimals));
}

// Returns at least one part and keeps empty ones: "a;;b" gives "a", "" and "b". The scripts
// address fields by position, so dropping an empty field would shift those behind it.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

// Rounds half up twice, first the gross amount and then the discount. 1500 thousandths at 900 give
// 1350, and a rate of 1000 takes off 135, leaving 1215; 2000 at 250 give 500 less 50, so 450.
// Together they are the 1665 the tests expect.
int64_t Amount(int64_t quantity_thousandths, int64_t price_cents, int64_t rate100 = 0) {
    const int64_t gross = (quantity_thousandths * price_cents + 500) / 1000;
    return gross - (gross * rate100 + 5000) / 10000;
}

// ---- The scripted printers ----

std::string Bematech(std::string& sent, Tape& tape) {
    std::string answer;
    while (sent.size() >= 4) {
        // Low byte first. The length counts the 0x1B, the command and the two sum bytes, so a
        // one-byte command has length 4 and its whole frame is 3 + 4 + 6 = 13 bytes.
        const size_t length = static_cast<uint8_t>(sent[1]) | static_cast<uint8_t>(sent[2]) << 8;
        // A frame that is not complete yet stays in sent and is looked at again on the next call,
        // once more bytes have been added.
        if (sent[0] != '\x02' || length < 3 || sent.size() < 3 + length + 6) break;
        const std::string command = sent.substr(4, length - 3);
        // The sum starts at 0x1B because that byte precedes the command in the frame but is left
        // out of the command string.
        unsigned sum = 0x1B;
        for (char c : command) sum += static_cast<uint8_t>(c);
        const size_t check_at = 1 + 2 + length - 2;
        EXPECT_EQ(static_cast<uint8_t>(sent[check_at]) | static_cast<uint8_t>(sent[check_at + 1]) << 8,
                  sum & 0xFFFF);
        EXPECT_EQ(sent.substr(check_at + 2, 6), "      ");
        sent.erase(0, check_at + 8);
        if (command == "\x13") answer += std::string("\x06\x00\x00", 3);
        if (command == "\x05") tape.events.push_back("z");
        if (command[0] == '\t') {
            // An item has fixed columns: name at 14, quantity in thousandths at 45, price in cents
            // at 52 and its own discount rate at 60. The amount added is therefore already net.
            tape.names.push_back(command.substr(14, 29));
            tape.items += Amount(Number(command.substr(45, 7)), Number(command.substr(52, 8)),
                                 Number(command.substr(60, 4)));
        }
        if (command.rfind(" D", 0) == 0) tape.global_rate = Number(command.substr(2));
        if (command[0] == 'H') tape.payments.push_back(Number(command.substr(3)));
        if (command[0] == '"') tape.Close();
    }
    return answer;
}

// Handles commands that end in a carriage return, each answered with the same accepting reply.
// After the two leading letters come digits, then a letter that tells what the digits mean.
std::string Kx(std::string& sent, Tape& tape) {
    std::string answer;
    // Outlives the call because a quantity and the item it belongs to are separate commands and
    // may arrive in different writes. It goes back to 1000, one unit, after each item.
    static thread_local int64_t quantity = 1000;
    for (size_t end; (end = sent.find('\r')) != std::string::npos;) {
        const std::string command = sent.substr(0, end);
        sent.erase(0, end + 1);
        answer += "DE\x04\r";
        if (command == "KXST") tape.Close();
        // These commands carry no amount, so they must not reach the parsing below.
        if (command == "KXCL" || command == "KXST" || command == "KX- ") continue;
        const std::string body = command.substr(2);
        // Splits the body at its first non-digit: "250R1Beer" gives the value 250 and the kind
        // 'R'. The digits after the letter are skipped to find where the name starts.
        const size_t letter = body.find_first_not_of("0123456789");
        const char kind = letter == std::string::npos ? 0 : body[letter];
        const int64_t value = Number(body.substr(0, letter));
        // A whole count, raised to the thousandths Amount takes: 2 becomes 2000.
        if (kind == '*') quantity = value * 1000;
        if (kind == 'R') {
            tape.items += Amount(quantity, value);
            tape.names.push_back(body.substr(body.find_first_not_of("0123456789", letter + 1)));
            quantity = 1000;
        }
        if (kind == 'G') tape.discounts += value;
        if (kind == 'T') {
            tape.payments.push_back(value);
        }
    }
    return answer;
}

std::string Sarema(std::string& sent, Tape& tape) {
    // One command a write, paced by the driver.
    std::string command;
    // Takes the write as a whole and leaves sent empty, so nothing carries over to the next call.
    command.swap(sent);
    if (command.empty() || command == "K" || command == "=") return "";
    if (command[0] == '"') {
        // An item is a quoted name, an optional quantity with '*', then the price up to 'H'. A
        // name followed by 2*250H gives 2000 thousandths at 250, so 500. A quote inside the name
        // would end it early and spoil the amount as well.
        const size_t close = command.find('"', 1);
        tape.names.push_back(command.substr(1, close - 1));
        std::string rest = command.substr(close + 1);
        int64_t quantity = 1000;
        if (size_t star = rest.find('*'); star != std::string::npos) {
            quantity = Scaled(rest.substr(0, star), 3);
            rest = rest.substr(star + 1);
        }
        tape.items += Amount(quantity, Number(rest.substr(0, rest.find('H'))));
    } else if (command.find("*4M") != std::string::npos) {
        // A discount is an amount in cents in front of the '*', kept apart from the items.
        tape.discounts += Number(command.substr(0, command.find('*')));
    } else if (command.back() == 'T') {
        tape.payments.push_back(Number(command.substr(0, command.find('H'))));
        // This protocol shows no close command of its own, so each payment closes the receipt. Two
        // payments leave two "close" events, which is why tests of this model should look at
        // closed and not at the event list.
        tape.Close();
    }
    return "";
}

// Each key is a character code, with 43 standing for the decimal point: 50, 43, 53, 48 reads as
// "2.50".
double FasyNumber(const std::vector<int>& keys) {
    std::string text;
    for (int key : keys) text.push_back(key == 43 ? '.' : static_cast<char>(key));
    return std::atof(text.c_str());
}

std::string Fasy(std::string& sent, Tape& tape) {
    std::string answer;
    while (!sent.empty()) {
        // The readiness enquiry is answered by itself and is not a frame, so it is removed before
        // the search for a frame's end.
        if (sent.rfind("\x10\xA1\xA1", 0) == 0) {
            sent.erase(0, 3);
            answer += "\x04!\x03";  // ready
            continue;
        }
        const size_t end = sent.find('\x03');
        if (sent[0] != '\x04' || end == std::string::npos) break;
        const std::string frame = sent.substr(0, end + 1);
        sent.erase(0, end + 1);
        uint8_t check = 0;
        // The XOR covers everything before the check byte. Keeping seven bits and adding 0x28 puts
        // the result between 40 and 167, so a check byte is never mistaken for the 0x03 that ends
        // the frame.
        for (size_t i = 0; i + 2 < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
        EXPECT_EQ(static_cast<uint8_t>(frame[frame.size() - 2]), (check & 0x7F) + 0x28);
        const std::string message = frame.substr(4, frame.size() - 7);
        EXPECT_EQ(static_cast<uint8_t>(frame[1]), message.size() + 47);
        answer += tape.refuse ? "\x15" : "\x06";
        for (const std::string& token : Split(message, ';')) {
            // Of the tokens that start with #S only sales carry a price; these two are other keys
            // and would add a wrong amount.
            if (token.rfind("#S", 0) != 0 || token == "#S3" || token == "#S101:102") continue;
            std::vector<int> keys;
            for (const std::string& key : Split(token.substr(2), ':')) keys.push_back(std::atoi(key.c_str()));
            keys.pop_back();  // the tax key
            std::vector<int> quantity, unit;
            // Key 42, '*', stands between quantity and price. Without it the keys are the price of
            // one unit. 50, 42, 50, 43, 53, 48 is 2 times 2.50, so 500 cents.
            auto times = std::find(keys.begin(), keys.end(), 42);
            if (times != keys.end()) {
                quantity.assign(keys.begin(), times);
                unit.assign(times + 1, keys.end());
            } else {
                unit = keys;
            }
            const double q = quantity.empty() ? 1 : FasyNumber(quantity);
            // Rounded to the nearest cent, since the product of two doubles can land just under a
            // whole number.
            tape.items += std::llround(q * FasyNumber(unit) * 100);
        }
        if (message.find("#S101:102") != std::string::npos) tape.Close();
        // A name runs from ";%" to the next ';'. The step past each match keeps find from
        // returning the same one for ever.
        for (size_t at = 0; (at = message.find(";%", at)) != std::string::npos; ++at)
            tape.names.push_back(message.substr(at + 2, message.find(';', at + 2) - at - 2));
    }
    return answer;
}

std::string Fs345(std::string& sent, Tape& tape) {
    // One write is one command here. The status enquiry has its own reply, and any other command
    // is accepted with a bare carriage return.
    std::string command;
    command.swap(sent);
    if (command.empty()) return "";
    if (command == "\x1D\xFF") return "S04000000\r";
    const auto code = static_cast<uint8_t>(command[1]);
    if (code == 202) {
        // The columns follow one another: rate at 14, price at 18, quantity at 27, name at 32. The
        // quantity is in whole units, hence the factor of 1000.
        tape.names.push_back(command.substr(32, 16));
        tape.items += Amount(Number(command.substr(27, 5)) * 1000, Number(command.substr(18, 9)),
                             Number(command.substr(14, 4)));
    }
    if (code == 241) tape.global_rate = Number(command.substr(3, 4));
    if (code == 242) tape.payments.push_back(Number(command.substr(3, 12)));
    if (code == 243) tape.Close();
    if (code == 208) tape.events.push_back("z");
    return "\r";
}

std::string Fs600(std::string& sent, Tape& tape) {
    std::string answer;
    if (sent.rfind("\x1D\x06", 0) == 0) {
        // Removes only the enquiry, so a command written right behind it is still there for the
        // next call.
        sent.erase(0, 2);
        return ":00100000000000\r";
    }
    // The literal is split because F is a hexadecimal digit: written together, the compiler would
    // read it as part of the \x1C escape.
    if (sent.size() < 4 || sent.rfind("\x1C"
                                      "F",
                                      0) != 0) {
        sent.clear();
        return "";
    }
    std::string command;
    command.swap(sent);
    uint8_t check = 0;
    // The last byte is the XOR of all bytes before it.
    for (size_t i = 0; i + 1 < command.size(); ++i) check ^= static_cast<uint8_t>(command[i]);
    EXPECT_EQ(static_cast<uint8_t>(command.back()), check);
    const auto code = static_cast<uint8_t>(command[2]);
    const std::string body = command.substr(3, command.size() - 4);
    if (code == 0xC9) {
        tape.names.push_back(body.substr(48, 15));
        // The flag at 17 tells what follows: '0' means a four-digit discount rate to apply to
        // quantity times price; otherwise eleven digits give the item's amount, which is taken as
        // it stands.
        const int64_t quantity = Number(body.substr(2, 7)), price = Number(body.substr(9, 8));
        tape.items += body[17] == '0' ? Amount(quantity, price, Number(body.substr(18, 4)))
                                      : Number(body.substr(18, 11));
    }
    if (code == 0xCE) tape.global_rate = Number(body.substr(1, 4));
    if (code == 0xD1) tape.payments.push_back(Number(body.substr(2, 12)));
    if (code == 0xD2) tape.Close();
    if (code == 0xEA) tape.events.push_back("z");
    // Refusing here means not answering, although the command has already been put on the tape.
    if (tape.refuse) return "";
    // The reply ends with the code of the command it answers, so 0xC9 is answered with
    // ":0000000C9".
    return Formatted(":0000000%02X\r", code);
}

// EPSON frames: unescaped data between STX + sequence and ETX, then four hexadecimal digits.
std::string EpsonReplyFrame(uint16_t printer, uint16_t fiscal, const std::vector<std::string>& extra = {},
                            uint16_t return_code = 0) {
    // Printer status, fiscal status, an empty field and the return code, separated by 0x1C and
    // high byte first. Extra fields follow, each with a separator in front.
    std::string data;
    data.push_back(static_cast<char>(printer >> 8));
    data.push_back(static_cast<char>(printer));
    data += '\x1C';
    data.push_back(static_cast<char>(fiscal >> 8));
    data.push_back(static_cast<char>(fiscal));
    data += "\x1C\x1C";
    data.push_back(static_cast<char>(return_code >> 8));
    data.push_back(static_cast<char>(return_code));
    for (const std::string& field : extra) data += '\x1C' + field;
    std::string frame = "\x02\x81";
    for (char c : data) {
        const auto b = static_cast<uint8_t>(c);
        // Control bytes that could be taken for framing get 0x1B in front. 0x1C is left bare
        // because in this data it is the field separator.
        if (b == 0x02 || b == 0x03 || (b >= 0x1A && b <= 0x1F && b != 0x1C)) frame += '\x1B';
        frame += c;
    }
    frame += '\x03';
    // Runs from STX through ETX and counts the escape bytes too. The 0x06 put in front
    // acknowledges the driver's command and is not part of the frame or its sum.
    unsigned sum = 0;
    for (char c : frame) sum += static_cast<uint8_t>(c);
    return "\x06" + frame + Formatted("%04X", sum & 0xFFFF);
}

std::string Epson(std::string& sent, Tape& tape) {
    std::string answer;
    while (true) {
        if (!sent.empty() && (sent[0] == '\x06' || sent[0] == '\x15')) {
            sent.erase(0, 1);  // the driver's ACK of our reply
            continue;
        }
        size_t end = std::string::npos;
        // Starts behind STX and the sequence byte and jumps over whatever follows an escape, so an
        // escaped 0x03 inside a field does not end the frame.
        for (size_t i = 2; i < sent.size(); ++i) {
            if (sent[i] == '\x1B') {
                ++i;
                continue;
            }
            if (sent[i] == '\x03') {
                end = i;
                break;
            }
        }
        // The four sum digits must have arrived as well, hence end + 5; until then the bytes stay
        // in sent.
        if (sent.size() < 2 || sent[0] != '\x02' || end == std::string::npos || sent.size() < end + 5) break;
        unsigned sum = 0;
        for (size_t i = 0; i <= end; ++i) sum += static_cast<uint8_t>(sent[i]);
        EXPECT_EQ(sent.substr(end + 1, 4), Formatted("%04X", sum & 0xFFFF));
        // Splitting and unescaping have to happen in one pass: only a bare 0x1C starts a field,
        // while an escaped one is part of the text.
        std::vector<std::string> fields(1);
        for (size_t i = 2; i < end; ++i) {
            if (sent[i] == '\x1B') {
                fields.back() += sent[++i];
            } else if (sent[i] == '\x1C') {
                fields.emplace_back();
            } else {
                fields.back() += sent[i];
            }
        }
        sent.erase(0, end + 5);
        // The first two fields are binary, high byte first, so 0x0A then 0x02 is command 0x0A02.
        const uint16_t command = static_cast<uint16_t>(static_cast<uint8_t>(fields[0][0]) << 8 |
                                                       static_cast<uint8_t>(fields[0][1]));
        const uint16_t extension = static_cast<uint16_t>(static_cast<uint8_t>(fields[1][0]) << 8 |
                                                         static_cast<uint8_t>(fields[1][1]));
        std::vector<std::string> extra;
        if (command == 0x0810) extra = {"1"};
        if (command == 0x0A02) {
            tape.names.push_back(fields[3]);
            tape.items += Amount(Number(fields[4]), Number(fields[6]));
        }
        if (command == 0x0A04 && extension == 2) tape.global_rate = Number(fields[2]);
        // Answers with the total as the printer has it so far, after any discount rate on the
        // receipt, so the driver is told what the tape really holds.
        if (command == 0x0A03) extra = {"", Formatted("%lld", static_cast<long long>(tape.Total()))};
        if (command == 0x0A05) tape.payments.push_back(Number(fields[3]));
        if (command == 0x0A06) tape.Close();
        if (command == 0x0801) tape.events.push_back("z");
        // When refusing, only the item command gets return code 1; the other commands still
        // succeed.
        answer += EpsonReplyFrame(0, 0xC000, extra, tape.refuse && command == 0x0A02 ? 1 : 0);
    }
    return answer;
}

std::string SwedaStatusFrame() {
    std::string frame =
        "\x02"
        "!00 0000XX";
    // Built by count because zero bytes in a plain literal would end the string.
    frame += std::string(4, '\0');
    frame += '\x03';
    // An eight-bit sum from STX through ETX; carries are dropped. The leading 0x06 is outside it.
    uint8_t sum = 0;
    for (char c : frame) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return "\x06" + frame + static_cast<char>(sum);
}

std::string Sweda(std::string& sent, Tape& tape) {
    std::string answer;
    while (!sent.empty()) {
        if (sent[0] == '\x06' || sent[0] == '\x15') {
            sent.erase(0, 1);
            continue;
        }
        const size_t end = sent.find('\x03');
        // Needs one byte beyond ETX, the sum, before the frame can be checked.
        if (sent[0] != '\x02' || end == std::string::npos || sent.size() < end + 2) break;
        uint8_t sum = 0;
        for (size_t i = 0; i <= end; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(sent[i]));
        EXPECT_EQ(static_cast<uint8_t>(sent[end + 1]), sum);
        const std::string message = sent.substr(2, end - 2);
        sent.erase(0, end + 2);
        // Refuses every command, after removing it from sent and before anything reaches the tape.
        if (tape.refuse) {
            answer += "\x15";
            continue;
        }
        answer += SwedaStatusFrame();
        const std::vector<std::string> fields = Split(message, '|');
        if (fields[0] == "16") tape.events.push_back("z");
        if (fields[0] == "02") {
            // Fields are found by position: quantity at 1, price at 3, name at 6. A '|' inside a
            // name would shift whatever comes after it.
            tape.names.push_back(fields[6]);
            tape.items += Amount(Scaled(fields[1], 3), Scaled(fields[3], 2));
        }
        // A percentage read with two decimals is already the rate x 100 that the tape keeps:
        // "10,00" becomes 1000.
        if (fields[0] == "55") tape.global_rate = Scaled(fields[1], 2);
        if (fields[0] == "06") tape.payments.push_back(Scaled(fields[2], 2));
        if (fields[0] == "07") tape.Close();
    }
    return answer;
}

std::string TremolAck(std::string_view data = "x00") {
    // The XOR is sent as two characters, '0' plus each half. For "x00" it is 0x78, sent as "78"; a
    // half above 9 goes on to ':' and the characters after it, not to letters.
    uint8_t check = 0;
    for (char c : data) check ^= static_cast<uint8_t>(c);
    return "\x06" + std::string(data) + static_cast<char>('0' + (check >> 4)) +
           static_cast<char>('0' + (check & 15)) + "\n";
}

std::string Tremol(std::string& sent, Tape& tape) {
    std::string answer;
    while (!sent.empty()) {
        if (sent[0] == '\x09') {
            sent.erase(0, 1);
            answer += "\x40";  // ready
            continue;
        }
        const size_t end = sent.find('\n');
        if (sent[0] != '\x02' || end == std::string::npos) break;
        const std::string packet = sent.substr(0, end + 1);
        sent.erase(0, end + 1);
        // The length byte is the command's length plus 34, so a one-byte command has 35. A
        // sequence byte stands between it and the command, which therefore starts at 3.
        const size_t length = static_cast<uint8_t>(packet[1]) - 34;
        const std::string command = packet.substr(3, length);
        uint8_t check = 0;
        // Covers the length byte, the sequence byte and the command, but not STX.
        for (size_t i = 1; i < 3 + length; ++i) check ^= static_cast<uint8_t>(packet[i]);
        EXPECT_EQ(packet[3 + length], '0' + (check >> 4));
        EXPECT_EQ(packet[4 + length], '0' + (check & 15));
        // A refusing printer has no paper for the first item.
        answer += tape.refuse && command[0] == '1' ? TremolAck("x10") : TremolAck();
        // A refused item is not put on the tape. Other commands are still accepted, so a cancelled
        // receipt can be followed by a day close.
        if (tape.refuse && command[0] == '1') continue;
        if (command[0] == '1') {
            const std::vector<std::string> fields = Split(command.substr(1), ';');
            tape.names.push_back(fields[0]);
            const std::string& sale = fields[2];
            const size_t star = sale.find('*');
            // A sale reads price*quantity:-discount. "2.50*2:-0.50" adds 500 to the items and 50
            // to the discounts. Without a discount, minus is npos and the quantity simply runs to
            // the end of the text.
            const size_t minus = sale.find(":-");
            tape.items +=
                Amount(Scaled(sale.substr(star + 1, minus - star - 1), 3), Scaled(sale.substr(0, star), 2));
            if (minus != std::string::npos) tape.discounts += Scaled(sale.substr(minus + 2), 2);
        }
        if (command[0] == '5') tape.payments.push_back(Scaled(Split(command, ';')[2], 2));
        if (command == "6") tape.Close();
        if (command == "|Z") tape.events.push_back("z");
    }
    return answer;
}

struct ModelCase {
    FiscalModel model;
    const char* tax_identifier;  // the sample's "TIVA" description for this printer
    ScriptedPrinter printer;
    // False for a model whose script records no payments, so that the test checks only its items.
    bool prints_payments = true;
};

const ModelCase kModels[] = {
    {FiscalModel::Bematech, "01", Bematech}, {FiscalModel::SwedaMicropos, "01", Kx},
    {FiscalModel::Sarema, "01", Sarema},     {FiscalModel::SwedaLabor, "01", Kx},
    {FiscalModel::Fasy, "01", Fasy, false},  {FiscalModel::DarumaFs345, "01", Fs345},
    {FiscalModel::DarumaFs600, "01", Fs600}, {FiscalModel::Ics, "01", Kx},
    {FiscalModel::Epson, "01", Epson},       {FiscalModel::SwedaSt200, "01T", Sweda},
    {FiscalModel::Tremol, "A", Tremol},
};

// A model without a row gets the first one, so a new model must be added to kModels before a test
// asks for it here.
const ModelCase& Case(FiscalModel model) {
    for (const ModelCase& c : kModels)
        if (c.model == model) return c;
    return kModels[0];
}

// Takes the bytes and drops them, as a printer that is switched off would.
std::string Silent(std::string& sent, Tape&) {
    sent.clear();
    return "";
}

// Sets up the site data with one document's payments, mounts a printer of a chosen model on a
// simulated clock and line, and passes bytes between driver and script. Error broadcasts are
// collected in announced.
class FiscalModelsTest : public MasterFolderTest, protected PricingSite {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        Fill();
        CreateTables();
        // Keeps the error index, byte 3, of printer error messages only. The lambda holds this, so
        // TearDown has to remove the router before the fixture goes.
        SetNetMessageRouter([this](const NetMessagePtr& message) {
            if (!message->payload.empty() &&
                message->payload[0] == static_cast<uint8_t>(NetCode::ErrorInPrinter))
                announced.push_back(message->payload[3]);
        });
        // Card 10.00 and cash 6.65 make 16.65, the total of the lines in Request. Sequence numbers
        // 0 and 1 keep the two payments of one process apart.
        DocFooterRecord card{};
        card.process = kProcess;
        card.seq_number = 0;
        card.pay_value = 10.00;
        card.pay_method = kCardMethod;
        site_.Put(card);
        DocFooterRecord cash{};
        cash.process = kProcess;
        cash.seq_number = 1;
        cash.pay_value = 6.65;
        cash.pay_method = kCashMethod;
        site_.Put(cash);
        // A beer whose name holds the separators of every protocol.
        ProductRecord beer = *Table::Lookup(ProductRecord::kTableName)->GetByCode<ProductRecord>(kBeer);
        // Each of these characters ends or splits something in at least one script, so a name sent
        // unfiltered breaks a frame or shifts its fields.
        CopyText(beer.name, "Beer \"big\" | ; \r\x02\x03\xFF");
        PutArticle(beer);
    }
    void TearDown() override {
        // The rig goes first, so the mounted printer is gone before the router, tables and site
        // data are taken away.
        rig.reset();
        SetNetMessageRouter(nullptr);
        FreeTables();
        Restore();
        MasterFolderTest::TearDown();
    }

    // Gives codes 1 to 3 the same identifier, as each protocol writes its tax keys differently.
    // Code 2 has the value 21 and the others 10.
    void SetTaxIdentifier(const char* identifier) {
        for (int code = 1; code <= 3; ++code) {
            TypedParamRecord record;
            CopyText(record.param_type, "TIVA");
            CopyText(record.code, String::Format("%d", code).View());
            CopyText(record.description, identifier);
            record.param_value = code == 2 ? 21 : 10;
            site_.Put(record);
        }
    }

    // 1.5 kg of chicken at 9.00 and two beers at 2.50, all 10 % off: 12.15 + 4.50 = 16.65, paid
    // 10.00 by card and 6.65 in cash.
    std::string Request() {
        OrderLineList lines;
        LineItem chicken = Item(kChicken, 1.5);
        chicken.base_price = 9.00;
        // The discount is per unit: 1.5 x (9.00 - 0.90) = 12.15, and for the beer 2 x (2.50 -
        // 0.25) = 4.50.
        chicken.discount = 0.90;
        chicken.process = kProcess;
        lines.Append(chicken);
        LineItem beer = Item(kBeer, 2);
        beer.base_price = 2.50;
        beer.discount = 0.25;
        beer.process = kProcess;
        lines.Append(beer);
        EXPECT_NEAR(lines.NetTotal(), 16.65, 1e-9);

        DocumentContext context;
        context.table = kTableNumber;
        context.local_code = 1;
        String message;
        ByteWriter writer(message);
        // The first number says what is asked: 4 for a document, where the day close starts with 5
        // and the daily reading with 2. Header, line image and print job must follow in this
        // order.
        writer.I32(4);
        message.Append(FiscalHeaderBytes(context).View());
        String image;
        lines.WriteImage(image);
        message.Append(image.View());
        PrintJob job;
        job.AddLine("Thank you");
        message.Append(job.Serialize().View());
        return std::string(message.View());
    }

    LegalPrinter& Mount(const ModelCase& c, const std::function<void(DeviceConfig&)>& more = {}) {
        // Stored before the printer is mounted, so the driver finds this model's identifiers from
        // its start.
        SetTaxIdentifier(c.tax_identifier);
        DeviceConfig config;
        config.SetInt("PRINTERTYPE", static_cast<int>(c.model));
        config.SetString("NAME", "Fiscal");
        // Runs after the common settings, so a test can add to them or replace them.
        if (more) more(config);
        // The old rig is destroyed before a new one is made, so two never exist together. It owns
        // the printer: the returned reference holds only until the next Mount or TearDown.
        rig.reset();
        rig = std::make_unique<DeviceRig>();
        return rig->MountChild(std::make_unique<LegalPrinter>(), config, LegalPrinter::kTypeId);
    }
    static void Send(LegalPrinter& printer, std::string_view message) {
        printer.Control(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
    }
    void SendDocument(LegalPrinter& printer) { Send(printer, Request()); }
    static void SendDayClose(LegalPrinter& printer) {
        // The length is given because the literal holds zero bytes; without it the view would end
        // after the first byte.
        Send(printer, std::string_view("\x05\0\0\0\0\0\0\0", 8));
    }

    // Runs the printer against the script for up to seconds of clock, or until done says so.
    void Run(LegalPrinter& printer, const ScriptedPrinter& script, Tape& tape, int seconds,
             const std::function<bool()>& done) {
        std::string sent;
        // Each step is 10 ms of simulated time, so 200 seconds are at most 20,000 steps. done is
        // asked before each step, and a condition that already holds sends nothing.
        for (int step = 0; step < seconds * 100 && !done(); ++step) {
            rig->Advance(10);
            // Collects across steps, so a script can leave half a frame behind. What remains when
            // Run returns is dropped.
            sent += rig->TakeSent();
            const std::string answer = script(sent, tape);
            if (!answer.empty()) rig->Answer(answer);
        }
    }

    std::unique_ptr<DeviceRig> rig;
    std::vector<int> announced;  // error indexes of every ERROR_IN_PRINTER broadcast
};

TEST_F(FiscalModelsTest, EveryModelPrintsTheDocumentsTotalToTheCent) {
    for (const ModelCase& c : kModels) {
        // Model numbers start at 1 and the list of names at 0.
        SCOPED_TRACE(FiscalModelNames()[static_cast<int>(c.model) - 1]);
        announced.clear();
        LegalPrinter& printer = Mount(c);
        SendDocument(printer);
        Tape tape;
        // Close(false) is asked only once the receipt is closed. Waiting for it lets the driver
        // finish its work, such as a last payment that follows the first close.
        Run(printer, c.printer, tape, 200, [&] { return tape.closed && printer.Close(false); });
        EXPECT_TRUE(tape.closed);
        EXPECT_EQ(tape.Total(), 1665);
        if (c.prints_payments) {
            EXPECT_EQ(tape.Paid(), 1665);
            // Card and cash must arrive as two payments; zero amounts a model may send are not
            // counted.
            EXPECT_EQ(
                std::count_if(tape.payments.begin(), tape.payments.end(), [](int64_t p) { return p > 0; }),
                2);
        }
        // Must be an ASSERT, as names[1], the beer, is read next.
        ASSERT_EQ(tape.names.size(), 2u);
        EXPECT_EQ(tape.names[1].find_first_of("\"|;\r\x02\x03\xFF"), std::string::npos) << tape.names[1];
        EXPECT_TRUE(announced.empty());
    }
}
// The day close prints after the documents that came before it, and a close of the drivers waits
// for both.
TEST_F(FiscalModelsTest, TheDayCloseGoesOutBehindTheWaitingDocuments) {
    // Exactly the models whose scripts record a "z" event; the others could not show where the day
    // close went.
    for (FiscalModel model : {FiscalModel::Bematech, FiscalModel::DarumaFs345, FiscalModel::DarumaFs600,
                              FiscalModel::Epson, FiscalModel::SwedaSt200, FiscalModel::Tremol}) {
        const ModelCase& c = Case(model);
        SCOPED_TRACE(FiscalModelNames()[static_cast<int>(model) - 1]);
        LegalPrinter& printer = Mount(c);
        SendDocument(printer);
        SendDayClose(printer);
        SendDocument(printer);
        Tape tape;
        Run(printer, c.printer, tape, 400, [&] { return printer.Close(false); });
        // EPSON keeps a day close armed until the drivers close (or the printer asks for it).
        if (model == FiscalModel::Epson)
            EXPECT_EQ(tape.events, (std::vector<std::string>{"close", "close", "z"}));
        else
            EXPECT_EQ(tape.events, (std::vector<std::string>{"close", "z", "close"}));
    }
}

// A printer that never answers: one announcement, the document stays queued, and a close without
// force keeps the drivers running.
TEST_F(FiscalModelsTest, ASilentPrinterIsAnnouncedOnceAndTheDocumentWaits) {
    for (const ModelCase& c : kModels) {
        if (c.model == FiscalModel::Sarema) continue;  // it expects no answer at all
        SCOPED_TRACE(FiscalModelNames()[static_cast<int>(c.model) - 1]);
        announced.clear();
        LegalPrinter& printer = Mount(c);
        SendDocument(printer);
        Tape tape;
        // Never done, so the full 60 seconds pass and a second announcement in that time would be
        // caught.
        Run(printer, Silent, tape, 60, [] { return false; });
        EXPECT_EQ(announced.size(), 1u);
        EXPECT_FALSE(printer.Close(false));
        // Once it answers, the document prints once.
        Run(printer, c.printer, tape, 200, [&] { return tape.closed && printer.Close(false); });
        // One event, not two: what was sent into the silence must not lead to a second receipt.
        EXPECT_EQ(tape.events, std::vector<std::string>{"close"});
    }
}

// A model that gives a document up says so on every terminal.
TEST_F(FiscalModelsTest, ADocumentGivenUpIsAnnounced) {
    for (FiscalModel model :
         {FiscalModel::Fasy, FiscalModel::DarumaFs600, FiscalModel::Epson, FiscalModel::SwedaSt200}) {
        const ModelCase& c = Case(model);
        SCOPED_TRACE(FiscalModelNames()[static_cast<int>(model) - 1]);
        announced.clear();
        LegalPrinter& printer = Mount(c);
        SendDocument(printer);
        Tape tape;
        // Two of these scripts then send NAK, one stays silent and one returns an error code for
        // the items, so several ways of failing are covered.
        tape.refuse = true;
        Run(printer, c.printer, tape, 300, [&] { return printer.Jobs().empty() && !announced.empty(); });
        EXPECT_TRUE(printer.Jobs().empty());
        // Looks for the code anywhere in the list, as other announcements may come with it.
        EXPECT_NE(std::find(announced.begin(), announced.end(), kPrinterNotReady), announced.end());
    }
}

// A receipt the printer refuses is cancelled; the day close waiting behind it still goes out.
TEST_F(FiscalModelsTest, ACancelledReceiptLeavesTheDayCloseBehindIt) {
    const ModelCase& c = Case(FiscalModel::Tremol);
    LegalPrinter& printer = Mount(c);
    SendDocument(printer);
    SendDayClose(printer);
    Tape tape;
    tape.refuse = true;
    Run(printer, c.printer, tape, 100, [&] { return !tape.events.empty() && printer.Close(false); });
    // No "close" at all: the receipt was never completed, yet the day close behind it was sent.
    EXPECT_EQ(tape.events, std::vector<std::string>{"z"});
    EXPECT_EQ(std::count(announced.begin(), announced.end(), kPaperOut), 1);
}

// The Tremol operator logs in, and opens each receipt, with the device's password; a device without
// the setting uses the default, one with the setting blank sends a blank one.
TEST_F(FiscalModelsTest, TheTremolOperatorPasswordComesFromTheDeviceSetting) {
    struct PasswordCase {
        const char* setting;  // null: the device has no such setting
        const char* login;
        const char* receipt;
    };
    const PasswordCase cases[] = {
        {nullptr, "J20;            Operator;qarvel", "020;qarvel;"},
        {"4321", "J20;            Operator;4321", "020;4321;"},
        {"", "J20;            Operator;    ", "020;    ;"},
    };
    for (const PasswordCase& p : cases) {
        SCOPED_TRACE(p.setting ? p.setting : "(none)");
        const ModelCase& c = Case(FiscalModel::Tremol);
        LegalPrinter& printer = Mount(c, [&](DeviceConfig& config) {
            // Left unset for null, so that a missing setting and a blank one stay two different
            // cases.
            if (p.setting) config.SetString("OPERATOR_PASSWORD", p.setting);
        });
        SendDocument(printer);
        std::vector<std::string> commands;
        auto script = [&](std::string& sent, Tape& tape) {
            // Reads the commands without removing them, and must do so before Tremol erases the
            // complete packets. An incomplete packet stays in sent and is recorded on a later
            // call, so none is counted twice.
            for (size_t at = sent.find('\x02'); at != std::string::npos && at + 1 < sent.size();
                 at = sent.find('\x02', at + 1)) {
                const size_t length = static_cast<uint8_t>(sent[at + 1]) - 34;
                if (sent.find('\n', at) == std::string::npos || at + 3 + length > sent.size()) break;
                commands.push_back(sent.substr(at + 3, length));
            }
            return Tremol(sent, tape);
        };
        Tape tape;
        Run(printer, script, tape, 100, [&] { return tape.closed; });
        // The login is compared whole, the receipt's opening by its start only, because further
        // fields follow the password.
        EXPECT_NE(std::find(commands.begin(), commands.end(), p.login), commands.end());
        EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                                [&](const std::string& command) { return command.starts_with(p.receipt); }),
                  1);
    }
}

// An EPSON printer that answers every command with an ACK and a reply frame, keeps the command
// words it was sent, and can leave the day close (0x0801) without any answer or answer it with a
// return code.
struct ScriptedEpson {
    std::vector<uint16_t> commands;
    bool silent_on_day_close = false;
    uint16_t day_close_code = 0;

    std::string operator()(std::string& sent, Tape&) {
        std::string answer;
        for (;;) {
            while (!sent.empty() && sent[0] != '\x02') sent.erase(0, 1);  // our ACKs and NAKs
            size_t end = std::string::npos;
            for (size_t i = 2; i < sent.size(); ++i) {
                if (sent[i] == '\x1B') {
                    ++i;
                } else if (sent[i] == '\x03') {
                    end = i;
                    break;
                }
            }
            if (end == std::string::npos || sent.size() < end + 5) return answer;
            std::string data;
            // Only the command word is needed, so the fields are unescaped into one string and not
            // split.
            for (size_t i = 2; i < end; ++i) data += sent[i] == '\x1B' ? sent[++i] : sent[i];
            sent.erase(0, end + 5);
            const auto command =
                static_cast<uint16_t>(static_cast<uint8_t>(data[0]) << 8 | static_cast<uint8_t>(data[1]));
            commands.push_back(command);
            // The command is recorded but gets neither ACK nor reply.
            if (command == 0x0801 && silent_on_day_close) continue;
            answer += EpsonReplyFrame(
                0, 0xC000, command == 0x0810 ? std::vector<std::string>{"1"} : std::vector<std::string>{},
                command == 0x0801 ? day_close_code : 0);
        }
    }
    // The command words sent, with the status enquiries and day checks left out.
    std::vector<uint16_t> Reports() const {
        std::vector<uint16_t> out;
        for (uint16_t c : commands)
            if (c == 0x0801 || c == 0x0802) out.push_back(c);
        return out;
    }
};

// A day close the printer does not answer stays due: the drivers cannot close, and the Z report
// goes out again after a status enquiry that is answered, until one reply ends it.
TEST_F(FiscalModelsTest, EpsonKeepsAnUnansweredDayCloseDue) {
    LegalPrinter& printer = Mount(Case(FiscalModel::Epson));
    SendDayClose(printer);
    ScriptedEpson epson;
    epson.silent_on_day_close = true;
    Tape tape;
    bool closed = false;
    // Passes the script by reference: epson given to Run directly would be copied into the
    // std::function, and the commands would be recorded in the copy.
    auto script = [&](std::string& sent, Tape& t) { return epson(sent, t); };
    // Asks at every step and remembers a yes, so a driver that allowed the close even once fails
    // the check below.
    Run(printer, script, tape, 40, [&] { return (closed = closed || printer.Close(false)); });
    EXPECT_FALSE(closed);
    EXPECT_GE(std::count(epson.commands.begin(), epson.commands.end(), 0x0801), 3);
    EXPECT_NE(std::find(announced.begin(), announced.end(), kPrinterTimeout), announced.end());
    // Every repeat of the Z report follows an answered status enquiry.
    for (size_t i = 0, last_z = std::string::npos; i < epson.commands.size(); ++i) {
        if (epson.commands[i] != 0x0801) continue;
        if (last_z != std::string::npos) {
            // Runs from the earlier Z report up to this one. 0x0801, 0x0001, 0x0801 passes; two
            // 0x0801 in a row do not.
            const auto between = std::vector<uint16_t>(epson.commands.begin() + static_cast<long>(last_z),
                                                       epson.commands.begin() + static_cast<long>(i));
            EXPECT_NE(std::find(between.begin(), between.end(), 0x0001), between.end()) << i;
        }
        last_z = i;
    }
    // Once the printer answers, the day close ends and the drivers may close; a return code other
    // than 0 is reported once as the printer not ready.
    announced.clear();
    epson.silent_on_day_close = false;
    epson.day_close_code = 0x0105;
    // Marks where the second phase starts, so the repeats sent into the silence are not counted.
    const size_t sent_before = epson.commands.size();
    Run(printer, script, tape, 20, [&] { return printer.Close(false); });
    EXPECT_TRUE(printer.Close(false));
    EXPECT_EQ(
        std::count(epson.commands.begin() + static_cast<long>(sent_before), epson.commands.end(), 0x0801), 1);
    // Ten more seconds after the end, to show that neither the report nor the announcement is
    // repeated.
    Run(printer, script, tape, 10, [] { return false; });
    EXPECT_EQ(std::count(announced.begin(), announced.end(), kPrinterNotReady), 1);
    EXPECT_EQ(
        std::count(epson.commands.begin() + static_cast<long>(sent_before), epson.commands.end(), 0x0801), 1);
}

// A daily reading asked for after each day close prints after it, every time.
TEST_F(FiscalModelsTest, EpsonPrintsTheReadingAskedForAfterEachDayClose) {
    LegalPrinter& printer = Mount(Case(FiscalModel::Epson));
    ScriptedEpson epson;
    Tape tape;
    auto script = [&](std::string& sent, Tape& t) { return epson(sent, t); };
    for (int day = 1; day <= 2; ++day) {
        SendDayClose(printer);
        Run(printer, script, tape, 20, [&] { return printer.Close(false); });
        Send(printer, std::string_view("\x02", 1));
        // Each day adds one day close and one reading, so 2 reports are awaited on day one and 4
        // on day two.
        Run(printer, script, tape, 20,
            [&] { return epson.Reports().size() == static_cast<size_t>(2 * day); });
    }
    EXPECT_EQ(epson.Reports(), (std::vector<uint16_t>{0x0801, 0x0802, 0x0801, 0x0802}));
    Run(printer, script, tape, 10, [&] { return printer.Close(false); });
    EXPECT_TRUE(printer.Close(false));
}

// EPSON: a reply whose sum is wrong is refused with NAK and not taken; the same reply sent again
// whole is acknowledged, and the receipt prints once, with no time-out told.
TEST_F(FiscalModelsTest, EpsonRefusesAReplyWithABadSumWithNak) {
    LegalPrinter& printer = Mount(Case(FiscalModel::Epson));
    SendDocument(printer);
    Tape tape;
    bool spoil = true;
    std::string resend;    // the spoiled reply as it should have been, sent again once refused
    std::string controls;  // the driver's ACK or NAK after each of our replies
    const ScriptedPrinter spoiling = [&](std::string& sent, Tape& t) {
        std::string again;
        // Looked at before Epson runs, since that strips these bytes. A NAK releases the stored
        // reply, and the swap empties resend so it goes out once.
        if (!sent.empty() && (sent[0] == '\x06' || sent[0] == '\x15')) {
            controls += sent[0];
            if (sent[0] == '\x15') again.swap(resend);
        }
        std::string answer = Epson(sent, t);
        // A lone ACK is one byte; only an answer with a reply frame behind it has a sum to spoil,
        // and only the first such answer is changed.
        if (spoil && answer.size() > 1) {
            spoil = false;
            resend = answer.substr(1);  // without the ACK of the command
            // Picks a digit that is sure to differ: '0' becomes '1' and anything else '0'.
            answer.back() = answer.back() == '0' ? '1' : '0';
        }
        return again + answer;
    };
    Run(printer, spoiling, tape, 200, [&] { return tape.closed && printer.Close(false); });
    ASSERT_GE(controls.size(), 2u);
    EXPECT_EQ(controls.substr(0, 2), "\x15\x06");
    EXPECT_EQ(std::count(controls.begin(), controls.end(), '\x15'), 1);
    EXPECT_EQ(tape.events, std::vector<std::string>{"close"});
    EXPECT_EQ(tape.Total(), 1665);
    EXPECT_TRUE(announced.empty());
}

// A KX error reply whose number passes what an int holds is one condition, the printer not ready,
// and not a number wrapped round into another condition.
TEST_F(FiscalModelsTest, AKxErrorNumberTooLongForAnIntIsThePrinterNotReady) {
    LegalPrinter& printer = Mount(Case(FiscalModel::SwedaMicropos));
    SendDocument(printer);
    Tape tape;
    const ScriptedPrinter refusing = [](std::string& sent, Tape&) {
        std::string answer;
        // 2147483648 is one more than a 32-bit int can hold. Every command gets this same reply.
        for (size_t end; (end = sent.find('\r')) != std::string::npos; sent.erase(0, end + 1))
            answer += "ER2147483648\x04\r";
        return answer;
    };
    Run(printer, refusing, tape, 5, [&] { return !announced.empty(); });
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced[0], kPrinterNotReady);
}

// Polled only when it asks (as the drivers process does), EPSON still enquires about the status every
// 3 s while idle, and prints a document that arrives straight away.
TEST_F(FiscalModelsTest, EpsonIsPolledOnlyForItsEnquiriesYetKeepsTheirPace) {
    const ModelCase& c = Case(FiscalModel::Epson);
    LegalPrinter& printer = Mount(c);
    Tape tape;
    std::string sent;
    int polls = 0, enquiries = 0;
    const auto run = [&](int64_t milliseconds, const std::function<bool()>& done) {
        for (int64_t waited = 0; waited < milliseconds && !done();) {
            // Waits as long as the driver says it can, at least 2 ms so that time always moves on
            // and at most one second.
            const int64_t step =
                printer.NeedsPolling() ? 2 : std::clamp<int64_t>(printer.MillisToNextStep(), 2, 1000);
            rig->clock.AdvanceMs(step);
            waited += step;
            printer.Poll();
            ++polls;
            const std::string more = rig->TakeSent();
            // Searches only the newly sent bytes, so a frame still waiting in sent is not counted
            // again. The command 0x0001 is matched behind STX and any sequence byte; the explicit
            // length 3 is needed for its zero byte.
            for (size_t i = 0; i + 4 < more.size(); ++i)
                if (more[i] == '\x02' && more.compare(i + 2, 3, std::string("\x00\x01\x1c", 3)) == 0)
                    ++enquiries;
            sent += more;
            const std::string answer = c.printer(sent, tape);
            if (!answer.empty()) rig->Answer(answer);
        }
    };
    // Lets the start-up traffic pass; the counters are then cleared so that only the idle time is
    // measured.
    run(3100, [] { return false; });
    polls = enquiries = 0;
    run(30000, [] { return false; });
    // 30 seconds at one enquiry every 3 make 10, with one either way for where the window starts.
    EXPECT_GE(enquiries, 9);
    EXPECT_LE(enquiries, 11);
    EXPECT_LT(polls, 40 * enquiries);  // not 15,000 polls of 2 ms
    SendDocument(printer);
    run(1000, [&] { return tape.closed; });
    EXPECT_EQ(tape.events, std::vector<std::string>{"close"});
}

}  // namespace
