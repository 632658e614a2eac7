#include "data/catalogue/parameter_records.h"
#include "support/site_tables.h"
#include "ui/components/edit.h"
#include "ui/components/editor_fixture.h"
#include "ui/components/pickers/date_dialog.h"
#include "ui/components/pickers/face_value_dialog.h"
#include "ui/components/pickers/time_dialog.h"

namespace {

class PickersTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        window_.Init(2, 2, 40, 20, "Form");
        window_.show(false);
    }
    void AddFaceValue(const char* code, double value) {
        TypedParamRecord record{};
        CopyText(record.param_type, "FCVL");
        CopyText(record.code, code);
        record.param_value = value;
        tables_.Put(record);
    }
    Window window_;
    SiteTables tables_;
};

TEST_F(PickersTest, TimePickerWritesOnOkAndLeavesTheFieldOnEscape) {
    Edit time(&window_, 1, 1, 12, "14:35", int(EditType::Time), true, 8, "", 0, 10, false, 0);
    PushKey(kKeyEsc, 27);
    EXPECT_EQ(time.Press(time.x1 + 5, time.y1 + 5, 0), -1);
    EXPECT_EQ(time.text, "14:35");
    PushKey(kKeyEnter, 13);
    EXPECT_EQ(time.Press(time.x1 + 5, time.y1 + 5, 0), 8);
    EXPECT_EQ(time.text, "14:35:00");

    Edit odd(&window_, 1, 6, 12, "99:75:80", int(EditType::Time), true, 8, "", 0, 10, false, 0);
    PushKey(kKeyEnter, 13);
    EXPECT_EQ(TimeDialog(odd), 8);
    EXPECT_EQ(odd.text, "23:59:59");
}

TEST_F(PickersTest, DatePickerKeepsTheDateOnOkAndTheFieldOnEscape) {
    Edit date(&window_, 1, 1, 12, "31/01/2024", int(EditType::Date), true, 6, "", 0, 10, false, 0);
    PushKey(kKeyEsc, 27);
    EXPECT_EQ(DateDialog(date), -1);
    EXPECT_EQ(date.text, "31/01/2024");
    PushKey(kKeyEnter, 13);
    EXPECT_EQ(DateDialog(date), 6);
    EXPECT_EQ(date.GetDate(), DateToDay(2024, 1, 31));
}

TEST_F(PickersTest, FaceValueCounterNeedsFaceValuesAndWritesTheCountedTotal) {
    double amount = 85;
    EXPECT_EQ(FaceValueDialog(amount, true, "Cash"), -1);  // no face values: nothing opens
    EXPECT_DOUBLE_EQ(amount, 85);

    AddFaceValue("1", 5);
    AddFaceValue("2", 50);
    AddFaceValue("3", 10);
    AddFaceValue("4", 20);
    AddFaceValue("5", 0);
    EXPECT_EQ(ConfiguredFaceValues(), (std::vector<double>{50, 20, 10, 5}));
    amount = 87;
    PushKey(kKeyEnter, 13);
    EXPECT_EQ(FaceValueDialog(amount, true, ""), 1);
    EXPECT_DOUBLE_EQ(amount, 85);  // what the notes make up
    amount = 60;
    PushKey(kKeyEsc, 27);
    EXPECT_EQ(FaceValueDialog(amount, true, ""), 2);
    EXPECT_DOUBLE_EQ(amount, 60);
    // The read-only counter is left with Escape.
    PushKey(kKeyEsc, 27);
    EXPECT_EQ(FaceValueDialog(amount, false, ""), 2);
}

TEST_F(PickersTest, CoinsSplitWithoutLosingACoin) {
    AddFaceValue("1", 0.05);
    double amount = 0.15;
    PushKey(kKeyEnter, 13);
    EXPECT_EQ(FaceValueDialog(amount, true, ""), 1);
    EXPECT_DOUBLE_EQ(amount, 0.15);
}

}  // namespace
