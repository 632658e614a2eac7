// The three writers of a tree. WrittenSize and Write run the same code twice: once counting (no
// buffer) to give the exact size, once filling a buffer of that size, so size and bytes cannot
// disagree; ToString runs it once into a text that grows.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "foundation/format/text_routines.h"
#include "foundation/trees/binary_text.h"
#include "foundation/trees/xml_node.h"

namespace {

constexpr char kHeader[] = "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n";
static_assert(sizeof kHeader - 1 == 40);

bool NeedsEntity(char c) { return c == '&' || c == '<' || c == '>' || c == '\'' || c == '"'; }

// Counts bytes, and writes them too when it has a buffer: one given with room enough, or one that
// grows as the bytes come, on the stack first and in the text once they pass that.
class Out {
  public:
    explicit Out(char* buffer) : buffer_(buffer) {}
    explicit Out(String& text) : buffer_(first_), text_(&text), room_(sizeof first_) {}
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    void Put(std::string_view bytes) {
        Reserve(bytes.size());
        if (buffer_) std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void Char(char c) {
        Reserve(1);
        if (buffer_) buffer_[size_] = c;
        ++size_;
    }
    void Spaces(int count) {
        if (count <= 0) return;
        Reserve(static_cast<size_t>(count));
        if (buffer_) std::memset(buffer_ + size_, ' ', static_cast<size_t>(count));
        size_ += static_cast<size_t>(count);
    }
    void Int(int value) {
        char text[16];
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
        Put(std::string_view(text, static_cast<size_t>(end.ptr - text)));
    }
    void Binary(std::string_view bytes) {
        const size_t length = static_cast<size_t>(BinaryTextLength(static_cast<int>(bytes.size())));
        Reserve(length);
        if (buffer_) WriteBinaryText(bytes, buffer_ + size_);
        size_ += length;
    }
    // The five XML entities replaced; every other byte as it stands.
    void Escaped(std::string_view text) {
        while (!text.empty()) {
            size_t plain = 0;
            while (plain < text.size() && !NeedsEntity(text[plain])) ++plain;
            Put(text.substr(0, plain));
            if (plain == text.size()) return;
            const char c = text[plain];
            text.remove_prefix(plain + 1);
            switch (c) {
                case '&':
                    Put("&amp;");
                    break;
                case '<':
                    Put("&lt;");
                    break;
                case '>':
                    Put("&gt;");
                    break;
                case '\'':
                    Put("&apos;");
                    break;
                default:
                    Put("&quot;");
                    break;
            }
        }
    }
    size_t Size() const { return size_; }
    // The text holds the bytes written, in a block of their size when they fitted on the stack.
    void Finish() {
        if (!text_) return;
        const bool on_stack = buffer_ == first_;
        text_->Resize(static_cast<int>(size_));
        if (on_stack && size_ > 0) std::memcpy(text_->Buffer(), first_, size_);
    }

  private:
    void Reserve(size_t more) {
        if (size_ + more > room_) Grow(more);
    }
    // Only a growing buffer runs out of room: the room of a given buffer and of a count is unbounded.
    void Grow(size_t more) {
        size_t room = room_ * 2;
        while (room < size_ + more) room *= 2;
        const bool on_stack = buffer_ == first_;
        text_->Resize(static_cast<int>(room));
        buffer_ = text_->Buffer();
        if (on_stack) std::memcpy(buffer_, first_, size_);
        room_ = room;
    }

    char* buffer_ = nullptr;
    String* text_ = nullptr;
    size_t room_ = SIZE_MAX;
    size_t size_ = 0;
    char first_[8192];
};

}  // namespace

class XmlTreeWriter {
  public:
    explicit XmlTreeWriter(Out& out) : out_(out) {}

    // A value's own bytes: integer "%d", binary encoded, text escaped, nothing for no value.
    void Value(const XmlNode& node) {
        if (node.kind_ == XmlKind::Integer)
            out_.Int(node.integer_);
        else if (node.kind_ == XmlKind::Text && node.has_value_)
            node.binary_ ? out_.Binary(node.value_.View()) : out_.Escaped(node.value_.View());
    }

    // The first children named "__ATTRIBUTE__" and "__VALUE__" (ASCII case ignored), as Find gives
    // them, taken in one look along the children.
    struct Special {
        const XmlNode* attributes = nullptr;
        const XmlNode* value = nullptr;
    };
    static Special SpecialChildren(const XmlNode& node) {
        static constexpr std::string_view kAttributes = "__ATTRIBUTE__", kValue = "__VALUE__";
        Special found;
        if (node.kind_ != XmlKind::Element) return found;
        for (const auto& child : node.children_) {
            const std::string_view name = child->name_.View();
            // Both names begin with '_', which most names do not.
            if (name.empty() || name[0] != '_') continue;
            if (!found.attributes && name.size() == kAttributes.size() &&
                StrNCaseCmp(name.data(), kAttributes.data(), name.size()) == 0)
                found.attributes = child.get();
            else if (!found.value && name.size() == kValue.size() &&
                     StrNCaseCmp(name.data(), kValue.data(), name.size()) == 0)
                found.value = child.get();
        }
        return found;
    }

    void Xml(const XmlNode& node, int depth) {
        if (node.kind_ == XmlKind::None) return;
        out_.Spaces(2 * depth);
        out_.Char('<');
        out_.Put(node.name_.View());
        const Special special = SpecialChildren(node);
        if (const XmlNode* attributes = special.attributes) {
            for (const auto& attribute : attributes->children_) {
                out_.Char(' ');
                out_.Put(attribute->name_.View());
                out_.Put("=\"");
                Value(*attribute);
                out_.Char('"');
            }
        }
        out_.Char('>');
        const XmlNode* content = special.value ? special.value : &node;
        if (content->kind_ == XmlKind::Element) {
            bool wrote_child = false;
            for (const auto& child : content->children_) {
                if (child->name_ == "__ATTRIBUTE__" || child->kind_ == XmlKind::None) continue;
                if (!wrote_child) out_.Put("\r\n");
                wrote_child = true;
                Xml(*child, depth + 1);
            }
            if (wrote_child) out_.Spaces(2 * depth);
        } else {
            Value(*content);
        }
        out_.Put("</");
        out_.Put(node.name_.View());
        out_.Put(">\r\n");
    }

    void Compact(const XmlNode& node, int depth) {
        if (node.kind_ == XmlKind::None) return;
        out_.Spaces(2 * depth);
        if (node.kind_ == XmlKind::Element) {
            out_.Put("<+");
            out_.Put(node.name_.View());
            out_.Put(">\r\n");
            for (const auto& child : node.children_) Compact(*child, depth + 1);
            out_.Spaces(2 * depth);
            out_.Put("<>\r\n");
            return;
        }
        out_.Char('<');
        out_.Put(node.name_.View());
        out_.Char('>');
        Value(node);
        out_.Put("<>\r\n");
    }

    void Bml(const XmlNode& node) {
        out_.Char(static_cast<char>(node.kind_ == XmlKind::Integer ? XmlKind::Text : node.kind_));
        out_.Put(node.name_.View());
        out_.Char('\0');
        switch (node.kind_) {
            case XmlKind::None:
                break;
            case XmlKind::Element:
                for (const auto& child : node.children_) Bml(*child);
                out_.Char('0');
                break;
            case XmlKind::Text:
                if (node.has_value_ && node.binary_) {
                    uint32_t length = static_cast<uint32_t>(node.value_.Length());
                    char header[5] = {1, static_cast<char>(length), static_cast<char>(length >> 8),
                                      static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
                    out_.Put(std::string_view(header, 5));
                    out_.Put(node.value_.View());
                } else {
                    if (node.has_value_) out_.Put(node.value_.View());
                    out_.Char('\0');
                }
                break;
            case XmlKind::Integer:
                out_.Int(node.integer_);
                out_.Char('\0');
                break;
        }
    }

    void Document(const XmlNode& node, XmlForm form) {
        switch (form) {
            case XmlForm::Xml:
                out_.Put(kHeader);
                Xml(node, 0);
                break;
            case XmlForm::Compact:
                Compact(node, 0);
                break;
            case XmlForm::Bml:
                out_.Char('\0');
                Bml(node);
                break;
        }
    }

  private:
    Out& out_;
};

const char* XmlHeaderText() { return kHeader; }

size_t XmlNode::WrittenSize(XmlForm form) const {
    Out out(nullptr);
    XmlTreeWriter(out).Document(*this, form);
    return out.Size();
}

char* XmlNode::Write(char* buffer, XmlForm form) const {
    Out out(buffer);
    XmlTreeWriter(out).Document(*this, form);
    return buffer + out.Size();
}

String XmlNode::ToString(XmlForm form) const {
    // One pass into a text that grows, instead of one to count and one to write.
    String text;
    Out out(text);
    XmlTreeWriter(out).Document(*this, form);
    out.Finish();
    return text;
}
