/*
 * Turns the cents counted for an unfinished sale into a money outcome, logs it and hands it to the
 * settled callback.
 */
#include "cashmachines/base/unfinished_sale.h"

#include "cashmachines/base/cash_machine.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"

void UnfinishedSale::End(const char* machine, DeviceMoneyOutcome::Answer answer, const char* text) const {
    DeviceMoneyOutcome outcome;
    outcome.answer = answer;
    outcome.taken = CentsToMoney(taken);
    // Refused with 1250 cents taken returns 12.50 as well, netting zero.
    outcome.returned = answer == DeviceMoneyOutcome::Answer::Refused ? outcome.taken : 0;
    outcome.text = Translate(text);
    Log(LogCategory::Device, 1, "%s: unfinished sale settled, %s", machine, outcome.text.CStr());
    settled(outcome);
}
