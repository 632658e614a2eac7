#include "data/params/parameters.h"

#include <gtest/gtest.h>

#include "data/catalogue/parameter_records.h"
#include "data/params/applied_parameters.h"
#include "foundation/settings/terminal_identity.h"
#include "support/site_tables.h"

namespace {

ParamRecord Param(int terminal, std::string_view code, std::string_view text, int value) {
    ParamRecord record;
    record.codigo = terminal;
    CopyText(record.tipo, code);
    CopyText(record.dscr, text);
    record.valor = value;
    return record;
}

class Parameters : public ::testing::Test {
  protected:
    Parameters() {
        ThisTerminal.number = 3;
        tables.Of<ParamRecord>();
    }
    ~Parameters() override {
        ThisTerminal.number = 1;
        CurrentParameters() = AppliedParameters();
    }
    SiteTables tables;
};

}  // namespace

TEST_F(Parameters, DefaultsStandWithoutTableOrRecord) {
    EXPECT_EQ(GetParamInt("NOSUCH", 17), 17);
    EXPECT_EQ(GetParamText("NOSUCH"), "");
    EXPECT_EQ(GetParamText("NOSUCH", "x"), "x");
    EXPECT_EQ(GetParamTextInt("NOSUCH", 9), 9);
    EXPECT_EQ(GetStoreZone(), 2);
    EXPECT_EQ(GetMrrgParam(), 5);
    EXPECT_EQ(GetPrznParam(), 0);
}

TEST_F(Parameters, GeneralAndTerminalRecordsStayApart) {
    tables.Put(Param(0, "MAINLG", "pt-PT", 4));
    tables.Put(Param(3, "MAINLG", "fr-FR", 8));
    tables.Put(Param(5, "ONLY5", "x", 1));
    EXPECT_EQ(GetParamInt("MAINLG", 0), 4);
    EXPECT_EQ(GetParamText("MAINLG"), "pt-PT");
    EXPECT_EQ(GetTerminalParamInt("MAINLG", 0), 8);
    EXPECT_EQ(GetTerminalParamText("MAINLG", "", 3), "fr-FR");
    // A per-terminal read never falls back to the general record, nor to another terminal's.
    EXPECT_EQ(GetTerminalParamInt("ONLY5", -1), -1);
    EXPECT_EQ(GetTerminalParamInt("ONLY5", -1, 5), 1);
    tables.Put(Param(0, "GENRAL", "", 6));
    EXPECT_EQ(GetTerminalParamInt("GENRAL", -1), -1);
}

TEST_F(Parameters, StoreZoneTakesTheIntegerElseTheTextAndFollowsChanges) {
    tables.Put(Param(0, "ZONABO", "12", 0));
    EXPECT_EQ(GetStoreZone(), 12);
    tables.Put(Param(0, "ZONABO", "12", 3));
    EXPECT_EQ(GetStoreZone(), 3);
    tables.Put(Param(0, "MRRG", "8", 0));
    EXPECT_EQ(GetMrrgParam(), 8);
}

TEST_F(Parameters, ReadsFollowEveryChangeOfTheTable) {
    EXPECT_EQ(GetParamInt("CHANGE", -1), -1);
    tables.Put(Param(0, "CHANGE", "a", 1));
    EXPECT_EQ(GetParamInt("CHANGE", -1), 1);
    EXPECT_EQ(GetParamInt("CHANGE", -1), 1);
    tables.Put(Param(0, "CHANGE", "b", 2));
    EXPECT_EQ(GetParamInt("CHANGE", -1), 2);
    EXPECT_EQ(GetParamText("CHANGE"), "b");
    const ParamRecord gone = Param(0, "CHANGE", "", 0);
    ASSERT_EQ(tables.Of<ParamRecord>().Erase(&gone, false), EditResult::Done);
    EXPECT_EQ(GetParamInt("CHANGE", -1), -1);
    // Another table in its place answers for itself.
    Table replacement(TableDef(ParamRecord::kTableName, FieldsOf<ParamRecord>()));
    const ParamRecord other = Param(0, "CHANGE", "c", 3);
    (void)replacement.Put(&other, false);
    Table& registered = tables.Of<ParamRecord>();
    replacement.Register();
    registered = std::move(replacement);  // the same table object, now holding other records
    ASSERT_EQ(ParamTable(), &registered);
    EXPECT_EQ(GetParamInt("CHANGE", -1), 3);
}

TEST_F(Parameters, SetParamIntStoresTheTextAndZero) {
    SetParamInt("LSTBCK", 5);
    EXPECT_EQ(GetParamTextInt("LSTBCK", 0), 5);
    EXPECT_EQ(GetParamInt("LSTBCK", 0), 0);
    SetParamText("TOOLONGCODE", "a text that is longer than twenty");
    EXPECT_EQ(GetParamText("TOOLON"), "a text that is longe");
    EXPECT_EQ(GetParamText("TOOLONGCODE"), "a text that is longe");
}

TEST_F(Parameters, TextAsNumberReadsTheLeadingNumber) {
    EXPECT_EQ(TextAsNumber("42abc"), 42);
    EXPECT_EQ(TextAsNumber("  -7"), -7);
    EXPECT_EQ(TextAsNumber("abc"), 0);
    EXPECT_EQ(TextAsNumber(""), 0);
    EXPECT_EQ(TextAsNumber("99999999999999"), 0x7FFFFFFF);
}

TEST_F(Parameters, AskStoreZoneAsksOnlyTheMasterWhenNoneIsSet) {
    int asked = 0;
    SetStoreZonePrompt([&](const char*) { return ++asked, 14; });
    AskStoreZone();  // terminal 3 is no master
    EXPECT_EQ(asked, 0);
    ThisTerminal.number = 1;
    AskStoreZone();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(GetParamText("ZONABO"), "14");
    EXPECT_EQ(GetStoreZone(), 14);
    AskStoreZone();
    EXPECT_EQ(asked, 1);
    SetStoreZonePrompt(nullptr);
}

TEST_F(Parameters, ToolbarOptionsAndTerminalType) {
    EXPECT_EQ(GetToolbarOption(3), 7);
    tables.Put(Param(3, "OPC3", "", 6));
    EXPECT_EQ(GetToolbarOption(3), 6);
    TerminalRecord terminal;
    terminal.mpos_codg = 3;
    terminal.mpos_tipo = 3;
    tables.Put(terminal);
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(GetToolbarOption(n), 0);
}

TEST_F(Parameters, KeyForFunctionFindsThisTerminalsKey) {
    EXPECT_EQ(KeyForFunction(13), 0);
    FunctionKeyRecord key;
    key.mtec_post = 2;
    key.mtec_codg = 59;
    key.mtec_func = 13;
    tables.Put(key);
    EXPECT_EQ(KeyForFunction(13), 0);
    key.mtec_post = 3;
    key.mtec_codg = 60;
    tables.Put(key);
    EXPECT_EQ(KeyForFunction(13), 60);
    ApplyKeyFunctions();
    EXPECT_EQ(DrawerKey(), 60);
}

TEST_F(Parameters, ApplyParametersReadsGeneralAndOwnRecords) {
    tables.Put(Param(0, "SMARTC", "", 0));
    tables.Put(Param(0, "TIMIMP", "30", 0));
    tables.Put(Param(0, "EURACT", "", 0));
    tables.Put(Param(3, "SCRSVR", "", 2));
    tables.Put(Param(3, "MANUTC", "", 1));
    tables.Put(Param(3, "CARD7", "", 0));
    tables.Put(Param(3, "CARD42", "", 0));
    tables.Put(Param(3, "CARDX", "", 0));  // no number: no card format
    tables.Put(Param(3, "CARD", "", 0));
    tables.Put(Param(4, "CARD8", "", 0));
    tables.Put(Param(4, "SCRNUM", "", 9));
    ApplyParameters();
    const AppliedParameters& p = CurrentParameters();
    EXPECT_FALSE(p.remembered_values);
    EXPECT_EQ(p.import_interval_seconds, 30);
    EXPECT_EQ(p.euro_flag, 1);
    EXPECT_EQ(p.screen_saver_seconds, 120);
    EXPECT_TRUE(p.maintenance_mode);
    EXPECT_EQ(p.card_formats, (std::vector<int>{42, 7}));  // in table order
    EXPECT_EQ(p.screen_number, 1);

    // Removing a record brings back the value's default; a value without a default stays.
    ParamRecord smartc = Param(0, "SMARTC", "", 0);
    (void)tables.Of<ParamRecord>().Erase(&smartc, false);
    ParamRecord timimp = Param(0, "TIMIMP", "", 0);
    (void)tables.Of<ParamRecord>().Erase(&timimp, false);
    ApplyParameters();
    EXPECT_TRUE(CurrentParameters().remembered_values);
    EXPECT_EQ(CurrentParameters().import_interval_seconds, 30);
}

TEST_F(Parameters, ApplyParametersTellsTheScreenWhatChanged) {
    int calls = 0;
    int old_colour = -1, new_colour = -1;
    SetParameterHooks({[] { return true; },
                       [&](const AppliedParameters& before, const AppliedParameters& after) {
                           ++calls;
                           old_colour = before.window_colour;
                           new_colour = after.window_colour;
                       },
                       nullptr});
    tables.Put(Param(3, "CORJAN", "21", 0));
    ApplyParameters();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(old_colour, -1);  // no override until a record sets one
    EXPECT_EQ(new_colour, 21);
    SetParameterHooks({});
}
