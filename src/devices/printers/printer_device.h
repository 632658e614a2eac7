#pragma once
// PrinterDevice: the base of every driver that receives print jobs. It queues the jobs that arrive
// (control code 0), prints each the configured number of times through the driver's WriteJob,
// waits for the port below to report completion in the status word, prints a job again after a
// port error (announcing the error to every terminal once), honours the operator status (hold,
// ignore, redirect), keeps the last printed jobs for reprint and keeps a spool file per job, so
// that queued jobs survive a restart and damaged spool files are thrown away.
//
// A job printed again after a port error, once some of its bytes had gone out, starts with the line
// "REPRINT" (translated), so that a kitchen can tell it from a new order; a job that never began to
// go out prints as it is.
//
// Spool files "temp\i%02d%05d.000" (printer, sequence) hold the serialised job and its check value.
// The sender writes them with an even sequence; a job moved to the backlog has its file renamed to
// the odd sequence above, and back when it is printed again.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "devices/framework/device.h"
#include "documents/jobs/print_job.h"

// Control codes of printers.
enum class PrinterCode : uint8_t {
    Job = 0,       // the rest is a serialised PrintJob
    TestPage = 2,  // print the test page
    Reprint = 6,   // bytes 4-7: how many of the oldest kept jobs to print again (signed, LE)
};

// The operator status of a printer (the STATUS setting).
enum class PrinterStatus : int {
    Normal = 0,
    Ignore = 1,    // jobs are dropped as if printed
    Hold = 2,      // jobs wait in the queue
    Redirect = 3,  // jobs go on to printer REDIREC
};

class PrinterDevice : public Device {
  public:
    // Largest serialised job taken from a message or a spool file.
    static constexpr size_t kMaxJobBytes = 1000000;
    // A job longer than this counts as printed once after a port error instead of printing again.
    static constexpr int kLongJobLines = 1000;
    // Most jobs printed in one poll through a port that completes them at once (a file), so that a
    // long queue neither waits a pass of the drivers process a job nor holds the thread long.
    static constexpr int kJobsPerPoll = 32;

    // Empties both lists, reads the settings and, with spooling on (parameter "DISKPR"), loads the
    // spool files this printer left. Derived drivers call it first.
    void Init() override;
    // Without force, false while jobs are queued; otherwise drops every job and answers true.
    [[nodiscard]] bool Close(bool force) override;
    // Reads the printer settings into members, so that Poll looks nothing up by name.
    void SetInfo(const DeviceConfig& config) override;
    // Jobs (0), the test page (2) and reprints (6); other codes and short messages are ignored.
    int Control(std::span<const uint8_t> message) override;
    void Poll() override;
    bool NeedsPolling() const override { return !queue_.empty(); }

    // One printing step; false when there was nothing to do (queue empty or held).
    bool PollPrinter();

    // Writes one job to the printer's output; raw is set for the test page (no code-page
    // conversion). Implementations that hand the job to a port set the status busy.
    virtual void WriteJob(const PrintJob& job, bool raw) = 0;

    // The printer number: the device code.
    int PrinterNumber() const { return DeviceCodeOf(InstanceId()); }
    const std::deque<std::unique_ptr<PrintJob>>& Queue() const { return queue_; }
    const std::deque<std::unique_ptr<PrintJob>>& Backlog() const { return backlog_; }
    // The test page job as it is printed (mail flag set).
    PrintJob BuildTestPage() const;
    // The test page of a printer of that name on that terminal, before the name is saved.
    static PrintJob BuildTestPage(std::string_view printer_name, int terminal);

  protected:
    struct Settings {
        PrinterStatus status = PrinterStatus::Normal;
        int redirect = 0;
        int copies = 1;
        int backlog = 0;
        bool upside_down = false;
        bool cards = false;
        int page_lines = 0;
        int header_lines = 0;
        int footer_lines = 0;
    };
    const Settings& PrinterSettings() const { return settings_; }

  private:
    void LoadSpoolFiles();
    void AnnounceError(uint32_t error);
    void PrintFront();
    void PrintThroughQuickPort();
    void FinishFront();
    void Reprint(int32_t count);
    void DropAll();
    // The bytes the port below has written so far; nullopt when the printer sits on no port.
    std::optional<uint64_t> PortBytesWritten() const;

    std::deque<std::unique_ptr<PrintJob>> queue_;
    std::deque<std::unique_ptr<PrintJob>> backlog_;
    Settings settings_;
    int copies_left_ = 1;
    bool spooling_ = true;
    bool sent_ = false;
    // The port's written bytes when the front job was handed over, and whether a failed attempt of
    // the front job had begun to go out.
    std::optional<uint64_t> written_at_send_;
    bool front_began_ = false;
};

// Tells every terminal that a printer failed: ERROR_IN_PRINTER with the device code (the low half
// of its instance id, or 0), the error index and the name (cut to 31 characters).
void BroadcastPrinterError(uint16_t device_code, int error_index, std::string_view name);
