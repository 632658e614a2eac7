#pragma once
// UnfinishedSale: the answer about a cash sale that a restart left unfinished, from a machine that
// counts what it holds of the sale and hands that back. Each machine keeps its own steps of asking
// and handing back; End gives the one answer once they are over.
#include <cstdint>
#include <optional>
#include <utility>

#include "sales/payment/device_money.h"

struct UnfinishedSale {
    DeviceMoneySettled settled;
    int32_t taken = 0;  // cents the machine showed inside

    // Calls settled once with answer and the translated text; a refused sale gave back all it
    // took. Logs "<machine>: unfinished sale settled, <text>".
    void End(const char* machine, DeviceMoneyOutcome::Answer answer, const char* text) const;
};

// Ends the settling held in settle (a struct derived from UnfinishedSale). It is dropped before
// the answer goes out, so the answer may start another.
template <class Settling>
void EndUnfinishedSale(std::optional<Settling>& settle, const char* machine,
                       DeviceMoneyOutcome::Answer answer, const char* text) {
    const Settling ended = std::move(*settle);
    settle.reset();
    ended.End(machine, answer, text);
}
