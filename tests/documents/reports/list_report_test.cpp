/*
 * Builds list reports from a small table declared here and checks which records are chosen, in
 * what order, and how the lines come out. Tests add records and column settings through the
 * fixture; the columns wait in a vector, where they can still be adjusted, until Build or
 * SelectedCodes stores them. SelectedCodes stops after selection and sorting, while Build goes on
 * to the printed text. The remaining tests cover deletion of a configuration, the printer key of a
 * master file and the password field that must not be printed.
 */
#include "documents/reports/list_report.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/catalogue/employee_records.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "support/site_tables.h"

// Field order matters: the Field enum below numbers the fields by their place here, and column
// settings refer to them by that number.
#define LISTED_RECORD_FIELDS(F)                  \
    F(code, 'N', 4, 0, kKey, kNoRelation, "")    \
    F(name, 'C', 10, 0, kData, kNoRelation, "")  \
    F(price, 'N', 5, 2, kData, kNoRelation, "")  \
    F(amount, 'M', 8, 2, kData, kNoRelation, "") \
    F(count, 'N', 3, 0, kData, kNoRelation, "")  \
    F(day, 'D', 8, 0, kData, kNoRelation, "")    \
    F(active, 'L', 1, 0, kData, kNoRelation, "")
ORVANTO_RECORD(ListedRecord, "listedtest", LISTED_RECORD_FIELDS)
#undef LISTED_RECORD_FIELDS

namespace {

using Lines = std::vector<std::string>;

enum Field { kCode, kName, kPrice, kAmount, kCount, kDay, kActive };
constexpr int kList = 7;

Lines TextLines(const PrintJob& job) {
    XmlNode node("out");
    job.ToTextLines(node);
    Lines lines;
    for (const auto& line : node.Children()) lines.emplace_back(line->Text().View());
    return lines;
}

class ListReportTest : public testing::Test {
  protected:
    void SetUp() override {
        ClearBufferedMessages();
        ListReportRecord list;
        list.lst_codg = kList;
        CopyText(list.lst_nome, "Prices");
        CopyText(list.lst_tabl, "files.data.listedtest");
        list.lst_cols = 30;
        site_.Put(list);
    }
    void TearDown() override { ClearBufferedMessages(); }

    void Add(int code, const char* name, double price, int count = 0, DayNumber day = 0, bool active = false,
             double amount = 0) {
        ListedRecord record;
        record.code = code;
        CopyText(record.name, name);
        record.price = price;
        record.amount = amount;
        record.count = count;
        record.day = day;
        record.active = active;
        site_.Put(record);
    }
    // The reference points into columns_ and holds only until the next Column call, which may move
    // the vector's elements, so set what is needed first. The factor starts at 1 so that values
    // print unscaled.
    ListReportColumnRecord& Column(int field, int col, int width) {
        ListReportColumnRecord column;
        column.lscp_doc = kList;
        column.lscp_codg = field;
        column.lscp_col = col;
        column.lscp_tam = width;
        column.lscp_facA = 1;
        columns_.push_back(column);
        return columns_.back();
    }
    void StoreColumns() {
        for (const ListReportColumnRecord& column : columns_) site_.Put(column);
    }
    // The text comes back whatever the outcome, so a caller expecting NoColumns or Empty can also
    // check that nothing was written.
    Lines Build(ListReportBuild expected = ListReportBuild::Built) {
        StoreColumns();
        PrintJob job;
        EXPECT_EQ(BuildListReport(Listed(), kList, job), expected);
        return TextLines(job);
    }
    Table& Listed() { return site_.Of<ListedRecord>(); }
    std::vector<int> SelectedCodes() {
        StoreColumns();
        // Columns become field rules, and the rules pick and sort the records; nothing is printed
        // on this path.
        const std::vector<ListFieldRule> rules = ListFieldRules(LoadListColumns(Listed(), kList));
        std::vector<int> codes;
        for (const uint8_t* record : SelectListRecords(Listed(), rules))
            codes.push_back(Listed().GetInt(record, kCode));
        return codes;
    }

    SiteTables site_;
    std::vector<ListReportColumnRecord> columns_;
};

TEST_F(ListReportTest, TheHighestPriorityDecidesAndEqualRecordsComeOutReversed) {
    Add(1, "b", 1.0);
    Add(2, "a", 2.0);
    Add(3, "a", 1.0);
    Add(4, "b", 1.0);
    Add(5, "a", 1.0);
    Column(kName, 1, 5).lscp_ord = 1;
    columns_.back().lscp_pri = 4;  // priority 5
    Column(kPrice, 7, 5).lscp_ord = 1;
    columns_.back().lscp_pri = 0;  // priority 1
    Column(kCount, 13, 3);         // printed, not sorted
    // Name decides first: the "a" records 2, 3 and 5 precede 1 and 4. Among the "a" records price
    // puts 3 and 5 (1.0) before 2 (2.0); the tied pairs 3, 5 and 1, 4 come out reversed.
    EXPECT_EQ(SelectedCodes(), (std::vector<int>{5, 3, 2, 4, 1}));
}

TEST_F(ListReportTest, WithoutAnOrderTheTableOrderStays) {
    Add(3, "c", 1.0);
    Add(1, "z", 2.0);
    Add(2, "a", 3.0);
    Column(kName, 1, 5);
    // Records added as 3, 1, 2 come back by code, the table's key; the column prints the name but
    // asks for no sorting.
    EXPECT_EQ(SelectedCodes(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ListReportTest, LimitsFollowTheFieldType) {
    const DayNumber june = DateToDay(2026, 6, 1);
    // The dates sit on the edges of June: 31 May, 1 June, 30 June and 1 July, with 11 June
    // between. Both limits count as inside, so price 10 to 20 keeps 10.0 and 20.0 and drops 9.5
    // and 20.01.
    Add(1, "apple", 9.5, 10, june - 1, false);
    Add(2, "banana", 10.0, 11, june, true);
    Add(3, "cherry", 15.0, 20, june + 29, true);
    Add(4, "date", 20.0, 21, june + 30, true);
    Add(5, "fig", 20.01, 15, june + 10, false);
    const struct {
        Field field;
        const char* lower;
        const char* upper;
        std::vector<int> passing;
    } cases[] = {
        {kPrice, "10", "20", {2, 3, 4}},
        {kCount, "11", "20", {2, 3, 5}},
        {kName, "b", "cz", {2, 3}},
        {kDay, "1/6/2026", "30/06/26", {2, 3, 5}},
        {kActive, "1", "1", {2, 3, 4}},
        {kDay, "not a date", "30/6/2026", {1, 2, 3, 5}},  // an unreadable date is day 0
    };
    for (const auto& c : cases) {
        // Both the pending and the stored columns go, or the limits of the previous case would
        // still narrow this one.
        columns_.clear();
        site_.Of<ListReportColumnRecord>().Clear();
        ListReportColumnRecord& column = Column(c.field, 1, 10);
        column.lscp_limi = 1;
        CopyText(column.lscp_inf, c.lower);
        CopyText(column.lscp_sup, c.upper);
        EXPECT_EQ(SelectedCodes(), c.passing) << c.lower << ".." << c.upper;
    }
}

TEST_F(ListReportTest, PrintsScaledValuesAlignedAndTheirTotals) {
    Add(1, "Coffee", 1.0, 3, DateToDay(2026, 6, 2), true, 2.5);
    Add(2, "Tea", 2.0, 12, DateToDay(2026, 12, 31), false, 10);
    Column(kName, 1, 6);
    ListReportColumnRecord& price = Column(kPrice, 8, 6);
    price.lscp_just = 2;
    price.lscp_tot = 1;
    // The price is multiplied: 1.0 prints as 1.23 and 2.0 as 2.46, and the total 3.69 is the sum
    // of the two.
    price.lscp_facA = 1.23;
    Column(kCount, 15, 3).lscp_just = 1;
    columns_.back().lscp_tot = 1;
    // This term is added: 3 prints as 4 and 12 as 13. Centred in three places, 13 leaves its odd
    // blank on the right.
    columns_.back().lscp_facB = 1;
    Column(kDay, 19, 10);
    Column(kActive, 30, 1);
    const Lines lines = Build();
    const std::string total = "------------------------------";
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Coffee   1.23  4  02/06/2026 S");
    EXPECT_EQ(lines[1], "Tea      2.46 13  31/12/2026 N");
    EXPECT_EQ(lines[2].substr(0, 30), total);
    // The count is totalled as printed: 4 + 13, centred in its column.
    EXPECT_EQ(lines[3], "         3.69 17" + std::string(14, ' '));
}

TEST_F(ListReportTest, MoneyTotalsAreMoneyAndOnlyTotalledColumnsShow) {
    Add(1, "a", 1.0, 0, 0, false, 2.5);
    Add(2, "b", 1.0, 0, 0, false, 10);
    Column(kAmount, 1, 12).lscp_tot = 1;
    Column(kPrice, 14, 6);  // summed but not totalled
    const Lines lines = Build();
    ASSERT_EQ(lines.size(), 4u);
    // The total 2.5 + 10 goes through the money format and starts at the left edge of its column,
    // padded to the 12 places.
    std::string money(FormatMoney(12.5).View());
    money.resize(12, ' ');
    EXPECT_EQ(lines[3].substr(0, 12), money);
    EXPECT_EQ(lines[3].find_first_not_of(' ', 12), std::string::npos);
}

TEST_F(ListReportTest, LinesKeepToTheWidthUpTo500Columns) {
    Add(1, "wide", 1.0);
    Column(kName, 495, 10);
    Table& lists = site_.Of<ListReportRecord>();
    ListReportRecord list = *lists.GetByCode<ListReportRecord>(kList);
    list.lst_cols = 600;
    (void)lists.Put(&list, false);
    const Lines lines = Build();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 500u);
    // The name starts at column 495, index 494, so only 6 of its 10 places fit before 500: the
    // four letters and two blanks.
    EXPECT_EQ(lines[0].substr(494), "wide  ");
}

TEST_F(ListReportTest, NothingToPrintAndEmptySelections) {
    Add(1, "a", 1.0);
    EXPECT_TRUE(Build(ListReportBuild::NoColumns).empty());
    ListReportColumnRecord& column = Column(kPrice, 1, 5);
    column.lscp_limi = 1;
    CopyText(column.lscp_inf, "5");
    CopyText(column.lscp_sup, "6");
    EXPECT_TRUE(Build(ListReportBuild::Empty).empty());
    PrintJob job;
    EXPECT_EQ(BuildListReport(Listed(), kList + 1, job), ListReportBuild::NoColumns);
}

TEST_F(ListReportTest, DeletingErasesTheConfigurationAndOnlyItsColumns) {
    Column(kName, 1, 5);
    Column(kPrice, 7, 5);
    // Same field and position under another list number: only lscp_doc tells it from the first
    // column.
    Column(kName, 1, 5).lscp_doc = kList + 1;
    StoreColumns();
    DeleteListReport(kList);
    EXPECT_FALSE(site_.Of<ListReportRecord>().GetByCode<ListReportRecord>(kList));
    const std::vector<ListReportColumnRecord> left = site_.All<ListReportColumnRecord>();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].lscp_doc, kList + 1);
}

// Remembered keys keep 15 characters: each master file must keep a printer of its own.
TEST_F(ListReportTest, EachMasterFileRemembersItsOwnPrinter) {
    std::set<std::string> keys;
    for (const char* name : {"orvtmart", "orvtmfam", "orvtmcli", "orvtmemp"}) {
        const std::string key(ListPrinterKey(Table(TableDef(name, FieldsOf<ListedRecord>()))).View());
        EXPECT_EQ(key.substr(0, 8), "LISTAGEM");
        // The prefix takes 8 of the 15 characters, so the keys must differ within the 7 that
        // remain.
        keys.insert(key.substr(0, 15));
    }
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(ListReportTest, EmployeePasswordsAreNeverListed) {
    Table& employees = site_.Of<EmployeeRecord>();
    EmployeeRecord employee;
    employee.code = 1;
    CopyText(employee.name, "Ana");
    employee.passwfo = 4321;
    (void)employees.Put(&employee, false);
    ListReportRecord list;
    list.lst_codg = kList + 1;
    list.lst_cols = 20;
    site_.Put(list);
    const int password = *employees.FindField("passwfo");
    EXPECT_TRUE(IsSecretListField(employees, password));
    EXPECT_FALSE(IsSecretListField(employees, *employees.FindField("name")));
    for (const auto& [field, col] : {std::pair{*employees.FindField("name"), 1}, std::pair{password, 10}}) {
        ListReportColumnRecord column;
        column.lscp_doc = kList + 1;
        column.lscp_codg = field;
        column.lscp_col = col;
        column.lscp_tam = 8;
        column.lscp_facA = 1;
        site_.Put(column);
    }
    PrintJob job;
    ASSERT_EQ(BuildListReport(employees, kList + 1, job), ListReportBuild::Built);
    // The password column is configured like the name's, yet its places 10 to 17 stay blank and
    // 4321 does not show; the build still succeeds because the name remains.
    EXPECT_EQ(TextLines(job), (Lines{"Ana                 "}));
}

}  // namespace
