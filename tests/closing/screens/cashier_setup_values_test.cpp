/*
 * Checks how the values of the setup pages travel between the page structures and the parameter
 * and cashier tables. A test opens an edit on a table, reads or fills the structures, stores them
 * into the working copy and ends with Commit or Rollback. The live tables are then read through
 * the general parameter functions or directly. Writing to a live table during an edit plays the
 * part of another terminal.
 */
#include "closing/screens/cashier_setup_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "support/site_tables.h"

namespace {

// A site's parameter and cashier tables, edited as the cashier setup edits them.
class CashierSetupValuesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pointers only refer to tables that tables_ holds, so they stay usable as long as the
        // fixture does.
        params_ = &tables_.Of<ParamRecord>();
        cashiers_ = &tables_.Of<CashierDefRecord>();
    }
    // Number and text are given separately, so a test can store a record in which the two
    // disagree.
    void Param(const char* code, int value, const char* text) {
        ParamRecord record{};
        CopyText(record.tipo, code);
        CopyText(record.dscr, text);
        record.valor = value;
        tables_.Put(record);
    }
    // Writes to the live table and not to the working copy, even while an edit is open.
    void Cashier(int code, const char* name, int open, int shift, int printer, int drawer) {
        CashierDefRecord record{};
        record.codigo = code;
        CopyText(record.dscr, name);
        record.aberta = open;
        record.turno = shift;
        record.impr = printer;
        record.gaveta = drawer;
        tables_.Put(record);
    }
    // The result is dereferenced without a check, so the code has to exist in the live table.
    CashierDefRecord StoredCashier(int code) { return *cashiers_->GetByCode<CashierDefRecord>(code); }

    SiteTables tables_;
    Table* params_ = nullptr;
    Table* cashiers_ = nullptr;
};

// Each check box and the session-total choice, set through its page and committed, is what its
// reader then takes with GetParamInt; switched off again, the reader sees it off. A record left
// with the flag in its text only (as SetParamInt writes) reads as off everywhere until stored.
TEST_F(CashierSetupValuesTest, EveryIntegerSettingReadsBackAsItsReadersTakeIt) {
    // The text says 1 but the number says 0, and the pages go by the number: both boxes have to
    // show off.
    Param("TVAPRM", 0, "1");
    Param("ANULPD", 0, "1");
    EXPECT_FALSE(ReadCashierSetup(*params_).keep_requesting_employee);
    EXPECT_FALSE(ReadReportSetup(*params_).cancellation_to_requesting_employee);

    // Each row names a parameter, how to switch it through its page, and the number expected when
    // it is on. ABREFX is a choice rather than a box: on means RequestingEmployee, stored as 2,
    // and off means ClosingEmployee, stored as 0.
    struct Case {
        const char* code;
        std::function<void(CashierSetupValues&, ReportSetupValues&, bool)> set;
        int on;
    } cases[] = {
        {"TVAPRM", [](CashierSetupValues& c, ReportSetupValues&, bool v) { c.keep_requesting_employee = v; },
         1},
        {"ESTSES",
         [](CashierSetupValues& c, ReportSetupValues&, bool v) { c.no_deletions_after_session_end = v; }, 1},
        {"CMFEXO",
         [](CashierSetupValues&, ReportSetupValues& r, bool v) { r.commissions_to_closing_employee = v; }, 1},
        {"CMSIVA", [](CashierSetupValues&, ReportSetupValues& r, bool v) { r.commissions_without_vat = v; },
         1},
        {"APURMA", [](CashierSetupValues&, ReportSetupValues& r, bool v) { r.include_open_tables = v; }, 1},
        {"ANULPD",
         [](CashierSetupValues&, ReportSetupValues& r, bool v) { r.cancellation_to_requesting_employee = v; },
         1},
        {"ABREFX",
         [](CashierSetupValues&, ReportSetupValues& r, bool v) {
             r.session_total_by = v ? SessionTotalBy::RequestingEmployee : SessionTotalBy::ClosingEmployee;
         },
         2},
    };
    for (const Case& c : cases) {
        // Off comes after on, so the second round has to overwrite a value that was really stored.
        for (const bool on : {true, false}) {
            params_->BeginEdit();
            // Both pages are read from the working copy before one value changes, so storing them
            // writes the other settings back as they were.
            CashierSetupValues cash = ReadCashierSetup(params_->Working());
            ReportSetupValues report = ReadReportSetup(params_->Working());
            c.set(cash, report, on);
            StoreCashierSetup(params_->Working(), cash);
            StoreReportSetup(params_->Working(), report);
            params_->Commit();
            const int expected = on ? c.on : 0;
            // The default of -1 tells a stored 0 from a missing record: switching off has to leave
            // a record behind. Number and text are both checked because readers may take either.
            EXPECT_EQ(GetParamInt(c.code, -1), expected) << c.code << (on ? " on" : " off");
            EXPECT_EQ(GetParamTextInt(c.code, -1), expected) << c.code << " text";
        }
    }
}

TEST_F(CashierSetupValuesTest, SessionTotalChoiceShowsWhatTheReportsCount) {
    struct Case {
        int stored;
        SessionTotalBy shown;
    } cases[] = {
        {0, SessionTotalBy::ClosingEmployee},
        {1, SessionTotalBy::OpeningEmployee},
        {2, SessionTotalBy::RequestingEmployee},
        {5, SessionTotalBy::RequestingEmployee},  // the reports take every value from 2 up as the lines'
    };
    for (const Case& c : cases) {
        // The text stays empty, so the choice shown can only come from the number. Each round
        // replaces the record of the one before.
        Param("ABREFX", c.stored, "");
        EXPECT_EQ(ReadReportSetup(*params_).session_total_by, c.shown) << c.stored;
    }
}

TEST_F(CashierSetupValuesTest, EuroFactorIsTypedTextAndQuickChangeThreeDecimals) {
    // With no record stored, the page shows this factor as its default.
    EXPECT_EQ(std::string(ReadCashierSetup(*params_).euro_factor.CStr()), "200.482");

    params_->BeginEdit();
    CashierSetupValues values;
    values.euro_factor = "166.386";
    // The parameter names count from 1 and the arrays from 0: index 0 is TROCO1, index 7 is
    // TROCO8, and index 2 of the euro values is TRECO3. Amounts that were not set are stored too,
    // as 0.000.
    values.quick_change[0] = 5;
    values.quick_change[7] = 12.5;
    values.euro_quick_change[2] = 0.05;
    StoreCashierSetup(params_->Working(), values);
    params_->Commit();

    // The factor comes back exactly as typed, while the amounts are brought to three decimals:
    // 12.5 is stored as 12.500.
    EXPECT_EQ(std::string(GetParamText("FCEURO").CStr()), "166.386");
    EXPECT_EQ(std::string(GetParamText("TROCO1").CStr()), "5.000");
    EXPECT_EQ(std::string(GetParamText("TROCO8").CStr()), "12.500");
    EXPECT_EQ(std::string(GetParamText("TRECO3").CStr()), "0.050");
    EXPECT_EQ(std::string(GetParamText("TRECO1").CStr()), "0.000");
    const CashierSetupValues back = ReadCashierSetup(*params_);
    EXPECT_EQ(std::string(back.euro_factor.CStr()), "166.386");
    EXPECT_DOUBLE_EQ(back.quick_change[7], 12.5);
    EXPECT_DOUBLE_EQ(back.euro_quick_change[2], 0.05);
}

// Cancel drops what the pages stored in the working copies: parameters and cashiers stay as they were.
TEST_F(CashierSetupValuesTest, RollbackLeavesBothTablesAsTheyWere) {
    Param("TVAPRM", 0, "0");
    Cashier(1, "Main till", 0, 0, 1, 1);
    params_->BeginEdit();
    cashiers_->BeginEdit();
    CashierSetupValues cash;
    cash.keep_requesting_employee = true;
    cash.euro_factor = "1";
    StoreCashierSetup(params_->Working(), cash);
    ReportSetupValues report;
    report.include_open_tables = true;
    StoreReportSetup(params_->Working(), report);
    // One cashier is changed and one is new, so the rollback has to undo an edit as well as an
    // addition.
    StoreCashierFields(cashiers_->Working(), 1, {"Bar till", 3, 2, true, true});
    StoreCashierFields(cashiers_->Working(), 2, {"Terrace", -1, 0, false, false});
    params_->Rollback();
    cashiers_->Rollback();

    EXPECT_EQ(GetParamInt("TVAPRM", -1), 0);
    // The defaults -1 and "absent" come back because these records never reached the live table;
    // the two counts of 1 confirm that nothing was added.
    EXPECT_EQ(GetParamInt("APURMA", -1), -1);
    EXPECT_EQ(GetParamText("FCEURO", "absent"), String("absent"));
    EXPECT_EQ(params_->Count(), 1);
    EXPECT_EQ(cashiers_->Count(), 1);
    EXPECT_STREQ(StoredCashier(1).dscr, "Main till");
    EXPECT_EQ(StoredCashier(1).impr, 1);
}

// The setup changes only what it shows: a cashier opened on another terminal while the setup is on
// screen stays open with its shift after the new name is committed, and a new cashier starts closed.
TEST_F(CashierSetupValuesTest, CommittedCashierKeepsTheTillStateChangedMeanwhile) {
    Cashier(1, "Main till", 0, 0, 1, 1);
    // The working copy is taken while the till is closed. Committing that record whole would set
    // aberta and turno back to 0 and so close the till that was opened meanwhile.
    cashiers_->BeginEdit();
    CashierFields fields = ReadCashierFields(cashiers_->Working(), 1);
    EXPECT_EQ(std::string(fields.name.CStr()), "Main till");
    EXPECT_EQ(fields.printer, 1);
    EXPECT_EQ(fields.drawer, 1);
    Cashier(1, "Main till", 1, 3, 1, 1);  // opened for shift 3 meanwhile
    fields.name = "Front till with a long name";
    fields.single_user = true;
    StoreCashierFields(cashiers_->Working(), 1, fields);
    // A code without a record reads as having neither printer nor drawer, instead of failing.
    const CashierFields fresh = ReadCashierFields(cashiers_->Working(), 2);
    EXPECT_EQ(fresh.printer, kNoCashierPrinter);
    EXPECT_EQ(fresh.drawer, kNoCashierDrawer);
    StoreCashierFields(cashiers_->Working(), 2, {"Terrace", 2, 0, true, false});
    cashiers_->Commit();

    // The name and the single-user mark come from the edit, the open state and the shift from the
    // live record.
    const CashierDefRecord front = StoredCashier(1);
    EXPECT_STREQ(front.dscr, "Front till with a l");  // the record's 19 characters
    EXPECT_EQ(front.aberta, 1);
    EXPECT_EQ(front.turno, 3);
    EXPECT_EQ(front.single_user, 1);
    const CashierDefRecord terrace = StoredCashier(2);
    EXPECT_STREQ(terrace.dscr, "Terrace");
    EXPECT_EQ(terrace.impr, 2);
    EXPECT_EQ(terrace.auto_, 1);
    // The page has no field for the till state, so a new cashier starts at 0, which is closed.
    EXPECT_EQ(terrace.aberta, 0);
}

}  // namespace
