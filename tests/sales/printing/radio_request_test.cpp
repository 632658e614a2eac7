#include "sales/printing/radio_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/product_records.h"
#include "support/local_table_test.h"
#include "ui/window/compositor.h"

namespace {

struct Answer {
    std::string text;
    bool error = false;
};

// Local 1 (tables 1-20); hand-held code 7 orders soup (article 10), whose half dose is article 11.
// Employee 3 is clocked in.
class RadioRequestTest : public LocalTableTest {
  public:
    void SetUp() override {
        LocalTableTest::SetUp();
        site_.Of<AccessRightRecord>();
        PutEmployee(2);
        site_.Put(Article(10, 7, "Soup", 3.5, 11));
        site_.Put(Article(11, 0, "Half soup", 2.0, 0));
        CurSessionRecord session{};
        session.codigo = 3;
        session.numero = 1;
        session.caixa = 1;
        site_.Put(session);
        CashierDefRecord cashier;
        cashier.codigo = 1;
        cashier.aberta = 1;
        cashier.turno = 1;
        site_.Put(cashier);
    }
    static ProductRecord Article(int code, int order_code, std::string_view name, double price, int half) {
        ProductRecord product;
        product.code = code;
        product.order_code = order_code;
        product.forsale = 1;
        product.price1 = price;
        product.halfdose_code = half;
        CopyText(product.short_name, name);
        return product;
    }
    void Deny(int operation) {
        AccessRightRecord denied{};
        denied.group_code = 2;
        denied.access_id = operation;
        denied.allow = 0;
        site_.Put(denied);
    }
    RadioRequestResult Request(std::vector<RadioEntry> items, int persons = 0) {
        answers_.clear();
        RadioCommand command;
        command.terminal = 4;
        command.persons = persons;
        return RadioRequest(table_, command, items, 3, [this](const char* text, bool error) {
            answers_.push_back({text, error});
        });
    }

    std::vector<Answer> answers_;
};

TEST_F(RadioRequestTest, RegistersTheKeyedItemsWithHalfDosesAndPersons) {
    EXPECT_EQ(Request({{7, 2}, {7, 91}}, 3), RadioRequestResult::Done);
    EXPECT_TRUE(answers_.empty());
    ASSERT_TRUE(table_.state.is_open);
    EXPECT_EQ(table_.header.persons, 3);
    ASSERT_EQ(table_.lines.Count(), 2);
    EXPECT_EQ(table_.lines.At(0).main.product_code, 10);
    EXPECT_EQ(table_.lines.At(1).main.product_code, 11);
    EXPECT_NEAR(table_.lines.At(1).main.qnt, 1, 1e-9);
    EXPECT_NEAR(table_.header.total, 9.0, 1e-6);
}

TEST_F(RadioRequestTest, RefusalsAnswerTheHandheldAndLeaveTheTableAlone) {
    struct Case {
        const char* name;
        std::function<void(RadioRequestTest&)> setup;
        int persons;
        RadioRequestResult result;
        const char* answer;
    };
    const std::vector<Case> cases = {
        {"no request right", [](RadioRequestTest& t) { t.Deny(311); }, 0, RadioRequestResult::Refused,
         " Not allowed to   make request"},
        {"subtotal printed",
         [](RadioRequestTest& t) {
             t.Deny(309);
             t.table_.state.is_open = 1;
             t.table_.state.subtotal_printed = 1;
         },
         0, RadioRequestResult::Refused, "  Table   5 is      blocked."},
        {"delivery local", [](RadioRequestTest& t) { t.SetLocal(kLocalDelivery); }, 0,
         RadioRequestResult::Refused, "Can't order delivery on remote."},
        {"persons on an open table",
         [](RadioRequestTest& t) {
             t.SetLocal(kLocalHandheldGuestsOnOpen);
             t.table_.state.is_open = 1;
         },
         2, RadioRequestResult::Refused, "  Already open"},
        {"no persons on a closed table", [](RadioRequestTest& t) { t.SetLocal(kLocalHandheldGuestsOnOpen); },
         0, RadioRequestResult::Refused, " You must input    # persons."},
        {"unknown order code", [](RadioRequestTest&) {}, 0, RadioRequestResult::Done,
         " 1 invalid arts.on request"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site_.Of<AccessRightRecord>().Clear();
        SetLocal(0);
        table_.Init(5, 1, true);
        c.setup(*this);
        const bool was_open = table_.state.is_open;
        std::vector<RadioEntry> items{{7, 1}};
        if (std::string(c.name) == "unknown order code") items.push_back({99, 1});
        EXPECT_EQ(Request(items, c.persons), c.result);
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0].text, c.answer);
        EXPECT_TRUE(answers_[0].error);
        EXPECT_EQ(table_.state.is_open, was_open);
        EXPECT_EQ(table_.lines.Count(), 0);
    }
}

TEST_F(RadioRequestTest, ARefusedRegistrationAnswersItsRadioText) {
    site_.Of<CurSessionRecord>().Clear();  // the employee clocked out meanwhile
    EXPECT_EQ(Request({{7, 1}}), RadioRequestResult::Done);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].text, "   Emplyoee is     clocked-out");
    EXPECT_FALSE(table_.state.is_open);
}

TEST_F(RadioRequestTest, ALocalThatBillsHandheldRequestsClosesTheTableAtOnce) {
    SetLocal(0, true);
    EXPECT_EQ(Request({{7, 2}}), RadioRequestResult::Done);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0].text.substr(0, 16), "Bill table 5    ");
    EXPECT_NE(answers_[0].text.find("7"), std::string::npos);
    EXPECT_FALSE(answers_[0].error);
    EXPECT_FALSE(table_.state.is_open);
}

TEST_F(RadioRequestTest, ABillThatTheTillRefusesIsAnsweredAsAnError) {
    SetLocal(0, true);
    CashierDefRecord closed;
    closed.codigo = 1;
    closed.aberta = 0;
    site_.Put(closed);
    CompositorRunning = false;
    EXPECT_EQ(Request({{7, 2}}), RadioRequestResult::Done);
    ASSERT_FALSE(answers_.empty());
    EXPECT_EQ(answers_.back().text.substr(0, 16), "Bill error      ");
    EXPECT_TRUE(answers_.back().error);
    for (const Answer& answer : answers_) EXPECT_EQ(answer.text.find("Bill table"), std::string::npos);
}

}  // namespace
