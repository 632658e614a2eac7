/*
 * Covers the tree itself and the text encoding of binary values: lookup by dotted path, typed
 * reads with defaults, the rules on which kind of node accepts what, editing of child lists, and
 * deep copies. Most tests build a small tree, often SampleTree with its two children of the same
 * name, and check it through the public methods. Some reads change the node they read, so the
 * order of the checks matters.
 */
#include "foundation/trees/xml_node.h"

#include <gtest/gtest.h>

#include "foundation/trees/binary_text.h"

namespace {

// a { b = "first", c = "x" }, a { b = "second" }, abc { b = "wrong" }
XmlNode SampleTree() {
    XmlNode root("root");
    XmlNode* a = root.AddElement("a");
    a->AddText("b", "first");
    a->AddText("c", "x");
    root.AddElement("a")->AddText("b", "second");
    root.AddElement("abc")->AddText("b", "wrong");
    return root;
}

}  // namespace

TEST(XmlNode, FindsPathsByWholeNamesIgnoringCase) {
    XmlNode root = SampleTree();
    EXPECT_EQ(root.GetText("a.b", "?"), "first");
    EXPECT_EQ(root.GetText("A.B", "?"), "first");
    // Names match only as a whole: "ab" finds neither a nor abc.
    EXPECT_EQ(root.Find("ab.b"), nullptr);
    EXPECT_EQ(root.GetText("abc.b", "?"), "wrong");
    EXPECT_EQ(root.Find("a.c.d"), nullptr);
    EXPECT_EQ(root.Find("a.x"), nullptr);   // no backtracking into the second a
    EXPECT_EQ(root.Find("root"), nullptr);  // the node itself is never the result
    EXPECT_EQ(root.Find(""), nullptr);
    EXPECT_EQ(root.Find("a..b"), nullptr);
    // An empty part of a path matches a child with an empty name, so ".e" works from here on,
    // while "a..b" above found no such child.
    root.AddElement("")->AddText("e", "unnamed");
    EXPECT_EQ(root.GetText(".e", "?"), "unnamed");
}

TEST(XmlNode, ReadsValuesWithDefaults) {
    XmlNode root("r");
    root.AddElement("element")->AddText("x", "1");
    root.AddValueChild("empty");
    root.AddText("spaced", " 42x");
    root.AddText("negative", "-17");
    root.AddInt("int", 5);
    root.AddInt64("big", 9000000000LL);
    root.AddDouble("double", 2.5);
    root.AddDouble("tiny", 1e-9);
    EXPECT_EQ(root.GetInt("missing", 7), 7);
    // The default stands in for a missing node only; an element or a node without a value reads as
    // 0.
    EXPECT_EQ(root.GetInt("element", 7), 0);
    EXPECT_EQ(root.GetInt("empty", 7), 0);
    EXPECT_EQ(root.GetInt("spaced", 7), 42);
    EXPECT_EQ(root.GetInt("negative", 0), -17);
    EXPECT_EQ(root.GetText("int", nullptr), "5");
    EXPECT_EQ(root.GetInt64("big", 0), 9000000000LL);
    EXPECT_EQ(root.GetText("double", nullptr), "2.5");
    // The written form of a double has limited decimals, so 1e-9 is stored as "0" and its value is
    // gone.
    EXPECT_EQ(root.GetText("tiny", nullptr), "0");
    EXPECT_DOUBLE_EQ(root.GetDouble("double", 0), 2.5);
    // Without a default, an empty string means the node is there but has no value, and nullopt
    // means there is no node. With a default, both cases return it.
    EXPECT_EQ(root.GetText("empty"), String(""));
    EXPECT_EQ(root.GetText("empty", "dflt"), "dflt");
    EXPECT_EQ(root.GetText("missing"), std::nullopt);
    EXPECT_EQ(root.GetText("missing", "dflt"), "dflt");
}

TEST(XmlNode, KindRulesRefuseWrongOperations) {
    XmlNode root("r");
    // An element refuses a value and keeps its children, and a value node refuses children. A
    // value node may still change from one value kind to another, as the text t becomes an integer
    // below.
    XmlNode* element = root.AddElement("e");
    element->AddText("child", "1");
    EXPECT_FALSE(element->SetText("x"));
    EXPECT_FALSE(element->SetInt(1));
    EXPECT_FALSE(element->SetBinary("x"));
    EXPECT_EQ(element->ChildCount(), 1);
    XmlNode* text = root.AddText("t", "v");
    EXPECT_EQ(text->InsertChild("c", XmlKind::Text), nullptr);
    EXPECT_EQ(text->AddText("c", "x"), nullptr);
    EXPECT_FALSE(root.SetTextAt("missing", "x"));
    EXPECT_TRUE(root.SetIntAt("t", 3));
    EXPECT_EQ(text->Kind(), XmlKind::Integer);
    EXPECT_EQ(root.Child(5), nullptr);
    EXPECT_EQ(text->Child(0), nullptr);
}

TEST(XmlNode, PutAddsAChildNamedByTheWholePath) {
    XmlNode root = SampleTree();
    ASSERT_NE(root.PutText("a.b", "changed"), nullptr);
    EXPECT_EQ(root.GetText("a.b", "?"), "changed");
    // With nothing found at the path, the new child of root gets the whole string as its name.
    // Find splits at the dot, so it cannot reach that child.
    XmlNode* added = root.PutInt("x.y", 3);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Name(), "x.y");
    EXPECT_EQ(root.Find("x.y"), nullptr);
    EXPECT_EQ(root.PutText("a", "x"), nullptr);  // an element refuses
}

TEST(XmlNode, InsertsRemovesAndSortsChildren) {
    XmlNode root("r");
    root.AddText("c", "3");
    root.AddText("a", "1");
    root.InsertElement("first", 0);
    // An index beyond the end appends, so 99 puts the child in fourth place.
    root.InsertChild("last", XmlKind::Text, 99);
    EXPECT_EQ(root.Child(0)->Name(), "first");
    EXPECT_EQ(root.Child(3)->Name(), "last");
    // Removal hands the node over to the caller, so `removed` stays valid and the next line can
    // pass it in again. It is no longer a child by then, and null comes back.
    std::unique_ptr<XmlNode> removed = root.RemoveChildAt(0);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->Name(), "first");
    EXPECT_EQ(root.RemoveChild(removed.get()), nullptr);
    EXPECT_EQ(root.RemoveChildAt(9), nullptr);
    root.SortChildren([](const XmlNode& x, const XmlNode& y) { return x.Name() < y.Name(); });
    EXPECT_EQ(root.Child(0)->Name(), "a");
    EXPECT_EQ(root.Child(1)->Name(), "c");
    EXPECT_EQ(root.Child(2)->Name(), "last");
    EXPECT_TRUE(root.RemoveChild(root.Child(1)));
    EXPECT_EQ(root.ChildCount(), 2);
}

TEST(XmlNode, BinaryTextEncodesThreeBytesAsFourCharacters) {
    EXPECT_EQ(EncodeBinaryText(std::string_view("\0\0\0", 3)), "AAAA");
    struct Case {
        int bytes, characters;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 6}, {5, 7}, {6, 8}};
    // A character carries six bits and there is no padding, so n bytes take 4n/3 characters,
    // rounded up: 4 bytes are 32 bits and need 6 characters.
    for (auto c : cases) EXPECT_EQ(BinaryTextLength(c.bytes), c.characters);
    String all;
    for (int i = 0; i < 256; ++i) all.AppendChar(static_cast<char>(i));
    // 37 leaves 1 when divided by 3, so the lengths 0, 37, 74 and so on take each remainder in
    // turn, covering whole groups and both partial ones.
    for (int n = 0; n <= 256; n += 37) {
        String bytes(all.Data(), n);
        String text = EncodeBinaryText(bytes.View());
        EXPECT_EQ(text.Length(), BinaryTextLength(n));
        EXPECT_EQ(DecodeBinaryText(text.View()), bytes) << n;
    }
    EXPECT_EQ(DecodeBinaryText("AAAAA"), "");                    // a remainder of 1 is invalid
    // The length of the result follows from the four characters given, so the bytes after the stop
    // are there as zeros.
    EXPECT_EQ(DecodeBinaryText("B!AA"), String("\x01\0\0", 3));  // stops at a foreign character
}

TEST(XmlNode, StringValueDecodesATextForGood) {
    XmlNode root("r");
    XmlNode* node = root.AddText("b", EncodeBinaryText("hello").CStr());
    // Reading as binary converts the node in place: it holds the decoded bytes afterwards, and
    // Text encodes them anew.
    EXPECT_EQ(root.GetBinary("b"), "hello");
    EXPECT_TRUE(node->IsBinary());
    EXPECT_EQ(node->Text(), EncodeBinaryText("hello"));  // and written encoded
    EXPECT_EQ(root.GetBinary("missing", "dflt"), "dflt");
    root.AddBinary("raw", String("\x01\x02", 2));
    EXPECT_EQ(root.GetBinary("raw"), String("\x01\x02", 2));
    // "r" is the name of the root itself, which a lookup never returns, so this is a missing node
    // without a default.
    EXPECT_EQ(root.GetBinary("r"), "");
    root.AddValueChild("none");
    EXPECT_EQ(root.GetBinary("none"), "");
}

TEST(XmlNode, CopiesDeeply) {
    XmlNode source = SampleTree();
    source.AddInt("n", 5);
    source.AddText("ctl", "\x01starts with byte one");
    source.AddBinary("bin", String("\0\1\2", 3));
    source.AddValueChild("none");
    XmlNode copy("old");
    copy.AddText("gone", "x");
    // The old name and children are replaced, not merged with those of the source.
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.Name(), "root");
    EXPECT_EQ(copy.ToString(XmlForm::Xml), source.ToString(XmlForm::Xml));
    // A copied integer arrives as text with the same digits.
    EXPECT_EQ(copy.Find("n")->Kind(), XmlKind::Text);
    // A text starting with byte 01 stays a text in a copy, although BML would read the same value
    // back as binary.
    EXPECT_FALSE(copy.Find("ctl")->IsBinary());
    EXPECT_TRUE(copy.Find("bin")->IsBinary());
    EXPECT_EQ(copy.GetText("none", "dflt"), "dflt");
    ASSERT_TRUE(copy.SetTextAt("a.b", "changed"));
    EXPECT_EQ(source.GetText("a.b", "?"), "first");

    XmlNode* child = copy.AppendCopy(nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->Kind(), XmlKind::None);
    // The source sits in the very child list being extended, so it has to stay readable until the
    // copy is complete.
    copy.AppendCopy(copy.Find("a"));  // a copy of its own child
    EXPECT_EQ(copy.Child(copy.ChildCount() - 1)->GetText("b", "?"), "changed");
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.Kind(), XmlKind::None);
    EXPECT_EQ(copy.Name(), "");
}
