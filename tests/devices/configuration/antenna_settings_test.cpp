/*
 * Puts parameter records into temporary tables, reads them as an AntennaSettings, changes and
 * stores that struct, then checks the records and a second read against it. The same values are
 * thus seen both as raw parameters and as settings fields, so a fault in one direction cannot hide
 * behind a matching one in the other.
 */
#include "devices/configuration/antenna_settings.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "support/site_tables.h"

namespace {

ParamRecord General(const char* code, const char* text, int value) {
    ParamRecord record{};
    CopyText(record.tipo, code);
    CopyText(record.dscr, text);
    record.valor = value;
    return record;
}

TEST(AntennaSettings, MissingParametersTakeTheirDefaults) {
    SiteTables tables;
    // Names the parameter table but puts no record in it, so the values below come from defaults.
    tables.Of<ParamRecord>();
    const AntennaSettings settings = ReadAntennaSettings();
    EXPECT_EQ(settings.terminals, "1:9999");
    EXPECT_EQ(settings.signals, 0);
    EXPECT_EQ(settings.lamp_on, 0);
    EXPECT_EQ(settings.lamp_off, 86400);
    EXPECT_FALSE(settings.ask_employees);
    EXPECT_TRUE(settings.auto_update);
    EXPECT_FALSE(settings.send_card);
}

// The signal base (10) is not a choice: read back, only the six bits count; stored, it is always
// added. Texts and integers go where the radio code reads them.
TEST(AntennaSettings, StoredAsTheRadioCodeReadsThem) {
    SiteTables tables;
    tables.Put(General("CMHARD", "43", 0));  // 10 | 1 | 32
    tables.Put(General("AUTOUP", "", 0));
    AntennaSettings settings = ReadAntennaSettings();
    EXPECT_EQ(settings.signals, 1 | 32);
    // The stored 0 must win over the default, which is true when the record is missing.
    EXPECT_FALSE(settings.auto_update);

    settings.terminals = "5:8";
    settings.signals = 4 | 128;
    settings.lamp_on = 22 * 3600;
    settings.lamp_off = 6 * 3600;
    settings.ask_employees = true;
    settings.send_card = true;
    StoreAntennaSettings(settings);
    EXPECT_EQ(GetParamText("COMAUT").View(), "5:8");
    // 4 + 128 = 132, and the base 10 makes 142.
    EXPECT_EQ(GetParamText("CMHARD").View(), "142");
    // Lamp times are seconds since midnight; switching off at 21600 (06:00) after on at 79200
    // (22:00) keeps both values as given.
    EXPECT_EQ(GetParamText("LIGHT1").View(), "79200");
    EXPECT_EQ(GetParamText("LIGHT2").View(), "21600");
    EXPECT_EQ(GetParamInt("PEDEMP", -1), 1);
    EXPECT_EQ(GetParamInt("AUTOUP", -1), 0);
    EXPECT_EQ(GetParamInt("CMCRMS", -1), 1);
    EXPECT_FALSE(ParamTable()->IsEditing());

    const AntennaSettings back = ReadAntennaSettings();
    EXPECT_EQ(back.terminals, "5:8");
    EXPECT_EQ(back.signals, 4 | 128);
    EXPECT_EQ(back.lamp_on, 22 * 3600);
    EXPECT_EQ(back.lamp_off, 6 * 3600);
    EXPECT_TRUE(back.ask_employees && back.send_card && !back.auto_update);
}

}  // namespace
