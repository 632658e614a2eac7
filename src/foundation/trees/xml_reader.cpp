// The three readers of a tree (XML text, compact tag text, BML) and the entry points that choose
// among them. Every reader is bounded by the bytes given and by XmlNode::kMaxDepth; a failure frees
// what was built and is reported as a parse error.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/core/byte_reader.h"
#include "foundation/core/error_types.h"
#include "foundation/format/text_routines.h"
#include "foundation/messages/message_queue.h"
#include "foundation/trees/name_cache.h"
#include "foundation/trees/tree_reading.h"
#include "foundation/trees/xml_node.h"

namespace {

// Bytes that may start a name (letters and ":_-$#%&") and that may follow in one (digits too).
constexpr uint8_t kNameStart = 1, kNameByte = 2;
// Digits get kNameByte alone, so a digit may follow in a name but not start one. Bytes from 0x80
// up keep 0 and end a name. The index c + 'a' - 'A' sets the lower-case twin in the same pass: 'A'
// is 65, its twin 97.
constexpr std::array<uint8_t, 256> kNameBytes = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c + 'a' - 'A'] = kNameStart | kNameByte;
    for (char c : std::string_view(":_-$#%&")) table[static_cast<unsigned char>(c)] = kNameStart | kNameByte;
    for (int c = '0'; c <= '9'; ++c) table[c] = kNameByte;
    return table;
}();
// The parameter is unsigned because it indexes the table; a plain char above 0x7F could be
// negative, which is why callers cast first.
bool IsNameStart(unsigned char c) { return kNameBytes[c] & kNameStart; }
bool IsNameByte(unsigned char c) { return kNameBytes[c] & kNameByte; }

// Copies text, replacing the five entities; the byte after an entity name (its ';') is consumed
// unchecked, and an '&' that starts no entity stays as it is.
String DecodeEntities(std::string_view text) {
    // No name here is the beginning of another, so the order of the rows does not affect which one
    // matches.
    static constexpr struct {
        char character;
        std::string_view name;
    } kEntities[] = {{'&', "amp"}, {'<', "lt"}, {'>', "gt"}, {'\'', "apos"}, {'"', "quot"}};
    if (text.find('&') == std::string_view::npos) return String(text);
    String out;
    size_t i = 0;
    while (i < text.size()) {
        size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) amp = text.size();
        out.Append(text.substr(i, amp - i));
        if (amp == text.size()) break;
        i = amp + 1;
        bool matched = false;
        for (const auto& entity : kEntities) {
            if (text.substr(i, entity.name.size()) == entity.name) {
                out.AppendChar(entity.character);
                // In "a&lt;b" the '&' is at 1, so i was 2 and becomes 2 + 2 + 1 = 5, the 'b'. A
                // text that ends in "&lt" would land one past its end and is clamped to its size.
                i = std::min(text.size(), i + entity.name.size() + 1);
                matched = true;
                break;
            }
        }
        // i already stands behind the '&', so the rest is copied as ordinary text in the next
        // round: "&#65;" comes out unchanged.
        if (!matched) out.AppendChar('&');
    }
    return out;
}

}  // namespace

String LowerAscii(std::string_view name) {
    String lower(name);
    if (!lower.IsEmpty()) ToLower(lower.Buffer());
    return lower;
}

// One reader serves one input: Read picks a format, and the format's recursive functions fill
// nodes while moving pos_ forward over in_. Failures travel up as false or nullopt, and Read turns
// them into a message. The bytes are viewed, not owned, so they must outlive the reader and the
// tokens it hands out.
class XmlTreeReader {
  public:
    XmlTreeReader(std::string_view bytes, bool from_file) : in_(bytes), from_file_(from_file) {}

    std::optional<XmlNode> Read(const XmlReadOptions& options) {
        XmlNode root;
        bool ok = false;
        // Empty input takes the BML path, where the first record fails its length check, so it is
        // reported as a BML error.
        bool bml = in_.empty() || in_[0] == '\0';
        if (bml) {
            ok = ReadBmlRoot(root);
        } else {
            if (in_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
            if (pos_ >= in_.size() || in_[pos_] != '<') return std::nullopt;
            // Peek looks at the byte behind '<', so "<?" selects XML. Both root readers start at
            // pos_, which is 3 after a byte-order mark; reported positions therefore count those
            // three bytes.
            ok = (Peek(pos_ + 1) == '?' || options.force_xml) ? ReadXmlRoot(root) : ReadCompactRoot(root);
        }
        if (ok) return root;
        Report(bml, options);
        return std::nullopt;
    }

  private:
    // ---- shared ----

    char Peek(size_t at) const { return at < in_.size() ? in_[at] : '\0'; }

    // The lowered copy is a temporary that lives until InternName returns, so its view is valid
    // for the call. Both text readers name their nodes through here; BML names go to InternName
    // directly and keep their case even from a file.
    String Name(std::string_view name) const {
        return InternName(from_file_ ? LowerAscii(name).View() : name);
    }

    // A file error gives pos_, where reading stopped; an error in memory gives last_, where the
    // failing token or record began, and for text converts it to line and column. With neither a
    // queue message nor error_text wanted, that work is skipped.
    void Report(bool bml, const XmlReadOptions& options) const {
        if (!options.report_errors && !options.error_text) return;
        String text;
        if (from_file_) {
            text =
                bml ? String::Format("BML parsing: error %d bytes inside the block", static_cast<int>(pos_))
                    : String::Format("XML parsing: character %d", static_cast<int>(pos_));
        } else if (bml) {
            text = String::Format("BML parsing: error %ld bytes inside the block", static_cast<long>(last_));
        } else {
            TextPlace place = TextPosition(in_, static_cast<int>(last_));
            text = String::Format("XML parsing: line %d, col %d", place.line, place.column);
        }
        if (options.error_text) *options.error_text = text;
        if (options.report_errors) QueueError(ErrorType::Syntax, text.CStr());
    }

    // ---- XML text ----

    // Passes over the bytes below '!' (blanks, line ends, control bytes), eight at a time where it
    // can: a call's text is mostly indentation between its tags.
    void SkipBlanks() {
        // The bit arithmetic below takes the lowest byte of the word as the first byte of the
        // text, which holds on little-endian machines alone.
        static_assert(std::endian::native == std::endian::little);
        constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
        while (pos_ + 8 <= in_.size()) {
            uint64_t word;
            // Copied rather than read through a cast pointer, because pos_ need not be aligned to
            // 8.
            std::memcpy(&word, in_.data() + pos_, 8);
            // A byte's high bit is set when it is '!' or above: either it was set already, or adding
            // 0x5F sets it. A carry out of a byte only reaches the bytes after it, so the first byte
            // marked is the first such byte.
            const uint64_t marked = ((word + (0x80 - '!') * kOnes) | word) & kHigh;
            if (marked) {
                // For two spaces, a line feed and '<', the sums are 0x7F, 0x7F, 0x69 and 0x9B, so
                // the first mark is the high bit of byte 3, which is bit 31; 31 / 8 = 3 moves pos_
                // onto the '<'.
                pos_ += static_cast<size_t>(std::countr_zero(marked)) / 8;
                return;
            }
            pos_ += 8;
        }
        while (pos_ < in_.size() && static_cast<unsigned char>(in_[pos_]) < '!') ++pos_;
    }

    enum class XmlTokenType { Start, Empty, End, Text };
    // name is set for Start and Empty and views the input; text is set for Text and is owned,
    // since it may be decoded or joined from pieces.
    struct XmlToken {
        XmlTokenType type;
        std::string_view name;
        String text;
    };

    // The next token. Text is a token only where text_allowed, and only when an end tag follows it;
    // text before a start tag is dropped, and of text broken by a comment only the last piece is
    // kept. CDATA content is text, taken as it stands.
    std::optional<XmlToken> NextXml(bool text_allowed) {
        // text_start stays before the blanks that SkipBlanks passes, so a text keeps its leading
        // blanks. Blanks with nothing but a tag after them never become a piece, so an element
        // holding just blanks reads as one without value.
        size_t text_start = pos_;
        String pending;
        bool have_pending = false;
        for (;;) {
            SkipBlanks();
            last_ = pos_;
            if (pos_ >= in_.size()) return std::nullopt;
            if (in_[pos_] != '<') {
                if (!text_allowed) return std::nullopt;
                size_t lt = in_.find('<', pos_);
                if (lt == std::string_view::npos) {
                    pos_ = last_ = in_.size();
                    return std::nullopt;
                }
                String piece = DecodeEntities(in_.substr(text_start, lt - text_start));
                pos_ = lt;
                if (Peek(lt + 1) == '/')
                    return XmlToken{
                        // The end tag is left unread for the next call. With "a<![CDATA[b]]>c"
                        // before an end tag, "a" went to pending, "b" was appended to it, and the
                        // piece "c" completes "abc".
                        XmlTokenType::Text, {}, pending.IsEmpty() ? std::move(piece) : pending + piece};
                if (in_.substr(lt, 9) == "<![CDATA[") {
                    pending += piece;
                    have_pending = true;
                } else {
                    pending = String();
                    have_pending = false;
                }
                continue;
            }
            char next = Peek(pos_ + 1);
            // This test must precede the general '!' case, which would end the section at its
            // first '>' instead of at "]]>".
            if (next == '!' && in_.substr(pos_, 9) == "<![CDATA[") {
                size_t end = in_.find("]]>", pos_ + 9);
                if (end == std::string_view::npos) return std::nullopt;
                if (!text_allowed) {
                    pos_ = text_start = end + 3;
                    continue;
                }
                pending.Append(in_.substr(pos_ + 9, end - pos_ - 9));
                have_pending = true;
                pos_ = text_start = end + 3;
                continue;
            }
            // An XML declaration is passed over here too, which is how ReadXmlRoot arrives at the
            // root's start tag.
            if (next == '!' || next == '?') {
                size_t gt = in_.find('>', pos_ + 2);
                if (gt == std::string_view::npos) return std::nullopt;
                pos_ = text_start = gt + 1;
                pending = String();
                have_pending = false;
                continue;
            }
            if (next == '/') {
                // The flag is asked rather than pending itself, so that an empty CDATA section
                // still yields an empty text instead of no value. pos_ stays on the end tag, which
                // the next call returns.
                if (have_pending) return XmlToken{XmlTokenType::Text, {}, pending};
                size_t gt = in_.find('>', pos_ + 2);
                if (gt == std::string_view::npos) return std::nullopt;
                pos_ = gt + 1;
                return XmlToken{XmlTokenType::End, {}, {}};
            }
            size_t name_end = pos_ + 1;
            while (name_end < in_.size() && IsNameByte(static_cast<unsigned char>(in_[name_end]))) ++name_end;
            size_t gt = in_.find('>', name_end);
            if (gt == std::string_view::npos) return std::nullopt;
            // In a file, a '/' after the name is accepted just before the '>' and nowhere else.
            // pos_ is put on the offending '/' because that is the position Report prints for
            // files.
            if (from_file_) {
                for (size_t i = name_end; i < gt; ++i) {
                    if (in_[i] == '/' && i + 1 != gt) {
                        pos_ = i;
                        return std::nullopt;
                    }
                }
            }
            // In "<a/>" name_end is 2 and gt is 3, so the byte at 2 is the '/' that makes the tag
            // Empty. Whatever else stands between name and '>', attributes included, is not kept.
            bool empty = gt > name_end && in_[gt - 1] == '/';
            std::string_view name = in_.substr(pos_ + 1, name_end - pos_ - 1);
            pos_ = gt + 1;
            return XmlToken{empty ? XmlTokenType::Empty : XmlTokenType::Start, name, {}};
        }
    }

    // The root has to open with a start tag, so a lone "<a/>" fails. Reading ends with the root's
    // end tag; bytes after it are not looked at.
    bool ReadXmlRoot(XmlNode& root) {
        std::optional<XmlToken> token = NextXml(false);
        if (!token || token->type != XmlTokenType::Start) return false;
        return ReadXmlElement(root, token->name, 1);
    }

    // The first token decides what the node becomes: an end tag makes a value node without value,
    // a text makes a value node, and a start or empty tag makes an element. The root has depth 1,
    // so 2048 nested levels pass and the next fails, which bounds the recursion.
    bool ReadXmlElement(XmlNode& node, std::string_view name, int depth) {
        if (depth > XmlNode::kMaxDepth) return false;
        node.name_ = Name(name);
        std::optional<XmlToken> token = NextXml(true);
        if (!token) return false;
        switch (token->type) {
            case XmlTokenType::End:
                node.kind_ = XmlKind::Text;
                return true;
            case XmlTokenType::Text: {
                node.kind_ = XmlKind::Text;
                node.has_value_ = true;
                node.value_ = std::move(token->text);
                std::optional<XmlToken> end = NextXml(false);
                return end && end->type == XmlTokenType::End;
            }
            case XmlTokenType::Start:
            case XmlTokenType::Empty:
                break;
        }
        node.kind_ = XmlKind::Element;
        for (;;) {
            if (token->type == XmlTokenType::End) return true;
            if (token->type == XmlTokenType::Empty) {
                // Gives the same node as a start tag directly followed by its end tag: kind Text,
                // no value.
                node.InsertChild(Name(token->name), XmlKind::Text);
            } else if (token->type == XmlTokenType::Start) {
                // The child joins the list once it is complete; on failure its pointer frees it
                // and whatever it already holds.
                auto child = std::make_unique<XmlNode>();
                if (!ReadXmlElement(*child, token->name, depth + 1)) return false;
                // A call's elements mostly hold one to three children: the list does not move for
                // the second and third.
                if (!from_file_ && node.children_.empty())
                    node.children_.reserve(XmlNode::kFirstChildrenRoom);
                node.children_.push_back(std::move(child));
            } else {
                return false;
            }
            // Text is not allowed from here on: after the first child, any text between tags fails
            // the parse, whereas text before the first child was merely dropped.
            token = NextXml(false);
            if (!token) return false;
        }
    }

    // ---- compact tag text ----

    enum class CompactTokenType { OpenElement, OpenValue, Close };
    // "<+name>" opens an element, "<name>" opens a value and "<>" closes either, so "<+a><b>5<><>"
    // is an element a with one child b holding "5".
    struct CompactToken {
        CompactTokenType type;
        std::string_view name;
    };

    void SkipCompactSpace() {
        while (pos_ < in_.size() && in_[pos_] != '\0' && static_cast<unsigned char>(in_[pos_]) <= ' ') ++pos_;
    }

    std::optional<CompactToken> NextCompact() {
        SkipCompactSpace();
        last_ = pos_;
        if (Peek(pos_) != '<') return std::nullopt;
        ++pos_;
        SkipCompactSpace();
        unsigned char c = static_cast<unsigned char>(Peek(pos_));
        CompactToken token{CompactTokenType::OpenValue, {}};
        if (c == '>') {
            ++pos_;
            return CompactToken{CompactTokenType::Close, {}};
        }
        if (c == '+') {
            token.type = CompactTokenType::OpenElement;
            // No blanks are skipped after the '+': the name must follow at once. At the end of the
            // input Peek gives 0, which starts no name, so a cut-off tag fails below.
            c = static_cast<unsigned char>(Peek(++pos_));
        }
        if (!IsNameStart(c)) return std::nullopt;
        size_t start = pos_;
        while (IsNameByte(static_cast<unsigned char>(Peek(pos_)))) ++pos_;
        token.name = in_.substr(start, pos_ - start);
        SkipCompactSpace();
        if (Peek(pos_) != '>') return std::nullopt;
        ++pos_;
        return token;
    }

    bool ReadCompactRoot(XmlNode& root) {
        std::optional<CompactToken> token = NextCompact();
        if (!token || token->type == CompactTokenType::Close) return false;
        return ReadCompactNode(root, *token, 1);
    }

    bool ReadCompactNode(XmlNode& node, const CompactToken& opening, int depth) {
        if (depth > XmlNode::kMaxDepth) return false;
        node.name_ = Name(opening.name);
        if (opening.type == CompactTokenType::OpenValue) {
            size_t lt = in_.find('<', pos_);
            if (lt == std::string_view::npos) return false;
            std::string_view raw = in_.substr(pos_, lt - pos_);
            // A value may hold neither '>' nor a 0 byte, so a '>' has to be written as an entity.
            // The length 2 is passed because the view would otherwise stop at the 0. An empty
            // value still counts as a text here, unlike an empty XML element.
            if (raw.find_first_of(std::string_view(">\0", 2)) != std::string_view::npos) return false;
            node.kind_ = XmlKind::Text;
            node.has_value_ = true;
            node.value_ = DecodeEntities(raw);
            pos_ = lt;
            std::optional<CompactToken> close = NextCompact();
            return close && close->type == CompactTokenType::Close;
        }
        node.kind_ = XmlKind::Element;
        for (;;) {
            std::optional<CompactToken> token = NextCompact();
            if (!token) return false;
            if (token->type == CompactTokenType::Close) return true;
            auto child = std::make_unique<XmlNode>();
            if (!ReadCompactNode(*child, *token, depth + 1)) return false;
            node.children_.push_back(std::move(child));
        }
    }

    // ---- BML ----

    bool ReadBmlRoot(XmlNode& root) {
        // The leading 0 byte is cut off, so reader positions are one less than those in in_; hence
        // the 1 added for pos_ and last_. Bytes after the root's record stay unread.
        std::string_view image = in_.empty() ? in_ : in_.substr(1);
        ByteReader reader(image);
        bool ok = ReadBmlNode(root, reader, image, 1);
        pos_ = 1 + reader.Position();
        return ok;
    }

    // The bytes up to the next 0 within the rest, which is consumed; nullopt when there is none.
    static std::optional<std::string_view> ReadZeroEnded(ByteReader& reader, std::string_view image) {
        std::string_view rest = image.substr(reader.Position());
        size_t zero = rest.find('\0');
        if (zero == std::string_view::npos) return std::nullopt;
        std::optional<std::string_view> bytes = reader.Bytes(zero);
        reader.Skip(1);
        return bytes;
    }

    // A record is a kind byte, a name ended by 0, and the content: nothing for kind 0, child
    // records for 1, a value for 2. The bytes 02 61 00 35 00 make a value node a with the text
    // "5". Two bytes are the least a record can have: the kind and the 0 of an empty name.
    bool ReadBmlNode(XmlNode& node, ByteReader& reader, std::string_view image, int depth) {
        last_ = 1 + reader.Position();
        if (depth > XmlNode::kMaxDepth || !reader.Has(2)) return false;
        uint8_t kind = reader.U8();
        // Checked before the cast below; an Integer node has no kind of its own in BML.
        if (kind > 2) return false;
        std::optional<std::string_view> name = ReadZeroEnded(reader, image);
        if (!name) return false;
        node.name_ = InternName(*name);
        node.kind_ = static_cast<XmlKind>(kind);
        if (kind == 1) {
            for (;;) {
                if (!reader.Has(1)) return false;
                // The list ends with the character '0' (0x30), not a 0 byte. A child begins with a
                // kind of 0 to 2, so the two cannot be confused.
                if (image[reader.Position()] == '0') return reader.Skip(1);
                auto child = std::make_unique<XmlNode>();
                if (!ReadBmlNode(*child, reader, image, depth + 1)) return false;
                node.children_.push_back(std::move(child));
            }
        }
        if (kind == 2) {
            if (!reader.Has(1)) return false;
            node.has_value_ = true;
            // A first byte of 1 marks counted bytes, which may contain zeros; anything else is
            // already the first byte of a text that runs to the next 0.
            if (image[reader.Position()] == '\x01') {
                reader.Skip(1);
                uint32_t length = reader.U32();
                std::optional<std::string_view> bytes = reader.Bytes(length);
                if (!bytes) return false;
                node.binary_ = true;
                node.value_ = String(*bytes);
                return true;
            }
            std::optional<std::string_view> text = ReadZeroEnded(reader, image);
            if (!text) return false;
            node.value_ = String(*text);
        }
        return true;
    }

    std::string_view in_;
    bool from_file_;
    // The next byte to read; while BML is being read the ByteReader keeps the position instead,
    // and ReadBmlRoot stores it here at the end.
    size_t pos_ = 0;
    size_t last_ = 0;  // where the token or record being read began
};

std::optional<XmlNode> ReadTreeFile(std::string_view bytes, const XmlReadOptions& options) {
    return XmlTreeReader(bytes, true).Read(options);
}

// Differs from ReadTreeFile in the file flag alone: names keep their case here, and errors in text
// are given as line and column.
std::optional<XmlNode> XmlNode::Parse(std::string_view bytes, XmlReadOptions options) {
    return XmlTreeReader(bytes, false).Read(options);
}
