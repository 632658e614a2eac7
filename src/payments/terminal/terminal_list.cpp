#include "payments/terminal/terminal_list.h"

#include "payments/ccv/ccv_terminal.h"
#include "payments/hsbc/hsbc_terminal.h"
#include "payments/ocius/ocius_terminal.h"
#include "payments/pararede/para_rede.h"

namespace {

const DeviceType* const kRows[] = {
    &kParaRedeType,
    &kOciusType,
    &kCcvType,
    &kHsbcType,
};

}  // namespace

std::span<const DeviceType* const> PaymentTerminalTypes() { return kRows; }
