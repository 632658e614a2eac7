// Drives the printer drivers for the end-to-end tests, with a port that appends what the printer
// sends to a file and reports each write as done:
//   printer_probe escpos PRESETS OUT     a receipt with a QR code and a bar code through the
//                                        "ESC/POS" preset of the presets file
//   printer_probe socket PRESETS PORT SECONDS
//                                        the same receipt through a Socket Port to 127.0.0.1:PORT,
//                                        polling for SECONDS; says "announced N" (printer errors)
//   printer_probe spool FOLDER TEXT      in FOLDER, spools a job of printer 1 as its sender does,
//                                        says "spooled" and waits to be killed
//   printer_probe recover FOLDER OUT     in FOLDER, starts printer 1 (it finds the spool files),
//                                        prints what it recovered and says "printed N"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "documents/delivery/print_delivery.h"
#include "documents/jobs/print_job.h"
#include "drivers/ports/socket_port.h"
#include "drivers/printers/generic_printer.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "net/messages/net_message.h"

namespace {

// The port under the printer: takes what the printer queued, appends it to a file and reports
// the printer ready again, as a port does once its bytes are out.
class FileProbePort final : public Device {
  public:
    explicit FileProbePort(const char* path) : path_(path) {}
    void Poll() override {
        DeviceLinkEnd* end = Port(0);
        if (!end) return;
        std::string bytes;
        for (int byte = end->ReadByte(); byte >= 0; byte = end->ReadByte())
            bytes.push_back(static_cast<char>(byte));
        if (!bytes.empty()) {
            if (FILE* out = std::fopen(path_.c_str(), "ab")) {
                std::fwrite(bytes.data(), 1, bytes.size(), out);
                std::fclose(out);
            }
        }
        if (end->Peer().status == kDeviceBusy) end->SetPeerStatus(kDeviceReady);
    }

  private:
    std::string path_;
};

// A printer on the probe port, wired as the drivers process wires them.
struct Bench {
    Bench(const DeviceConfig& config, Device& port_device) : port(port_device) {
        static const DeviceType* const rows[] = {&kGenericPrinterType, &kSocketPortType};
        InstallDeviceTypes(rows);
        printer.Establish(config.InstanceId(), &kGenericPrinterType, 0x01010001, 3, 1);
        connection = std::make_unique<DeviceConnection>(port, printer);
        parent_end = std::make_unique<DeviceLinkEnd>(*connection, LinkSide::Parent);
        child_end = std::make_unique<DeviceLinkEnd>(*connection, LinkSide::Child);
        port.SetPort(0, parent_end.get());
        printer.SetInput(0, child_end.get());
        printer.SetInfo(config);
        printer.Init();
    }
    ~Bench() { (void)printer.Close(true); }
    void Run(int passes) {
        for (int i = 0; i < passes; ++i) {
            printer.Poll();
            port.Poll();
        }
    }

    Device& port;
    GenericPrinter printer;
    std::unique_ptr<DeviceConnection> connection;
    std::unique_ptr<DeviceLinkEnd> parent_end;
    std::unique_ptr<DeviceLinkEnd> child_end;
};

DeviceConfig PlainPrinter() {
    DeviceConfig config("01010001");
    SetGenericPrinterDefaults(config);
    config.SetString("NAME", "Probe");
    config.SetString("SPEC8", "0A");
    config.SetInt("BACKLOG", 2);
    return config;
}

PrintJob Receipt(const char* text) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddLine(text);
    job.AddControl(PrintCode::EndDocument);
    return job;
}

std::optional<DeviceConfig> EscposPreset(const char* presets_path) {
    std::optional<XmlNode> presets = XmlNode::LoadFile(presets_path);
    const XmlNode* type = presets ? presets->Find("dev01010001") : nullptr;
    if (!type) return std::nullopt;
    DeviceConfig config("01010001");
    SetGenericPrinterDefaults(config);
    bool found = false;
    for (const auto& cfg : type->Children()) {
        if (!cfg->Name().Equals("cfg") || cfg->GetText("name", "") != String("ESC/POS")) continue;
        if (const XmlNode* params = cfg->Find("params"))
            for (const auto& param : params->Children())
                config.SetString(param->Name().View(), param->Text("").View());
        found = true;
    }
    if (!found) return std::nullopt;
    config.SetString("NAME", "Bar printer");
    return config;
}

String SampleReceipt() {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddCentredLine("CASA LUMBRE");
    job.AddLine("1 Espresso                         1.20");
    job.AddQrCode("https://receipts.example/r/000123", 1, 4);
    job.AddControl(PrintCode::Barcode);
    job.AddText("AB1234");
    job.AddControl(PrintCode::EndDocument);
    return job.Serialize();
}

void Submit(GenericPrinter& printer, const String& bytes) {
    (void)printer.Control(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.Data()),
                                                   static_cast<size_t>(bytes.Length())));
}

int Escpos(const char* presets_path, const char* out) {
    std::optional<DeviceConfig> config = EscposPreset(presets_path);
    if (!config) return 2;
    FileProbePort port(out);
    port.Establish(0x06030001, nullptr, 0x06030001, 1, 0);
    Bench bench(*config, port);
    Submit(bench.printer, SampleReceipt());
    bench.Run(20);
    return bench.printer.Queue().empty() ? 0 : 1;
}

int Socket(const char* presets_path, const char* tcp_port, int seconds) {
    std::optional<DeviceConfig> config = EscposPreset(presets_path);
    if (!config) return 2;
    // The printer's error announcements, as every terminal would receive them.
    int announced = 0;
    SetNetMessageRouter([&announced](const NetMessagePtr& message) {
        if (message->code() == NetCode::ErrorInPrinter) ++announced;
    });
    SocketPort port;
    DeviceConfig port_config("06060001");
    port_config.SetString("DEV_ID", "0x06060001");
    port_config.SetString("ADDRESS", "127.0.0.1");
    port_config.SetString("PORT", tcp_port);
    port.Establish(0x06060001, &kSocketPortType, 0x06060001, 1, 0);
    port.SetInfo(port_config);
    Bench bench(*config, port);
    port.Init();
    Submit(bench.printer, SampleReceipt());
    const int64_t end = MonotonicMillis() + static_cast<int64_t>(seconds) * 1000;
    while (MonotonicMillis() < end) {
        RunScheduler(2, false, Restriction::Unrestricted, "printer probe");
        bench.Run(1);
    }
    std::printf("announced %d queued %zu\n", announced, bench.printer.Queue().size());
    (void)port.Close(true);
    SetNetMessageRouter(nullptr);
    return 0;
}

int Spool(const char* folder, const char* text) {
    if (chdir(folder) != 0) return 2;
    PrintJob job = Receipt(text);
    job.info.printer = 1;
    job.info.spool_sequence = 1002;
    String bytes = job.Serialize();
    if (!WriteSpoolFile(SpoolFileName(1, 1002).CStr(), bytes.View())) return 1;
    std::printf("spooled\n");
    std::fflush(stdout);
    for (;;) pause();
}

int Recover(const char* folder, const char* out) {
    if (chdir(folder) != 0) return 2;
    FileProbePort port(out);
    port.Establish(0x06030001, nullptr, 0x06030001, 1, 0);
    Bench bench(PlainPrinter(), port);
    const size_t recovered = bench.printer.Queue().size();
    bench.Run(20);
    std::printf("printed %zu\n", recovered - bench.printer.Queue().size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "escpos") == 0) return Escpos(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "socket") == 0) return Socket(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "spool") == 0) return Spool(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "recover") == 0) return Recover(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: printer_probe escpos PRESETS OUT | spool FOLDER TEXT | recover FOLDER OUT\n");
    return 2;
}
