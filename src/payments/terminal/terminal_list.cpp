#include "payments/terminal/terminal_list.h"

#include "payments/pararede/para_rede.h"
#include "payments/petrotec/petrotec.h"
#include "payments/s900/petrotec_s900.h"
#include "payments/unicre/unicre.h"

namespace {

const DeviceType* const kRows[] = {
    &kParaRedeType,
    &kPetrotecS900Type,
    &kUnicreType,
    &kPetrotecType,
};

}  // namespace

std::span<const DeviceType* const> PaymentTerminalTypes() { return kRows; }
