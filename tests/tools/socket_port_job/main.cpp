// Sends one job through a Socket Port to 127.0.0.1:PORT for SECONDS seconds, with a child that
// behaves as a printer does: it announces a port error once, flushes the port and sends the job
// again when the port is ready. Prints "errors N" at the end.
//   socket_port_job PORT SECONDS
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "devices/framework/device_ids.h"
#include "devices/links/device_connection.h"
#include "drivers/ports/socket_port.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"

namespace {

class JobPrinter : public Device {};

constexpr std::string_view kJob = "\x1b@ORDER 17: 2 x SOUP\n\x1dV\x01";

void QueueJob(DeviceLinkEnd& end) {
    end.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kJob.data()), kJob.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    SocketPort port;
    JobPrinter printer;
    DeviceConfig config("06060001");
    config.SetString("DEV_ID", "0x06060001");
    config.SetString("ADDRESS", "127.0.0.1");
    config.SetString("PORT", argv[1]);
    port.Establish(0x06060001, &kSocketPortType, 0x06060001, 1, 0);
    printer.Establish(0x01010001, nullptr, 0x01010001, 0, 1);
    DeviceConnection connection(port, printer);
    DeviceLinkEnd port_end(connection, LinkSide::Parent), printer_end(connection, LinkSide::Child);
    port.SetPort(0, &port_end);
    printer.SetInput(0, &printer_end);
    port.SetInfo(config);
    port.Init();

    QueueJob(printer_end);
    printer.status = kDeviceBusy;
    int errors = 0;
    bool resend = false;
    int64_t end = MonotonicMillis() + std::atoi(argv[2]) * 1000;
    while (MonotonicMillis() < end) {
        RunScheduler(2, false, Restriction::Unrestricted, "socket port job");
        port.Poll();
        if (DeviceStateOf(printer.status) == 2) {
            ++errors;
            std::printf("error %u\n", printer.status & 0xFFFF);
            std::fflush(stdout);
            printer.status = kDeviceErrorAnnounced | (printer.status & 0xFFFF);
            const uint8_t flush[] = {101};
            (void)printer_end.ControlPeer(flush);
            resend = true;
        } else if (printer.status == kDeviceReady && resend) {
            resend = false;
            QueueJob(printer_end);
            printer.status = kDeviceBusy;
        }
    }
    std::printf("errors %d status %u\n", errors, printer.status);
    (void)port.Close(true);
    return 0;
}
