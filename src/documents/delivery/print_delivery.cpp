#include "documents/delivery/print_delivery.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "data/params/parameters.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/document_context.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_handle.h"
#include "foundation/files/file_settings.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"

namespace {

PrinterDevices* devices = nullptr;
int spool_counter = 1;

// Spare spool files: slot i is "temp\ispare<i>.spr" while spare_slots bit i is set.
constexpr int kSpareSpoolFiles = 8;
uint32_t spare_slots = 0;

// The job being handed to the device layer and the bytes it was serialised to.
struct Delivery {
    const PrintJob* job = nullptr;
    const char* data = nullptr;
    size_t size = 0;
};
Delivery delivering;

String SpareSpoolName(int slot) { return String::Format("temp\\ispare%d.spr", slot); }

std::optional<PrinterSetup> SetupOf(int printer) {
    if (printer == 0 || devices == nullptr) return std::nullopt;
    return devices->Setup(printer);
}

// The next printer of the chain, and whether the walk ends at the given printer (it redirects to
// itself) or at 0.
bool EndsAt(int printer) { return printer == 0 || PrinterRedirect(printer) == printer; }

}  // namespace

void SetPrinterDevices(PrinterDevices* replacement) { devices = replacement; }

int PrinterRedirect(int printer) {
    if (printer == 0) return 0;
    std::optional<PrinterSetup> setup = SetupOf(printer);
    if (!setup) return printer;
    if (setup->status == kPrinterDisabled) return 0;
    if (setup->status == kPrinterRedirected) return setup->redirect;
    return printer;
}

int ResolvePrinter(int printer) {
    // Tortoise and hare: the slow walk moves one step a round, the fast one two, so a cycle of
    // redirections is found without remembering the printers seen.
    int slow = printer;
    int fast = printer;
    bool fast_running = true;
    while (true) {
        if (EndsAt(slow)) return slow;
        int next = PrinterRedirect(slow);
        if (fast_running) {
            for (int step = 0; step < 2 && fast_running; ++step) {
                if (EndsAt(fast))
                    fast_running = false;
                else
                    fast = PrinterRedirect(fast);
            }
            if (fast_running && fast == next) return fast;
        }
        slow = next;
    }
}

void PrintAuditLog(const PrintJob& job, int printer, int original_printer, const PrintRequester& requester,
                   const std::optional<PrinterSetup>& setup) {
    if (log_detail::max_level[static_cast<int>(LogCategory::Control)] < 2) return;
    String type = requester.document_type.IsEmpty() ? String(Translate("OTHER")) : requester.document_type;
    std::optional<PrinterSetup> original = SetupOf(original_printer);
    String employee = devices ? devices->EmployeeName(requester.employee_code) : String();
    Log(LogCategory::Control, 2,
        "[AUTO] PRINT_START, pr_code:%d, orig_pr_code:%d, emp_code:%d, doc_type:%s [DESC] %s, %s:%s, %s:%s, "
        "%s:%s, %s:%s",
        printer, original_printer, requester.employee_code, type.CStr(),
        Translate("Print start\acontrol data"), Translate("printer name\acontrol data"),
        setup ? setup->name.CStr() : "", Translate("original printer name\acontrol data"),
        original ? original->name.CStr() : "", Translate("employee name\acontrol data"), employee.CStr(),
        Translate("doc type\acontrol data"), type.CStr());
    XmlNode lines("lines");
    job.ToTextLines(lines);
    for (const auto& line : lines.Children()) Log(LogCategory::Control, 2, "%s", line->Text().CStr());
    Log(LogCategory::Control, 2, "[AUTO] PRINT_END, [DESC] %s", Translate("Print end\acontrol data"));
}

void DeliverPrintJob(PrintJob& job, int printer, const PrintRequester& requester) {
    int final_printer = ResolvePrinter(printer);
    std::optional<PrinterSetup> setup = SetupOf(final_printer);
    PrintAuditLog(job, final_printer, printer, requester, setup);
    if (final_printer == 0 || !setup) return;  // disabled, or no such printer: dropped

    const int32_t own_sequence = job.info.spool_sequence;
    job.info.printer = static_cast<int16_t>(final_printer);
    job.info.spool_sequence = GetParamInt("DISKPR", 1) != 0 ? NextSpoolSequence(final_printer) : 0;

    const String data = job.Serialize();

    bool spool_at_owner = ProgramSettings.GetInt("ORVNET") != 0;
    if (!spool_at_owner && job.info.spool_sequence != 0) {
        String path = SpoolFileName(final_printer, job.info.spool_sequence);
        // A spool file that cannot be written is the device layer's to report when it reads it.
        (void)WriteSpoolFile(path.CStr(), data.View());
    }
    if (devices) {
        // A printer's driver on this terminal takes the job itself instead of reading the bytes back
        // (TakeDeliveredJob). A job that a driver sends on while it is given this one has its own turn.
        const Delivery outer = delivering;
        delivering = Delivery{&job, data.Data(), static_cast<size_t>(data.Length())};
        devices->Route(PrinterDeviceId(final_printer), data.View(), final_printer, job.info.spool_sequence,
                       spool_at_owner);
        delivering = outer;
    }
    job.info.spool_sequence = own_sequence;
}

std::unique_ptr<PrintJob> TakeDeliveredJob(std::span<const uint8_t> message) {
    if (delivering.job == nullptr || reinterpret_cast<const char*>(message.data()) != delivering.data ||
        message.size() != delivering.size)
        return nullptr;
    auto job = std::make_unique<PrintJob>(delivering.job->Received());
    delivering = Delivery{};
    return job;
}

void PrintJob::Send(int printer, const DocumentContext* context) {
    PrintRequester requester;
    if (context) requester = PrintRequester{context->document_type_name, context->employee};
    DeliverPrintJob(*this, printer, requester);
}

// ---- Spooling ----

uint32_t SpoolCheckValue(std::span<const uint8_t> data) {
    // The check adds (n - k) mod 65536 times byte k, shifted 16 bits up, to a start value. Shifted
    // up, only the sum's low 16 bits count, and those the weights' own low 16 bits give: the sum is
    // taken with the plain weights, wrapping at 32 bits. Byte k is counted once in each running
    // total of the bytes up to k, k + 1, ..., n - 1, that is n - k times, so the sum is that of the
    // running totals, taken a block at a time: within a block of 16, byte i is in 16 - i of them.
    constexpr size_t kBlock = 16;
    const uint8_t* bytes = data.data();
    const size_t n = data.size();
    uint32_t sum = 0, running = 0;
    size_t k = 0;
    for (; k + kBlock <= n; k += kBlock) {
        uint32_t block = 0, weighted = 0;
        for (size_t i = 0; i < kBlock; ++i) {
            block += bytes[k + i];
            weighted += static_cast<uint32_t>(kBlock - i) * bytes[k + i];
        }
        sum += static_cast<uint32_t>(kBlock) * running + weighted;
        running += block;
    }
    for (; k < n; ++k) {
        running += bytes[k];
        sum += running;
    }
    return 0x00580C00u + (sum << 16);
}

String SpoolFileName(int printer, int spool_sequence) {
    if (printer < 0 || printer > 99 || spool_sequence < 0 || spool_sequence > 99999)
        return String::Format("temp\\i%02d%05d.000", printer, spool_sequence);
    // The usual name, digit by digit: "temp\\i" then two digits of the printer and five of the sequence.
    char name[] = "temp\\i0000000.000";
    for (int i = 7; i >= 6; --i, printer /= 10) name[i] = static_cast<char>('0' + printer % 10);
    for (int i = 12; i >= 8; --i, spool_sequence /= 10)
        name[i] = static_cast<char>('0' + spool_sequence % 10);
    return String(std::string_view(name, sizeof name - 1));
}

namespace {

bool WriteSpoolData(const char* path, std::string_view data) {
    // Cut to the job's length and written over what the file held (a spare keeps its last job):
    // emptying it would free its blocks only for the job to take new ones. Cut before anything is
    // written, the file has nothing to hand over first. The trailer's check tells a whole job from
    // one cut short.
    FileStream file;
    if (!file.Open(path, FileMode::ReadWrite)) return false;
    const int64_t length = static_cast<int64_t>(data.size()) + 4;
    if (file.Size() > length && !file.Truncate(length)) {
        (void)file.Close();
        return false;
    }
    uint32_t check =
        SpoolCheckValue(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    const uint8_t trailer[4] = {static_cast<uint8_t>(check), static_cast<uint8_t>(check >> 8),
                                static_cast<uint8_t>(check >> 16), static_cast<uint8_t>(check >> 24)};
    const bool written = file.Write(data) && file.Write(trailer, 4) == 4;
    return file.Close() && written;
}

bool UsesSpareSpoolFiles() { return !IsFileSharingClient() && !FilesReadOnly(); }

}  // namespace

bool WriteSpoolFile(const char* path, std::string_view data) {
    // A spare takes the job under its own name and only then becomes the spool file, whole: a
    // crash in between leaves a spare, never a spool file holding an earlier job.
    while (spare_slots != 0 && UsesSpareSpoolFiles()) {
        const int slot = std::countr_zero(spare_slots);
        spare_slots &= ~(1u << slot);
        const String spare = SpareSpoolName(slot);
        if (WriteSpoolData(spare.CStr(), data) && RenameFile(spare.CStr(), path)) return true;
        (void)DeleteFile(spare.CStr());
    }
    return WriteSpoolData(path, data);
}

void RetireSpoolFile(const char* path) {
    const uint32_t free_slots = ~spare_slots & ((1u << kSpareSpoolFiles) - 1);
    if (free_slots != 0 && UsesSpareSpoolFiles()) {
        const int slot = std::countr_zero(free_slots);
        if (RenameFile(path, SpareSpoolName(slot).CStr())) {
            spare_slots |= 1u << slot;
            return;
        }
    }
    (void)DeleteFile(path);
}

bool SpoolSequenceInUse(int printer, int spool_sequence) {
    return FileExists(SpoolFileName(printer, spool_sequence).CStr()) ||
           FileExists(SpoolFileName(printer, spool_sequence + 1).CStr());
}

int NextSpoolSequence(int printer) {
    for (int tried = 0; tried < kSpoolSequencesPerTerminal; ++tried) {
        const int sequence = ThisTerminal.number * 1000 + (2 * spool_counter) % 1000;
        ++spool_counter;
        // 0 is the sequence of a job that is not spooled.
        if (sequence != 0 && !SpoolSequenceInUse(printer, sequence)) return sequence;
    }
    Log(LogCategory::Device, 1, "printer %d: every spool sequence holds a job; the job is not spooled",
        printer);
    return 0;
}

int FreeSpoolSequence(int printer, int spool_sequence) {
    if (!SpoolSequenceInUse(printer, spool_sequence)) return spool_sequence;
    const int thousand = spool_sequence - spool_sequence % 1000;
    int step = (spool_sequence % 1000) / 2;
    for (int tried = 0; tried < kSpoolSequencesPerTerminal; ++tried, ++step) {
        const int sequence = thousand + (2 * step) % 1000;
        if (sequence != 0 && !SpoolSequenceInUse(printer, sequence)) return sequence;
    }
    return 0;
}

void RecoverSpoolCounter() {
    String pattern = String::Format("temp\\i??%02d*.000", ThisTerminal.number);
    int highest = -1;
    for (const String& path : ListDirectory(pattern.CStr(), kListFiles)) {
        std::string_view name = path.View();
        size_t slash = name.find_last_of("\\/");
        if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
        // "i" + two printer digits + two terminal digits + the sequence modulo 1000 up to the point.
        if (name.size() < 5) continue;
        name.remove_prefix(5);
        int number = 0;
        bool any = false;
        for (char c : name) {
            if (c < '0' || c > '9') break;
            number = number * 10 + (c - '0');
            any = true;
            if (number > 1000000) break;
        }
        if (any) highest = std::max(highest, number);
    }
    spool_counter = highest < 0 ? 1 : highest / 2 + 1;
    spare_slots = 0;
    for (int slot = 0; slot < kSpareSpoolFiles; ++slot)
        if (FileExists(SpareSpoolName(slot).CStr())) spare_slots |= 1u << slot;
}

int SpoolCounter() { return spool_counter; }
void SetSpoolCounter(int counter) { spool_counter = counter; }

// ---- Printer errors ----

String PrinterErrorText(int kind) {
    static const char* const kTexts[] = {"Paper out",    "Timeout",      "Printer not ready",
                                         "Invalid File", "low on paper", "printer off-line"};
    if (kind < 0 || kind >= static_cast<int>(std::size(kTexts)))
        return TranslateFormat("Unknown error %d", kind);
    return String(Translate(kTexts[kind]));
}

void HandlePrinterError(std::span<const uint8_t> message) {
    if (message.size() < 4) return;
    int kind = message[3];
    // The name field is 32 bytes; a name without its NUL ends with the field.
    std::span<const uint8_t> field = message.subspan(4, std::min<size_t>(32, message.size() - 4));
    size_t length = std::find(field.begin(), field.end(), 0) - field.begin();
    String name(field.data(), static_cast<int>(length));
    String text = kind == 4 ? TranslateFormat("Printer %s is low on paper.", name.CStr())
                            : TranslateFormat("Printer %s not responding. Error: %s", name.CStr(),
                                              PrinterErrorText(kind).CStr());
    if (text.Length() > 255) text.Resize(255);
    QueueError(ErrorType::Printer, text.CStr());
}

void RegisterPrinterErrorHandler() {
    RegisterNetHandler(NetCode::ErrorInPrinter, false, [] { HandlePrinterError(CurrentNetPayload()); });
}
