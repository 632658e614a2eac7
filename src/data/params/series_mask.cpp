/*
 * Builds the series text of a document from a mask, and tests and extends masks. A single letter
 * table answers both which letters exist and what a list can show, while the expansion picks the
 * value for each letter on its own, so a letter added to the table must also be given a value
 * there. The length limit is applied when a mask is extended or expanded, not when it is tested.
 */
#include "data/params/series_mask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/catalogue/document_records.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr MaskLetter kMaskLetters[] = {
    {'y', "Year\adocseries", 16},
    {'e', "Employee\adocseries", 32},
    {'a', "Area\adocseries", 48},
    {'s', "Store\adocseries", 64},
};

int CurrentYear() { return DayToDate(UnixToDay(LocalTimeSeconds())).Year(); }

bool IsPlainSeriesChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::span<const MaskLetter> MaskLetters() { return kMaskLetters; }

const char* MaskLetterName(const MaskLetter& row) { return Translate(row.name); }

bool IsMaskLetter(char c) {
    return std::any_of(std::begin(kMaskLetters), std::end(kMaskLetters),
                       [c](const MaskLetter& row) { return row.letter == c; });
}

bool IsValidSeriesMask(std::string_view mask) {
    if (!mask.empty() && (mask[0] == 'M' || mask[0] == 'D')) return false;
    return std::all_of(mask.begin(), mask.end(),
                       [](char c) { return IsPlainSeriesChar(c) || IsMaskLetter(c); });
}

void AppendMaskLetter(String& mask, char letter, int count) {
    for (int i = 0; i < count && mask.Length() < kMaxSeriesMaskLength; ++i) mask.AppendChar(letter);
}

// Each run of equal characters is handled as one unit. A value is padded with zeros to the length
// of its run and then only its last digits are kept: with the mask Asss, store 7 gives A007 and
// store 1234 gives A234.
String ExpandSeriesMask(std::string_view mask, int employee, int area, int store) {
    mask = mask.substr(0, std::min<size_t>(mask.size(), kMaxSeriesMaskLength));
    String series;
    for (size_t start = 0; start < mask.size();) {
        const char c = mask[start];
        size_t end = start;
        while (end < mask.size() && mask[end] == c) ++end;
        const int run = static_cast<int>(end - start);
        if (IsPlainSeriesChar(c)) {
            for (int i = 0; i < run; ++i) series.AppendChar(c);
        } else if (IsMaskLetter(c)) {
            const int value = c == 'y' ? CurrentYear() : c == 'e' ? employee : c == 'a' ? area : store;
            char digits[32];
            const int length = std::snprintf(digits, sizeof digits, "%.*d", run, value);
            series.Append(std::string_view(digits + std::max(0, length - run), std::min(length, run)));
        }
        start = end;
    }
    return series;
}

String SeriesFromHashRecord(const DocSignRecord& record) {
    // The field may be filled to its last byte without a terminator, so the search for its end is
    // bounded by its size.
    std::string_view series(record.invoice_series,
                            strnlen(record.invoice_series, sizeof record.invoice_series));
    if (!series.empty() && (series[0] == 'M' || series[0] == 'D')) series.remove_prefix(1);
    return String(series.substr(0, std::min<size_t>(series.size(), kMaxSeriesMaskLength)));
}
