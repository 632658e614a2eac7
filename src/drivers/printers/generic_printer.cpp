#include "drivers/printers/generic_printer.h"

#include <algorithm>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "documents/logos/printer_logos.h"
#include "drivers/printers/printer_barcodes.h"
#include "foundation/codecs/encodings.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/files/file_stream.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "ui/graphics/picture_files.h"

namespace {

constexpr uint32_t kGenericPrinterId = 0x01010001;
constexpr int kPorts = 3;  // first drawer, second drawer, customer display
constexpr size_t kMaxText = 255;
constexpr int kMaxDashes = 80;
constexpr int kDisplayChunk = 128;
// The drawer's messages up to the printer, and the status bits the printer reports.
constexpr int kDrawerOpen = 1;
constexpr int kDrawerReportState = 2;
constexpr int kStatusDrawerReport = 0x10;
constexpr int kStatusDrawerInverted = 0x02;
constexpr int kStatusDrawerBit = 0x04;
// The error type of a drawer that cannot report its state.
constexpr ErrorType kDrawerStatusError = static_cast<ErrorType>(69);

std::string_view EntryText(const XmlNode& entry, String& storage) {
    storage = entry.GetBinary("value");
    int length = std::clamp(entry.GetInt("len", storage.Length()), 0, storage.Length());
    return storage.View().substr(0, std::min<size_t>(static_cast<size_t>(length), kMaxText));
}

// The entries of every line node of the job, in order.
std::vector<const XmlNode*> FlatEntries(const PrintJob& job) {
    std::vector<const XmlNode*> entries;
    for (const auto& line : job.Lines().Children())
        for (const auto& entry : line->Children()) entries.push_back(entry.get());
    return entries;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<uint8_t>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<uint8_t>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

std::unique_ptr<Device> CreateGenericPrinter(uint32_t) { return std::make_unique<GenericPrinter>(); }

// ---- Settings ----

constexpr SettingChoice kBitmapSizes[] = {{"None", 0}, {"Small", 1}, {"Medium", 2}, {"Large", 3}};

bool PrintsCards(const SettingsSheet& sheet) { return sheet.IntValue("IMPCARD") != 0; }

constexpr SettingRow kPrinterRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"COPIAS", "Copies", SettingKind::Number, 1, "1"},
    {"CODEPAGE", "Codepage", SettingKind::Text, 30, "ascii"},
    {"INVERTE", "Invert documents", SettingKind::Check, 1, "0"},
    {"IMPCARD", "Print Cards", SettingKind::Check, 1, "0"},
    {"PAGELINES", "Lines per page", SettingKind::Number, 4, "0", {}, PrintsCards},
    {"HEADERLINES", "Header lines", SettingKind::Number, 4, "0", {}, PrintsCards},
    {"FOOTERLINES", "Footer lines", SettingKind::Number, 4, "0", {}, PrintsCards},
    {"TRACEJADO", "Translate underline to strike-trough", SettingKind::Check, 1, "0"},
    {"ESCPOS_BARCODE", "Print ESC/POS barcodes", SettingKind::Check, 1, "0"},
    {"ITF_SYS", "Print ITF barcode system", SettingKind::Check, 1, "0"},
    {"BMP_NOT_CACHE", "Do not cache bitmaps in the printer", SettingKind::Check, 1, "1"},
    {"BACKLOG", "Documents kept after printing", SettingKind::Number, 2, "2"},
};

constexpr SettingRow kSequenceRows[] = {
    {"SPEC1", "Red (Emphasized)", SettingKind::Text, 64},
    {"SPEC2", "Black (Emphasized off)", SettingKind::Text, 64},
    {"SPEC3", "Double Size", SettingKind::Text, 64},
    {"SPEC4", "Clear Double Size", SettingKind::Text, 64},
    {"SPEC5", "Underline", SettingKind::Text, 64},
    {"SPEC6", "Clear Underline", SettingKind::Text, 64},
    {"SPEC7", "Bell", SettingKind::Text, 64},
    {"SPEC8", "Line Feed", SettingKind::Text, 64},
    {"SPEC9", "Open First Drawer", SettingKind::Text, 64},
    {"SPEC10", "Open Second Drawer", SettingKind::Text, 64},
    {"SPEC11", "Upsidedown printing", SettingKind::Text, 64},
    {"SPEC12", "Normal printing", SettingKind::Text, 64},
    {"SPEC13", "Start Document", SettingKind::Text, 64},
    {"SPEC14", "End Document", SettingKind::Text, 64},
    {"COLUMNS", "Columns", SettingKind::Number, 3, "40"},
    {"BMP_SIZE", "Bitmap Size", SettingKind::Choice, 1, "0", kBitmapSizes},
    {"BMP_DRIVER", "Bitmap Driver", SettingKind::Text, 20, "NONE"},
    {"CCOLORNL", "Accepts color change commands only after new line sequence", SettingKind::Check, 1, "1"},
};

constexpr SettingsForm kPrinterForm("Generic Printer", kPrinterRows);
constexpr SettingsForm kSequenceForm("Special Sequences", kSequenceRows);

// Rewrites every sequence as upper-case hex; a text that is not hex is emptied (and the user told).
void NormaliseSequences(DeviceConfig& config) {
    for (int i = 1; i <= 14; ++i) {
        String key = String::Format("SPEC%d", i);
        if (!config.Has(key.View())) continue;
        const String text = config.GetString(key.View());
        std::optional<String> bytes =
            text.IsEmpty() ? std::nullopt : HexDecode(text.View(), GenericPrinter::kMaxSequence);
        config.SetString(key.View(), bytes ? HexEncodeUpper(bytes->View()).View() : "");
    }
}

}  // namespace

const DeviceType kGenericPrinterType{
    .type_id = kGenericPrinterId,
    .name = "Generic Printer",
    .create = CreateGenericPrinter,
    .configure = ConfigureGenericPrinter,
    .set_defaults = SetGenericPrinterDefaults,
    .ports = kPorts,
    .inputs = 1,
    .icon = 70,
};

void SetGenericPrinterDefaults(DeviceConfig& config) {
    // The operator status is changed by the printer redirection screen, not by this dialog.
    config.SetInt("STATUS", 0);
    config.SetInt("REDIREC", 0);
    kPrinterForm.WriteDefaults(config);
    kSequenceForm.WriteDefaults(config);
    // A new printer's name is its type's.
    if (config.GetString("NAME").IsEmpty()) config.SetString("NAME", kGenericPrinterType.name);
}

void ConfigureGenericPrinter(DeviceConfig& config) {
    if (!kPrinterForm.Run(config)) return;
    if (kSequenceForm.Run(config)) NormaliseSequences(config);
}

// The printer's line as the picture encoders see it.
class GenericPrinter::LinkPort final : public PrinterPort {
  public:
    explicit LinkPort(DeviceLinkEnd& link) : link_(link) {}
    void Write(std::string_view bytes, int pause_ms) override {
        link_.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        if (pause_ms > 0) link_.Pause(pause_ms);
    }

  private:
    DeviceLinkEnd& link_;
};

void GenericPrinter::SetInfo(const DeviceConfig& config) {
    PrinterDevice::SetInfo(config);
    options_.dashes = config.GetInt("TRACEJADO") != 0;
    options_.escpos_barcodes = config.GetInt("ESCPOS_BARCODE") != 0;
    options_.itf = config.GetInt("ITF_SYS") != 0;
    options_.columns = config.GetInt("COLUMNS");
    options_.code_page = config.GetString("CODEPAGE");
    if (options_.code_page.IsEmpty()) options_.code_page = "ascii";
}

void GenericPrinter::Init() {
    PrinterDevice::Init();
    const DeviceConfig& config = Config();
    for (int i = 0; i < kSequences; ++i) {
        const String& text = config.GetString(String::Format("SPEC%d", i + 1).View());
        std::optional<String> bytes = text.IsEmpty() ? std::nullopt : HexDecode(text.View(), kMaxSequence);
        sequences_[i] = bytes ? *bytes : String();
    }
    options_.bitmap_size = std::clamp(config.GetInt("BMP_SIZE"), 0, 3);
    options_.bitmap_driver = config.GetString("BMP_DRIVER");
    options_.colour_after_newline = config.GetInt("CCOLORNL") != 0;
    options_.cache_bitmaps = kPrinterForm.IntValue(config, "BMP_NOT_CACHE") == 0;
    if (options_.cache_bitmaps) DownloadLogos();
    current_colour_ = requested_colour_ = 1;
    at_line_start_ = true;
    status = kDeviceReady;
}

std::string_view GenericPrinter::Sequence(int code) const {
    if (code < 0 || code >= kSequences) return {};
    return sequences_[code].View();
}

void GenericPrinter::WriteBytes(std::string_view bytes) {
    if (bytes.empty()) return;
    if (DeviceLinkEnd* port = Input(0))
        port->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void GenericPrinter::ApplyPendingColour() {
    if (options_.colour_after_newline && at_line_start_ && requested_colour_ != current_colour_) {
        current_colour_ = requested_colour_;
        WriteBytes(Sequence(current_colour_));
    }
    at_line_start_ = false;
}

void GenericPrinter::WriteSequence(int code) {
    ApplyPendingColour();
    WriteBytes(Sequence(code));
}

void GenericPrinter::PrintPicture(const Bitmap& picture, int index) {
    DeviceLinkEnd* link = Input(0);
    if (!link || picture.Width() <= 0 || picture.Height() <= 0) return;
    ApplyPendingColour();
    LinkPort port(*link);
    const std::string_view driver = options_.bitmap_driver.View();
    if (options_.cache_bitmaps && EncodePrinterPicture(port, picture, driver, PictureOperation::PrintStored,
                                                       index) == PictureResult::Written)
        return;
    (void)EncodePrinterPicture(port, picture, driver, PictureOperation::PrintNow, index);
}

void GenericPrinter::DownloadLogos() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    const int base = options_.bitmap_size * 10;
    int count = 0;
    for (int n = 0; n < 10; ++n)
        if (LogoBitmap(base + n)) ++count;
    if (count == 0) return;
    LinkPort port(*link);
    const std::string_view driver = options_.bitmap_driver.View();
    (void)EncodePrinterPicture(port, Bitmap(), driver, PictureOperation::StartDefinition, count);
    for (int n = 0; n < 10; ++n)
        if (const Bitmap* logo = LogoBitmap(base + n))
            (void)EncodePrinterPicture(port, *logo, driver, PictureOperation::SendStored, n);
}

void GenericPrinter::WriteBarcode(std::string_view content) {
    if (options_.escpos_barcodes) {
        String command = options_.itf ? EscPosInterleaved2of5(content) : EscPosCode128(content);
        if (command.IsEmpty()) return;
        ApplyPendingColour();
        WriteBytes(command.View());
        return;
    }
    const bool large = options_.bitmap_size == 3;
    const int bar_height = large ? 16 : 8;
    std::optional<Bitmap> picture = options_.itf ? Interleaved2of5Picture(content, bar_height, 3, !large)
                                                 : Code128Picture(content, bar_height, 3, !large);
    if (picture) PrintPicture(*picture, -1);
}

void GenericPrinter::WriteJob(const PrintJob& job, bool raw) {
    if (!Input(0)) return;
    const std::string_view code_page = raw ? std::string_view(kProgramCodePage) : options_.code_page.View();
    const std::vector<const XmlNode*> entries = FlatEntries(job);
    String storage;
    // The "text" entry after entry i, which carries the content of a bar code, picture or QR code.
    auto content_after = [&](size_t& i) -> const XmlNode* {
        if (i + 1 < entries.size() && entries[i + 1]->Name().Equals("text")) return entries[++i];
        return nullptr;
    };

    for (size_t i = 0; i < entries.size(); ++i) {
        const XmlNode& entry = *entries[i];
        if (entry.Name().Equals("seq")) {
            const int code = entry.Int();
            if (code >= 0 && code < kSequences) {
                if (options_.dashes && (code == 4 || code == 5)) continue;
                if (options_.colour_after_newline && (code == 0 || code == 1)) {
                    requested_colour_ = code;
                    continue;
                }
                WriteSequence(code);
                if (code == static_cast<int>(PrintCode::LineFeed)) at_line_start_ = true;
            } else if (code == static_cast<int>(PrintCode::Separator)) {
                if (!options_.dashes) continue;
                ApplyPendingColour();
                WriteBytes(String::Repeat("-", std::clamp(options_.columns, 0, kMaxDashes)).View());
                WriteSequence(static_cast<int>(PrintCode::LineFeed));
                at_line_start_ = true;
            } else if (code >= static_cast<int>(PrintCode::Logo0) &&
                       code <= static_cast<int>(PrintCode::Logo9)) {
                if (const Bitmap* logo = LogoBitmap(options_.bitmap_size * 10 + code - 20))
                    PrintPicture(*logo, code - 20);
            } else if (code == static_cast<int>(PrintCode::Barcode)) {
                if (const XmlNode* text = content_after(i))
                    WriteBarcode(Trim(ToAscii(EntryText(*text, storage)).View()));
            } else if (code == static_cast<int>(PrintCode::PictureFile)) {
                if (const XmlNode* text = content_after(i)) {
                    String path(EntryText(*text, storage));
                    FileStream file;
                    if (file.Open(path.CStr(), FileMode::Read))
                        if (std::optional<Bitmap> picture = LoadBmpPicture(file)) PrintPicture(*picture, -1);
                }
            } else if (code == static_cast<int>(PrintCode::PictureData)) {
                if (const XmlNode* text = content_after(i)) {
                    String bytes = text->GetBinary("value");
                    if (std::optional<Bitmap> picture = LoadPng(bytes.View())) {
                        picture->ConvertDepth(1);
                        PrintPicture(*picture, -1);
                    }
                }
            }
        } else if (entry.Name().Equals("qr_code")) {
            const XmlNode* text = content_after(i);
            if (!text) continue;
            std::string_view content = EntryText(*text, storage);
            if (content.empty()) continue;
            Bitmap picture = QrPrintPicture(entry, content);
            PrintPicture(picture, -1);
        } else {
            std::string_view text = EntryText(entry, storage);
            if (text.empty()) continue;
            ApplyPendingColour();
            WriteBytes(code_page == kProgramCodePage
                           ? text
                           : ConvertCodePage(text, kProgramCodePage, code_page).View());
        }
    }
    ApplyPendingColour();
    status = kDeviceBusy;
}

bool GenericPrinter::PollAttachedDevices() {
    bool wrote = false;
    for (int drawer = 0; drawer < 2; ++drawer) {
        DeviceLinkEnd* link = drawer < PortCount() ? Port(drawer) : nullptr;
        if (!link) continue;
        const int message = link->ReadByte();
        if (message == kDrawerOpen) {
            WriteSequence(drawer == 0 ? static_cast<int>(PrintCode::OpenFirstDrawer)
                                      : static_cast<int>(PrintCode::OpenSecondDrawer));
            wrote = true;
        } else if (message == kDrawerReportState) {
            if (drawer == 0) {
                WriteBytes(std::string_view("\x1d\x61\xff", 3));
                wrote = true;
            } else {
                QueueError(kDrawerStatusError, Translate("Can not read status from the second drawer"));
            }
        }
    }
    if (DeviceLinkEnd* display = PortCount() > 2 ? Port(2) : nullptr) {
        if (!display->QueueEmpty()) {
            char bytes[kDisplayChunk];
            int count = 0;
            for (int byte; count < kDisplayChunk && (byte = display->ReadByte()) >= 0;)
                bytes[count++] = static_cast<char>(byte);
            if (count > 0) {
                WriteBytes(std::string_view("\x1b\x3d\x02", 3));
                WriteBytes(std::string_view(bytes, static_cast<size_t>(count)));
                WriteBytes(std::string_view("\x1b\x3d\x01", 3));
                wrote = true;
            }
        }
    }
    if (DeviceLinkEnd* port = Input(0)) {
        const int state = port->ReadByte();
        DeviceLinkEnd* drawer = PortCount() > 0 ? Port(0) : nullptr;
        if (state > 0 && (state & kStatusDrawerReport) && drawer) {
            uint8_t open = (state & kStatusDrawerBit) ? 1 : 0;
            if (state & kStatusDrawerInverted) open ^= 1;
            drawer->Write(std::span<const uint8_t>(&open, 1));
        }
    }
    return wrote;
}

bool GenericPrinter::NeedsPolling() const {
    if (PrinterDevice::NeedsPolling()) return true;
    // The drawers and the display behind the printer speak through it.
    for (int port = 0; port < std::min(PortCount(), 3); ++port)
        if (const DeviceLinkEnd* link = Port(port); link && !link->QueueEmpty()) return true;
    return false;
}

void GenericPrinter::Poll() {
    if (!PollAttachedDevices()) (void)PollPrinter();
}
