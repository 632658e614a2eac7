#include "data/access/password_scramble.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "foundation/crypto/random.h"

namespace {

// Output position i of a block takes input position kForwardOrder[i]; each digit d then becomes
// kForwardDigit[d]. The inverse tables undo them; 0 stays 0 so that a zero password stays zero.
constexpr std::array<int, 4> kForwardOrder{2, 0, 3, 1};
constexpr std::array<char, 10> kForwardDigit{'0', '7', '3', '9', '1', '8', '5', '2', '6', '4'};
constexpr std::array<int, 4> kInverseOrder{1, 3, 0, 2};
constexpr std::array<char, 10> kInverseDigit{'0', '4', '7', '2', '9', '6', '8', '1', '5', '3'};

constexpr bool TablesInvert() {
    for (int i = 0; i < 4; ++i)
        if (kForwardOrder[kInverseOrder[i]] != i) return false;
    for (int d = 0; d < 10; ++d)
        if (kInverseDigit[kForwardDigit[d] - '0'] != '0' + d) return false;
    return kForwardDigit[0] == '0';
}
static_assert(TablesInvert(), "the inverse scramble tables must undo the forward ones");

// The filler is the first character of the high block, before reordering.
constexpr int kFillerPosition = 0;

void Transform(const char* in, char* out, const std::array<int, 4>& order,
               const std::array<char, 10>& digit) {
    for (int i = 0; i < 4; ++i) out[i] = digit[in[order[i]] - '0'];
}

int FillerDigit() {
    unsigned char byte = 0;
    RandomBytes(&byte, 1);
    int filler = byte % 10;
    // A filler whose substitute is '0' could leave the high block all zero, and the stored value
    // would then read as a four-digit password.
    if (kForwardDigit[filler] == '0') filler = (filler + 1) % 10;
    return filler;
}

}  // namespace

int ScramblePassword(int password) {
    if (password < 0) password = 0;
    password %= 10000000;
    char field[9] = "00000000";
    char block[5];
    std::snprintf(block, sizeof block, "%04d", password % 10000);
    Transform(block, field + 4, kForwardOrder, kForwardDigit);
    if (password > 9999) {
        std::snprintf(block, sizeof block, "%d%03d", FillerDigit(), password / 10000);
        Transform(block, field, kForwardOrder, kForwardDigit);
    }
    int stored = 0;
    for (char c : std::string_view(field, 8)) stored = stored * 10 + (c - '0');
    return stored;
}

int UnscramblePassword(int stored) {
    if (stored < 0) return 0;
    char field[9];
    std::snprintf(field, sizeof field, "%08d", stored % 100000000);
    char plain[9] = "00000000";
    Transform(field + 4, plain + 4, kInverseOrder, kInverseDigit);
    if (stored % 100000000 > 9999) {
        Transform(field, plain, kInverseOrder, kInverseDigit);
        plain[kFillerPosition] = '0';
    }
    int password = 0;
    for (char c : std::string_view(plain, 8)) password = password * 10 + (c - '0');
    return password;
}
