// The shipped presets and sample drivers files load and print as they promise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "drivers/printers/generic_printer.h"
#include "foundation/trees/xml_node.h"
#include "support/device_rig.h"
#include "support/source_tree.h"
#include "support/temp_folder.h"

namespace {

std::string SamplePath(const char* name) { return SourceTreePath(std::string("assets/devices/") + name); }

// The params of the Generic Printer preset with that name.
std::optional<DeviceConfig> Preset(const XmlNode& presets, std::string_view name) {
    // Gives nullopt both when the type's section is absent and when no entry has the name, so the
    // caller's has_value check covers either case.
    const XmlNode* type = presets.Find("dev01010001");
    if (!type) return std::nullopt;
    for (const auto& cfg : type->Children()) {
        // An entry without a name reads as "" and is passed over for the names asked for here.
        if (!cfg->Name().Equals("cfg") || cfg->GetText("name", "") != String(name)) continue;
        DeviceConfig config("01010001");
        // The defaults go in first, so the preset's params, written after them, have the last
        // word. An entry without params is still found and gives the defaults alone.
        SetGenericPrinterDefaults(config);
        if (const XmlNode* params = cfg->Find("params"))
            for (const auto& param : params->Children())
                config.SetString(param->Name().View(), param->Text("").View());
        return config;
    }
    return std::nullopt;
}

TEST(DeviceSamples, PresetsGiveWorkingPrinters) {
    std::optional<XmlNode> presets = XmlNode::LoadFile(SamplePath("device.cfg").c_str());
    ASSERT_TRUE(presets.has_value());
    ASSERT_NE(presets->Find("dev00000000"), nullptr);
    int setups = 0;
    // Each entry adds 0 or 1, so this counts the entries that hold a port to set up, not the
    // ports.
    for (const auto& cfg : presets->Find("dev00000000")->Children())
        setups += cfg->Find("setup.add.ports.port") != nullptr;
    EXPECT_EQ(setups, 2);

    const DeviceType* const rows[] = {&kGenericPrinterType};
    InstallDeviceTypes(rows);
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddLine("Table 4");
    job.AddQrCode("https://example.org/receipt/17", 1, 4);
    // The text after this control is the barcode's content, not a line to print.
    job.AddControl(PrintCode::Barcode);
    job.AddText("AB1234");
    job.AddControl(PrintCode::EndDocument);

    std::optional<DeviceConfig> escpos = Preset(*presets, "ESC/POS");
    ASSERT_TRUE(escpos.has_value());
    {
        DeviceRig rig;
        auto& printer = rig.MountChild(std::make_unique<GenericPrinter>(), *escpos, 0x01010001);
        (void)rig.TakeSent();
        // What mounting sent was taken off just before, so the job's own first byte is at offset 0
        // below.
        printer.WriteJob(job, false);
        std::string sent = rig.TakeSent();
        EXPECT_EQ(RigHex(sent.substr(0, 2)), "1b40");
        EXPECT_NE(sent.find("Table 4\n"), std::string::npos);
        EXPECT_NE(sent.find(std::string("\x1d\x76\x30", 3)), std::string::npos);  // the QR code as a raster
        // GS k 73 with a length of 8: {B, A, B, {C and the digit pairs 12 and 34.
        EXPECT_NE(sent.find(std::string("\x1d\x6b\x49\x08", 4)), std::string::npos);
        EXPECT_EQ(RigHex(sent.substr(sent.size() - 3)), "1d5601");  // ends with the cut
    }
    std::optional<DeviceConfig> plain = Preset(*presets, "Plain text");
    ASSERT_TRUE(plain.has_value());
    {
        DeviceRig rig;
        auto& printer = rig.MountChild(std::make_unique<GenericPrinter>(), *plain, 0x01010001);
        (void)rig.TakeSent();
        printer.WriteJob(job, false);
        std::string sent = rig.TakeSent();
        EXPECT_EQ(sent.find('\x1b'), std::string::npos);  // no escape sequence at all
        // The same line ended in a bare line feed above; the line end comes from the preset.
        EXPECT_NE(sent.find("Table 4\r\n"), std::string::npos);
    }
    InstallDeviceTypes({});
}

TEST(DeviceSamples, DriversFilesLoadWhole) {
    TempFolder folder;
    char* saved = get_current_dir_name();
    // LoadDeviceConfigs takes no path and reads files/data below the working folder, so the test
    // must move there before it writes and loads.
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    mkdir("files", 0755);
    mkdir("files/data", 0755);
    for (const char* name : {"demo_drivers.orv", "test_drivers.orv"}) {
        // Both samples go under the same name, one after the other. The sample is read after the
        // chdir, so its path must not depend on the old folder.
        TempFolder::Write("files/data/orvtdrvs.orv", TempFolder::Read(SamplePath(name)));
        ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded) << name;
        ASSERT_NE(ConnectionsConfig(), nullptr) << name;
        const DeviceConfig* receipt = FindDeviceConfig(0x01010001);
        const DeviceConfig* kitchen = FindDeviceConfig(0x01010002);
        ASSERT_TRUE(receipt && kitchen) << name;
        // DEV_ID holds the type, not the device's own id: device 01010002 is a second printer of
        // type 01010001.
        EXPECT_EQ(kitchen->GetHex("DEV_ID"), 0x01010001u) << name;
        EXPECT_EQ(kitchen->GetString("SPEC8"), "0D0A") << name;
        ASSERT_NE(FindDeviceConfig(0x06030001), nullptr) << name;
        FreeDeviceConfigs();
    }
    EXPECT_EQ(chdir(saved), 0);
    free(saved);
}

}  // namespace
