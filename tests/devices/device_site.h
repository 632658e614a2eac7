#pragma once
// A site folder for device tests: a temporary working folder with files\data and temp, this
// terminal's number, a registry of recording drivers and a terminal network that only records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "foundation/settings/terminal_identity.h"
#include "net/messages/net_message.h"
#include "support/temp_folder.h"

// What the recording drivers did, in order ("init Port", "control Printer c8", ...).
inline std::vector<std::string>& DeviceJournal() {
    static std::vector<std::string> journal;
    return journal;
}

class RecordingDevice : public Device {
  public:
    void Init() override { DeviceJournal().push_back("init " + std::string(GetName().View())); }
    bool Close(bool force) override {
        DeviceJournal().push_back(std::string(force ? "force " : "close ") + std::string(GetName().View()));
        return force || pending_closes-- <= 0;
    }
    void Poll() override { ++polls; }
    int Control(std::span<const uint8_t> message) override {
        std::string text = "control " + std::string(GetName().View());
        for (uint8_t b : message) text += " " + std::to_string(b);
        DeviceJournal().push_back(text);
        received.emplace_back(message.begin(), message.end());
        return 7;
    }
    int polls = 0;
    int pending_closes = 0;
    std::vector<std::vector<uint8_t>> received;
};

inline std::unique_ptr<Device> CreateRecording(uint32_t) { return std::make_unique<RecordingDevice>(); }

// A port, a printer with two drawer ports, a drawer and a top-level screen device.
inline constexpr DeviceType kTestPort{0x06020004, "Serial Port", CreateRecording, nullptr, nullptr, 1, 0, 'M',
                                      999};
inline constexpr DeviceType kTestPrinter{
    0x01010001, "Generic Printer", CreateRecording, nullptr, nullptr, 3, 1, 'F', 99};
inline constexpr DeviceType kTestDrawer{
    0x07010001, "Generic Drawer", CreateRecording, nullptr, nullptr, 0, 1, 'O', 999};
inline constexpr DeviceType kTestScreen{
    0x01010002, "Screen Printer", CreateRecording, nullptr, nullptr, 0, 0, 'Q', 99};
inline constexpr const DeviceType* kTestRows[] = {&kTestPort, &kTestPrinter, &kTestDrawer, &kTestScreen};

class DeviceSite : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_dir_ = get_current_dir_name();
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        saved_terminal_ = ThisTerminal.number;
        ThisTerminal.number = 1;
        InstallDeviceTypes(kTestRows);
        DeviceJournal().clear();
        SetNetMessageRouter([this](const NetMessagePtr& message) { sent.push_back(message); });
    }
    void TearDown() override {
        CloseDeviceDrivers();
        FreeDeviceConfigs();
        InstallDeviceTypes({});
        SetNetMessageRouter(nullptr);
        ThisTerminal.number = saved_terminal_;
        ASSERT_EQ(chdir(saved_dir_), 0);
        free(saved_dir_);
    }
    static void WriteDriversFile(const std::string& text) {
        TempFolder::Write("files/data/orvtdrvs.orv", text);
    }
    static std::string ReadDriversFile() { return TempFolder::Read("files/data/orvtdrvs.orv"); }

    std::vector<NetMessagePtr> sent;

  private:
    TempFolder folder_;
    char* saved_dir_ = nullptr;
    int saved_terminal_ = 1;
};

// A drivers file of terminal 1: a serial port carrying a printer whose port 1 has a drawer, a
// screen printer, and a printer of terminal 2.
inline const char* kSiteFile =
    "[CONNECTIONS]\r\n"
    "0106020001=0101010001\r\n"
    "0101010001=0107010001\r\n"
    "[06020001]\r\nDEV_ID=0x06020004\r\nNAME=Port\r\nPOSTO=1\r\n"
    "[01010001]\r\nDEV_ID=0x01010001\r\nNAME=Printer\r\nPOSTO=1\r\n"
    "[07010001]\r\nDEV_ID=0x07010001\r\nNAME=Drawer\r\nPOSTO=1\r\n"
    "[01010002]\r\nDEV_ID=0x01010002\r\nNAME=Screen\r\nPOSTO=1\r\n"
    "[01010003]\r\nDEV_ID=0x01010001\r\nNAME=Remote\r\nPOSTO=2\r\n";
