#include "payments/terminal/terminal_list.h"

#include "payments/ingenico/ingenico_family.h"
#include "payments/pararede/para_rede.h"

namespace {

const DeviceType* const kRows[] = {
    &kParaRedeType,
    &kIngenicoType,
    &kIngenicoV2Type,
    &kIngenicoISelfType,
};

}  // namespace

std::span<const DeviceType* const> PaymentTerminalTypes() { return kRows; }
