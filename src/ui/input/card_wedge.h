#pragma once
// Card readers wired between the keyboard and the terminal "type" what they read: a prefix of
// scancodes, the data as key scancodes, and a suffix. A wedge definition (config\orvtsc00.cNN)
// describes one such reader; the matcher recognises its reads in the scancode ring before the
// scancodes become keys, and a complete read becomes card data.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class FileStream;
class ScancodeRing;

struct WedgeToken {
    String text;  // a text beginning with the byte 0xFE is a suffix: it ends the read
    std::vector<uint8_t> scancodes;
    bool IsSuffix() const { return !text.IsEmpty() && text.Byte(0) == 0xFE; }
};

struct CardWedge {
    static constexpr int kMaxPrefix = 64;
    static constexpr int kMaxTokens = 128;
    static constexpr int kMaxTokenScancodes = 1024;
    static constexpr int kTokenTextBytes = 256;
    static constexpr int kMaxText = 255;

    String name;                 // at most 63 characters
    std::array<String, 5> help;  // at most 63 characters each
    int type = 1;                // card type: 2 tag, 4 magnetic, 8 bar code, 1 other
    int rate = 0;
    int timing = 0;      // 0: no time limits
    int max_length = 0;  // scancodes a read may use, prefix included
    std::vector<uint8_t> prefix;
    std::vector<WedgeToken> tokens;

    // Reads a definition; errors are reported with FileStream::ExpectError and loading goes on.
    // False when the file cannot be opened.
    bool Load(const char* path);
    // The latest tick at which the scancode n places after the first (arriving at t0) may arrive.
    int64_t Limit(int64_t t0, int64_t n) const;
    bool Timed() const { return timing != 0 && rate > 0; }
};

enum class WedgeMatch : int { NotThis = 0, MayBecome = 1, Complete = 2 };

// Examines the unread scancodes of ring against one definition at the present tick now. On
// Complete the text is in text and the ring's read position is past the suffix.
WedgeMatch MatchCardWedge(const CardWedge& wedge, ScancodeRing& ring, int64_t now, String& text);

enum class WedgeCheck : int { NotACard = 0, Claimed = 1 };
// Tries the enabled definitions (this terminal's "CARD<n>" parameters) in order; a complete read is
// delivered.
WedgeCheck CheckCardWedges();

// Loads every config\orvtsc00.cNN into slot NN; FreeCardWedges empties the slots.
void LoadCardWedges();
void FreeCardWedges();
// The definition in slot n, or null.
const CardWedge* CardWedgeAt(int n);
void SetCardWedge(int n, std::unique_ptr<CardWedge> wedge);

// The names of the loaded definitions with their codes first_code + 16 x NN, for a list of card
// formats.
struct CardWedgeName {
    String name;
    int code;
};
std::vector<CardWedgeName> ListCardWedges(int first_code);
