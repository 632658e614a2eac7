#include "devices/displays/customer_display.h"

#include "data/params/parameters.h"
#include "devices/framework/device_ids.h"
#include "devices/network/device_messages.h"
#include "foundation/format/money.h"
#include "foundation/time/clocks.h"

int64_t LastCustomerDisplayTick = 0;

namespace {

void FillLine(const CustomerDisplayLine& line, std::array<char, DisplayRecord::kFieldSize>& text,
              std::array<char, DisplayRecord::kFieldSize>& amount_text, double& amount) {
    DisplayRecord::SetField(text, line.text);
    if (line.show_amount)
        DisplayRecord::SetField(amount_text,
                                FormatMoneyIn(CurrentMoneySettings().current_currency, line.amount).View());
    amount = line.amount;
}

}  // namespace

DisplayRecord BuildDisplayRecord(DisplayKind kind, const CustomerDisplayLine& line1,
                                 const CustomerDisplayLine& line2) {
    DisplayRecord record;
    record.kind = static_cast<uint8_t>(kind);
    FillLine(line1, record.text1, record.amount_text1, record.amount1);
    FillLine(line2, record.text2, record.amount_text2, record.amount2);
    return record;
}

int64_t ShowOnCustomerDisplay(DisplayKind kind, const CustomerDisplayLine& line1,
                              const CustomerDisplayLine& line2, int display) {
    if (display < 0) display = GetTerminalParamInt("DSPDEF", 0);
    DisplayRecord record = BuildDisplayRecord(kind, line1, line2);
    if (display != 0) {
        std::array<uint8_t, DisplayRecord::kSize> bytes = record.Encode();
        (void)SendDeviceMessage(DisplayDeviceId(display), bytes);
    }
    CurrentTicks = GetTicks();
    LastCustomerDisplayTick = CurrentTicks;
    return CurrentTicks;
}
