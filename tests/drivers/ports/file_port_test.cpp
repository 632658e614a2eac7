#include "drivers/ports/file_port.h"

#include <string>

#include "devices/links/device_connection.h"
#include "drivers/ports/inactive_ports.h"
#include "drivers/ports/nul_port.h"
#include "support/device_rig.h"
#include "support/temp_folder.h"

namespace {

DeviceConfig FileConfig(const std::string& path, int open_on_data) {
    DeviceConfig config("06030001");
    config.SetString("DEV_ID", "0x06030001");
    config.SetString("OUTPUTFILE", path);
    config.SetInt("RETRYTIME", 30);
    config.SetInt("OPEN_ON_DATA", open_on_data);
    return config;
}

TEST(FilePort, AppendsJobsInOrderWhetherKeptOpenOrOpenedOnData) {
    for (int open_on_data : {0, 1}) {
        SCOPED_TRACE(open_on_data);
        TempFolder folder;
        std::string path = folder / "kitchen.prn";
        TempFolder::Write(path, "earlier;");
        DeviceRig rig;
        auto& port = rig.MountParent(std::make_unique<FilePort>(), FileConfig(path, open_on_data));
        EXPECT_EQ(port.IsFileOpen(), open_on_data == 0);
        rig.Peer().status = kDeviceBusy;
        std::string first(1500, 'a'), second(1500, 'b');
        rig.Answer(first);
        rig.Answer(second);
        rig.Poll(4);
        EXPECT_EQ(rig.Peer().status, kDeviceReady);
        EXPECT_EQ(port.IsFileOpen(), open_on_data == 0);
        rig.Answer("later");
        rig.Poll(2);
        EXPECT_EQ(TempFolder::Read(path), "earlier;" + first + second + "later");
    }
}

TEST(FilePort, MissingFolderReportsNotReadyAndProbesEveryRetryTime) {
    TempFolder folder;
    std::string path = folder / "spool/out.prn";
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<FilePort>(), FileConfig(path, 1));
    rig.Peer().status = kDeviceBusy;
    rig.Answer("job");
    rig.Poll();
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::NotReady));
    const uint8_t flush[] = {101};
    (void)port.Control(flush);  // the printer drops the job and sends it again once ready
    EXPECT_TRUE(port.Close(false));

    mkdir((folder / "spool").c_str(), 0700);
    rig.Advance(29000);
    EXPECT_EQ(TempFolder::Read(path), "<missing>");
    EXPECT_EQ(rig.Peer().status, DeviceErrorStatus(PortError::NotReady));
    rig.Advance(1600);
    EXPECT_EQ(TempFolder::Read(path), " ");
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
}

TEST(FilePort, UnopenableFileKeptOpenMakesThePortUnavailable) {
    DeviceRig rig;
    auto& port = rig.MountParent(std::make_unique<FilePort>(), FileConfig("/nonexistent/dir/out.prn", 0));
    EXPECT_TRUE(port.IsUnavailable());
}

TEST(NulPort, SwallowsAndReportsReady) {
    DeviceRig rig;
    rig.MountParent(std::make_unique<NulPort>(), DeviceConfig("06050001"), 0x06050001);
    rig.Peer().status = kDeviceBusy;
    rig.Answer("anything");
    rig.Poll();
    EXPECT_EQ(rig.Peer().status, kDeviceReady);
    EXPECT_EQ(rig.Driver().Port(0)->Pending(), 0);
}

TEST(AndroidBluetoothPort, KeepsBytesUntilFlushed) {
    DeviceRig rig;
    rig.MountParent(std::make_unique<AndroidBluetoothPort>(), DeviceConfig("06020001"), 0x06020006);
    rig.Answer("kept");
    rig.Poll(5);
    EXPECT_FALSE(rig.Driver().Port(0)->QueueEmpty());
    const uint8_t other[] = {102}, flush[] = {101};
    EXPECT_EQ(rig.Driver().Control(other), 0);
    EXPECT_FALSE(rig.Driver().Port(0)->QueueEmpty());
    EXPECT_EQ(rig.Driver().Control(flush), 0);
    EXPECT_TRUE(rig.Driver().Port(0)->QueueEmpty());
}

}  // namespace
