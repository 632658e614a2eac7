#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/rpn/rpn_program.h"
#include "data/tables/table.h"
#include "foundation/messages/message_queue.h"

namespace {

FieldDef Field(const char* name, char type, int size, int decimal = 0, bool key = false) {
    FieldDef field;
    field.SetName(name);
    field.type = static_cast<FieldType>(type);
    field.size = static_cast<int16_t>(size);
    field.decimal = static_cast<int16_t>(decimal);
    field.primary_key = key;
    field.DeriveMemoryType();
    return field;
}

// A memory table of the fields (laid out as a derived table), filled with rows of texts.
Table Make(std::vector<FieldDef> fields, std::vector<std::vector<const char*>> rows, const char* name = "") {
    TableDef::LayOutDerived(fields);
    Table table(TableDef(name, std::move(fields)));
    for (const auto& row : rows) {
        std::vector<uint8_t> record(table.RecordSize(), 0);
        for (size_t i = 0; i < row.size(); ++i)
            table.SetFieldAs(record.data(), static_cast<int>(i), FieldValue(row[i]));
        EXPECT_EQ(table.Insert(record.data()), EditResult::Done);
    }
    return table;
}

std::vector<std::string> Column(const Table& table, int field) {
    std::vector<std::string> values;
    for (const RecordRef& record : table.Records())
        values.emplace_back(table.GetText(record.Bytes(), field).CStr());
    return values;
}

std::string LastMessage() {
    std::string text;
    while (std::optional<BufferedMessage> message = TakeBufferedMessage()) text = message->text.CStr();
    return text;
}

using Texts = std::vector<std::string>;

Table Sales() {
    return Make({Field("id", 'N', 4, 0, true), Field("product", 'N', 4), Field("name", 'C', 8),
                 Field("qty", 'N', 6), Field("price", 'N', 6, 2)},
                {{"1", "7", "kilo", "3", "2.5"},
                 {"2", "8", "alfa", "1", "12345.67"},
                 {"3", "7", "mike", "2", "0.1"},
                 {"4", "9", "alfa", "0", "4"}});
}

TEST(Filter, ComparesAsTheOperatorSays) {
    const Table sales = Sales();
    EXPECT_EQ(Column(sales.FilterInt("qty", '!', 0), 0), (Texts{"1", "2", "3"}));
    EXPECT_EQ(Column(sales.FilterInt("qty", 5, 2), 0), (Texts{"1", "3"}));
    EXPECT_EQ(Column(sales.Filter("price", '=', "0.1"), 0), (Texts{"3"}));
    // The operand keeps every digit that a double holds.
    EXPECT_EQ(Column(sales.FilterDouble("price", '=', 12345.67), 0), (Texts{"2"}));
    EXPECT_EQ(Column(sales.Filter("name", 3, "kilo"), 0), (Texts{"3"}));
    // Integers far outside the field's range compare without overflow.
    EXPECT_EQ(sales.FilterDouble("qty", '<', -3e9).Count(), 0);
    EXPECT_EQ(sales.FilterDouble("qty", '>', -3e9).Count(), 4);

    EXPECT_EQ(sales.Filter("qty", 9, "1").Count(), 0);
    EXPECT_EQ(LastMessage(), "FILTER: Invalid operation");
    EXPECT_EQ(sales.Filter("nothing", '=', "1").Count(), 0);
    EXPECT_NE(LastMessage().find("FILTER: Unknown field 'nothing'"), std::string::npos);
}

TEST(Filter, AnOperandNamesAFieldOnlyWhenAllowed) {
    const Table sales = Make({Field("id", 'N', 4, 0, true), Field("a", 'C', 8), Field("b", 'C', 8)},
                             {{"1", "b", "a"}, {"2", "zz", "b"}});
    // A typed value "b" is the text b ...
    EXPECT_EQ(Column(sales.Filter("a", '=', "b"), 0), (Texts{"1"}));
    // ... while a query's bare word names the field b: record 2 has a > b, and so has record 1.
    EXPECT_EQ(Column(sales.Filter("a", 3, "b", FilterOperand::FieldOrConstant), 0), (Texts{"1", "2"}));
    EXPECT_EQ(sales.Filter("id", '=', "a", FilterOperand::FieldOrConstant).Count(), 0);
    EXPECT_EQ(LastMessage(), "FILTER: Fields can not have different types");
}

TEST(Filter, MembershipAndInPlace) {
    Table sales = Sales();
    const Table products = Make({Field("code", 'N', 4, 0, true)}, {{"7"}, {"9"}});
    EXPECT_EQ(Column(sales.FilterIn("product", products, "code"), 0), (Texts{"1", "3", "4"}));
    EXPECT_EQ(Column(sales.FilterNotIn("product", products, "code"), 0), (Texts{"2"}));
    EXPECT_EQ(sales.FilterIn("name", products, "code").Count(), 0);
    EXPECT_EQ(LastMessage(), "FILTER: Fields can not have different types");

    const Table shared = sales;
    sales.FilterInPlace("product", '=', "7");
    EXPECT_EQ(Column(sales, 0), (Texts{"1", "3"}));
    EXPECT_EQ(shared.Count(), 4);  // the other holder of the records keeps them all
}

TEST(Projection, SelectSortFirstNAndNames) {
    const Table sales = Sales();
    const Table selected = sales.Select("name,id");
    ASSERT_EQ(selected.FieldCount(), 2);
    EXPECT_EQ(selected.Records()[0].Get(), sales.Records()[0].Get());  // the stored record itself
    EXPECT_EQ(Column(selected, 0)[0], "kilo");
    EXPECT_EQ(sales.Select("").Count(), 0);
    EXPECT_EQ(LastMessage(), "SELECT: Empty projection");

    const Table by_product = sales.Sort("product", false);
    EXPECT_EQ(Column(by_product, 0), (Texts{"4", "2", "1", "3"}));  // the 7s keep their order
    EXPECT_FALSE(by_product.IsSorted());
    EXPECT_EQ(Column(sales.Sort("name", true), 0), (Texts{"2", "4", "1", "3"}));
    EXPECT_EQ(Column(sales.FirstN(2), 0), (Texts{"1", "2"}));
    EXPECT_EQ(sales.FirstN(99).Count(), 4);

    const Table renamed = NameFields(sales, "a,b,c,d,e");
    EXPECT_EQ(renamed.Definition().FieldName(4), "e");
    EXPECT_EQ(NameFields(sales, "a,b,c,d,e,f").Count(), 0);
    EXPECT_EQ(LastMessage(), "NameFields: not enough field names");
}

TEST(Group, SumsCountsAveragesAndNegatedSums) {
    const Table sales = Sales().Select("product,qty,price,id");
    const Table grouped = sales.Group("GROUP,SUM,AVERAGE,COUNT");
    ASSERT_EQ(grouped.Count(), 3);
    EXPECT_TRUE(grouped.IsSorted());
    EXPECT_EQ(Column(grouped, 0), (Texts{"7", "8", "9"}));
    EXPECT_EQ(Column(grouped, 1), (Texts{"5", "1", "0"}));
    EXPECT_DOUBLE_EQ(grouped.GetDouble(grouped.RecordAt(0), 2), 1.3);
    EXPECT_EQ(Column(grouped, 3), (Texts{"2", "1", "1"}));
    EXPECT_TRUE(grouped.Records()[0]->IsChanged());

    const Table negated = sales.Group("group,sub,min,max");
    EXPECT_EQ(negated.GetInt(negated.RecordAt(0), 1), -5);
    EXPECT_DOUBLE_EQ(negated.GetDouble(negated.RecordAt(0), 2), 0.1);
    EXPECT_EQ(negated.GetInt(negated.RecordAt(0), 3), 3);

    const Table all = Sales().Select("qty").Group("SUM");
    ASSERT_EQ(all.Count(), 1);
    EXPECT_EQ(all.GetInt(all.RecordAt(0), 0), 6);

    EXPECT_EQ(sales.Group("GROUP,SUM").Count(), 0);
    EXPECT_EQ(LastMessage(), "GROUP: table has more fields than group operations");
    EXPECT_EQ(sales.Group("GROUP,SUM,TOTAL,COUNT").Count(), 0);
    EXPECT_EQ(LastMessage(), "GROUP: invalid operation name");
    EXPECT_EQ(Sales().Select("name").Group("SUM").Count(), 0);
    EXPECT_EQ(LastMessage(), "GROUP: invalid operation for field type");
}

TEST(Join, MatchesByIntegerOrTextAndKeepsUnmatchedOnTheLeft) {
    const Table sales = Sales().Select("id,product");
    const Table products = Make({Field("code", 'N', 4, 0, true), Field("label", 'C', 8)},
                                {{"7", "seven"}, {"9", "nine"}}, "orvtmart");
    const Table inner = sales.InnerJoin(products, "product", "code");
    EXPECT_EQ(Column(inner, 0), (Texts{"1", "3", "4"}));
    EXPECT_EQ(inner.Definition().FieldName(2), "files.data.orvtmart.label");
    const Table left = sales.LeftJoin(products, "product", "code");
    EXPECT_EQ(Column(left, 2), (Texts{"seven", "", "seven", "nine"}));

    // Out of key order after a sort: the join must not halve the right table's own order.
    const Table reversed = products.Sort("code", false);
    EXPECT_EQ(Column(sales.InnerJoin(reversed, "product", "code"), 0), (Texts{"1", "3", "4"}));

    const Table names =
        Make({Field("word", 'C', 8, 0, true), Field("n", 'N', 3)}, {{"alfa", "1"}, {"kilo", "2"}});
    const Table by_text = Sales().Select("id,name").InnerJoin(names, "name", "word");
    EXPECT_EQ(Column(by_text, 0), (Texts{"1", "2", "4"}));
    EXPECT_EQ(Column(by_text, 2), (Texts{"2", "1", "1"}));
}

TEST(Join, SeveralFieldPairsAndNumberedDuplicateNames) {
    const Table stock = Make({Field("id", 'N', 4, 0, true), Field("shop", 'C', 4), Field("item", 'N', 4)},
                             {{"1", "east", "7"}, {"2", "west", "7"}, {"3", "east", "8"}});
    const Table prices =
        Make({Field("shop", 'C', 4, 0, true), Field("item", 'N', 4, 0, true), Field("id", 'N', 6, 2)},
             {{"east", "7", "1.5"}, {"west", "7", "2.5"}, {"west", "8", "3.5"}});
    const std::string_view left_fields[] = {"shop", "item"};
    const std::string_view right_fields[] = {"shop", "item"};
    const Table joined = stock.MultiJoin(true, prices, left_fields, right_fields);
    ASSERT_EQ(joined.FieldCount(), 4);
    // The right id follows the left one, numbered: both come from unnamed tables.
    EXPECT_EQ(joined.Definition().FieldName(3), "id2");
    EXPECT_EQ(Column(joined, 3), (Texts{"1.5", "2.5", "0"}));
    EXPECT_EQ(stock.MultiJoin(false, prices, left_fields, right_fields).Count(), 2);

    const Table named = Make({Field("code", 'N', 4, 0, true)}, {{"1"}}, "orvtmart");
    const Table* twice[] = {&named, &named};
    const Table united = named.Unite(twice);
    EXPECT_EQ(united.Definition().FieldName(0), "files.data.orvtmart.code");
    EXPECT_EQ(united.Definition().FieldName(1), "files.data.orvtmart2.code");
    EXPECT_EQ(united.Definition().FieldName(2), "files.data.orvtmart3.code");
}

TEST(Combine, UnionUniteAndCast) {
    const Table a = Make({Field("n", 'N', 4, 0, true)}, {{"1"}, {"2"}});
    const Table b = Make({Field("n", 'N', 4, 0, true)}, {{"3"}});
    const Table both = a.Union(b);
    EXPECT_EQ(Column(both, 0), (Texts{"1", "2", "3"}));
    EXPECT_EQ(both.Records()[2].Get(), b.Records()[0].Get());
    EXPECT_FALSE(both.IsSorted());

    const Table d = Make({Field("n", 'N', 4, 2)}, {{"1.5"}});
    const Table mixed = a.Union(d);
    EXPECT_EQ(mixed.FieldAt(0)->memory_type, MemoryType::Double);
    EXPECT_DOUBLE_EQ(mixed.GetDouble(mixed.RecordAt(2), 0), 1.5);
    EXPECT_EQ(a.Union(Make({Field("n", 'C', 4)}, {})).Count(), 0);
    EXPECT_EQ(LastMessage(), "UNION: Tables have different field types");

    const Table three = Make({Field("x", 'N', 4, 0, true)}, {{"1"}, {"2"}, {"3"}});
    const Table four = Make({Field("y", 'N', 4)}, {{"1"}, {"2"}, {"3"}, {"4"}});
    const Table* others[] = {&four};
    EXPECT_EQ(three.Unite(others).Count(), 0);
    EXPECT_EQ(LastMessage(), "UNITE: Tables have different sizes");
    const Table* same[] = {&three};
    const Table united = a.Union(b).Unite(same);
    ASSERT_EQ(united.FieldCount(), 2);
    EXPECT_EQ(Column(united, 1), (Texts{"1", "2", "3"}));

    const Table model = Make({Field("text", 'C', 10)}, {});
    EXPECT_EQ(Column(three.Cast(model), 0), (Texts{"1", "2", "3"}));
    EXPECT_EQ(three.Cast(Sales()).Count(), 0);
    EXPECT_EQ(LastMessage(), "CAST: Tables have diferent field counts");
}

TEST(RpnField, CompilesExpressionsIntoCalculatedFields) {
    const Table sales = Make({Field("id", 'N', 4, 0, true), Field("qty", 'N', 4), Field("price", 'N', 6, 2),
                              Field("code", 'C', 6)},
                             {{"1", "3", "2.5", "AB12"}, {"2", "0", "0", "X"}});
    const Table total = AddRPNField(sales, "total", "qty,price,MUL");
    ASSERT_EQ(total.FieldCount(), 5);
    EXPECT_EQ(total.Records()[0].Get(), sales.Records()[0].Get());
    EXPECT_DOUBLE_EQ(total.GetDouble(total.RecordAt(0), 4), 7.5);

    const Table flag = AddRPNField(total, "flag", "qty,0,==,1,2,IFTE");
    EXPECT_DOUBLE_EQ(flag.GetDouble(flag.RecordAt(0), 5), 2);
    EXPECT_DOUBLE_EQ(flag.GetDouble(flag.RecordAt(1), 5), 1);
    EXPECT_EQ(AddRPNField(sales, "x", "qty,100,DIV").FieldAt(4)->program->Words().size(), 7u);

    const Table digits = AddRPNField(sales, "n", "code:2");
    EXPECT_DOUBLE_EQ(digits.GetDouble(digits.RecordAt(0), 4), 12);
    // A position past the text reads as 0 instead of the bytes that follow it.
    const Table past = AddRPNField(sales, "n", "code:40");
    EXPECT_DOUBLE_EQ(past.GetDouble(past.RecordAt(0), 4), 0);

    // Operators copy a calculated field as a stored number.
    const Table copied = total.Select("id,total").Group("GROUP,SUM");
    EXPECT_EQ(copied.FieldAt(1)->memory_type, MemoryType::Double);
    EXPECT_DOUBLE_EQ(copied.GetDouble(copied.RecordAt(0), 1), 7.5);

    struct Refusal {
        std::string expression;
        const char* message;
    };
    std::string many_fields, many_numbers;
    for (int i = 0; i < 33; ++i) many_fields += "qty,";
    for (int i = 0; i < 26; ++i) many_numbers += "1,";
    const Refusal refusals[] = {
        {"1,2", "RPNFIELD: Invalid expression"},       {"ADD", "RPNFIELD: Invalid expression"},
        {"", "AddRPNField: invalid operation string"}, {"qty,nothing,ADD", "AddRPNField: invalid operation"},
        {many_fields, "RPNFIELD: Invalid expression"}, {many_numbers, "RPNFIELD: Expression too big"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.expression);
        EXPECT_EQ(AddRPNField(sales, "bad", refusal.expression).FieldCount(), 0);
        EXPECT_EQ(LastMessage(), refusal.message);
    }
    EXPECT_EQ(AddRPNField(total, "bad", "total,1,ADD").FieldCount(), 0);
    EXPECT_EQ(LastMessage(), "AddRPNField: Invalid field type");
}

TEST(RpnField, LocateFindsARecordOfAnOpenTableByNumber) {
    const Table prices = Make({Field("code", 'N', 4, 0, true), Field("price", 'N', 6, 2)}, {{"7", "1.25"}});
    SetLocateTableLookup([&](int reference) { return reference == 3 ? &prices : nullptr; });
    const Table sales =
        Make({Field("id", 'N', 4, 0, true), Field("product", 'N', 4)}, {{"1", "7"}, {"2", "8"}});
    const Table found = AddRPNField(sales, "p", "product,3,1,LOCATE");
    EXPECT_DOUBLE_EQ(found.GetDouble(found.RecordAt(0), 2), 1.25);
    EXPECT_DOUBLE_EQ(found.GetDouble(found.RecordAt(1), 2), 0);  // no record 8
    const Table elsewhere = AddRPNField(sales, "p", "product,4,1,LOCATE");
    EXPECT_DOUBLE_EQ(elsewhere.GetDouble(elsewhere.RecordAt(0), 2), 0);
    const Table no_field = AddRPNField(sales, "p", "product,3,9,LOCATE");
    EXPECT_DOUBLE_EQ(no_field.GetDouble(no_field.RecordAt(0), 2), 0);
    SetLocateTableLookup(nullptr);
}

}  // namespace
