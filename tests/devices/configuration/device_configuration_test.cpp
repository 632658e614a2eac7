/*
 * Exercises the editing of a site's device configuration, through the window and through the
 * functions beneath it. A drivers file is loaded into the shared list behind DeviceConfigs(), the
 * tests change that list, and the results are read from it, from the saved file or from the driver
 * dump. Connections are text pairs: the key is a two-digit port and the parent's eight-digit id,
 * the value an input and the child's id in the same form. Renaming, adding or removing a device
 * therefore has to keep these pairs in step.
 */
#include "devices/configuration/device_configuration_window.h"

#include "data/catalogue/parameter_records.h"
#include "devices/configuration/device_tree.h"
#include "devices/device_site.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/text/string_list.h"
#include "support/site_tables.h"

namespace {

class DeviceConfiguration : public DeviceSite {
  protected:
    // The base SetUp has to run first: it enters the temporary folder, where the relative path of
    // the drivers file leads, and installs the device types. The terminal record gives terminal 1
    // the name that heads its device list.
    void SetUp() override {
        DeviceSite::SetUp();
        TerminalRecord terminal{};
        terminal.mpos_codg = 1;
        CopyText(terminal.mpos_nome, "Bar");
        tables_.Put(terminal);
        WriteDriversFile(kSiteFile);
        ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    }
    // Copies the configurations by value, so that the result can still be compared after
    // LoadDeviceConfigs has filled the shared list anew.
    static std::vector<DeviceConfig> Snapshot() {
        std::vector<DeviceConfig> copy;
        for (const auto& config : DeviceConfigs()) copy.push_back(*config);
        return copy;
    }
    SiteTables tables_;
};

// Presets are grouped under "dev" and a device type. The first group changes parameters of a
// printer and has a ';' both as a whole value and inside one; the second, used for the terminal
// line, adds a serial port together with a printer on its port 0.
XmlNode Presets() {
    std::optional<XmlNode> tree = XmlNode::Parse(
        "<presets>"
        "<dev01010001><cfg><name>ESC/POS</name><params><SPEC8>0A</SPEC8><PREFIX>;</PREFIX>"
        "<PASSWORD>se;cret</PASSWORD></params></cfg></dev01010001>"
        "<dev00000000><cfg><name>Counter</name><setup><add><device>dev06020004</device><classname/>"
        "<params><NAME>Counter port</NAME><PORT>/dev/ttyS3</PORT></params><ports><port><id>0</id>"
        "<device>dev01010001</device><params><NAME>Counter printer</NAME><SPEC10>1B40</SPEC10></params>"
        "</port></ports></add></setup></cfg></dev00000000>"
        "</presets>",
        XmlReadOptions{true, true});
    return tree ? std::move(*tree) : XmlNode();
}

// Finds a list line by the two numbers it carries: price holds the device id and code the port,
// counted from 1. The result is -1 when no line matches, so callers check it before selecting.
int IndexOf(ListBox& list, double price, int code) {
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items()[i].price == price && list.Items()[i].code == code) return i;
    return -1;
}

// The window as the user drives it: a preset on the printer, a drawer on its free port, a whole
// configuration on the terminal, then OK. The file written reloads to the same records, values
// holding ';' included.
TEST_F(DeviceConfiguration, PresetsAndAddedDevicesSurviveOkAndReload) {
    DeviceConfigurationWindow window(Presets());
    ASSERT_TRUE(window.SelectLine(0x01010001));
    EXPECT_FALSE(window.RemoveButton().IsEnabled());  // a drawer sits on it
    EXPECT_TRUE(window.AutoButton().IsEnabled());
    std::vector<const XmlNode*> presets = window.PresetsForSelection();
    ASSERT_EQ(presets.size(), 1u);
    window.ApplyPreset(*presets[0]);

    int empty_port = IndexOf(window.Devices(), 0x01010001, 2);
    ASSERT_GE(empty_port, 0);
    window.Devices().SetSelectedIndex(empty_port);
    window.Refresh();
    EXPECT_TRUE(window.AddButton().IsEnabled());
    // The argument is a type and the result the new device's id: the upper half stays 0701, and
    // since 0001 is taken the number becomes 0002.
    EXPECT_EQ(window.AddDevice(0x07010001), 0x07010002u);

    window.Devices().SetSelectedIndex(0);
    window.Refresh();
    presets = window.PresetsForSelection();
    ASSERT_EQ(presets.size(), 1u);
    window.ApplyPreset(*presets[0]);

    // Taken before Ok, so the comparison after the reload covers what the window held and not what
    // the file made of it.
    std::vector<DeviceConfig> before = Snapshot();
    ASSERT_TRUE(window.Ok());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()->code(), NetCode::InitDeviceDrivers);
    EXPECT_EQ(sent.back()->destination, kToEveryTerminal);

    ASSERT_EQ(LoadDeviceConfigs(), ConfigLoad::Loaded);
    EXPECT_EQ(Snapshot(), before);
    const DeviceConfig& printer = *FindDeviceConfig(0x01010001);
    EXPECT_EQ(printer.GetString("PREFIX"), ";");
    EXPECT_EQ(printer.GetString("PASSWORD"), "se;cret");
    EXPECT_EQ(printer.GetString("SPEC8"), "0A");
    // Port 2 of printer 01010001 leads to input 1 of the drawer just added.
    EXPECT_EQ(ConnectionsConfig()->GetString("0201010001"), "0107010002");
    // The imported port and its printer, wired.
    EXPECT_EQ(FindDeviceConfig(0x06020002)->GetString("PORT"), "/dev/ttyS3");
    // Numbers 1 to 3 of family 0101 are taken, the third by the printer of terminal 2, so the
    // imported printer gets 4.
    EXPECT_EQ(FindDeviceConfig(0x01010004)->GetString("SPEC10"), "1B40");
    // The preset's port id 0 becomes port 01 in the key: ids in presets count from 0, connections
    // from 1.
    EXPECT_EQ(ConnectionsConfig()->GetString("0106020002"), "0101010004");
}

TEST_F(DeviceConfiguration, CancelDropsEveryChange) {
    DeviceConfigurationWindow window(Presets());
    window.Devices().SetSelectedIndex(0);
    // A nonzero id shows that the device really was added, without which the checks after Cancel
    // would prove nothing.
    EXPECT_NE(window.AddDevice(0x01010002), 0u);
    window.Cancel();
    EXPECT_EQ(ReadDriversFile(), kSiteFile);
    EXPECT_EQ(FindDeviceConfig(0x01010004), nullptr);
}

TEST_F(DeviceConfiguration, ListsTreesWithFreePorts) {
    ListBox list;
    ListTerminalDevices(list, 1);
    std::vector<std::string> lines;
    for (const ListBoxItem& item : list.Items()) lines.push_back(item.text);
    // Tabs give the depth, and \x1F is followed by the type's icon letter. The printer's literal
    // is split because F is a hex digit and would be taken into the escape. Of the printer's three
    // ports one holds the drawer, hence two empty lines; the printer of terminal 2 does not
    // appear.
    EXPECT_THAT(lines, ::testing::ElementsAre("\x1F.Bar", "\t\x1FMPort",
                                              "\t\t\x1F"
                                              "FPrinter",
                                              "\t\t\t\x1FODrawer", "\t\t\t[empty]", "\t\t\t[empty]",
                                              "\t\x1FQScreen"));
    // The list still holds the lines of terminal 1, so a count of 0 also shows that the call
    // clears it.
    ListTerminalDevices(list, 2);  // no terminal record
    EXPECT_EQ(list.Count(), 0);

    StringList text;
    AppendDeviceListText(text);
    // Five lines fit the terminal and its four devices, with no line for free ports.
    ASSERT_EQ(text.Count(), 5);
    EXPECT_EQ(text[2], "      Printer");
}

TEST_F(DeviceConfiguration, CodesMoveWithTheirConnectionsWithinTheLimit) {
    String holder;
    EXPECT_EQ(ChangeDeviceCode(0x01010001, 99, &holder), CodeChange::Ignored);  // limit 99
    // Number 2 belongs to a device of another type, but ids are shared within family 0101, so it
    // counts as taken and its name is handed back.
    EXPECT_EQ(ChangeDeviceCode(0x01010001, 2, &holder), CodeChange::InUse);
    EXPECT_EQ(holder, "Screen");
    EXPECT_EQ(ChangeDeviceCode(0x01010001, 7, &holder), CodeChange::Changed);
    EXPECT_NE(FindDeviceConfig(0x01010007), nullptr);
    // The printer's id stands in a value here and in the next key; both must follow the change, or
    // the tree would break above or below it.
    EXPECT_EQ(ConnectionsConfig()->GetString("0106020001"), "0101010007");
    EXPECT_EQ(ConnectionsConfig()->GetString("0101010007"), "0107010001");

    EXPECT_FALSE(DeviceHasNoChildren(0x01010007));
    RemoveDeviceConfig(0x07010001);
    EXPECT_TRUE(DeviceHasNoChildren(0x01010007));
    // Removing the drawer takes its connection along and leaves the one from port to printer.
    EXPECT_EQ(ConnectionsConfig()->Properties().size(), 1u);
}

TEST_F(DeviceConfiguration, ConflictsAreOnOneTerminalAndSocketPortsFirstAreLetOff) {
    EXPECT_FALSE(FindDeviceConflict().has_value());
    // Appends straight to the shared list, so the order of the calls is the list order, which
    // decides the outcome below.
    auto add = [](const char* name, const char* type, int terminal, const char* port) {
        auto config = std::make_unique<DeviceConfig>(name);
        config->SetString("DEV_ID", type);
        config->SetString("NAME", name);
        config->SetInt("POSTO", terminal);
        config->SetString("PORT", port);
        DeviceConfigs().push_back(std::move(config));
    };
    add("06060001", "0x06060001", 1, "9100");
    add("06020002", "0x06020004", 1, "9100");
    EXPECT_FALSE(FindDeviceConflict().has_value());  // the socket port is listed first
    add("06020003", "0x06020004", 2, "/dev/ttyS0");
    add("06020004", "0x06020004", 1, "/DEV/TTYS0");
    EXPECT_FALSE(FindDeviceConflict().has_value());  // other terminal
    // This socket port comes after serial port 06020002 with the same "9100", so the pair counts.
    // The earlier socket port 06060001 shares the value too, but is let off for being listed
    // first.
    add("06060002", "0x06060001", 1, "9100");
    std::optional<DeviceConflict> conflict = FindDeviceConflict();
    ASSERT_TRUE(conflict.has_value());
    EXPECT_EQ(conflict->first, "06020002");
    EXPECT_EQ(conflict->second, "06060002");
}

TEST(CompareNatural, OrdersNumberedKeys) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"SPEC9", "SPEC10", -1}, {"SPEC1", "SPEC10", 0},   {"spec2", "SPEC2", 0},
                 {"NAME", "PORT", -1},    {"SPEC10", "SPEC9A", -1}, {"B", "a", 1}};
    for (const Case& c : cases) {
        int result = CompareNatural(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since its sign matters and not its size.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " " << c.b;
    }
}

// The export of running trees leaves passwords and PINs out.
TEST_F(DeviceConfiguration, TheDumpHoldsTheTreesWithoutPasswords) {
    FindDeviceConfig(0x01010001)->SetString("PASSWORD", "hunter2");
    FindDeviceConfig(0x01010001)->SetString("SMTP_PASSWORD", "x");
    FindDeviceConfig(0x01010001)->SetString("PIN", "4711");
    // StartDeviceDrivers works from the file, so the values set above must be saved to reach the
    // running drivers.
    ASSERT_TRUE(SaveDeviceConfigs());
    StartDeviceDrivers();
    String dump = DeviceDumpText("Mine");
    EXPECT_EQ(dump.View().find("hunter2"), std::string_view::npos);
    // This search also covers SMTP_PASSWORD, whose name contains the word.
    EXPECT_EQ(dump.View().find("PASSWORD"), std::string_view::npos);
    EXPECT_EQ(dump.View().find("4711"), std::string_view::npos);
    // These hits keep an empty dump from passing the checks above.
    EXPECT_NE(dump.View().find("dev01010001"), std::string_view::npos);
    EXPECT_NE(dump.View().find("<id>0</id>"), std::string_view::npos);
    EXPECT_TRUE(dump.StartsWith("\t\t<cfg>")) << dump.CStr();
}

}  // namespace

namespace {

// The last field is the default, which must appear as TIMEOUT=10 in a new device without anyone
// setting it.
constexpr SettingRow kPortRows[] = {{"TIMEOUT", "Timeout", SettingKind::Number, 2, "10"}};
constexpr SettingsForm kPortForm("Serial Port", kPortRows);
constexpr DeviceType kFormPort{0x06020004, "Serial Port", CreateRecording, nullptr, nullptr, 1, 0,
                               'M',        999,           &kPortForm};
constexpr const DeviceType* kFormRows[] = {&kFormPort, &kTestPrinter};

TEST_F(DeviceConfiguration, NewDevicesTakeTheirTypesDefaults) {
    InstallDeviceTypes(kFormRows);
    // The arguments are type, terminal, parent and port; a parent of 0 leaves the device
    // unconnected. The id returned here serves as the printer's parent in the next call.
    uint32_t port = AddDeviceConfig(0x06020004, 2, 0, 0);
    uint32_t printer = AddDeviceConfig(0x01010001, 2, port, 1);
    const DeviceConfig& config = *FindDeviceConfig(port);
    EXPECT_EQ(config.Name(), "06020002");
    // DEV_ID keeps the type 06020004, while the section name carries the device's own number,
    // 06020002.
    EXPECT_EQ(config.GetString("DEV_ID"), "0x06020004");
    EXPECT_EQ(config.GetString("NAME"), "Serial Port");
    EXPECT_EQ(config.GetInt("POSTO"), 2);
    EXPECT_EQ(config.GetInt("TIMEOUT"), 10);
    EXPECT_EQ(printer, 0x01010004u);
    EXPECT_EQ(ConnectionsConfig()->GetString("0106020002"), "0101010004");
}

}  // namespace
