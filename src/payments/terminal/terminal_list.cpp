#include "payments/terminal/terminal_list.h"

#include "payments/pararede/para_rede.h"
#include "payments/s900/petrotec_s900.h"

namespace {

const DeviceType* const kRows[] = {
    &kParaRedeType,
    &kPetrotecS900Type,
};

}  // namespace

std::span<const DeviceType* const> PaymentTerminalTypes() { return kRows; }
