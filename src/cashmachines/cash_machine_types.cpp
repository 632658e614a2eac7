/*
 * Gathers the device types defined by the separate drivers into one fixed table and hands it out
 * as a view.
 */
#include "cashmachines/cash_machine_types.h"

#include "cashmachines/cashdro/cashdro_file_driver.h"
#include "cashmachines/cashdro/cashdro_web_driver.h"
#include "cashmachines/cashguard/cashguard_driver.h"
#include "cashmachines/cashguard/cashguard_web.h"
#include "cashmachines/cashlogy/cashlogy_driver.h"
#include "cashmachines/glory/glory_driver.h"
#include "cashmachines/safepay/safepay_driver.h"

namespace {

const DeviceType* const kCashMachineRows[] = {&kCashDroFileType,  &kCashDroWebType, &kCashGuardType,
                                              &kCashGuardWebType, &kSafePayType,    &kVneType,
                                              &kCashlogyType,     &kGloryType};

}  // namespace

// The table has static storage, so the span stays valid for the whole run without copying.
std::span<const DeviceType* const> CashMachineTypes() { return kCashMachineRows; }
