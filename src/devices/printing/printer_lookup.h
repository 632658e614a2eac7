#pragma once
// Connects print delivery to the printer devices: a printer number's stored configuration, and the
// hand-off of a serialised job to the printer's device on the terminal that owns it.
#include "documents/delivery/print_delivery.h"

class DevicePrinterLookup final : public PrinterDevices {
  public:
    std::optional<PrinterSetup> Setup(int printer) override;
    void Route(uint32_t device_id, std::string_view data, int printer, int spool_sequence,
               bool spool_at_owner) override;
    String EmployeeName(int code) override;
};

// Installs the lookup into print delivery (once, at start-up).
void ConnectPrinterDevices();
