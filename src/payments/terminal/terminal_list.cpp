#include "payments/terminal/terminal_list.h"

#include "payments/gfi/gfi.h"
#include "payments/netpay/netpay.h"
#include "payments/pararede/para_rede.h"

namespace {

const DeviceType* const kRows[] = {
    &kNetpayType,
    &kParaRedeType,
    &kGfiType,
};

}  // namespace

std::span<const DeviceType* const> PaymentTerminalTypes() { return kRows; }
