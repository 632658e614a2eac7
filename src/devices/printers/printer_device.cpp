/*
 * Runs a printer's job queue: jobs come in from messages and spool files, the front one is written
 * to the port, and the status word the port sets decides what the next poll does. The front job
 * stays in queue_ while it prints, so that it can be sent again after an error or for another
 * copy; when finished it is deleted or moved to backlog_, from which a reprint takes it back.
 * Spool files follow these moves by their number: even while queued, odd in the backlog, and 0 for
 * a job without a file. SetInfo must come before Init, which takes the copy count from the
 * settings.
 */
#include "devices/printers/printer_device.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "documents/delivery/print_delivery.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"

namespace {

// The ERROR_IN_PRINTER record: code, printer (low 16 bits of the instance id), error, name.
constexpr size_t kErrorRecordSize = 36;
constexpr size_t kErrorNameField = 32;

// The banner of the test page: 20 lines of 40 characters.
constexpr std::array<const char*, 20> kTestBanner = {
    "########################################",  "#                                      #",
    "#   ####   ####   #  #   #  #####      #",  "#   #   #  #   #  #  ##  #    #        #",
    "#   ####   ####   #  # # #    #        #",  "#   #      #  #   #  #  ##    #        #",
    "#   #      #   #  #  #   #    #        #",  "#                                      #",
    "#        #####  #####   ####  #####    #",  "#          #    #      #        #      #",
    "#          #    ####    ###     #      #",  "#          #    #          #    #      #",
    "#          #    #####  ####     #      #",  "#                                      #",
    "#  0123456789 ABCDEFGHIJKLMNOPQRSTUVW  #",  "#  abcdefghijklmnopqrstuvwxyz !\"#$%&/  #",
    "#  ()=?*+-.,;:<>[]{}@\\|_~^'`           #", "#                                      #",
    "#    |''''|''''|''''|''''|''''|''''|   #",  "########################################",
};

// Cuts at the last separator of either kind; a path without one is returned whole.
String FileNameOf(const String& path) {
    std::string_view name = path.View();
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    return String(name);
}

// The whole file, or nullopt when it cannot be opened or read.
std::optional<String> ReadWholeFile(const char* path) {
    // A file above the job limit plus its 4-byte check value gives an empty string instead of
    // nullopt; ReadSpoolJob turns down both.
    FileStream file;
    if (!file.Open(path, FileMode::Read)) return std::nullopt;
    if (file.Size() > static_cast<int64_t>(PrinterDevice::kMaxJobBytes + 4)) return String();
    String bytes;
    char buffer[8192];
    for (int n = file.Read(buffer, sizeof buffer); n > 0; n = file.Read(buffer, sizeof buffer))
        bytes.AppendBytes(buffer, n);
    // The loop ends alike at the end of the file and on an error; this check keeps a partly read
    // file from passing as whole.
    if (file.HasFailed()) return std::nullopt;
    return bytes;
}

// The job of a spool file, or nullopt when the file is empty, torn or does not hold a job.
std::optional<PrintJob> ReadSpoolJob(const char* path) {
    std::optional<String> bytes = ReadWholeFile(path);
    if (!bytes || bytes->Length() <= 4) return std::nullopt;
    std::span<const uint8_t> all(reinterpret_cast<const uint8_t*>(bytes->Data()),
                                 static_cast<size_t>(bytes->Length()));
    // The last 4 bytes hold a check value over all bytes before them: in a 100-byte file it covers
    // the first 96. The comparison comes before Deserialize, so that damaged bytes are not parsed
    // as a job.
    std::span<const uint8_t> data = all.first(all.size() - 4);
    ByteReader trailer(all.last(4).data(), 4);
    if (trailer.U32() != SpoolCheckValue(data)) return std::nullopt;
    PrintJob job;
    if (!job.Deserialize(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())))
        return std::nullopt;
    return job;
}

// The file's number is how the disk records whether a job is queued or in the backlog, and
// LoadSpoolFiles reads it back after a restart. Callers leave out jobs with sequence 0, which have
// no file.
void RenameSpool(int printer, PrintJob& job, int32_t new_sequence) {
    String from = SpoolFileName(printer, job.info.spool_sequence);
    String to = SpoolFileName(printer, new_sequence);
    if (!RenameFile(from.CStr(), to.CStr()))
        Log(LogCategory::Device, 1, "printer %d: could not rename spool file %s", printer, from.CStr());
    job.info.spool_sequence = new_sequence;
}

void DeleteSpool(int printer, const PrintJob& job) {
    if (job.info.spool_sequence == 0) return;
    RetireSpoolFile(SpoolFileName(printer, job.info.spool_sequence).CStr());
}

// Falls back to a text such as "N. 5" when the table is absent, its records have another size or
// the terminal has no record. The size test keeps records of another layout from being read as a
// TerminalRecord.
String TerminalName(int terminal) {
    if (const Table* table = Table::Lookup(TerminalRecord::kTableName))
        if (table->RecordSize() == static_cast<int>(sizeof(TerminalRecord)))
            if (std::optional<TerminalRecord> record = table->GetByCode<TerminalRecord>(terminal))
                return String(record->mpos_nome).TrimRight();
    return String::Format("N. %d", terminal);
}

}  // namespace

void PrinterDevice::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    int status_value = config.GetInt("STATUS");
    // A value outside 0 to 3 becomes Ignore, with which PollPrinter finishes jobs without printing
    // them.
    settings_.status = status_value >= 0 && status_value <= 3 ? static_cast<PrinterStatus>(status_value)
                                                              : PrinterStatus::Ignore;
    settings_.redirect = config.GetInt("REDIREC");
    // 0 becomes 1 and 25 becomes 10. A changed count reaches copies_left_ only when the current
    // job is finished or at the next Init.
    settings_.copies = std::clamp(config.GetInt("COPIAS"), 1, 10);
    settings_.backlog = config.GetInt("BACKLOG");
    settings_.upside_down = config.GetInt("INVERTE") != 0;
    settings_.cards = config.GetInt("IMPCARD") != 0;
    settings_.page_lines = config.GetInt("PAGELINES");
    settings_.header_lines = config.GetInt("HEADERLINES");
    settings_.footer_lines = config.GetInt("FOOTERLINES");
}

void PrinterDevice::Init() {
    // Only the lists in memory are emptied. The spool files stay, and LoadSpoolFiles builds both
    // lists again from them.
    DropAll();
    copies_left_ = settings_.copies;
    sent_ = false;
    spooling_ = GetParamInt("DISKPR", 1) != 0;
    if (spooling_) LoadSpoolFiles();
}

bool PrinterDevice::Close(bool force) {
    // Jobs in the backlog do not hold up closing. A forced close leaves the spool files of waiting
    // jobs on disk for a later Init.
    if (!queue_.empty() && !force) return false;
    DropAll();
    return true;
}

void PrinterDevice::DropAll() {
    queue_.clear();
    backlog_.clear();
}

int PrinterDevice::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    switch (static_cast<PrinterCode>(message[0])) {
        case PrinterCode::Job: {
            // The size is checked before anything is parsed, and with the same limit that
            // ReadWholeFile applies to spooled jobs.
            if (message.size() > kMaxJobBytes) {
                Log(LogCategory::Device, 1, "printer %d: job of %zu bytes refused", PrinterNumber(),
                    message.size());
                return 0;
            }
            // A job delivered from this terminal is taken as it was built; one that does not parse is
            // dropped rather than printed empty.
            std::unique_ptr<PrintJob> job = TakeDeliveredJob(message);
            if (!job) {
                job = std::make_unique<PrintJob>();
                if (!job->Deserialize(
                        std::string_view(reinterpret_cast<const char*>(message.data()), message.size())))
                    return 0;
            }
            // Nothing is written to the port here; the job waits for its turn in PollPrinter.
            queue_.push_back(std::move(job));
            return 0;
        }
        case PrinterCode::TestPage:
            // The test page bypasses queue_, so it has no copy count, spool file or place in the
            // backlog.
            WriteJob(BuildTestPage(), true);
            return 0;
        case PrinterCode::Reprint: {
            // The count stands in bytes 4 to 7; bytes 1 to 3 are not read.
            if (message.size() < 8) return 0;
            ByteReader reader(message.data() + 4, 4);
            Reprint(static_cast<int32_t>(reader.U32()));
            return 0;
        }
        default:
            return 0;
    }
}

void PrinterDevice::Reprint(int32_t count) {
    // Takes the oldest finished jobs first and stops early when the backlog runs out; a count of 0
    // or less does nothing.
    for (int32_t i = 0; i < count && !backlog_.empty(); ++i) {
        std::unique_ptr<PrintJob> job = std::move(backlog_.front());
        backlog_.pop_front();
        // Back to the even number of a waiting job, for example 13 to 12, so that a restart before
        // it has printed queues it again.
        if (job->info.spool_sequence != 0) RenameSpool(PrinterNumber(), *job, job->info.spool_sequence - 1);
        queue_.push_back(std::move(job));
    }
}

void PrinterDevice::Poll() { (void)PollPrinter(); }

bool PrinterDevice::PollPrinter() {
    if (queue_.empty() || settings_.status == PrinterStatus::Hold) return false;
    // This reference ends with the job: FinishFront may destroy it, so job must not be used after
    // that call.
    PrintJob& job = *queue_.front();

    if (settings_.status == PrinterStatus::Redirect) {
        // On a cycle of redirections the jobs of the cycle end at one of its printers: a printer of
        // the cycle prints them itself instead of sending them round for ever.
        if (ResolvePrinter(PrinterNumber()) != PrinterNumber()) {
            // FinishFront counts copies here as well: with two copies set, the job is sent on in
            // two successive polls before it leaves the queue.
            job.Send(settings_.redirect);
            FinishFront();
            return true;
        }
    } else if (settings_.status != PrinterStatus::Normal) {
        FinishFront();
        return true;
    }

    switch (DeviceStateOf(status)) {
        // An announced error waits here until the port reports another state, so that it is
        // broadcast once and not at every poll.
        case DeviceStateOf(kDeviceBusy):
        case DeviceStateOf(kDeviceErrorAnnounced):
            return true;
        case DeviceStateOf(kDeviceError): {
            uint32_t detail = status & 0xFFFFu;
            AnnounceError(detail);
            status = kDeviceErrorAnnounced | detail;
            // If the port's byte count has grown since the job was handed over, say from 5000 to
            // 5120, part of it may be on paper and its next print is marked as a reprint. This
            // must be settled before sent_ is cleared.
            if (sent_ && written_at_send_) {
                const std::optional<uint64_t> written = PortBytesWritten();
                if (written && *written > *written_at_send_) front_began_ = true;
            }
            sent_ = false;
            // A long job counts as printed, and what the port still holds is not flushed. A
            // shorter one is flushed from the port and, with sent_ now false, printed again from
            // its start at the next ready.
            if (job.LineCount() > kLongJobLines) {
                FinishFront();
            } else if (DeviceLinkEnd* port = Input(0)) {
                const uint8_t flush = static_cast<uint8_t>(PortCode::Flush);
                (void)port->ControlPeer(std::span<const uint8_t>(&flush, 1));
            }
            return true;
        }
        case DeviceStateOf(kDeviceReady):
            // Ready has two meanings, told apart by sent_: the job handed over has gone out, or
            // the port is free and nothing has been handed to it yet.
            if (sent_) {
                sent_ = false;
                FinishFront();
                // The port is free now: the next job (or copy) goes to it in this poll, not the next.
                if (!queue_.empty()) PrintFront();
            } else {
                PrintFront();
            }
            PrintThroughQuickPort();
            return true;
        default:  // unavailable: the jobs are dropped
            FinishFront();
            return true;
    }
}

// Gives nullopt when no port is attached or the peer is not a PortDevice; after an error such a
// printer's job is then repeated without the reprint line.
std::optional<uint64_t> PrinterDevice::PortBytesWritten() const {
    DeviceLinkEnd* port = Input(0);
    if (!port) return std::nullopt;
    const auto* device = dynamic_cast<const PortDevice*>(&port->Peer());
    if (!device) return std::nullopt;
    return device->BytesWritten();
}

void PrinterDevice::PrintFront() {
    const PrintJob& front = *queue_.front();
    const bool paginate = settings_.cards && settings_.page_lines != 0;
    // The mark is taken and cleared together, so that it applies to this one print and not to the
    // copies after it.
    const bool marked = front_began_;
    front_began_ = false;
    // Must be read before WriteJob, as the error case compares against it to see whether any of
    // this job went out.
    written_at_send_ = PortBytesWritten();
    if (settings_.upside_down || paginate || marked) {
        // Changes are made on a copy: the queued job stays as it came, so a further copy or a
        // repeat does not turn it round twice or split pages already split.
        PrintJob copy(front);
        // Inserted before the split, so that the extra line is counted in the page lengths.
        if (marked) copy.InsertFirstLine(Translate("REPRINT"));
        if (settings_.upside_down) copy.ToggleUpsideDown();
        if (paginate) {
            copy.SplitPages(settings_.page_lines, settings_.copies, settings_.header_lines,
                            settings_.footer_lines, Translate("Page %d/%d"), PrintJob::kLineWidth);
            copies_left_ = 1;  // the pages hold the copies
        }
        sent_ = true;
        WriteJob(copy, false);
    } else {
        sent_ = true;
        WriteJob(front, false);
    }
}

// For a port that completes its output in one poll, polls the port directly so that several jobs
// go out in one poll of the printer. kJobsPerPoll bounds the loop so that a long queue cannot keep
// the other drivers waiting. When the bound is reached the last job handed over still has sent_
// set, and the next PollPrinter finishes it.
void PrinterDevice::PrintThroughQuickPort() {
    DeviceLinkEnd* port = Input(0);
    if (!port || !port->Peer().CompletesOutputInOnePoll()) return;
    for (int printed = 0; sent_ && printed < kJobsPerPoll; ++printed) {
        port->Peer().Poll();
        // sent_ stays set here, so that PollPrinter can still tell that the error belongs to a job
        // handed over.
        if (DeviceStateOf(status) != DeviceStateOf(kDeviceReady)) return;  // an error waits for the next poll
        sent_ = false;
        FinishFront();
        if (queue_.empty()) return;
        PrintFront();
    }
}

// Ends one copy of the front job. With copies_left_ at 3 the first two calls leave the job at the
// front to be printed again, and the third removes it. Needs a non-empty queue.
void PrinterDevice::FinishFront() {
    front_began_ = false;
    copies_left_ = std::max(0, copies_left_ - 1);
    if (copies_left_ > 0) return;
    std::unique_ptr<PrintJob> job = std::move(queue_.front());
    queue_.pop_front();
    const int printer = PrinterNumber();
    if (settings_.backlog <= 0) {
        DeleteSpool(printer, *job);
    } else {
        // The odd number marks the job as finished: 12 becomes 13, and a restart then loads it
        // into the backlog instead of printing it again.
        if (job->info.spool_sequence != 0) RenameSpool(printer, *job, job->info.spool_sequence + 1);
        backlog_.push_back(std::move(job));
        // A loop and not a single test, because a lowered BACKLOG setting can leave several jobs
        // too many. The oldest go first, each with its file.
        while (static_cast<int>(backlog_.size()) > settings_.backlog) {
            DeleteSpool(printer, *backlog_.front());
            backlog_.pop_front();
        }
    }
    // The next job starts with the full count, which may have been lowered to 1 for a paginated
    // job.
    copies_left_ = settings_.copies;
}

void PrinterDevice::AnnounceError(uint32_t error) {
    BroadcastPrinterError(static_cast<uint16_t>(InstanceId() & 0xFFFFu), static_cast<int>(error),
                          GetName().View());
}

void BroadcastPrinterError(uint16_t device_code, int error_index, std::string_view name) {
    String record;
    ByteWriter writer(record);
    writer.U8(static_cast<uint8_t>(NetCode::ErrorInPrinter));
    writer.U16(device_code);
    writer.U8(static_cast<uint8_t>(error_index));
    std::array<char, kErrorNameField> field{};
    // At most 31 bytes are copied into the zeroed field, so a long name is cut and a zero always
    // ends it.
    std::memcpy(field.data(), name.data(), std::min<size_t>(name.size(), kErrorNameField - 1));
    writer.Bytes(std::string_view(field.data(), field.size()));
    static_assert(1 + 2 + 1 + kErrorNameField == kErrorRecordSize);
    NetworkSendMessage(
        kToEveryTerminal,
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(record.Data()), kErrorRecordSize));
}

void PrinterDevice::LoadSpoolFiles() {
    const int printer = PrinterNumber();
    // Printer 7 gives the prefix i07, and a file i0712.000 then leaves 12.000, from which the
    // number 12 is read.
    String prefix = String::Format("i%02d", printer);
    String pattern = String::Format("temp\\%s*.000", prefix.CStr());
    std::vector<String> names = ListDirectory(pattern.CStr(), kListAll);
    // In sequence order, so that recovered jobs print in the order they were sent.
    std::sort(names.begin(), names.end(),
              [](const String& a, const String& b) { return a.View() < b.View(); });
    for (const String& path : names) {
        String name = FileNameOf(path);
        std::string_view rest = name.View().substr(std::min<size_t>(name.Length(), prefix.Length()));
        int32_t number = 0;
        size_t digits = 0;
        // Nine digits at most keep the number within 32 bits. A name with no digits, or with
        // anything but a dot after them, is passed over and its file left alone.
        while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9')
            number = number * 10 + (rest[digits++] - '0');
        if (digits == 0 || digits >= rest.size() || rest[digits] != '.') continue;

        String spool = SpoolFileName(printer, number);
        std::optional<PrintJob> job = ReadSpoolJob(spool.CStr());
        if (!job) {
            Log(LogCategory::Device, 1, "printer %d: damaged spool file %s deleted", printer, spool.CStr());
            // Deleted so that the next Init does not meet and report the same file again.
            DeleteFile(spool.CStr());
        } else {
            // The printer and number inside the file are replaced: the file's name decides, since
            // RenameSpool changes the name and not the contents.
            job->info.printer = static_cast<int16_t>(InstanceId() & 0xFFFFu);
            job->info.spool_sequence = number;
            // Odd numbers go to the backlog and even ones to the queue. A job that was being
            // printed at the stop still has its even number, so it prints again.
            auto owned = std::make_unique<PrintJob>(std::move(*job));
            (number % 2 != 0 ? backlog_ : queue_).push_back(std::move(owned));
        }
        QuickScheduler();
    }
}

PrintJob PrinterDevice::BuildTestPage() const { return BuildTestPage(GetName().View(), ThisTerminal.number); }

PrintJob PrinterDevice::BuildTestPage(std::string_view printer_name, int terminal) {
    PrintJob job;
    job.Clear();
    job.SetTitle("Test Page");
    job.SetMailFlag(true);
    job.MarkInvalidLayout();
    job.AddControl(PrintCode::StartDocument);
    for (const char* line : kTestBanner) job.AddLine(line);
    const String blank(std::string_view("                                        "));
    job.AddLine(blank.View());
    job.AddLine(blank.View());
    job.AddLine("            PRINTER TEST PAGE           ");

    job.AddControl(PrintCode::LineFeed);
    job.AddText("PRINTER: ");
    // The names are converted to ascii, unlike the dump below, which sends the byte values 128 to
    // 255 unconverted to show what the printer makes of them.
    job.AddLine(ConvertCodePage(printer_name, kProgramCodePage, "ascii").View());
    job.AddText("WORKSTATION: ");
    job.AddLine(ConvertCodePage(TerminalName(terminal).View(), kProgramCodePage, "ascii").View());

    job.AddControl(PrintCode::LineFeed);
    job.AddLine("Codepage dump:");
    // Four rows of 32 codes each, starting at 128, 160, 192 and 224.
    for (int first = 128; first < 256; first += 32) {
        char line[41];
        std::memset(line, ' ', 40);
        line[40] = 0;
        char head[16];
        int n = std::snprintf(head, sizeof head, "%02X %3d", first, first);
        // Copies the label without its ending zero: the first row's is "80 128", 6 characters,
        // which leaves column 6 blank before the codes.
        std::memcpy(line, head, static_cast<size_t>(std::clamp(n, 0, 8)));
        for (int i = 0; i < 16; ++i) {
            // Columns 7 to 22 take the first 16 codes and 24 to 39 the next 16, with a space at
            // 23: in the first row 128 stands at column 7 and 144 at column 24.
            line[7 + i] = static_cast<char>(first + i);
            line[24 + i] = static_cast<char>(first + 16 + i);
        }
        // The length is given explicitly, so that the row is taken as 40 characters whatever bytes
        // it holds.
        job.AddLine(std::string_view(line, 40));
    }
    job.AddControl(PrintCode::EndDocument);
    return job;
}
