#pragma once
// XmlNode: the program's one document tree. A node is nothing yet (kind None), an element that owns
// its children in insertion order, or a value node holding a text, binary bytes or a 32-bit integer.
// A root belongs to the code that made it; a child belongs to its parent. Names need not be unique:
// every lookup takes the first child that matches.
//
// A tree reaches disk or the wire as XML text, compact tag text or BML (see XmlForm); every reader
// of outside bytes refuses input nested deeper than kMaxDepth and fails as a parse error.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

enum class XmlKind : uint8_t { None = 0, Element = 1, Text = 2, Integer = 3 };

// Serialised forms; the numbers are those callers store and send.
enum class XmlForm : uint8_t { Xml = 0, Compact = 1, Bml = 2 };

struct XmlReadOptions {
    bool report_errors = true;     // queue a "Syntax Error" message on failure
    bool force_xml = false;        // read text without an XML declaration as XML, not compact text
    String* error_text = nullptr;  // when given, receives the text of a failure
};

struct XmlSaveOptions {
    bool compressed = false;  // write the file as a gzip stream
};

class XmlNode {
  public:
    static constexpr int kMaxDepth = 2048;
    // Children a node's list takes room for at its first: the smallest block the allocator gives.
    static constexpr size_t kFirstChildrenRoom = 3;

    XmlNode() = default;
    explicit XmlNode(const String& name) : name_(name) {}
    XmlNode(XmlNode&&) noexcept = default;
    XmlNode& operator=(XmlNode&&) noexcept = default;
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;
    ~XmlNode();

    // Nodes made with new come from a short list of freed ones where it has some, so that the trees
    // built and dropped call after call do not go to the allocator for every node.
    static void* operator new(size_t size);
    static void operator delete(void* node, size_t size) noexcept;

    XmlKind Kind() const { return kind_; }
    bool IsElement() const { return kind_ == XmlKind::Element; }
    // A text value held as raw bytes.
    bool IsBinary() const { return binary_; }
    // An integer, or a text node that holds a text (possibly empty) or bytes.
    bool HasValue() const { return kind_ == XmlKind::Integer || (kind_ == XmlKind::Text && has_value_); }
    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }

    // Frees a text or binary value (the node stays a value node without value).
    void FreeValue();
    // Frees every child subtree or the value and returns the node to kind None; the name goes too
    // unless keep_name is set.
    void FreeContent(bool keep_name);

    // ---- Children ----
    int ChildCount() const { return static_cast<int>(children_.size()); }
    // The child at index, or null when out of range or the node is not an element.
    XmlNode* Child(int index) const;
    std::span<const std::unique_ptr<XmlNode>> Children() const { return children_; }
    // A new child of that kind, inserted at index (clamped) or appended for -1. A node of kind None
    // becomes an element; a value node refuses with null.
    XmlNode* InsertChild(const String& name, XmlKind kind, int index = -1);
    XmlNode* AddValueChild(const String& name) { return InsertChild(name, XmlKind::Text); }
    XmlNode* AddElement(const String& name) { return InsertChild(name, XmlKind::Element); }
    XmlNode* InsertElement(const String& name, int index) {
        return InsertChild(name, XmlKind::Element, index);
    }
    // Makes room for count children, so that adding up to that many takes no further allocation.
    void ReserveChildren(int count) { children_.reserve(static_cast<size_t>(count)); }
    // Takes the child (by identity or index) out of the list and hands it to the caller, who may
    // drop it to free it; null when there is no such child.
    std::unique_ptr<XmlNode> RemoveChild(const XmlNode* child);
    std::unique_ptr<XmlNode> RemoveChildAt(int index);
    // Sorts an element's children in place (stable) by less.
    void SortChildren(const std::function<bool(const XmlNode&, const XmlNode&)>& less);
    // Appends a child without name and makes it a deep copy of source (so it takes source's name);
    // a null source appends an empty child of kind None. Null when this is a value node.
    XmlNode* AppendCopy(const XmlNode* source);
    // Replaces this node's name and content by a deep copy of source; null empties the node.
    // Integer values arrive as text values.
    void CopyFrom(const XmlNode* source);

    // ---- Lookup ----
    // The node reached by a dotted path of child names (whole names, ASCII case ignored), or null.
    // The node itself is never the result; an empty segment matches only an unnamed child.
    XmlNode* Find(std::string_view path) const;

    // ---- Values of this node ----
    // An integer's "%d" text; a text value's text (a binary value in its binary text encoding);
    // anything else, and a value node without value, gives fallback ("" when null).
    String Text(const char* fallback = nullptr) const;
    // An integer's value; otherwise Text() read as a decimal number (leading blanks and a sign
    // allowed, reading stops at the first other byte), so a node without text gives 0.
    int Int() const;
    int64_t Int64() const;
    double Double() const;
    // The node's bytes: a binary value as it is; a text value is first decoded for good from the
    // binary text encoding. Anything else gives the empty String.
    String StringValue();
    // Replaces a text value by the bytes decoded from it; a binary value or no value stays.
    void DecodeBinaryText();

    // Setters refuse (false, nothing changed) on an element.
    [[nodiscard]] bool SetText(const char* text);
    [[nodiscard]] bool SetText(std::string_view text);
    [[nodiscard]] bool SetInt(int value);
    [[nodiscard]] bool SetInt64(int64_t value);
    [[nodiscard]] bool SetDouble(double value);
    [[nodiscard]] bool SetBinary(const String& bytes);

    // ---- Values by path ----
    // Text() of the node at path; nullopt when there is none.
    std::optional<String> GetText(std::string_view path) const;
    String GetText(std::string_view path, const char* fallback) const;
    int GetInt(std::string_view path, int fallback) const;
    int64_t GetInt64(std::string_view path, int64_t fallback) const;
    double GetDouble(std::string_view path, double fallback) const;
    String GetBinary(std::string_view path, const String& fallback = String()) const;
    // The setter on the node at path; false when there is none or it refuses.
    [[nodiscard]] bool SetTextAt(std::string_view path, const char* text);
    [[nodiscard]] bool SetIntAt(std::string_view path, int value);
    [[nodiscard]] bool SetInt64At(std::string_view path, int64_t value);
    [[nodiscard]] bool SetDoubleAt(std::string_view path, double value);
    [[nodiscard]] bool SetBinaryAt(std::string_view path, const String& bytes);
    // Appends a value child with that name holding the value; null when this is a value node.
    XmlNode* AddText(const String& name, const char* text);
    XmlNode* AddInt(const String& name, int value);
    XmlNode* AddInt64(const String& name, int64_t value);
    XmlNode* AddDouble(const String& name, double value);
    XmlNode* AddBinary(const String& name, const String& bytes);
    // Sets the node at path when there is one; otherwise appends a child whose name is the whole
    // path text. Returns the node set, or null when refused.
    XmlNode* PutText(std::string_view path, const char* text);
    XmlNode* PutInt(std::string_view path, int value);
    XmlNode* PutInt64(std::string_view path, int64_t value);
    XmlNode* PutDouble(std::string_view path, double value);
    XmlNode* PutBinary(std::string_view path, const String& bytes);

    // ---- Serialised forms ----
    // The tree read from bytes: BML when the first byte is 0; otherwise, after a UTF-8 byte-order
    // mark, the first byte must be '<', and the text is XML when a declaration follows (or
    // force_xml) and compact text otherwise. nullopt on any error.
    static std::optional<XmlNode> Parse(std::string_view bytes, XmlReadOptions options = {});
    // The same from a file (a gzip file is read through, files above 256 MB are refused); element
    // names of text forms are turned to lower case. A missing file fails without a message.
    static std::optional<XmlNode> LoadFile(const char* path, XmlReadOptions options = {});
    // Exact number of bytes Write produces.
    size_t WrittenSize(XmlForm form) const;
    // Writes the tree into a buffer of WrittenSize bytes (no NUL added); returns the end.
    // XML starts with XmlHeaderText, BML with a zero byte.
    char* Write(char* buffer, XmlForm form) const;
    String ToString(XmlForm form) const;
    // Writes the file (BML with a CRC-32 of the image appended); false when it cannot be written.
    [[nodiscard]] bool SaveFile(const char* path, XmlForm form, XmlSaveOptions options = {}) const;

  private:
    friend class XmlTreeReader;
    friend class XmlTreeWriter;

    XmlKind kind_ = XmlKind::None;
    bool binary_ = false;
    bool has_value_ = false;  // text value: a text (possibly empty) or bytes are held
    int32_t integer_ = 0;
    String name_;
    String value_;
    std::vector<std::unique_ptr<XmlNode>> children_;
};

// The first line of an XML document written by the tree (40 bytes, CR LF included).
const char* XmlHeaderText();
