// Input from outside (the network, files) that is truncated, oversized or nested without end
// must fail as a parse error, never crash or exhaust the stack.
#include <gtest/gtest.h>

#include "foundation/trees/xml_node.h"

namespace {

constexpr int kHostileDepth = 100000;

bool Reads(std::string_view bytes, bool force_xml = false) {
    return XmlNode::Parse(bytes, {.report_errors = false, .force_xml = force_xml}).has_value();
}

String DeepXml(int depth) {
    return "<?xml?>" + String::Repeat("<a>", depth) + "x" + String::Repeat("</a>", depth);
}

String DeepCompact(int depth) {
    return String::Repeat("<+a>", depth - 1) + "<a>x<>" + String::Repeat("<>", depth - 1);
}

String DeepBml(int depth) {
    String image(std::string_view("\0", 1));
    for (int i = 1; i < depth; ++i) image.AppendBytes("\1a\0", 3);
    image.AppendBytes("\2a\0x\0", 5);
    for (int i = 1; i < depth; ++i) image.AppendChar('0');
    return image;
}

}  // namespace

TEST(HostileTrees, NestingIsBoundedInEveryForm) {
    for (auto deep : {DeepXml, DeepCompact, DeepBml}) {
        EXPECT_TRUE(Reads(deep(XmlNode::kMaxDepth).View()));
        EXPECT_FALSE(Reads(deep(XmlNode::kMaxDepth + 1).View()));
        EXPECT_FALSE(Reads(deep(kHostileDepth).View()));
        // Only opening, never closing.
        String open = deep(kHostileDepth);
        EXPECT_FALSE(Reads(open.View().substr(0, open.Length() / 2)));
    }
}

TEST(HostileTrees, EveryTruncationFails) {
    XmlNode tree("cfg");
    tree.AddText("port", "8080");
    tree.AddBinary("bin", String("\0\1\2\3\4", 5));
    tree.AddElement("list")->AddText("x", "&<>");
    for (XmlForm form : {XmlForm::Xml, XmlForm::Compact, XmlForm::Bml}) {
        String whole = tree.ToString(form);
        ASSERT_TRUE(Reads(whole.View()));
        // XML ends with CR LF after the root's end tag, compact text likewise; those may go.
        int needed = whole.Length() - (form == XmlForm::Bml ? 0 : 2);
        for (int length = 0; length < needed; ++length)
            EXPECT_FALSE(Reads(whole.View().substr(0, length))) << static_cast<int>(form) << " " << length;
    }
}

TEST(HostileTrees, OversizedLengthsAndValuesAreHandled) {
    // A binary length far beyond the bytes present.
    EXPECT_FALSE(Reads(std::string_view("\0\2b\0\1\xff\xff\xff\x7f", 9)));
    // Long names and values read whole.
    String big = String::Repeat("v", 1 << 20);
    String name = String::Repeat("n", 1 << 16);
    std::optional<XmlNode> xml = XmlNode::Parse(("<?xml?><" + name + ">" + big + "</x>").View());
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->Text().Length(), 1 << 20);
    EXPECT_EQ(xml->Name().Length(), 1 << 16);
    EXPECT_TRUE(Reads(("<" + name + ">" + big + "<>").View()));
    // A long run of unclosed siblings, and bytes that are no text at all.
    EXPECT_FALSE(Reads(("<?xml?><a>" + String::Repeat("<b/>", 100000)).View()));
    String noise;
    for (int i = 0; i < 4096; ++i) noise.AppendChar(static_cast<char>((i * 7919) & 0xFF));
    for (const char* prefix : {"<?xml?><a>", "<+a>", ""}) Reads((prefix + noise).View());
}
