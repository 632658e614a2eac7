#include "devices/printers/printer_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "documents/delivery/print_delivery.h"
#include "net/messages/net_message.h"
#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

// Records what it is given to print and reports busy, as a driver on a port does.
class RecordingPrinter final : public PrinterDevice {
  public:
    void WriteJob(const PrintJob& job, bool raw) override {
        printed.push_back(raw ? -1 : job.info.process_number);
        status = kDeviceBusy;
    }
    std::vector<int> printed;
};

// Printer set-ups for redirection, and the jobs delivery routes.
class FakePrinterDevices final : public PrinterDevices {
  public:
    std::optional<PrinterSetup> Setup(int printer) override {
        auto it = setups.find(printer);
        if (it == setups.end()) return std::nullopt;
        return it->second;
    }
    void Route(uint32_t device_id, std::string_view, int printer, int, bool) override {
        routed.push_back(printer);
    }
    String EmployeeName(int) override { return String(); }
    std::map<int, PrinterSetup> setups;
    std::vector<int> routed;
};

String JobBytes(int id, int spool_sequence = 0) {
    PrintJob job;
    job.info.process_number = id;
    job.info.spool_sequence = spool_sequence;
    job.AddLine("a line");
    return job.Serialize();
}

std::span<const uint8_t> Bytes(const String& s) {
    return {reinterpret_cast<const uint8_t*>(s.Data()), static_cast<size_t>(s.Length())};
}

class PrinterBase : public ::testing::Test {
  protected:
    PrinterBase() {
        saved_dir_ = get_current_dir_name();
        EXPECT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("temp", 0755);
        SetNetMessageRouter([this](const NetMessagePtr& message) { sent.push_back(message); });
        SetPrinterDevices(&devices);
    }
    ~PrinterBase() override {
        SetPrinterDevices(nullptr);
        SetNetMessageRouter(nullptr);
        EXPECT_EQ(chdir(saved_dir_), 0);
        free(saved_dir_);
    }

    RecordingPrinter& Mount(DeviceConfig config) {
        config.SetName("01010001");
        return rig.MountChild(std::make_unique<RecordingPrinter>(), std::move(config), 0x01010001);
    }
    static DeviceConfig Settings(std::initializer_list<std::pair<const char*, int>> values) {
        DeviceConfig config;
        for (auto [key, value] : values) config.SetInt(key, value);
        return config;
    }
    void Send(Device& printer, int id, int spool_sequence = 0) {
        String bytes = JobBytes(id, spool_sequence);
        printer.Control(Bytes(bytes));
    }
    static void Spool(int sequence, int id) {
        String bytes = JobBytes(id, sequence);
        ASSERT_TRUE(WriteSpoolFile(SpoolFileName(1, sequence).CStr(), bytes.View()));
    }
    static bool SpoolExists(int sequence) {
        return TempFolder::Exists(String::Format("temp/i01%05d.000", sequence).CStr());
    }

    TempFolder folder_;
    char* saved_dir_ = nullptr;
    DeviceRig rig;
    FakePrinterDevices devices;
    std::vector<NetMessagePtr> sent;
};

TEST_F(PrinterBase, PrintsEachCopyOnlyAfterThePortCompletedTheLast) {
    struct Case {
        int copies_setting;
        int copies;
    } cases[] = {{3, 3}, {0, 1}, {-2, 1}, {12, 10}};
    for (const Case& c : cases) {
        DeviceRig local;
        DeviceConfig config = Settings({{"COPIAS", c.copies_setting}});
        config.SetName("01010001");
        auto& printer = local.MountChild(std::make_unique<RecordingPrinter>(), config, 0x01010001);
        Send(printer, 7);
        for (int copy = 0; copy < 12; ++copy) {
            local.Poll(5);  // busy: no further copy until the port reports
            printer.status = kDeviceReady;
        }
        local.Poll(3);
        EXPECT_EQ(printer.printed, std::vector<int>(static_cast<size_t>(c.copies), 7)) << c.copies_setting;
        EXPECT_TRUE(printer.Queue().empty());
    }
}

TEST_F(PrinterBase, HoldKeepsJobsAndIgnoreDropsThem) {
    auto& printer = Mount(Settings({{"STATUS", 2}}));
    Send(printer, 1);
    rig.Poll(5);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_EQ(printer.Queue().size(), 1u);

    printer.SetInfo(Settings({{"STATUS", 1}}));
    Send(printer, 2);
    rig.Poll(5);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_TRUE(printer.Queue().empty());
}

TEST_F(PrinterBase, PortErrorIsAnnouncedOnceFlushedAndTheJobPrintedAgain) {
    DeviceConfig config = Settings({});
    config.SetString("NAME", "Kitchen");
    auto& printer = Mount(config);
    Send(printer, 5);
    rig.Poll();
    ASSERT_EQ(printer.printed.size(), 1u);

    printer.status = DeviceErrorStatus(PortError::Timeout);
    rig.Poll(10);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& record = sent[0]->payload;
    ASSERT_EQ(record.size(), 36u);
    EXPECT_EQ(record[0], static_cast<uint8_t>(NetCode::ErrorInPrinter));
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(record[3], static_cast<uint8_t>(PortError::Timeout));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[4])), "Kitchen");
    EXPECT_EQ(printer.status, kDeviceErrorAnnounced | static_cast<uint32_t>(PortError::Timeout));
    ASSERT_EQ(rig.PeerControls().size(), 1u);
    EXPECT_EQ(rig.PeerControls()[0], std::vector<uint8_t>{101});

    printer.status = kDeviceReady;  // the port recovered
    rig.Poll();
    EXPECT_EQ(printer.printed, (std::vector<int>{5, 5}));
    printer.status = kDeviceReady;
    rig.Poll();
    EXPECT_TRUE(printer.Queue().empty());
}

TEST_F(PrinterBase, BacklogKeepsTheLastJobsWithOddSpoolFilesAndReprintsThem) {
    auto& printer = Mount(Settings({{"BACKLOG", 2}}));
    for (int sequence : {1002, 1004, 1006}) {
        Spool(sequence, sequence);
        Send(printer, sequence, sequence);
    }
    for (int i = 0; i < 3; ++i) {
        rig.Poll();
        printer.status = kDeviceReady;
        rig.Poll();
    }
    EXPECT_EQ(printer.printed, (std::vector<int>{1002, 1004, 1006}));
    EXPECT_FALSE(SpoolExists(1002));
    EXPECT_FALSE(SpoolExists(1003));
    EXPECT_TRUE(SpoolExists(1005));
    EXPECT_TRUE(SpoolExists(1007));
    ASSERT_EQ(printer.Backlog().size(), 2u);

    const uint8_t too_short[] = {6, 0, 0, 0, 1};
    printer.Control(too_short);
    EXPECT_TRUE(printer.Queue().empty());

    const uint8_t reprint_one[] = {6, 0, 0, 0, 1, 0, 0, 0};
    printer.Control(reprint_one);
    ASSERT_EQ(printer.Queue().size(), 1u);
    EXPECT_EQ(printer.Queue().front()->info.spool_sequence, 1004);
    EXPECT_TRUE(SpoolExists(1004));
    EXPECT_FALSE(SpoolExists(1005));
}

TEST_F(PrinterBase, RestartRecoversSpooledJobsAndDeletesDamagedFiles) {
    Spool(1002, 1);
    Spool(1005, 2);
    Spool(1008, 3);
    // A torn file: its last byte changed.
    std::string torn = TempFolder::Read("temp/i0101008.000");
    torn.back() ^= 0x55;
    TempFolder::Write("temp/i0101008.000", torn);
    TempFolder::Write("temp/i0101010.000", "");
    TempFolder::Write("temp/i01junk.000", "x");

    auto& printer = Mount(Settings({{"BACKLOG", 2}}));
    ASSERT_EQ(printer.Queue().size(), 1u);
    EXPECT_EQ(printer.Queue().front()->info.process_number, 1);
    EXPECT_EQ(printer.Queue().front()->info.spool_sequence, 1002);
    ASSERT_EQ(printer.Backlog().size(), 1u);
    EXPECT_EQ(printer.Backlog().front()->info.spool_sequence, 1005);
    EXPECT_FALSE(SpoolExists(1008));
    EXPECT_FALSE(SpoolExists(1010));
    EXPECT_TRUE(TempFolder::Exists("temp/i01junk.000"));  // not a spool file name: left alone

    rig.Poll();
    EXPECT_EQ(printer.printed, std::vector<int>{1});
}

TEST_F(PrinterBase, RedirectedJobsGoOnUnlessTheChainComesBack) {
    devices.setups[1] = PrinterSetup{3, 2, String("one")};
    devices.setups[2] = PrinterSetup{0, 0, String("two")};
    auto& printer = Mount(Settings({{"STATUS", 3}, {"REDIREC", 2}}));
    Send(printer, 1);
    rig.Poll(3);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_EQ(devices.routed, std::vector<int>{2});

    // 1 -> 2 -> 1: the job stays with a printer of the cycle, which prints it.
    devices.setups[2] = PrinterSetup{3, 1, String("two")};
    Send(printer, 2);
    rig.Poll();
    EXPECT_EQ(printer.printed, std::vector<int>{2});
    EXPECT_EQ(devices.routed, std::vector<int>{2});
}

TEST_F(PrinterBase, DropsJobsThatDoNotParseAndPrintsTheTestPageRaw) {
    auto& printer = Mount(Settings({}));
    const uint8_t short_job[] = {0, 1, 0, 2, 0};
    printer.Control(short_job);
    EXPECT_TRUE(printer.Queue().empty());

    const uint8_t test_page[] = {2};
    printer.Control(test_page);
    EXPECT_EQ(printer.printed, std::vector<int>{-1});
    PrintJob page = printer.BuildTestPage();
    EXPECT_EQ(page.Title(), "Test Page");
    EXPECT_TRUE(page.HasInvalidLayout());
}

}  // namespace
