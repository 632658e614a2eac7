#include "devices/protocol/card_mask.h"

std::string MaskCardNumber(std::string_view number) {
    int digits = 0;
    for (char c : number)
        if (c >= '0' && c <= '9') ++digits;
    std::string masked(number);
    int seen = 0;
    for (char& c : masked) {
        if (c < '0' || c > '9') continue;
        if (seen++ < digits - 4) c = '*';
    }
    return masked;
}

std::string MaskAll(std::string_view text) {
    std::string masked(text);
    for (char& c : masked)
        if (c != ' ') c = '*';
    return masked;
}

std::string MaskCardNumbersIn(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            out += text[i++];
            continue;
        }
        // A run of digits, single blanks or dashes between them.
        size_t end = i;
        int digits = 0;
        while (end < text.size()) {
            if (text[end] >= '0' && text[end] <= '9') {
                ++digits;
                ++end;
            } else if ((text[end] == ' ' || text[end] == '-') && end + 1 < text.size() &&
                       text[end + 1] >= '0' && text[end + 1] <= '9') {
                ++end;
            } else {
                break;
            }
        }
        const std::string_view run = text.substr(i, end - i);
        // A longer run may hold a number run together with other fields: it is masked too.
        out += digits >= 12 ? MaskCardNumber(run) : std::string(run);
        i = end;
    }
    return out;
}
