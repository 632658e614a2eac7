#include "payments/terminal/terminal_list.h"

#include "payments/pararede/para_rede.h"

namespace {

const DeviceType* const kRows[] = {
    &kParaRedeType,
};

}  // namespace

std::span<const DeviceType* const> PaymentTerminalTypes() { return kRows; }
