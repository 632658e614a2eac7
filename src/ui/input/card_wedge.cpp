#include "ui/input/card_wedge.h"

#include <cstring>

#include "data/params/applied_parameters.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"
#include "ui/input/card_data.h"
#include "ui/input/input_link.h"
#include "ui/input/scancode_ring.h"

namespace {
constexpr int kSlots = 100;

std::array<std::unique_ptr<CardWedge>, kSlots>& Slots() {
    static std::array<std::unique_ptr<CardWedge>, kSlots> slots;
    return slots;
}

String Cut(std::string_view text, int max) { return String(text.substr(0, static_cast<size_t>(max))); }

bool StartsSection(const String& line) { return !line.IsEmpty() && line[0] == '['; }

// A scancode line: one character and a decimal number; '0' marks a release.
uint8_t ScancodeOf(const String& line) {
    const int number = static_cast<int>(String(line.View().substr(1)).ToInt());
    return static_cast<uint8_t>(line[0] == '0' ? number - 128 : number);
}
}  // namespace

int64_t CardWedge::Limit(int64_t t0, int64_t n) const { return t0 + n * timing * 5 / rate + 10; }

bool CardWedge::Load(const char* path) {
    FileStream file(path, FileMode::Read);
    if (!file.IsOpen()) return false;
    name = Cut(file.NextConfigLine(true), 63);
    const String type_line = file.NextConfigLine(true);
    type = type_line == "TAG" ? 2 : type_line == "MAGNETIC" ? 4 : type_line == "BARCODE" ? 8 : 1;
    for (String& line : help) {
        const String& read = file.NextConfigLine(true);
        if (read.IsEmpty() || read[0] != '#') {
            file.ExpectError("technical help lines");
            line.Clear();
        } else {
            line = Cut(read.View().substr(1), 63);
        }
    }
    file.NextConfigLine(true);
    rate = file.LineAsInt();
    file.NextConfigLine(true);
    timing = file.LineAsInt();
    file.NextConfigLine(true);
    max_length = file.LineAsInt();

    String line = file.NextConfigLine(true);
    if (!line.EqualsNoCase("[PREFIX]"))
        file.ExpectError("[PREFIX]");
    else
        line = file.NextConfigLine(true);
    prefix.clear();
    while (!StartsSection(line)) {
        if (static_cast<int>(prefix.size()) < kMaxPrefix && line.Length() >= 2)
            prefix.push_back(ScancodeOf(line));
        line = file.NextConfigLine(true);
    }

    if (!line.EqualsNoCase("[TOKENS]"))
        file.ExpectError("[TOKENS]");
    else
        line = file.NextConfigLine(true);
    tokens.clear();
    int text_bytes = 0;
    int scancode_count = 0;
    bool dropping = false;  // past the tables' room: the rest of the tokens are dropped
    WedgeToken* token = nullptr;
    auto finish = [&] {
        // A token without scancodes that is not a suffix would match everywhere and use nothing
        // up, so the matcher would never end: it is dropped.
        if (token && token->scancodes.empty() && !token->IsSuffix()) {
            file.ExpectError("token scancodes");
            tokens.pop_back();
        }
        token = nullptr;
    };
    while (!StartsSection(line)) {
        if (line[0] == '"') {
            finish();
            if (line.Length() < 2 || line[line.Length() - 1] != '"') {
                file.ExpectError("token (\"x\")");
            } else if (!dropping) {
                String text = Cut(line.View().substr(1, line.Length() - 2), 62);
                for (int i = 0; i < text.Length(); ++i)
                    if (text.Byte(i) == 0x7F) text.Buffer()[i] = ';';
                if (text_bytes + text.Length() + 1 > kTokenTextBytes ||
                    static_cast<int>(tokens.size()) >= kMaxTokens) {
                    file.ExpectError("less tokens");
                    dropping = true;
                } else {
                    text_bytes += text.Length() + 1;
                    tokens.push_back({text, {}});
                    token = &tokens.back();
                }
            }
        } else if (token && line.Length() >= 2) {
            if (scancode_count >= kMaxTokenScancodes) {
                file.ExpectError("less tokens");
                tokens.pop_back();
                token = nullptr;
                dropping = true;
            } else {
                token->scancodes.push_back(ScancodeOf(line));
                ++scancode_count;
            }
        }
        line = file.NextConfigLine(true);
    }
    finish();
    if (!line.EqualsNoCase(FileStream::kEndOfFile)) file.ExpectError(FileStream::kEndOfFile);
    return true;
}

namespace {
// Incomplete so far: worth waiting for while the time limit allows.
WedgeMatch Incomplete(const CardWedge& w, int64_t t0, int64_t available, int64_t now, const char* message) {
    if (!w.Timed() || now <= w.Limit(t0, available)) return WedgeMatch::MayBecome;
    Log(LogCategory::Debug, 4, "%s", message);
    return WedgeMatch::NotThis;
}
}  // namespace

WedgeMatch MatchCardWedge(const CardWedge& w, ScancodeRing& ring, int64_t now, String& text) {
    const int64_t start = ring.ReadPosition();
    const int64_t available = ring.Unread();
    if (available <= 0) return WedgeMatch::NotThis;
    const int64_t t0 = ring.TicksAt(start);
    const int64_t prefix_length = static_cast<int64_t>(w.prefix.size());

    for (int64_t i = 0; i < available && i < prefix_length; ++i) {
        if (ring.At(start + i) != w.prefix[i]) {
            Log(LogCategory::Debug, 4, "  card prefix mismatch at position %d", static_cast<int>(i));
            return WedgeMatch::NotThis;
        }
        if (w.Timed() && ring.TicksAt(start + i) > w.Limit(t0, i)) {
            Log(LogCategory::Debug, 4, "  card timeout on prefix scan at position %d", static_cast<int>(i));
            return WedgeMatch::NotThis;
        }
    }
    if (available < prefix_length)
        return Incomplete(w, t0, available, now, "  card timeout waiting for scancodes");

    text.Clear();
    int64_t used = prefix_length;
    int64_t position = start + prefix_length;
    const int64_t end = start + available;
    for (;;) {
        const WedgeToken* found = nullptr;
        bool runs_past = false;
        for (const WedgeToken& token : w.tokens) {
            const int64_t length = static_cast<int64_t>(token.scancodes.size());
            bool matches = true;
            for (int64_t j = 0; j < length; ++j) {
                if (position + j >= end) {
                    runs_past = true;
                    matches = false;
                    break;
                }
                if (ring.At(position + j) != token.scancodes[j] ||
                    (w.Timed() && ring.TicksAt(position + j) > w.Limit(t0, used + j))) {
                    matches = false;
                    break;
                }
            }
            if (runs_past) break;
            if (matches) {
                found = &token;
                break;
            }
        }
        if (runs_past) return Incomplete(w, t0, available, now, "  card timeout verifying scancodes");
        if (!found) {
            Log(LogCategory::Debug, 4, "  card scancode mismatch");
            return WedgeMatch::NotThis;
        }
        used += static_cast<int64_t>(found->scancodes.size());
        position += static_cast<int64_t>(found->scancodes.size());
        if (found->IsSuffix()) {
            if (text.IsEmpty()) {
                Log(LogCategory::Debug, 4, "  card empty sequence");
                return WedgeMatch::NotThis;
            }
            ring.SetReadPosition(position);
            Log(LogCategory::Debug, 4, "  valid card found \"%s\"", MaskCardText(text.View(), w.type).CStr());
            return WedgeMatch::Complete;
        }
        // The read's text holds 255 characters; further data is not kept.
        const int room = CardWedge::kMaxText - text.Length();
        if (room > 0) text.Append(found->text.View().substr(0, static_cast<size_t>(room)));
        if (used > w.max_length) {
            Log(LogCategory::Debug, 4, "  card sequence too large");
            return WedgeMatch::NotThis;
        }
        if (position >= end)
            return Incomplete(w, t0, available, now, "  card timeout verifying waiting for suffix");
    }
}

WedgeCheck CheckCardWedges() {
    for (const int n : CurrentParameters().card_formats) {
        if (n < 0 || n >= kSlots || !Slots()[n]) continue;
        const CardWedge& wedge = *Slots()[n];
        String text;
        switch (MatchCardWedge(wedge, Scancodes(), GetTicks(), text)) {
            case WedgeMatch::NotThis:
                continue;
            case WedgeMatch::MayBecome:
                return WedgeCheck::Claimed;
            case WedgeMatch::Complete:
                // A bar code takes its reader device's path when this terminal has one.
                if (!(wedge.type == kCardBarCode && Link().send_to_bar_code_reader &&
                      Link().send_to_bar_code_reader(text)))
                    InjectCardData(text.View(), wedge.type, n);
                return WedgeCheck::Claimed;
        }
    }
    return WedgeCheck::NotACard;
}

void LoadCardWedges() {
    for (const String& path : ListDirectory("config\\orvtsc00.c*", kListFiles)) {
        const int dot = path.View().rfind(".c") == std::string_view::npos
                            ? -1
                            : static_cast<int>(path.View().rfind(".c"));
        if (dot < 0 || path.Length() != dot + 4) continue;
        const char d1 = path[dot + 2], d2 = path[dot + 3];
        if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') continue;
        const int n = (d1 - '0') * 10 + (d2 - '0');
        auto wedge = std::make_unique<CardWedge>();
        if (wedge->Load(path.CStr())) Slots()[n] = std::move(wedge);
    }
}

void FreeCardWedges() {
    for (auto& slot : Slots()) slot.reset();
}

const CardWedge* CardWedgeAt(int n) { return n >= 0 && n < kSlots ? Slots()[n].get() : nullptr; }

void SetCardWedge(int n, std::unique_ptr<CardWedge> wedge) {
    if (n >= 0 && n < kSlots) Slots()[n] = std::move(wedge);
}

std::vector<CardWedgeName> ListCardWedges(int first_code) {
    std::vector<CardWedgeName> names;
    for (int n = 0; n < kSlots; ++n)
        if (Slots()[n]) names.push_back({Slots()[n]->name, first_code + 16 * n});
    return names;
}
