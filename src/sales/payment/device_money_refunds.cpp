#include "sales/payment/device_money_refunds.h"

#include <charconv>

#include "foundation/log/log.h"

namespace {

constexpr char kGivingBackMark = 'R';

}  // namespace

bool PaysOut(DeviceMoneyKind kind) {
    return kind == DeviceMoneyKind::CardRefund || kind == DeviceMoneyKind::CashPayout;
}

String GivingBackTransaction(uint32_t number) { return String::Format("%c%u", kGivingBackMark, number); }

std::optional<uint32_t> GivenBackRecord(const DeviceMoneyRecord& record) {
    if (!PaysOut(record.kind)) return std::nullopt;
    const std::string_view text = record.transaction.View();
    if (text.size() < 2 || text[0] != kGivingBackMark) return std::nullopt;
    uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number == 0) return std::nullopt;
    return number;
}

std::optional<DeviceMoneyRecord> OpenGivingBack(const DeviceMoneyRecord& record) {
    const String transaction = GivingBackTransaction(record.number);
    std::optional<DeviceMoneyRecord> giving = FindDeviceMoney(transaction.View(), record.table);
    if (!giving || !PaysOut(giving->kind) || !giving->IsOpen()) return std::nullopt;
    return giving;
}

void ClosePaidOut(uint32_t number, std::string_view note) {
    const std::optional<DeviceMoneyRecord> record = FindDeviceMoney(number);
    if (!record) return;
    if (const std::optional<uint32_t> given = GivenBackRecord(*record)) {
        const std::optional<DeviceMoneyRecord> back = FindDeviceMoney(*given);
        if (back && back->IsOpen()) CloseDeviceMoney(*given, DeviceMoneyState::HandedBack, note);
    }
    CloseDeviceMoney(number, DeviceMoneyState::Booked, note);
    Log(LogCategory::Device, 2, "device money %u paid out", number);
}
