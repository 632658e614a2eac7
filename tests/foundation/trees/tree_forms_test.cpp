/*
 * Exercises the three written forms of a tree in memory: XML, compact text and BML. Reading tests
 * pass small inputs through Quiet or MustParse, writing tests compare ToString with literal bytes,
 * and the last tests hold WrittenSize, Write and ToString against one another and read the output
 * back. Parse picks the form from the opening bytes, while force_xml has text without a
 * declaration read as XML. The error test depends on the message queue, which hands out the oldest
 * message first.
 */
#include <gtest/gtest.h>

#include "foundation/messages/message_queue.h"
#include "foundation/trees/binary_text.h"
#include "foundation/trees/xml_node.h"

namespace {

std::optional<XmlNode> Quiet(std::string_view text, bool force_xml = false) {
    return XmlNode::Parse(text, {.report_errors = false, .force_xml = force_xml});
}

// A refused input is recorded together with its text, and the caller goes on with a default node,
// so the test continues without dereferencing an empty optional.
XmlNode MustParse(std::string_view text, bool force_xml = false) {
    std::optional<XmlNode> tree = Quiet(text, force_xml);
    EXPECT_TRUE(tree) << text;
    return tree ? std::move(*tree) : XmlNode();
}

// cfg { port = "8080", list { x = "y" } }
XmlNode ConfigTree() {
    XmlNode root("cfg");
    root.AddText("port", "8080");
    root.AddElement("list")->AddText("x", "y");
    return root;
}

String Bytes(std::string_view bytes) { return String(bytes); }

}  // namespace

TEST(XmlText, ReadsElementsValuesAndEmptyTags) {
    XmlNode a = MustParse("<?xml version=\"1.0\"?><a><b>1</b><c/></a>");
    EXPECT_EQ(a.Name(), "a");
    ASSERT_EQ(a.ChildCount(), 2);
    EXPECT_EQ(a.GetText("b", "?"), "1");
    // An empty tag leaves a Text node that holds no value, which is why the next lookup returns
    // its default.
    EXPECT_EQ(a.Find("c")->Kind(), XmlKind::Text);
    EXPECT_EQ(a.GetText("c", "dflt"), "dflt");

    EXPECT_EQ(MustParse("<a>x<b/></a>", true).ChildCount(), 1);  // the x is dropped
    EXPECT_EQ(MustParse("<a> 1 </a>", true).Text(), " 1 ");
    // Text made only of blanks counts as no value, while blanks around other text are kept, as in
    // " 1 " above.
    EXPECT_EQ(MustParse("<a>  </a>", true).Text("none"), "none");
    EXPECT_EQ(MustParse("<a>1</b>", true).Text(), "1");  // end-tag names are not compared
    // A numeric reference is not decoded: "&#65;" stays as written and does not become "A".
    EXPECT_EQ(MustParse("<a>&lt;&amp;&#65;</a>", true).Text(), "<&&#65;");
    // The x standing where the semicolon of "&amp" would be is consumed with the entity, and the
    // unknown "&zz;" passes through unchanged.
    EXPECT_EQ(MustParse("<a>&ampx&quot;&apos;&gt;&zz;</a>", true).Text(), "&\"'>&zz;");
    EXPECT_EQ(MustParse("<a x='1>'>v</a>", true).Text(), "'>v");  // a '>' in an attribute ends the tag
    // Text after a comment replaces the text before it, so t1 is lost; around a CDATA section the
    // pieces are joined instead.
    EXPECT_EQ(MustParse("<!-- c --><a><!-- one -->t1<!-- two -->t2</a>", true).Text(), "t2");
    // EF BB BF is the UTF-8 byte order mark. The declaration is still recognised behind it, with
    // force_xml off.
    EXPECT_EQ(MustParse("\xEF\xBB\xBF<?xml?><Data>v</Data>").Name(), "Data");
    // Reading stops at the root's end tag, so the trailing words do no harm.
    EXPECT_EQ(MustParse("<a><b><c>deep</c></b>\r\n<d></d></a> trailing junk", true).GetText("b.c", "?"),
              "deep");
}

TEST(XmlText, ReadsCdataAsText) {
    EXPECT_EQ(MustParse("<a><![CDATA[<b>&amp;]]></a>", true).Text(), "<b>&amp;");
    EXPECT_EQ(MustParse("<a>x <![CDATA[y]]> z</a>", true).Text(), "x y z");
    // An empty section is a value of length 0, not a missing one, so the default is not used.
    EXPECT_EQ(MustParse("<a><![CDATA[]]></a>", true).Text("none"), "");
    XmlNode element = MustParse("<a><b/><![CDATA[ignored > here]]><c>1</c></a>", true);
    // Only b and c count: the section between them is dropped, and the '>' inside it ends nothing
    // early.
    EXPECT_EQ(element.ChildCount(), 2);
    EXPECT_FALSE(Quiet("<a><![CDATA[never ends</a>", true));
}

TEST(XmlText, RefusesMalformedText) {
    // Some of these are close to accepted input: `<b/>` is fine as a child but `<a/>` is refused
    // as the root, and text before a child is dropped while text after one is an error.
    const char* bad[] = {"<a/>", " <a></a>", "<a><b/>x</a>", "<a>",         "<a><b>1</b>", "<a>1",
                         "</a>", "x",        "<a><b",        "<a><!-- open"};
    for (const char* text : bad) EXPECT_FALSE(Quiet(text, true)) << text;
    EXPECT_FALSE(Quiet(""));
}

TEST(XmlText, ChoosesTheFormFromTheFirstBytes) {
    EXPECT_EQ(MustParse("<a>1<>").Text(), "1");  // no declaration: compact text
    // Without a declaration this is compact text, where a value is closed by `<>` and `</a>` does
    // not serve.
    EXPECT_FALSE(Quiet("<a>1</a>"));
    EXPECT_EQ(MustParse("<a>1</a>", true).Text(), "1");
    XmlNode bml = MustParse(ConfigTree().ToString(XmlForm::Bml).View());
    EXPECT_EQ(bml.GetText("list.x", "?"), "y");
}

TEST(XmlText, QueuesLocatedSyntaxErrors) {
    ClearBufferedMessages();
    EXPECT_FALSE(XmlNode::Parse("<?xml?>\n<a>\n  <b>1</b>\n  x</a>"));
    // The literal is split because a hex escape takes all hex digits that follow, so \x01a would
    // be the single byte 1A. The explicit length keeps the leading zero byte.
    EXPECT_FALSE(XmlNode::Parse(String("\0\x01"
                                       "a",
                                       3)
                                    .View()));
    EXPECT_FALSE(XmlNode::Parse(""));
    EXPECT_FALSE(XmlNode::Parse("no tag"));  // fails without a message
    std::optional<BufferedMessage> xml = TakeBufferedMessage();
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->type, ErrorType::Syntax);
    // Line and column both count from 0: the x is on the fourth line behind two blanks.
    EXPECT_EQ(xml->text, "XML parsing: line 3, col 2");
    std::optional<BufferedMessage> bml = TakeBufferedMessage();
    ASSERT_TRUE(bml);
    EXPECT_EQ(bml->text, "BML parsing: error 1 bytes inside the block");
    // The third message belongs to the empty input. "no tag" left none, so the next take finds the
    // queue empty.
    ASSERT_TRUE(TakeBufferedMessage());
    EXPECT_FALSE(TakeBufferedMessage());
}

TEST(XmlText, WritesIndentedXmlWithAttributesAndEscapes) {
    XmlNode a("a");
    // Children of this node are written inside the start tag of a; the one without a value, e,
    // still appears, as e="".
    XmlNode* attributes = a.AddElement("__ATTRIBUTE__");
    attributes->AddInt("x", 1);
    attributes->AddText("q", "\"&");
    attributes->AddValueChild("e");
    // The __VALUE__ child supplies the content of a, and its plain sibling below is left out of
    // the output.
    a.AddText("__VALUE__", "t");
    a.AddText("hidden", "not written");
    EXPECT_EQ(a.ToString(XmlForm::Xml),
              String(XmlHeaderText()) + "<a x=\"1\" q=\"&quot;&amp;\" e=\"\">t</a>\r\n");

    XmlNode tree = ConfigTree();
    tree.AddText("esc", "a<b\xE9");
    tree.AddBinary("bin", "abc");
    tree.AddElement("empty");
    tree.AddInt("n", -3);
    EXPECT_EQ(tree.ToString(XmlForm::Xml), String(XmlHeaderText()) +
                                               "<cfg>\r\n"
                                               "  <port>8080</port>\r\n"
                                               "  <list>\r\n"
                                               "    <x>y</x>\r\n"
                                               "  </list>\r\n"
                                               "  <esc>a&lt;b\xE9</esc>\r\n"
                                               "  <bin>" +
                                               EncodeBinaryText("abc") +
                                               "</bin>\r\n"
                                               "  <empty></empty>\r\n"
                                               "  <n>-3</n>\r\n"
                                               "</cfg>\r\n");
    EXPECT_EQ(String(XmlHeaderText()).Length(), 40);
}

TEST(CompactText, WritesAndReadsTheLineForm) {
    // `<+name>` opens an element, `<name>` a value, and `<>` closes either one.
    EXPECT_EQ(ConfigTree().ToString(XmlForm::Compact),
              "<+cfg>\r\n  <port>8080<>\r\n  <+list>\r\n    <x>y<>\r\n  <>\r\n<>\r\n");
    XmlNode tree = MustParse(ConfigTree().ToString(XmlForm::Compact).View());
    EXPECT_EQ(tree.ToString(XmlForm::Compact), ConfigTree().ToString(XmlForm::Compact));
    EXPECT_EQ(MustParse("<a> x <>").Text(), " x ");
    EXPECT_EQ(MustParse("< a >1<>").Text(), "1");
    EXPECT_EQ(MustParse("<a>&lt;&amp;<>").Text(), "<&");
    // Unlike the empty tag in XML, an empty value in compact text is a value, so the default is
    // not used.
    EXPECT_EQ(MustParse("<a><>").Text("none"), "");
    // The list includes a bare '>' inside a value, a name beginning with a digit, and a name
    // holding a dot, the character that separates the parts of a path.
    const char* bad[] = {"<a>1>2<>", "<a>1", "<>", "<+a>", "<+a><b>1<>", "<+1a><>", "<a.b>1<>", "<a>1<b>"};
    for (const char* text : bad) EXPECT_FALSE(Quiet(text)) << text;
}

TEST(Bml, WritesTheByteForm) {
    // After a leading 0 byte, 1 + name + 0 opens an element, 2 + name + 0 + text + 0 is a value,
    // and the character '0' closes an element. The two at the end close list and cfg: 6 + 6 + 5 +
    // 6 + 5 + 2 gives the 30 bytes.
    EXPECT_EQ(ConfigTree().ToString(XmlForm::Bml), Bytes(std::string_view("\0\1cfg\0\2port\0"
                                                                          "8080\0\1list\0\2x\0y\0"
                                                                          "00",
                                                                          30)));
    XmlNode n("n");
    ASSERT_TRUE(n.SetInt(5));
    // The literal is split because an octal escape takes up to three digits, so \05 would be one
    // byte.
    EXPECT_EQ(n.ToString(XmlForm::Bml), Bytes(std::string_view("\0\2n\0"
                                                               "5\0",
                                                               6)));
    XmlNode b("b");
    ASSERT_TRUE(b.SetBinary(Bytes(std::string_view("\0\xff\x30", 3))));
    // A binary value has a byte 1 after its name, then a four-byte length, low byte first, then
    // the raw bytes with no closing 0. The length is what allows zero bytes inside the value.
    EXPECT_EQ(b.ToString(XmlForm::Bml), Bytes(std::string_view("\0\2b\0\1\3\0\0\0\0\xff\x30", 12)));
    std::optional<XmlNode> back = Quiet(b.ToString(XmlForm::Bml).View());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsBinary());
    EXPECT_EQ(back->StringValue(), Bytes(std::string_view("\0\xff\x30", 3)));
}

TEST(Bml, ReadsBackTextsAndRefusesBrokenRecords) {
    XmlNode tree = ConfigTree();
    tree.AddInt("n", 5);
    tree.AddValueChild("none");
    tree.AddElement("empty");
    XmlNode back = MustParse(tree.ToString(XmlForm::Bml).View());
    // BML writes an integer as its digits, so the kind is lost on the way and a Text comes back.
    EXPECT_EQ(back.Find("n")->Kind(), XmlKind::Text);
    EXPECT_EQ(back.GetText("n", "?"), "5");
    EXPECT_EQ(back.GetText("none", "dflt"), "");  // a lone 0 byte is an empty text
    EXPECT_TRUE(back.Find("empty")->IsElement());

    // Among these are a record type 3, a length of 4 with only three bytes behind it, and a root
    // element that is never closed.
    std::string_view bad[] = {
        std::string_view("\0\3a\0", 4),
        std::string_view("\0\x81"
                         "a\0",
                         4),
        std::string_view("\0\2b\0\1\4\0\0\0xyz", 12),
        std::string_view("\0\2b\0\1\4\0", 7),
        std::string_view("\0\1a\0\2b\0c\0", 9),
        std::string_view("\0\2a", 3),
        std::string_view("\0\2a\0text", 8),
        std::string_view("\0", 1),
        std::string_view("\0\2b\0\1\xff\xff\xff\xff", 9),
    };
    for (std::string_view bytes : bad) EXPECT_FALSE(Quiet(bytes)) << bytes.size();
    // BML cannot tell a text that starts with byte 01 from a binary value: such an image reads as
    // bytes where the length fits and fails cleanly where it does not.
    XmlNode one("one");
    ASSERT_TRUE(one.SetText("\x01\x02"));
    String image = one.ToString(XmlForm::Bml);
    EXPECT_FALSE(Quiet(image.View()));
    // After the 01, the text's own 02, its closing 0 and two of the added zeros read as the length
    // 2. Three bytes remain, enough for the value.
    EXPECT_TRUE(Quiet((image + String("\0\0\0", 3) + String::Repeat("x", 2)).View())->IsBinary());
    // Bytes after the root record (a file's CRC) are not read.
    EXPECT_TRUE(Quiet(String(ConfigTree().ToString(XmlForm::Bml) + "CRC!").View()));
}

TEST(TreeForms, WrittenSizeIsExactForEveryForm) {
    XmlNode tree = ConfigTree();
    XmlNode* attributes = tree.AddElement("__ATTRIBUTE__");
    attributes->AddText("k", "<v>");
    tree.AddBinary("bin", String("\0\1\2\3", 4));
    tree.AddInt("n", -12345);
    tree.AddValueChild("none");
    tree.AddElement("nested")->AddElement("deeper")->AddText("x", "&'\"");
    tree.InsertChild("nothing", XmlKind::None);
    for (XmlForm form : {XmlForm::Xml, XmlForm::Compact, XmlForm::Bml}) {
        // The 16 filler bytes give an overlong write room to show itself: the byte just past the
        // reported size must still be '#'.
        std::vector<char> buffer(tree.WrittenSize(form) + 16, '#');
        char* end = tree.Write(buffer.data(), form);
        EXPECT_EQ(static_cast<size_t>(end - buffer.data()), tree.WrittenSize(form));
        EXPECT_EQ(buffer[tree.WrittenSize(form)], '#');
    }
    // A default node adds no bytes of its own; compact text has no header, so nothing remains,
    // while XML still writes its 40-byte header.
    EXPECT_EQ(XmlNode().WrittenSize(XmlForm::Compact), 0u);
    EXPECT_EQ(XmlNode().WrittenSize(XmlForm::Xml), 40u);
}

// ToString writes in one pass into a buffer that grows; its bytes are those of Write, whether the
// tree is short, long, or holds one value longer than everything before it.
TEST(TreeForms, ToStringGivesTheBytesOfWriteAtEveryLength) {
    XmlNode small = ConfigTree();
    XmlNode many = ConfigTree();
    for (int i = 0; i < 600; ++i) many.AddElement("row")->AddText("cell", "a text & <more>");
    XmlNode huge = ConfigTree();
    huge.AddText("big", String::Repeat("0123456789", 5000).Data());
    huge.AddBinary("bytes", String::Repeat("\x01\xFF", 3000));
    for (const XmlNode* tree : {&small, &many, &huge}) {
        for (XmlForm form : {XmlForm::Xml, XmlForm::Compact, XmlForm::Bml}) {
            // Write gets a buffer without slack, so this comparison leans on WrittenSize being
            // exact, which the test above checks.
            std::vector<char> buffer(tree->WrittenSize(form));
            tree->Write(buffer.data(), form);
            const String text = tree->ToString(form);
            EXPECT_EQ(text.View(), std::string_view(buffer.data(), buffer.size()));
        }
    }
    EXPECT_TRUE(XmlNode().ToString(XmlForm::Compact).IsEmpty());
    EXPECT_EQ(XmlNode().ToString(XmlForm::Xml), XmlHeaderText());
}

TEST(TreeForms, EveryFormReadsBackWhatItWrote) {
    XmlNode tree = ConfigTree();
    tree.AddText("esc", "<&>'\" \xE9");
    tree.AddBinary("bin", String("\0\1\2\3", 4));
    for (XmlForm form : {XmlForm::Xml, XmlForm::Compact, XmlForm::Bml}) {
        XmlNode back = MustParse(tree.ToString(form).View());
        EXPECT_EQ(back.GetText("esc", "?"), "<&>'\" \xE9");
        // XML carries the value as encoded text that GetBinary decodes, while BML carries the raw
        // bytes; the caller sees no difference.
        EXPECT_EQ(back.GetBinary("bin"), String("\0\1\2\3", 4));
        EXPECT_EQ(back.GetText("list.x", "?"), "y");
    }
}
