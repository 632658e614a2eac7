#include "devices/printing/printer_lookup.h"

#include "data/catalogue/employee_records.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/network/device_messages.h"

std::optional<PrinterSetup> DevicePrinterLookup::Setup(int printer) {
    const DeviceConfig* config = FindDeviceConfig(PrinterDeviceId(printer));
    if (!config) return std::nullopt;
    return PrinterSetup{config->GetInt("STATUS"), config->GetInt("REDIREC"), config->GetString("NAME")};
}

void DevicePrinterLookup::Route(uint32_t device_id, std::string_view data, int printer, int spool_sequence,
                                bool spool_at_owner) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    // Delivery learns nothing of the outcome: a printer without a running driver drops the job.
    (void)RouteDeviceMessage(device_id, bytes, printer, spool_sequence, spool_at_owner);
}

String DevicePrinterLookup::EmployeeName(int code) {
    const Table* table = Table::Lookup(EmployeeRecord::kTableName);
    if (!table || table->RecordSize() != static_cast<int>(sizeof(EmployeeRecord))) return String();
    std::optional<EmployeeRecord> record = table->GetByCode<EmployeeRecord>(code);
    return record ? String(record->name).TrimRight() : String();
}

void ConnectPrinterDevices() {
    static DevicePrinterLookup lookup;
    SetPrinterDevices(&lookup);
}
