#include "ui/help/help_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/params/parameters.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/files/file_stream.h"
#include "foundation/hooks/language_file.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"
#include "ui/help/help_prompts.h"
#include "ui/help/help_scramble.h"

namespace {

// The binary form starts with this word, unscrambled; the text form has no magic.
constexpr uint32_t kBinaryMagic = 0xDEADBEEF;
constexpr int kTitleField = 64;
constexpr int32_t kMaxTextLines = 20000;

String ReadWholeFile(const char* path) {
    String bytes;
    FileStream file;
    if (!file.Open(path, FileMode::Read)) return bytes;
    char chunk[8192];
    int got;
    while ((got = file.Read(chunk, sizeof chunk)) > 0) bytes.AppendBytes(chunk, got);
    if (file.HasFailed()) bytes.Clear();
    return bytes;
}

// Text up to the next NUL, and the reader moved past the NUL; nullopt (reader at the end) when no
// NUL follows.
std::optional<std::string_view> NextCString(ByteReader& reader) {
    std::string_view text = reader.Bytes(reader.Remaining()).value_or(std::string_view());
    size_t end = text.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    (void)reader.Seek(reader.Position() - text.size() + end + 1);
    return text.substr(0, end);
}

// The decimal number at the start of text, as the help lines write it; 0 when there is none.
int32_t LeadingNumber(std::string_view text) {
    int64_t value = 0;
    bool negative = !text.empty() && text[0] == '-';
    for (size_t i = negative ? 1 : 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

void HelpPage::Limit() {
    if (title.size() > kMaxTitle) title.resize(kMaxTitle);
    if (links.size() > kMaxLinks) links.resize(kMaxLinks);
}

bool HelpPage::AddLink(int32_t link) {
    if (links.size() >= kMaxLinks || LinksTo(link)) return false;
    links.push_back(link);
    return true;
}

bool HelpPage::LinksTo(int32_t link) const {
    return std::find(links.begin(), links.end(), link) != links.end();
}

bool HelpStore::LoadHelpFile(const char* path) {
    pages_.clear();
    String bytes = ReadWholeFile(path);
    if (bytes.IsEmpty()) {
        Log(LogCategory::Gui, 2, "help file %s missing", path);
        ShowHelpError(ErrorType::Internal, Translate("Cannot find help file."));
        return false;
    }
    switch (Parse(bytes.View())) {
        case ParseResult::Loaded:
            Log(LogCategory::Gui, 4, "help file %s: %d pages", path, Count());
            return true;
        case ParseResult::TooLarge:
            pages_.clear();
            QueueError(ErrorType::Internal, Translate("Size of help file too large. Continue?"));
            return false;
        case ParseResult::Damaged:
            break;
    }
    pages_.clear();
    Log(LogCategory::Gui, 2, "help file %s damaged", path);
    ShowHelpError(ErrorType::Internal, Translate("Cannot find help file."));
    return false;
}

HelpStore::ParseResult HelpStore::Parse(std::string_view bytes) {
    ByteReader head(bytes);
    if (head.U32() == kBinaryMagic) return ParseBinary(bytes.substr(4));
    return ParseText(UnscrambleHelpBytes(bytes).View());
}

HelpStore::ParseResult HelpStore::ParseBinary(std::string_view block) {
    String plain = UnscrambleHelpBytes(block);
    ByteReader reader(plain.View());
    int32_t count = reader.I32();
    // Every page takes at least its code, link count, title and terminator.
    if (reader.Failed() || count < 0 ||
        static_cast<size_t>(count) > reader.Remaining() / (8 + kTitleField + 1))
        return ParseResult::Damaged;
    for (int32_t i = 0; i < count; ++i) {
        HelpPage page;
        page.code = reader.I32();
        int32_t links = reader.I32();
        if (reader.Failed() || links < 0 || static_cast<size_t>(links) > reader.Remaining() / 4)
            return ParseResult::Damaged;
        // A page claiming more links than a page holds keeps the first ones.
        for (int32_t n = 0; n < links; ++n) {
            int32_t link = reader.I32();
            if (page.links.size() < HelpPage::kMaxLinks) page.links.push_back(link);
        }
        std::optional<std::string_view> title = reader.Bytes(kTitleField);
        if (!title) return ParseResult::Damaged;
        page.title.assign(title->data(), strnlen(title->data(), HelpPage::kMaxTitle));
        std::optional<std::string_view> text = NextCString(reader);
        if (!text) return ParseResult::Damaged;
        page.text = *text;
        HelpPagePut(std::move(page));
    }
    return ParseResult::Loaded;
}

HelpStore::ParseResult HelpStore::ParseText(std::string_view plain) {
    ByteReader reader(plain);
    int32_t count = reader.I32();
    if (reader.Failed() || count <= 0) return ParseResult::Damaged;
    if (count > kMaxTextLines) return ParseResult::TooLarge;
    HelpPage page;
    bool open = false;
    auto close_page = [&] {
        if (open) HelpPagePut(std::move(page));
        page = HelpPage();
    };
    for (int32_t i = 0; i < count && !reader.AtEnd(); ++i) {
        // The text form forgives a last line without its terminator.
        std::string_view rest = plain.substr(reader.Position());
        std::string_view line = NextCString(reader).value_or(rest);
        if (!line.empty() && line[0] == '@') {
            close_page();
            open = true;
            page.code = LeadingNumber(line.substr(1));
            size_t blank = line.find(' ');
            if (blank != std::string_view::npos) page.title = line.substr(blank + 1);
        } else if (!line.empty() && line[0] == '#') {
            if (open) (void)page.AddLink(LeadingNumber(line.substr(1)));
        } else if (open) {
            page.text.append(line);
            page.text.push_back('\r');
        }
    }
    close_page();
    return pages_.empty() ? ParseResult::Damaged : ParseResult::Loaded;
}

bool HelpStore::SaveHelpFile(const char* path) const {
    String block;
    ByteWriter writer(block);
    writer.I32(Count());
    for (const HelpPage& page : pages_) {
        writer.I32(page.code);
        writer.I32(static_cast<int32_t>(page.links.size()));
        for (int32_t link : page.links) writer.I32(link);
        char title[kTitleField] = {};
        std::memcpy(title, page.title.data(), std::min<size_t>(page.title.size(), HelpPage::kMaxTitle));
        writer.Bytes(std::string_view(title, sizeof title));
        // A text holds no NUL of its own: the terminator ends it.
        writer.Bytes(std::string_view(page.text.c_str()));
        writer.U8(0);
    }
    String bytes;
    ByteWriter head(bytes);
    head.U32(kBinaryMagic);
    bytes.Append(ScrambleHelpBytes(block.View()));

    FileStream file;
    if (!file.Open(path, FileMode::Write, kShareRetry | kShareAsk)) return false;
    bool written = file.Write(bytes.View());
    return file.Close() && written;
}

const HelpPage* HelpStore::Find(int32_t code) const {
    for (const HelpPage& page : pages_)
        if (page.code == code) return &page;
    return nullptr;
}

HelpPage HelpStore::HelpPageGet(int32_t code) const {
    if (const HelpPage* page = Find(code)) return *page;
    HelpPage missing;
    missing.code = code;
    missing.text = Translate("Help not available.");
    return missing;
}

void HelpStore::HelpPagePut(HelpPage page) {
    page.Limit();
    for (HelpPage& existing : pages_)
        if (existing.code == page.code) {
            existing = std::move(page);
            return;
        }
    pages_.push_back(std::move(page));
}

void HelpStore::HelpPageDelete(int32_t code) {
    std::erase_if(pages_, [code](const HelpPage& page) { return page.code == code; });
    for (HelpPage& page : pages_) std::erase(page.links, code);
}

bool HelpStore::HelpPageExists(int32_t code) const { return Find(code) != nullptr; }

void HelpStore::HelpListPages(ListBox& list) const {
    list.Clear();
    for (const HelpPage& page : pages_)
        list.AddItem(String::Format("%s\t%d", page.title.c_str(), page.code).CStr(), page.code, 0);
}

void HelpStore::HelpListLinks(ListBox& list, const HelpPage& page) const {
    list.Clear();
    for (int32_t link : page.links) {
        const HelpPage* target = Find(link);
        list.AddItem(String::Format("%s\t%d", target ? target->title.c_str() : "", link).CStr(), link, 0);
    }
}

String HelpFilePath() {
    String language = GlobalDictionary().CurrentCode();
    if (language.IsEmpty()) language = GetParamText("MAINLG", "en-GB");
    return FindLanguageFile(language, "config\\orvtsc00_%s.900", "config\\orvtsc00.900");
}
