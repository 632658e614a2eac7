// The report definitions that the sample restaurant ships, read as the program reads them.
#include <gtest/gtest.h>

#include <string>

#include "foundation/trees/xml_node.h"
#include "support/source_tree.h"

namespace {

constexpr const char* kDefinitions[] = {"sales_by_product", "sales_by_family", "sales_by_employee",
                                        "product_listing"};

std::optional<XmlNode> Load(const std::string& name) {
    XmlReadOptions options;
    options.report_errors = false;
    return XmlNode::LoadFile(SourceTreePath("demo/reports/" + name).c_str(), options);
}

// The innermost format level of a sub-report: the last element of its "format".
const XmlNode* InnermostLevel(const XmlNode& sub_report) {
    const XmlNode* format = sub_report.Find("format");
    return format && format->ChildCount() > 0 ? format->Child(format->ChildCount() - 1) : nullptr;
}

TEST(DemoReportDefinitions, EachIsCompleteWithOneConfiguration) {
    for (const char* name : kDefinitions) {
        SCOPED_TRACE(name);
        const std::optional<XmlNode> definition = Load(std::string(name) + ".rtm");
        ASSERT_TRUE(definition);
        EXPECT_FALSE(definition->GetText("properties.name", "").IsEmpty());
        // The parameters form is read even when it asks nothing.
        EXPECT_NE(definition->Find("parameters"), nullptr);

        const XmlNode* dictionary = definition->Find("dictionary");
        ASSERT_NE(dictionary, nullptr);
        ASSERT_GT(dictionary->ChildCount(), 0);
        for (const auto& entry : dictionary->Children())
            EXPECT_FALSE(entry->GetText("trans.en-GB", "").IsEmpty()) << entry->GetText("native", "").CStr();

        const XmlNode* sub_reports = definition->Find("sub-reports");
        ASSERT_NE(sub_reports, nullptr);
        ASSERT_GT(sub_reports->ChildCount(), 0);
        for (const auto& sub_report : sub_reports->Children()) {
            // A query is text: an unescaped '<' or '>' would have made elements of it.
            for (const char* query : {"query", "query_union", "post_process"})
                if (const XmlNode* text = sub_report->Find(query)) {
                    EXPECT_EQ(text->ChildCount(), 0) << query;
                    EXPECT_FALSE(text->Text("").IsEmpty()) << query;
                }
            const XmlNode* level = InnermostLevel(*sub_report);
            ASSERT_NE(level, nullptr);
            const XmlNode* fields = level->Find("fields");
            ASSERT_NE(fields, nullptr);
            bool has_break = false;
            for (const auto& field : fields->Children()) has_break |= field->Find("break") != nullptr;
            EXPECT_TRUE(has_break) << "no break field on the innermost level";
        }

        const std::optional<XmlNode> configurations = Load(std::string(name) + ".rtc");
        ASSERT_TRUE(configurations);
        int count = 0;
        for (const auto& child : configurations->Children()) count += child->Name().Equals("cfg") ? 1 : 0;
        EXPECT_EQ(count, 1);
    }
}

// The sales queries compare with "<>", which the files hold escaped.
TEST(DemoReportDefinitions, EscapedOperatorsReadBackAsTheQueryLanguageWritesThem) {
    const std::optional<XmlNode> definition = Load("sales_by_family.rtm");
    ASSERT_TRUE(definition);
    const String query = definition->GetText("sub-reports.rows.query", "");
    EXPECT_NE(query.View().find("qnt,<>,0"), std::string_view::npos) << query.CStr();
}

}  // namespace
