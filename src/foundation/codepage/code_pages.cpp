#include "foundation/codepage/code_pages.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "foundation/core/byte_reader.h"
#include "foundation/log/log.h"
#include "foundation/text/ascii_case.h"

namespace {

// Unicode data of one code point as the file stores it.
struct CharInfo {
    uint8_t flags;
    uint8_t combining;
    uint8_t reserved[2];
    uint32_t aux_index;
};
static_assert(sizeof(CharInfo) == 8);

constexpr uint32_t kFileMagic = 0x1DEADBEE;
constexpr size_t kPageRecordSize = 64 + 256 * 4;
constexpr uint8_t kDecompositionMask = 0x0F;
constexpr uint8_t kHasUpper = 0x20;
constexpr uint8_t kHasLower = 0x40;

// The upper half of the program page; bytes 0-127 are ASCII.
constexpr std::array<uint16_t, 128> kProgramUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x0397, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x03A0, 0x00C9, 0x03A3, 0x20AC, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x03B1, 0x00D6,
    0x00DC, 0x03B4, 0x03B5, 0x03B6, 0x03B7, 0x03B8, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x03C1, 0x03C3, 0x03C2, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8, 0x0391, 0x0392, 0x0393, 0x0394,
    0x0395, 0x00C1, 0x00C2, 0x00C0, 0x0396, 0x0398, 0x0399, 0x039A, 0x039B, 0x039C, 0x039D, 0x039E, 0x03A1,
    0x03A4, 0x03A5, 0x03A6, 0x03A7, 0x03A8, 0x00E3, 0x00C3, 0x03A9, 0x03B2, 0x03B3, 0x03C9, 0x03AC, 0x03AD,
    0x03AE, 0x03CA, 0x011E, 0x039F, 0x00CA, 0x00CB, 0x00C8, 0x03B9, 0x00CD, 0x00CE, 0x00CF, 0x03AF, 0x03CC,
    0x0130, 0x00A3, 0x0000, 0x015E, 0x03BD, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x03CD,
    0x03CB, 0x00DA, 0x00DB, 0x00D9, 0x0389, 0x038A, 0x038C, 0x038E, 0x011F, 0x03BA, 0x03BB, 0x03BC, 0x03AA,
    0x00A7, 0x03BF, 0x03C0, 0x03BE, 0x03CE, 0x0386, 0x0388, 0x038F, 0x0131, 0x015F, 0x03AB,
};

constexpr uint32_t ProgramCodePoint(uint8_t byte) {
    return byte < 128 ? byte : kProgramUpperHalf[byte - 128];
}

CodePage BuiltInProgramPage() {
    CodePage page{};
    std::strncpy(page.name, kProgramCodePage, sizeof page.name - 1);
    for (int b = 0; b < 256; ++b) page.code_points[b] = static_cast<int32_t>(ProgramCodePoint(b));
    return page;
}

// Latin-9 is Latin-1 but for eight bytes; used for stray bytes in UTF-8 when the page file is absent.
uint32_t Latin9CodePoint(uint8_t byte) {
    switch (byte) {
        case 0xA4:
            return 0x20AC;
        case 0xA6:
            return 0x0160;
        case 0xA8:
            return 0x0161;
        case 0xB4:
            return 0x017D;
        case 0xB8:
            return 0x017E;
        case 0xBC:
            return 0x0152;
        case 0xBD:
            return 0x0153;
        case 0xBE:
            return 0x0178;
        default:
            return byte;
    }
}

struct Tables {
    std::vector<CharInfo> characters;
    std::vector<int32_t> aux;
    std::vector<CodePage> pages;  // sorted by name, "orvanto" among them
    std::array<int32_t, 256> collation;
    // Byte-to-byte tables of page pairs already converted between (pointers into pages).
    std::map<std::pair<const CodePage*, const CodePage*>, std::array<uint8_t, 256>> pair_tables;
    // The pair of names converted between last and its table, so that text after text of one
    // printer finds its pages without looking them up by name again.
    std::string last_source, last_target;
    const std::array<uint8_t, 256>* last_table = nullptr;
};

// Without the file: the program page alone and a sort order of ASCII without case, the upper half
// after it in byte order.
Tables BuiltInTables() {
    Tables tables;
    tables.pages.push_back(BuiltInProgramPage());
    for (int b = 0; b < 256; ++b) tables.collation[b] = static_cast<int32_t>(AsciiUpper(b));
    return tables;
}

Tables& State() {
    static Tables tables = BuiltInTables();
    return tables;
}

const CharInfo* InfoOf(uint32_t code_point) {
    const Tables& t = State();
    return code_point < t.characters.size() ? &t.characters[code_point] : nullptr;
}

// The first code point of the decomposition (or the code point itself) and the decomposition length.
std::pair<uint32_t, int> BaseOf(const CharInfo& info, uint32_t code_point) {
    int n = info.flags & kDecompositionMask;
    if (n == 0) return {code_point, 1};
    return {static_cast<uint32_t>(State().aux[info.aux_index + 2]), n};
}

int FindByte(const CodePage& page, uint32_t code_point, int from) {
    for (int b = from; b < 256; ++b)
        if (static_cast<uint32_t>(page.code_points[b]) == code_point) return b;
    return -1;
}

uint32_t ByteForCodePoint(const CodePage& page, uint32_t u) {
    if (int b = FindByte(page, u, 128); b >= 0) return b;

    // Approximate by the base letter: the page's character with that base and the shortest
    // decomposition wins, the lowest byte on a tie.
    if (const CharInfo* info = InfoOf(u)) {
        uint32_t base = BaseOf(*info, u).first;
        int best = -1, best_score = -1;
        for (int b = 0; b < 256; ++b) {
            auto v = static_cast<uint32_t>(page.code_points[b]);
            const CharInfo* candidate = v != 0 ? InfoOf(v) : nullptr;
            if (!candidate) continue;
            auto [vbase, n] = BaseOf(*candidate, v);
            if (vbase == base && 100 - n > best_score) best = b, best_score = 100 - n;
        }
        if (best >= 0) return best;
    }

    if (u == 0x20AC) {
        if (int b = FindByte(page, 0x03B5, 0); b >= 0) return b;
        return 'e';
    }
    return '.';
}

std::optional<Tables> ParseCodePageFile(std::string_view bytes) {
    ByteReader in(bytes);
    if (in.U32() != kFileMagic) return std::nullopt;
    uint64_t count = in.U32(), aux_count = in.U32(), page_count = in.U32();
    if (in.Failed() || count * 8 + aux_count * 4 + page_count * kPageRecordSize > in.Remaining())
        return std::nullopt;

    Tables t;
    t.characters.resize(count);
    for (CharInfo& c : t.characters) {
        c.flags = in.U8();
        c.combining = in.U8();
        c.reserved[0] = in.U8();
        c.reserved[1] = in.U8();
        c.aux_index = in.U32();
        bool has_aux = (c.flags & (kDecompositionMask | kHasUpper | kHasLower)) != 0;
        if (has_aux && uint64_t{c.aux_index} + 2 + (c.flags & kDecompositionMask) > aux_count)
            return std::nullopt;
    }
    t.aux.resize(aux_count);
    for (int32_t& word : t.aux) word = in.I32();
    for (uint64_t p = 0; p < page_count; ++p) {
        CodePage page{};
        std::string_view name = *in.Bytes(64);
        std::memcpy(page.name, name.data(), sizeof page.name - 1);
        for (int32_t& code_point : page.code_points) code_point = in.I32();
        t.pages.push_back(page);
    }
    if (in.Failed()) return std::nullopt;
    t.pages.push_back(BuiltInProgramPage());
    std::stable_sort(t.pages.begin(), t.pages.end(),
                     [](const CodePage& a, const CodePage& b) { return std::strcmp(a.name, b.name) < 0; });
    return t;
}

}  // namespace

bool InitCodePages(const char* path) {
    String default_path;
    if (!path) {
        const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
        default_path = dir && *dir ? String::Format("%s/orvtsc00.uni", dir) : String("config/orvtsc00.uni");
        path = default_path.CStr();
    }
    std::optional<Tables> tables;
    if (std::optional<String> bytes = String::LoadFile(path)) tables = ParseCodePageFile(bytes->View());
    if (!tables) {
        Log(LogCategory::General, 1, "Code pages: cannot load %s", path);
        State() = BuiltInTables();
        return false;
    }
    State() = std::move(*tables);
    // Sort key of each program byte: its character without accents in ASCII, upper-cased.
    for (int b = 0; b < 256; ++b)
        State().collation[b] =
            static_cast<int32_t>(ToUpperUnicode(ConvertChar(ProgramCodePoint(b), kUtf8CodePage, "ascii")));
    return true;
}

const CodePage* FindCodePage(std::string_view name) {
    for (const CodePage& page : State().pages)
        if (name == page.name) return &page;
    return nullptr;
}

std::vector<String> CodePageNames() {
    std::vector<String> names;
    for (const CodePage& page : State().pages) names.emplace_back(page.name);
    names.emplace_back(kUtf8CodePage);
    std::sort(names.begin(), names.end());
    return names;
}

uint32_t ConvertChar(uint32_t c, std::string_view source, std::string_view target) {
    if (c < 128 || source == target) return c;
    const CodePage* from = nullptr;
    const CodePage* to = nullptr;
    if (source != kUtf8CodePage && !(from = FindCodePage(source))) return c;
    if (target != kUtf8CodePage && !(to = FindCodePage(target))) return c;

    uint32_t u = c;
    if (from && c <= 255) {
        u = static_cast<uint32_t>(from->code_points[c]);
        if (u == 0) u = '_';
    }
    if (!to) return u;
    return ByteForCodePoint(*to, u);
}

namespace {
// Page to page, one table look-up a byte; the table is built on the pair's first use.
const std::array<uint8_t, 256>& PairTable(const CodePage* from, const CodePage* to) {
    auto [it, added] = State().pair_tables.try_emplace({from, to});
    if (added)
        for (int b = 0; b < 256; ++b)
            it->second[b] = static_cast<uint8_t>(ConvertChar(b, from->name, to->name));
    return it->second;
}
}  // namespace

String ConvertCodePage(std::string_view text, std::string_view source, std::string_view target) {
    if (source == target) return String(text);
    Tables& state = State();
    const std::array<uint8_t, 256>* pair =
        state.last_table && source == state.last_source && target == state.last_target ? state.last_table
                                                                                       : nullptr;
    bool from_utf8 = source == kUtf8CodePage, to_utf8 = target == kUtf8CodePage;
    const CodePage* from = pair || from_utf8 ? nullptr : FindCodePage(source);
    const CodePage* to = pair || to_utf8 ? nullptr : FindCodePage(target);
    if (!pair && from && to) {
        pair = &PairTable(from, to);
        state.last_source.assign(source);
        state.last_target.assign(target);
        state.last_table = pair;
    }
    String out;
    if (pair) {
        const auto& table = *pair;
        out.Resize(static_cast<int>(text.size()));
        char* bytes = out.Buffer();
        for (size_t i = 0; i < text.size(); ++i)
            bytes[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
        return out;
    }
    for (size_t i = 0; i < text.size();) {
        uint32_t c;
        if (from_utf8) {
            Utf8Char decoded = Utf8Decode(text.substr(i));
            c = decoded.code_point;
            i += decoded.length;
        } else {
            c = static_cast<uint8_t>(text[i++]);
        }
        c = ConvertChar(c, source, target);
        if (to_utf8) {
            char bytes[3];
            out.AppendBytes(bytes, Utf8Encode(bytes, c));
        } else {
            // A character that is not a byte can only come from an unknown target name.
            out.AppendChar(static_cast<char>(c <= 255 ? c : '.'));
        }
    }
    return out;
}

String ToAscii(std::string_view program_text) {
    return ConvertCodePage(program_text, kProgramCodePage, "ascii");
}
String FromLatin9(std::string_view latin9_text) {
    return ConvertCodePage(latin9_text, "8859-15", kProgramCodePage);
}
String ToLatin9(std::string_view program_text) {
    return ConvertCodePage(program_text, kProgramCodePage, "8859-15");
}

String Utf8ToProgram(std::string_view utf8, size_t max_bytes) {
    String out;
    bool latin9_loaded = FindCodePage("8859-15") != nullptr;
    for (size_t i = 0; i < utf8.size() && static_cast<size_t>(out.Length()) < max_bytes;) {
        Utf8Char decoded = Utf8Decode(utf8.substr(i));
        if (decoded.valid) {
            out.AppendChar(static_cast<char>(UnicodeToProgram(decoded.code_point)));
            i += decoded.length;
            continue;
        }
        // Text that is not UTF-8 is most often Latin-9 from an older device or file.
        auto byte = static_cast<uint8_t>(utf8[i++]);
        uint32_t program_byte = latin9_loaded ? ConvertChar(byte, "8859-15", kProgramCodePage)
                                              : UnicodeToProgram(Latin9CodePoint(byte));
        out.AppendChar(static_cast<char>(program_byte));
    }
    return out;
}

String ToUtf8(std::string_view program_text) {
    String out;
    for (char ch : program_text) {
        uint32_t code_point = ProgramCodePoint(static_cast<uint8_t>(ch));
        if (code_point == 0 && ch != 0) code_point = '_';
        char bytes[3];
        out.AppendBytes(bytes, Utf8Encode(bytes, code_point));
    }
    return out;
}

uint8_t UnicodeToProgram(uint32_t code_point) {
    static const std::array<uint8_t, 4096> reverse = [] {
        std::array<uint8_t, 4096> table;
        table.fill(kNoCharacterByte);
        table[0] = 0;
        for (int b = 0; b < 256; ++b)
            if (uint32_t u = ProgramCodePoint(b); u >= 1 && u < 4096) table[u] = static_cast<uint8_t>(b);
        return table;
    }();
    if (code_point == 0x20AC) return 0x92;
    return code_point < reverse.size() ? reverse[code_point] : kNoCharacterByte;
}

Utf8Char Utf8Decode(std::string_view text) {
    if (text.empty()) return {0, 0, true};
    auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return {lead, 1, true};
    if (lead >= 0xFE || lead < 0xC0) return {lead, 1, false};
    int continuation = std::countl_one(lead) - 1;
    uint32_t code_point = lead & ((1u << (6 - continuation)) - 1);
    if (text.size() <= static_cast<size_t>(continuation)) return {lead, 1, false};
    for (int i = 1; i <= continuation; ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        if ((byte & 0xC0) != 0x80) return {lead, 1, false};
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return {code_point, continuation + 1, true};
}

int Utf8Encode(char* destination, uint32_t c) {
    auto* out = reinterpret_cast<unsigned char*>(destination);
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c <= 0xFFFF) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = ' ';
    return 1;
}

int Utf8EncodedLength(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c <= 0xFFFF ? 3 : 1; }

uint32_t ToUpperUnicode(uint32_t c) {
    if (c < 128) return AsciiUpper(c);
    const CharInfo* info = InfoOf(c);
    return info && (info->flags & kHasUpper) ? static_cast<uint32_t>(State().aux[info->aux_index]) : c;
}

uint32_t ToLowerUnicode(uint32_t c) {
    if (c < 128) return AsciiLower(c);
    const CharInfo* info = InfoOf(c);
    return info && (info->flags & kHasLower) ? static_cast<uint32_t>(State().aux[info->aux_index + 1]) : c;
}

uint32_t SwapCase(uint32_t c) {
    uint32_t upper = ToUpperUnicode(c);
    return upper != c ? upper : ToLowerUnicode(c);
}

bool IsCombiningMark(uint32_t c) {
    const CharInfo* info = InfoOf(c);
    return info && info->combining != 0;
}

uint32_t ComposeCharacter(uint32_t base, uint32_t mark) {
    const Tables& t = State();
    for (uint32_t c = 0; c < t.characters.size(); ++c) {
        const CharInfo& info = t.characters[c];
        if ((info.flags & kDecompositionMask) == 2 &&
            static_cast<uint32_t>(t.aux[info.aux_index + 2]) == base &&
            static_cast<uint32_t>(t.aux[info.aux_index + 3]) == mark)
            return c;
    }
    return base;
}

int CollateCompare(std::string_view a, std::string_view b) {
    const auto& key = State().collation;
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        int d = key[static_cast<uint8_t>(a[i])] - key[static_cast<uint8_t>(b[i])];
        if (d != 0) return d;
    }
    if (a.size() < b.size()) return -1;
    return a.size() > b.size() ? 1 : 0;
}
