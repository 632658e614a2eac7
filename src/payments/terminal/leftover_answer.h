#pragma once
// A purchase answer that reaches a card terminal's driver while no purchase awaits it: the terminal
// repeats an answer that a restart left unread. For a while after a restart such an answer settles
// the unsettled record the recovery asked about; later it settles the record the terminal is
// serving, and with neither it is told to the operator. The answer is always recorded before the
// driver acknowledges it to the terminal.
#include <cstdint>
#include <string_view>

#include "devices/ports/deadline.h"
#include "sales/payment/device_money.h"

class LeftoverAnswer {
  public:
    // Listens for an answer about record; settled is called exactly once, by Take or by EndIfOverdue.
    void Await(const DeviceMoneyRecord& record, DeviceMoneySettled settled);
    bool IsAwaiting() const { return settled_ != nullptr; }
    // Ends the wait with an unknown outcome (the operator is asked) once it has run out; true then.
    bool EndIfOverdue();
    // Records an approval or refusal whose answer names no amount: for the awaited record, else for
    // the device's current card payment, else in an error for the operator naming the terminal's
    // result code.
    void Take(uint32_t device, DeviceMoneyOutcome outcome, std::string_view driver, std::string_view result);

  private:
    void End(const DeviceMoneyOutcome& outcome);

    DeviceMoneySettled settled_;
    Deadline time_;
    double amount_ = 0;
};
