#pragma once
// The registry rows of the Ingenico terminals.
#include "payments/ingenico/ingenico.h"

extern const DeviceType kIngenicoV2Type;
extern const DeviceType kIngenicoISelfType;
