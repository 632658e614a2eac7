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
