#include "devices/protocol/exchange_states.h"

#include "foundation/log/log.h"

void ExchangeStates::SetHigh(ExchangeHigh state) {
    high_ = state;
    if (const char* line = lines_->high[static_cast<size_t>(state)]) Log(LogCategory::Device, 4, "%s", line);
}

void ExchangeStates::SetLow(ExchangeLow state) {
    low_ = state;
    if (const char* line = lines_->low[static_cast<size_t>(state)]) Log(LogCategory::Device, 4, "%s", line);
}

void ExchangeStates::ToIdle() {
    SetLow(ExchangeLow::Init);
    SetHigh(ExchangeHigh::Idle);
}
