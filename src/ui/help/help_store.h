#pragma once
// On-line help: numbered pages, each with a title, a text and up to eight links to other pages.
// The pages of one language live in one help file. A store owns its pages and their texts; copying
// a store copies every page.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class ListBox;

struct HelpPage {
    static constexpr int kMaxTitle = 63;
    static constexpr int kMaxLinks = 8;

    int32_t code = 0;
    std::string title;  // at most kMaxTitle characters
    std::string text;   // lines end in a carriage return
    std::vector<int32_t> links;

    // Cuts the title to kMaxTitle and the links to kMaxLinks.
    void Limit();
    // False (nothing changes) when the page already has kMaxLinks links or links to code.
    bool AddLink(int32_t link);
    bool LinksTo(int32_t link) const;
};

class HelpStore {
  public:
    // Clears the store and reads a help file in either form. A missing, empty or damaged file shows
    // the error "Cannot find help file." and leaves the store empty; a text-form file of more than
    // 20000 lines queues "Size of help file too large. Continue?" and is dropped. False on failure.
    bool LoadHelpFile(const char* path);
    // Writes the binary form; false when the file cannot be opened or written.
    [[nodiscard]] bool SaveHelpFile(const char* path) const;

    // A copy of the page, or a page of that code with no title, no links and the translated text
    // "Help not available.".
    HelpPage HelpPageGet(int32_t code) const;
    // Adds the page or replaces the page of its code (title and links limited).
    void HelpPagePut(HelpPage page);
    // Removes the page and the code from every other page's links.
    void HelpPageDelete(int32_t code);
    bool HelpPageExists(int32_t code) const;
    void HelpStoreClear() { pages_.clear(); }
    // Fills the list with "%s\t%d" (title, code) for every page, item code the page code.
    void HelpListPages(ListBox& list) const;
    // Fills the list with the linked pages, the same way; a missing page gives an empty title.
    void HelpListLinks(ListBox& list, const HelpPage& page) const;

    const std::vector<HelpPage>& Pages() const { return pages_; }
    int Count() const { return static_cast<int>(pages_.size()); }

  private:
    enum class ParseResult { Loaded, TooLarge, Damaged };
    ParseResult Parse(std::string_view bytes);
    ParseResult ParseBinary(std::string_view block);
    ParseResult ParseText(std::string_view plain);
    const HelpPage* Find(int32_t code) const;

    std::vector<HelpPage> pages_;
};

// Where help of the current language is read and written: "config\orvtsc00_%s.900" for the
// dictionary's current language (else the setting "MAINLG", default "en-GB"), else its part before
// "_", else "config\orvtsc00.900".
String HelpFilePath();
