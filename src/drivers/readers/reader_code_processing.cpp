// What a stream reader does with a finished code in its card modes other than the plain one: table
// cards, UID tickets, and what follows them (the customer display, access control, a beverage
// credit, an order to a table).
#include <cstdlib>

#include "cashday/sessions/clock_in.h"
#include "data/catalogue/product_records.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "devices/displays/customer_display.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/network/device_messages.h"
#include "drivers/readers/beverage_credit.h"
#include "drivers/readers/reader_device.h"
#include "drivers/readers/table_requests.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

namespace {

// Base of the device numbers for both access control and beverage devices; a configured 3
// addresses 0x01010003.
constexpr uint32_t kPrinterInstances = 0x01010000;
constexpr uint8_t kOpenAccess = 8;
constexpr uint8_t kRefuseAccess = 9;
// The client number under which consumed ticket meals are counted.
constexpr int kTicketClient = 999999;

// Table card rules (TABLE_MODE).
enum TableRule : int {
    // The values are those stored in TABLE_MODE, so renumbering them would change the meaning of
    // existing configurations.
    kFreeTable = 0,
    kOpenTable = 1,
    kUsedTable = 2,
    kUsableCard = 3,
    kNotOpenTable = 4,
    kActivation = 5,
};

std::string Message(const char* text) { return Translate(text); }

// A table whose subtotal is printed still counts as open.
bool IsOpen(TableState state) { return state == TableState::Open || state == TableState::SubtotalPrinted; }

// The check digit of an interleaved 2 of 5 code of twelve digits.
char CheckDigitOf(const std::string& code) {
    // The first, third, fifth digit and so on weigh 3, the others 1. For 123456789012 the sums are
    // 26 and 22, so 3 * 26 + 22 = 100 and the digit is 0; the outer % 10 turns the 10 into that 0.
    // The code must hold at least twelve digits.
    int odd = 0;
    int even = 0;
    for (size_t i = 0; i < 12; ++i) (i % 2 == 0 ? odd : even) += code[i] - '0';
    return static_cast<char>('0' + (10 - (3 * odd + even) % 10) % 10);
}

bool Decodes(const std::string& code, const UidReaderSettings& settings) {
    // Passes neither kUidCheck nor kUidMarkUsed, so trying a code here does not ask for it to be
    // marked as used.
    return ReadUidCode(0, code, settings) == UidResult::Valid;
}

// A twelve-digit ticket read one digit out of step is put right; a fourteen-digit one is cut.
std::string Realigned(std::string code, const UidReaderSettings& settings) {
    // A twelve-digit code that already decodes is left alone, so a good ticket is not shifted.
    if (code.size() == 12 && !Decodes(code, settings)) {
        // The check digit read last belongs first.
        std::string tried(1, CheckDigitOf(code));
        // The computed digit goes in front of the first eleven digits read, and the twelfth drops
        // out: 123456789012 is tried as 012345678901.
        tried.append(code, 0, 11);
        if (Decodes(tried, settings)) return tried;
        // With a leading zero the shift may be the other way: the zero is dropped and each
        // possible last digit is tried in turn. The first one that decodes wins.
        if (code[0] == '0') {
            for (char digit = '0'; digit <= '9'; ++digit) {
                tried = code.substr(1) + digit;
                if (Decodes(tried, settings)) return tried;
            }
        }
        // Nothing fitted, so the code goes back as read and ValidateUid reports why it fails.
        return code;
    }
    // The first two digits are dropped: 00123456789012 becomes 123456789012.
    if (code.size() == 14) return code.substr(2, 12);
    return code;
}

// Counts one consumed ticket meal in the day's reservations.
void CountConsumed(int article) {
    Table* reserves = Table::Lookup(DailyReserveRecord::kTableName);
    // Without the table nothing is counted, and the ticket is still accepted.
    if (!reserves) return;
    const int day = CurrentBusinessDay();
    const int meal = GetCurrentMeal();
    const int zone = GetStoreZone();
    DailyReserveRecord record{};
    // The key is day, meal, client, article and zone. The first ticket for a key finds no record
    // and starts from the zeroed one, which is why the key fields are filled in below.
    if (auto stored = reserves->Get<DailyReserveRecord>({day, meal, kTicketClient, article, zone}))
        record = *stored;
    record.data = day;
    record.refeicao = meal;
    record.cliente = kTicketClient;
    record.artigo = article;
    record.loja = zone;
    record.qt_cons += 1;
    (void)reserves->Put(&record, true);
    (void)reserves->Save();
}

}  // namespace

void ReaderDevice::ShowResult(const char* title, std::string_view text) {
    const String first = Translate(String::Format("%s\aLEN 20", title).CStr());
    // The precision limits the text to its own length, since a string_view need not end in a zero
    // byte.
    const String second = Translate(String::Format("%.*s\aLEN 20", int(text.size()), text.data()).CStr());
    (void)ShowOnCustomerDisplay(DisplayKind::SecondLineMain, {first.View()}, {second.View()},
                                follow_.display);
}

int ReaderDevice::CheckTableCard(const std::string& code, std::string& message) {
    // A code that does not start with a number gives 0, which is then looked up like any other
    // table number.
    const int number = std::atoi(code.c_str());
    Mesa* mesa = FindMesa(number);
    if (!mesa) {
        message = TranslateFormat("unknown table %d\aLEN 20", number).CStr();
        return -1;
    }
    const TableState state = mesa->State();
    // Stays false for a TABLE_MODE not listed below, so an unknown rule refuses the card.
    bool accepted = false;
    switch (follow_.table_mode) {
        case kFreeTable:
            accepted = state == TableState::NeverOpened;
            break;
        case kOpenTable:
            accepted = IsOpen(state);
            break;
        case kUsedTable:
            accepted = state == TableState::UsedToday;
            break;
        case kNotOpenTable:
            // Wider than kFreeTable: a table used earlier today and now closed passes here, but
            // not there.
            accepted = !IsOpen(state);
            break;
        case kUsableCard: {
            // This rule judges the card's own status, not the table's state. Blacklisted and
            // inactive cards get their own message; any other status but Free ends in the general
            // refusal.
            const CardState card = mesa->CardStatus().state;
            if (card == CardState::Blacklisted) {
                message = TranslateFormat("blacklisted card\aLEN 20").CStr();
                return -1;
            }
            if (card == CardState::SeriesInactive) {
                message = TranslateFormat("inactive card\aLEN 20").CStr();
                return -1;
            }
            accepted = card == CardState::Free;
            break;
        }
        case kActivation: {
            // Checked before anything is ordered, so presenting an active card again does not
            // place a second order.
            if (IsOpen(state)) {
                message = TranslateFormat("Card already active\aLEN 20").CStr();
                return -1;
            }
            const std::optional<CardSeriesRecord> series = mesa->CardSeries();
            if (!series) {
                message = TranslateFormat("card not in series\aLEN 20").CStr();
                return -1;
            }
            const int article = mesa->ConsumptionProduct(follow_.target_employee);
            // Activating the card means ordering its consumption product to the table, with the
            // series' minvalue passed along.
            accepted = RequestArticlesToTable(number, follow_.target_employee, article, series->minvalue, 0,
                                              std::nullopt, message);
            // Returns at once so that the message set by the request is not replaced by the
            // general refusal.
            if (!accepted) return -1;
            break;
        }
        default:
            break;
    }
    if (accepted) return 0;
    message = TranslateFormat("No access.\aLEN 20").CStr();
    return -1;
}

int ReaderDevice::ValidateUid(std::string code, std::string& message) {
    // Everything below, the marking included, works on the realigned code, while ReportAccess logs
    // the code as it was read.
    if (ProgramSettings.GetInt("AllowMisalignedITF") != 0) code = Realigned(std::move(code), uid_);

    UidFields fields;
    // This pass only checks. Marking waits until the end, so a ticket whose order to the table
    // fails is not used up.
    const UidResult result = ReadUidCode(kUidCheck, code, uid_, &fields);
    if (result != UidResult::Valid) {
        // The short text goes to the customer display; message goes back to the caller for the
        // access log. A result not listed below shows nothing but is still refused.
        const char* shown = nullptr;
        switch (result) {
            case UidResult::Malformed:
                shown = "Invalid code";
                message = Message("code is invalid probably due to bad UID secret code\acontrol data");
                Log(LogCategory::Debug, 3, "%s", message.c_str());
                break;
            case UidResult::WrongZone:
                shown = "Invalid store code";
                message = Message("code has invalid store code\acontrol data");
                Log(LogCategory::Debug, 3, "bar code reader: code has invalid store code (%d)", fields.zone);
                break;
            case UidResult::UnknownProduct:
                shown = "Invalid product code";
                message = Message("code has invalid product code\acontrol data");
                Log(LogCategory::Debug, 3, "%s", message.c_str());
                break;
            case UidResult::OutOfDays:
                shown = "Invalid date";
                message = Message("code has invalid date / session\acontrol data");
                Log(LogCategory::Debug, 3, "%s", message.c_str());
                break;
            case UidResult::AlreadyUsed:
                shown = "Code already used";
                message = Message("code already used\acontrol data");
                Log(LogCategory::Debug, 3, "bar code reader: code (%s) already used", code.c_str());
                break;
            case UidResult::BitmapError:
                shown = "Configuration Error";
                message = Message("could not open counter file\acontrol data");
                Log(LogCategory::Debug, 3, "%s", message.c_str());
                break;
            default:
                break;
        }
        if (shown) ShowResult("UID error", shown);
        return static_cast<int>(result);
    }

    // Without a target table, or when the ticket names no product, the code is only validated and
    // marked used.
    if (follow_.target_table != 0 && fields.product != 0) {
        if (!RequestArticlesToTable(follow_.target_table, follow_.target_employee,
                                    GetParamTextInt("RESPAU", 0), std::nullopt, fields.product, std::nullopt,
                                    message)) {
            ShowResult("UID error", "Could not request to table");
            Log(LogCategory::Debug, 3, "bar code reader: %s", message.c_str());
            // Distinguishes a failed order from a refused code in the access log's error type; the
            // caller treats any result other than 0 as a refusal.
            return -2;
        }
        // Counted only once the order has gone through, so a failed one leaves the reservations
        // unchanged.
        CountConsumed(fields.product);
        Log(LogCategory::Debug, 3, "bar code reader: sent request to table");
    }
    ShowResult("UID message", "Valid code");
    // The result of the marking is what the caller sees as accepted or refused.
    return static_cast<int>(ReadUidCode(kUidMarkUsed, code, uid_));
}

void ReaderDevice::ReportAccess(const std::string& code, int result, const std::string& message) {
    // A device number of 0 means none is configured; the access log below is written either way.
    if (follow_.access_device != 0) {
        const uint8_t request[] = {result == 0 ? kOpenAccess : kRefuseAccess, 0};
        (void)SendDeviceMessage(kPrinterInstances + static_cast<uint32_t>(follow_.access_device), request);
        if (result == 0)
            Log(LogCategory::Debug, 3, "bar code reader: sent request to open access control device");
    }
    // The part before [DESC] keeps fixed English words whatever the program's language; only the
    // description after it is translated.
    if (result == 0)
        Log(LogCategory::Control, 1, "[AUTO] ACCESS_GRANTED, code:%s [DESC] %s, %s:%s", code.c_str(),
            Translate("Access granted"), Translate("code"), code.c_str());
    else
        Log(LogCategory::Control, 1, "[AUTO] ACCESS_DENIED, code:%s, error_type:%d [DESC] %s, %s:%s, %s:%s",
            code.c_str(), result, Translate("Access denied"), Translate("code"), code.c_str(),
            Translate("error type"), message.c_str());
}

void ReaderDevice::CreditBeverage() {
    Device* device = FindDeviceDriver(kPrinterInstances + static_cast<uint32_t>(follow_.beverage_device));
    // The cast gives null both when no such device is found and when the device takes no credits;
    // the accepted code then earns nothing.
    auto* dispenser = dynamic_cast<BeverageCreditTaker*>(device);
    if (!dispenser) return;
    // Each accepted code is worth one credit of the configured class.
    dispenser->AddCredits(follow_.beverage_class, 1.0);
    Log(LogCategory::Debug, 3, "bar code reader: sent request to beverage dispenser");
}
