#pragma once
// Print job delivery: the one door through which a built PrintJob reaches a printer. It follows the
// printer redirections of the back office, writes the audit trail of the printed text, numbers and
// spools the job so that a terminal crash does not lose it, and hands the serialised job to the
// printer device. The printer devices themselves (stored configurations, drivers, routing to the
// terminal that owns a printer) are connected through PrinterDevices.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/text/string.h"

class PrintJob;

// Printer n is the device with this instance id.
constexpr uint32_t PrinterDeviceId(int printer) { return 0x01010000u | static_cast<uint32_t>(printer); }

// The properties of a printer's stored configuration that delivery reads.
struct PrinterSetup {
    int status = 0;    // "STATUS": 1 disabled, 3 redirected, else prints itself
    int redirect = 0;  // "REDIREC": the printer that receives the jobs of a redirected printer
    String name;       // "NAME"
};
inline constexpr int kPrinterDisabled = 1;
inline constexpr int kPrinterRedirected = 3;

// What delivery needs from the device layer, which connects it at start-up. Without it every job
// is dropped (no printer has a configuration).
class PrinterDevices {
  public:
    virtual ~PrinterDevices() = default;
    // The stored configuration of the printer, nullopt when it has none.
    virtual std::optional<PrinterSetup> Setup(int printer) = 0;
    // Hands the serialised job to the printer's device: to its driver when this terminal owns the
    // printer, else as a terminal-network record to the owner (spool_at_owner: the owner spools it).
    virtual void Route(uint32_t device_id, std::string_view data, int printer, int spool_sequence,
                       bool spool_at_owner) = 0;
    // The name of the employee with that code, "" when none.
    virtual String EmployeeName(int code) = 0;
};
// Not owned; null disconnects.
void SetPrinterDevices(PrinterDevices* devices);

// Who asks for a job: the two fields of the document context that delivery reads.
struct PrintRequester {
    String document_type;  // "" when unknown
    int employee_code = 0;
};

// One step of the redirection: 0 for printer 0 and a disabled printer, the target of a redirected
// one, else the printer itself (also without a stored configuration).
int PrinterRedirect(int printer);
// The printer at the end of the redirection chain; 0 drops the job. A cycle ends at one of its
// printers.
int ResolvePrinter(int printer);

// Delivers the job as PrintJob::Send does, with the requester's fields.
void DeliverPrintJob(PrintJob& job, int printer, const PrintRequester& requester);
// While DeliverPrintJob hands a job to a driver of this terminal: the job that its serialised bytes
// read back to (PrintJob::Received), for the driver handed exactly those bytes (the same memory),
// so that it need not read them; null for any other bytes, and once taken.
std::unique_ptr<PrintJob> TakeDeliveredJob(std::span<const uint8_t> message);

// The PRINT_START / printed lines / PRINT_END audit lines (category "CONTROL", level 2).
void PrintAuditLog(const PrintJob& job, int printer, int original_printer, const PrintRequester& requester,
                   const std::optional<PrinterSetup>& setup);

// The check value that ends a spool file: it detects a torn or truncated file.
uint32_t SpoolCheckValue(std::span<const uint8_t> data);
// "temp\i%02d%05d.000".
String SpoolFileName(int printer, int spool_sequence);
// Writes the data and its check value; false when the file could not be written whole. A spare
// left by RetireSpoolFile is written and renamed into place, so that no new file is made.
[[nodiscard]] bool WriteSpoolFile(const char* path, std::string_view data);
// Removes a spool file whose job is done; up to eight are kept as spares ("temp\ispare<n>.spr",
// names no spool listing matches) for the jobs that follow.
void RetireSpoolFile(const char* path);

// A terminal numbers its spooled jobs with the 500 even sequences of its thousand.
inline constexpr int kSpoolSequencesPerTerminal = 500;
// Whether a spool file of the printer holds a job under that sequence, waiting (the even file) or
// kept for reprint (the odd file above it).
bool SpoolSequenceInUse(int printer, int spool_sequence);
// The spool sequence that the next spooled job of this terminal for that printer gets (and counts
// it). A sequence whose spool file still holds a job of the printer is passed over, so that a long
// queue never has a waiting job overwritten; 0 (the job is not spooled) when all are taken.
int NextSpoolSequence(int printer);
// The sequence a job of another terminal is spooled under here: its own when free, else the next
// free even one of that terminal's thousand, 0 when all are taken.
int FreeSpoolSequence(int printer, int spool_sequence);
// Sets the spool counter from the spool files an earlier run left for this terminal (once at
// start-up), or to 1 when there are none.
void RecoverSpoolCounter();
// The spool counter itself (tests).
int SpoolCounter();
void SetSpoolCounter(int counter);

// The translated text of a printer error kind.
String PrinterErrorText(int kind);
// The handler of ERROR_IN_PRINTER: queues the printer's error for the user.
void HandlePrinterError(std::span<const uint8_t> message);
// Adds the ERROR_IN_PRINTER row to the terminal network's handler table.
void RegisterPrinterErrorHandler();
