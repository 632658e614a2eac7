#include "foundation/trees/xml_node.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "foundation/format/numbers.h"
#include "foundation/format/text_routines.h"
#include "foundation/trees/binary_text.h"

namespace {

// Whole names, ASCII letters compared without regard to case.
bool NameMatches(const String& name, std::string_view segment) {
    return static_cast<size_t>(name.Length()) == segment.size() &&
           StrNCaseCmp(name.CStr(), segment.data(), segment.size()) == 0;
}

// Freed nodes kept for the next ones of this thread, up to kKeptNodes (a few hundred KiB). Under
// AddressSanitizer every node goes to the allocator, so that a use after free is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeptNodes = 0;
#else
constexpr int kKeptNodes = 4096;
#endif

class FreeNodes {
  public:
    FreeNodes() = default;
    FreeNodes(const FreeNodes&) = delete;
    FreeNodes& operator=(const FreeNodes&) = delete;
    ~FreeNodes() {
        while (void* node = Take()) ::operator delete(node);
    }

    void* Take() {
        Link* node = first_;
        if (!node) return nullptr;
        first_ = node->next;
        --count_;
        // A tree takes many nodes in a row, and a kept node has often left the cache by then.
        if (first_) __builtin_prefetch(first_, 1);
        return node;
    }
    bool Keep(void* node) {
        if (count_ >= kKeptNodes) return false;
        first_ = new (node) Link{first_};
        ++count_;
        return true;
    }

  private:
    struct Link {
        Link* next;
    };
    Link* first_ = nullptr;
    int count_ = 0;
};

thread_local FreeNodes free_nodes;

}  // namespace

void* XmlNode::operator new(size_t size) {
    if (size == sizeof(XmlNode))
        if (void* node = free_nodes.Take()) return node;
    return ::operator new(size);
}

void XmlNode::operator delete(void* node, size_t size) noexcept {
    if (size == sizeof(XmlNode) && free_nodes.Keep(node)) return;
    ::operator delete(node);
}

XmlNode::~XmlNode() {
    // The children are freed in order, each one fetched while the one before it is freed: the nodes
    // of a tree lie apart, and a walk that waited for each would wait on most of them.
    const size_t count = children_.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + 1 < count) __builtin_prefetch(children_[i + 1].get());
        children_[i].reset();
    }
}

void XmlNode::FreeValue() {
    value_ = String();
    has_value_ = false;
    binary_ = false;
}

void XmlNode::FreeContent(bool keep_name) {
    children_.clear();
    FreeValue();
    integer_ = 0;
    kind_ = XmlKind::None;
    if (!keep_name) name_ = String();
}

XmlNode* XmlNode::Child(int index) const {
    if (kind_ != XmlKind::Element || index < 0 || index >= ChildCount()) return nullptr;
    return children_[index].get();
}

XmlNode* XmlNode::InsertChild(const String& name, XmlKind kind, int index) {
    if (kind_ == XmlKind::Text || kind_ == XmlKind::Integer) return nullptr;
    kind_ = XmlKind::Element;
    auto child = std::make_unique<XmlNode>(name);
    child->kind_ = kind;
    XmlNode* raw = child.get();
    if (index < 0 || index > ChildCount()) index = ChildCount();
    // The list takes room for the smallest block at once and does not move for the next children.
    if (children_.capacity() == 0) children_.reserve(kFirstChildrenRoom);
    children_.insert(children_.begin() + index, std::move(child));
    return raw;
}

std::unique_ptr<XmlNode> XmlNode::RemoveChild(const XmlNode* child) {
    auto it =
        std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<XmlNode> taken = std::move(*it);
    children_.erase(it);
    return taken;
}

std::unique_ptr<XmlNode> XmlNode::RemoveChildAt(int index) {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return RemoveChild(children_[index].get());
}

void XmlNode::SortChildren(const std::function<bool(const XmlNode&, const XmlNode&)>& less) {
    if (kind_ != XmlKind::Element) return;
    std::stable_sort(children_.begin(), children_.end(),
                     [&](const auto& a, const auto& b) { return less(*a, *b); });
}

void XmlNode::CopyFrom(const XmlNode* source) {
    if (source == this) return;
    // Built aside first, so that copying a node into its own subtree reads the original.
    XmlNode copy(source ? source->name_ : String());
    if (source) {
        copy.kind_ = source->kind_;
        copy.binary_ = source->binary_;
        copy.has_value_ = source->has_value_;
        copy.value_ = source->value_;
        if (source->kind_ == XmlKind::Integer) {
            copy.kind_ = XmlKind::Text;
            copy.has_value_ = true;
            copy.value_ = String::Format("%d", source->integer_);
        }
        for (const auto& child : source->children_) copy.AppendCopy(child.get());
    }
    *this = std::move(copy);
}

XmlNode* XmlNode::AppendCopy(const XmlNode* source) {
    XmlNode* child = InsertChild(String(), XmlKind::None);
    if (child) child->CopyFrom(source);
    return child;
}

XmlNode* XmlNode::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    const XmlNode* current = this;
    for (;;) {
        size_t dot = path.find('.');
        std::string_view segment = path.substr(0, dot);
        if (current->kind_ != XmlKind::Element || current->children_.empty()) return nullptr;
        const XmlNode* next = nullptr;
        for (const auto& child : current->children_) {
            if (NameMatches(child->name_, segment)) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        if (dot == std::string_view::npos) return const_cast<XmlNode*>(current);
        path.remove_prefix(dot + 1);
    }
}

String XmlNode::Text(const char* fallback) const {
    if (kind_ == XmlKind::Integer) return String::Format("%d", integer_);
    if (kind_ == XmlKind::Text && has_value_) return binary_ ? EncodeBinaryText(value_.View()) : value_;
    return String(fallback ? fallback : "");
}

int XmlNode::Int() const {
    if (kind_ == XmlKind::Integer) return integer_;
    // Out of range saturates instead of wrapping.
    return static_cast<int>(std::clamp<int64_t>(ParseInt64(Text().CStr()), INT_MIN, INT_MAX));
}

int64_t XmlNode::Int64() const {
    if (kind_ == XmlKind::Integer) return integer_;
    return ParseInt64(Text().CStr());
}

double XmlNode::Double() const {
    if (kind_ == XmlKind::Integer) return integer_;
    return std::strtod(Text().CStr(), nullptr);
}

String XmlNode::StringValue() {
    if (kind_ != XmlKind::Text || !has_value_) return String();
    DecodeBinaryText();
    return value_;
}

void XmlNode::DecodeBinaryText() {
    if (kind_ != XmlKind::Text || !has_value_ || binary_) return;
    value_ = ::DecodeBinaryText(value_.View());
    binary_ = true;
}

bool XmlNode::SetText(const char* text) { return SetText(std::string_view(text ? text : "")); }

bool XmlNode::SetText(std::string_view text) {
    if (kind_ == XmlKind::Element) return false;
    kind_ = XmlKind::Text;
    binary_ = false;
    has_value_ = true;
    value_ = String(text);
    return true;
}

bool XmlNode::SetInt(int value) {
    if (kind_ == XmlKind::Element) return false;
    FreeValue();
    kind_ = XmlKind::Integer;
    integer_ = value;
    return true;
}

bool XmlNode::SetInt64(int64_t value) { return SetText(FormatInt64Padded(value, 0).CStr()); }
bool XmlNode::SetDouble(double value) { return SetText(FormatCompact(value).CStr()); }

bool XmlNode::SetBinary(const String& bytes) {
    if (kind_ == XmlKind::Element) return false;
    kind_ = XmlKind::Text;
    binary_ = true;
    has_value_ = true;
    value_ = bytes;
    return true;
}

std::optional<String> XmlNode::GetText(std::string_view path) const {
    const XmlNode* node = Find(path);
    if (!node) return std::nullopt;
    return node->Text();
}

String XmlNode::GetText(std::string_view path, const char* fallback) const {
    const XmlNode* node = Find(path);
    return node ? node->Text(fallback) : String(fallback ? fallback : "");
}

int XmlNode::GetInt(std::string_view path, int fallback) const {
    const XmlNode* node = Find(path);
    return node ? node->Int() : fallback;
}

int64_t XmlNode::GetInt64(std::string_view path, int64_t fallback) const {
    const XmlNode* node = Find(path);
    return node ? node->Int64() : fallback;
}

double XmlNode::GetDouble(std::string_view path, double fallback) const {
    const XmlNode* node = Find(path);
    return node ? node->Double() : fallback;
}

String XmlNode::GetBinary(std::string_view path, const String& fallback) const {
    XmlNode* node = Find(path);
    return node ? node->StringValue() : fallback;
}

bool XmlNode::SetTextAt(std::string_view path, const char* text) {
    XmlNode* node = Find(path);
    return node && node->SetText(text);
}
bool XmlNode::SetIntAt(std::string_view path, int value) {
    XmlNode* node = Find(path);
    return node && node->SetInt(value);
}
bool XmlNode::SetInt64At(std::string_view path, int64_t value) {
    XmlNode* node = Find(path);
    return node && node->SetInt64(value);
}
bool XmlNode::SetDoubleAt(std::string_view path, double value) {
    XmlNode* node = Find(path);
    return node && node->SetDouble(value);
}
bool XmlNode::SetBinaryAt(std::string_view path, const String& bytes) {
    XmlNode* node = Find(path);
    return node && node->SetBinary(bytes);
}

namespace {

// Appends a value child and runs set on it.
template <typename Set>
XmlNode* AddValue(XmlNode& parent, const String& name, Set set) {
    XmlNode* child = parent.AddValueChild(name);
    if (child) (void)set(*child);
    return child;
}

// Sets the node at path, or appends a child named by the whole path.
template <typename Set>
XmlNode* PutValue(XmlNode& parent, std::string_view path, Set set) {
    if (XmlNode* node = parent.Find(path)) return set(*node) ? node : nullptr;
    return AddValue(parent, String(path), set);
}

}  // namespace

XmlNode* XmlNode::AddText(const String& name, const char* text) {
    return AddValue(*this, name, [&](XmlNode& n) { return n.SetText(text); });
}
XmlNode* XmlNode::AddInt(const String& name, int value) {
    return AddValue(*this, name, [&](XmlNode& n) { return n.SetInt(value); });
}
XmlNode* XmlNode::AddInt64(const String& name, int64_t value) {
    return AddValue(*this, name, [&](XmlNode& n) { return n.SetInt64(value); });
}
XmlNode* XmlNode::AddDouble(const String& name, double value) {
    return AddValue(*this, name, [&](XmlNode& n) { return n.SetDouble(value); });
}
XmlNode* XmlNode::AddBinary(const String& name, const String& bytes) {
    return AddValue(*this, name, [&](XmlNode& n) { return n.SetBinary(bytes); });
}

XmlNode* XmlNode::PutText(std::string_view path, const char* text) {
    return PutValue(*this, path, [&](XmlNode& n) { return n.SetText(text); });
}
XmlNode* XmlNode::PutInt(std::string_view path, int value) {
    return PutValue(*this, path, [&](XmlNode& n) { return n.SetInt(value); });
}
XmlNode* XmlNode::PutInt64(std::string_view path, int64_t value) {
    return PutValue(*this, path, [&](XmlNode& n) { return n.SetInt64(value); });
}
XmlNode* XmlNode::PutDouble(std::string_view path, double value) {
    return PutValue(*this, path, [&](XmlNode& n) { return n.SetDouble(value); });
}
XmlNode* XmlNode::PutBinary(std::string_view path, const String& bytes) {
    return PutValue(*this, path, [&](XmlNode& n) { return n.SetBinary(bytes); });
}
