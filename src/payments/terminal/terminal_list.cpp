/*
 * Collects the device type rows of the card-terminal drivers into one constant table and hands it
 * out as a span.
 */
#include "payments/terminal/terminal_list.h"

#include "payments/ccv/ccv_terminal.h"
#include "payments/gfi/gfi.h"
#include "payments/hsbc/hsbc_terminal.h"
#include "payments/ingenico/ingenico_family.h"
#include "payments/netpay/netpay.h"
#include "payments/ocius/ocius_terminal.h"
#include "payments/pararede/para_rede.h"
#include "payments/petrotec/petrotec.h"
#include "payments/s900/petrotec_s900.h"
#include "payments/svdi/svdi_terminal.h"
#include "payments/unicre/unicre.h"

namespace {

// The position of a row is the order callers see. Only addresses are stored, so each row stays
// defined with its driver.
const DeviceType* const kRows[] = {
    &kNetpayType,     &kParaRedeType,      &kGfiType,    &kOciusType,    &kCcvType,
    &kHsbcType,       &kPetrotecS900Type,  &kUnicreType, &kPetrotecType, &kIngenicoType,
    &kIngenicoV2Type, &kIngenicoISelfType, &kSvdiType,
};

}  // namespace

std::span<const DeviceType* const> PaymentTerminalTypes() { return kRows; }
