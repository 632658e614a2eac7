/*
 * Builds tax key texts, verifies Portuguese tax numbers and chooses between a custom and a
 * standard text, all without shared state.
 */
#include "data/site/tax_numbers.h"

#include <algorithm>
#include <cctype>

String FormatTaxKey(int tax_table, int rate_code) {
    String key = String::FromInt(tax_table);
    // Table 2 with rate 5 gives "25"; with rate 12 it gives "2<", since '<' is '0' + 12.
    if (rate_code >= 0 && rate_code <= 9)
        key.AppendFormat("%d", rate_code);
    else
        key.AppendChar(static_cast<char>('0' + rate_code));
    return key;
}

bool CheckPtTaxNumber(std::string_view number) {
    char digits[9];
    int count = 0;
    if (number.size() >= 2 && std::toupper(static_cast<unsigned char>(number[0])) == 'P' &&
        std::toupper(static_cast<unsigned char>(number[1])) == 'T')
        number.remove_prefix(2);
    for (char c : number) {
        if (c == ' ') continue;
        // Testing the count before storing keeps a tenth digit from being written past the array.
        if (c < '0' || c > '9' || count == 9) return false;
        digits[count++] = c;
    }
    if (count != 9) return false;
    // For 123456789 the weights 9 down to 2 give 156, the remainder by 11 is 2, and 11 - 2 = 9
    // matches the last digit. Results of 10 and 11 become 0.
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += (digits[i] - '0') * (9 - i);
    int check = 11 - sum % 11;
    if (check >= 10) check = 0;
    return digits[8] - '0' == check;
}

std::string_view TextRecord(std::string_view custom, std::string_view standard) {
    const bool blank =
        std::all_of(custom.begin(), custom.end(), [](char c) { return c == ' ' || c == '\0'; });
    return blank ? standard : custom;
}
