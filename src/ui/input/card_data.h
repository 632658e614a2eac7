#pragma once
// The card slot: the last card, tag or bar-code read, put there by the reader drivers, the keyboard
// wedge and the API, and taken by the dialogs and sales screens. A read first passes this
// terminal's input filter, and a bar code that names a key becomes that key press instead.
#include <cstdint>
#include <string_view>

#include "foundation/text/string.h"

enum CardType : int {
    kCardKeyboardWedge = 1,
    kCardTag = 2,
    kCardMagnetic = 4,
    kCardBarCode = 8,
};

struct CardSlot {
    static constexpr int kMaxText = 1023;
    String text;
    int type = 0;
    bool pending = false;
};

const CardSlot& CardData();

// Stores a read (an empty text is ignored). Sources 0..99 mark their source flag.
void InjectCardData(std::string_view text, int type, int source);
void ClearCardData();
// Whether a read waits; a tag of number 0, or one remembered within 272 ticks (cleared), does not.
bool CardDataPending();
const String& CardDataText();
// The first run of digits with a minus sign directly before it; longer than 9 digits without a
// sign, its last 9; 0 without digits.
int64_t CardDataNumber();
// The stored type shares a bit with mask, or is a generic read (bit 0).
bool CardDataMatches(int mask);
bool CardDataIs(int mask);
void RememberTagCode(int64_t code);

// The per-source flags of reads seen (the self-configuration of readers clears and reads them).
bool CardSourceSeen(int source);
void ClearCardSources();
// Set while reads are filtered (the card set-up dialogs clear it to see raw data).
extern bool CardInputFiltering;

// The card event flag, raised by new data; the event wait lowers it.
bool CardEventRaised();
void LowerCardEvent();
void SignalCardEvent();
// Makes up to 64 nested waits return at once.
void ForceCardEvents();
int& ForcedCardEvents();

// A read's text as logs may show it: bar codes whole, anything else masked but its last 4.
String MaskCardText(std::string_view text, int type);

// The input filters of a read, given the filter parameters (empty texts where a record is
// missing). Pure, for the slot and for tests.
struct CardFilter {
    String input;        // FLTI: the pattern
    bool regex = false;  // FLTR integer not 0
    String output;       // FLTO: the output text
};
String ApplyCardFilter(const String& text, const CardFilter& filter);
// Reads with a formatted-input pattern that may hold only literal text, "%%", suppressed
// conversions and exactly one integer conversion; nullopt when the pattern is refused or no item
// was read.
std::optional<int64_t> ScanWithPattern(const String& text, const String& pattern);
// Formats value with a pattern of literal text, "%%" and exactly one integer conversion; nullopt
// when refused.
std::optional<String> FormatWithPattern(const String& pattern, int64_t value);
