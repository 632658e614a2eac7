// A job travels from PrintJob::Send through the device layer to the printer of this terminal and
// survives a crash there through its spool file, also on a terminal network.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_registry.h"
#include "devices/printing/printer_lookup.h"
#include "documents/delivery/print_delivery.h"
#include "drivers/ports/file_port.h"
#include "drivers/printers/generic_printer.h"
#include "drivers/printers/screen_printer.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"
#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

const DeviceType* const kRows[] = {&kScreenPrinterType, &kGenericPrinterType, &kFilePortType};

class PrinterDelivery : public ::testing::Test {
  protected:
    PrinterDelivery() {
        saved_dir_ = get_current_dir_name();
        EXPECT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        InstallDeviceTypes(kRows);
        SetNetMessageRouter([](const NetMessagePtr&) {});
        ConnectPrinterDevices();
    }
    ~PrinterDelivery() override {
        CloseDeviceDrivers();
        FreeDeviceConfigs();
        SetPrinterDevices(nullptr);
        SetNetMessageRouter(nullptr);
        InstallDeviceTypes({});
        ProgramSettings.SetText("0", "ORVNET");
        EXPECT_EQ(chdir(saved_dir_), 0);
        free(saved_dir_);
    }

    TempFolder folder_;
    char* saved_dir_ = nullptr;
    DeviceRig rig;  // its clock keeps the drivers' waits instant
};

TEST_F(PrinterDelivery, OwnJobsAreSpooledOnATerminalNetworkAndRecoveredAfterACrash) {
    for (const char* network : {"0", "1"}) {
        SCOPED_TRACE(network);
        ProgramSettings.SetText(network, "ORVNET");
        TempFolder::Write(
            "files/data/orvtdrvs.orv",
            "[CONNECTIONS]\r\n[01010001]\r\nDEV_ID=0x01010002\r\nNAME=Screen\r\nPOSTO=1\r\nSTATUS=2\r\n");
        StartDeviceDrivers();
        auto* running = dynamic_cast<ScreenPrinter*>(FindDeviceDriver(0x01010001));
        ASSERT_NE(running, nullptr);

        SetSpoolCounter(1);
        PrintJob job;
        job.AddLine("TABLE 3");
        job.Send(1);
        EXPECT_EQ(running->Queue().size(), 1u);  // held by STATUS 2
        ASSERT_TRUE(TempFolder::Exists("temp/i0101002.000"));

        // The program dies here; the next start finds the job in its spool file.
        DeviceConfig config = *FindDeviceConfig(0x01010001);
        ScreenPrinter printer;
        printer.Establish(0x01010001, &kScreenPrinterType, 0x01010002, 0, 0);
        printer.SetInfo(config);
        printer.Init();
        ASSERT_EQ(printer.Queue().size(), 1u);
        EXPECT_EQ(printer.Queue().front()->info.spool_sequence, 1002);

        (void)printer.Close(true);
        (void)std::remove("temp/i0101002.000");
        CloseDeviceDrivers();
        FreeDeviceConfigs();
    }
}

// The drivers are polled every 2 ms only while a printer has a job; quiet, once a second, and a job
// that arrives puts them back on 2 ms at once.
TEST_F(PrinterDelivery, TheDriversArePolledOftenOnlyWhileAPrinterHasWork) {
    TempFolder::Write(
        "files/data/orvtdrvs.orv",
        "[CONNECTIONS]\r\n[01010001]\r\nDEV_ID=0x01010002\r\nNAME=Screen\r\nPOSTO=1\r\nSTATUS=2\r\n");
    StartDeviceDrivers();
    auto* running = dynamic_cast<ScreenPrinter*>(FindDeviceDriver(0x01010001));
    ASSERT_NE(running, nullptr);
    auto period = [] { return FindProcess(&PollDeviceDrivers, nullptr)->period_ms; };
    EXPECT_FALSE(PollDeviceDrivers(nullptr));
    EXPECT_EQ(period(), 1000);

    PrintJob job;
    job.AddLine("TABLE 3");
    job.Send(1);
    EXPECT_EQ(period(), 2);
    // Held by STATUS 2, the job keeps the printer busy.
    EXPECT_TRUE(PollDeviceDrivers(nullptr));
    EXPECT_EQ(period(), 2);
    (void)running->Close(true);
    EXPECT_FALSE(PollDeviceDrivers(nullptr));
    EXPECT_EQ(period(), 1000);
}

// A printer on a file does not wait a pass of the drivers for each job: a long queue goes into the
// file in order, a bounded number of jobs each poll, and only the jobs kept for reprint stay spooled.
TEST_F(PrinterDelivery, AQueueForAFilePrinterDrainsManyJobsAPoll) {
    TempFolder::Write("files/data/orvtdrvs.orv",
                      "[CONNECTIONS]\r\n0106030001=0101010001\r\n"
                      "[06030001]\r\nDEV_ID=0x06030001\r\nNAME=File\r\nPOSTO=1\r\nOUTPUTFILE=out.prn\r\n"
                      "[01010001]\r\nDEV_ID=0x01010001\r\nNAME=Kitchen\r\nPOSTO=1\r\nSTATUS=0\r\n"
                      "COPIAS=1\r\nBACKLOG=2\r\nCODEPAGE=ascii\r\n");
    StartDeviceDrivers();
    auto* printer = dynamic_cast<PrinterDevice*>(FindDeviceDriver(0x01010001));
    ASSERT_NE(printer, nullptr);
    SetSpoolCounter(1);
    constexpr int kJobs = PrinterDevice::kJobsPerPoll + 8;
    for (int n = 0; n < kJobs; ++n) {
        PrintJob job;
        job.AddLine(String::Format("TICKET %03d", n).View());
        job.Send(1);
    }
    ASSERT_EQ(printer->Queue().size(), static_cast<size_t>(kJobs));

    (void)PollDeviceDrivers(nullptr);
    EXPECT_EQ(printer->Queue().size(), 8u);
    (void)PollDeviceDrivers(nullptr);
    (void)PollDeviceDrivers(nullptr);
    EXPECT_TRUE(printer->Queue().empty());

    const std::string out = TempFolder::Read("out.prn");
    size_t at = 0;
    for (int n = 0; n < kJobs; ++n) {
        const size_t found = out.find(String::Format("TICKET %03d", n).CStr(), at);
        ASSERT_NE(found, std::string::npos) << n;
        at = found;
    }
    // The last two jobs are kept for reprint under odd sequences; no other spool file is left.
    const auto spool_file = [](int sequence) { return String::Format("temp/i01%05d.000", sequence); };
    for (int n = 1; n <= kJobs; ++n) EXPECT_FALSE(TempFolder::Exists(spool_file(1000 + 2 * n).CStr())) << n;
    EXPECT_TRUE(TempFolder::Exists(spool_file(1000 + 2 * kJobs + 1).CStr()));
    EXPECT_TRUE(TempFolder::Exists(spool_file(1000 + 2 * kJobs - 1).CStr()));
}

}  // namespace
