#include "ui/help/help_scramble.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kPlainAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
constexpr std::string_view kScrambledAlphabet = "qWe RtYuIoPaSdFgHjKlZxCvBnMmNbVcXzLkJhGfDsApOiUyTrEwQ";
constexpr uint8_t kMask = 0x5A;
static_assert(kPlainAlphabet.size() == 53 && kScrambledAlphabet.size() == 53);

struct Tables {
    std::array<uint8_t, 256> forward{};
    std::array<uint8_t, 256> backward{};
};

const Tables& SubstitutionTables() {
    static const Tables tables = [] {
        Tables t;
        for (int i = 0; i < 256; ++i) t.forward[i] = t.backward[i] = static_cast<uint8_t>(i);
        for (size_t i = 0; i < kPlainAlphabet.size(); ++i) {
            auto from = static_cast<uint8_t>(kPlainAlphabet[i]);
            auto to = static_cast<uint8_t>(kScrambledAlphabet[i]);
            t.forward[from] = to;
            t.backward[to] = from;
        }
        return t;
    }();
    return tables;
}

}  // namespace

String ScrambleHelpBytes(std::string_view plain) {
    const Tables& tables = SubstitutionTables();
    String out;
    out.Resize(static_cast<int>(plain.size()));
    char* bytes = out.Buffer();
    for (size_t i = 0; i < plain.size(); ++i)
        bytes[i] = static_cast<char>(tables.forward[static_cast<uint8_t>(plain[i])] ^ kMask);
    return out;
}

String UnscrambleHelpBytes(std::string_view scrambled) {
    const Tables& tables = SubstitutionTables();
    String out;
    out.Resize(static_cast<int>(scrambled.size()));
    char* bytes = out.Buffer();
    for (size_t i = 0; i < scrambled.size(); ++i)
        bytes[i] = static_cast<char>(tables.backward[static_cast<uint8_t>(scrambled[i]) ^ kMask]);
    return out;
}
