#pragma once
// The stored preparation of the currency changeover, as the Euro configuration dialog edits it: the
// execution date, the base currency, the document configuration file, the rounding and the source
// and conversion of each price. The switches and choices are stored as the parameters' integers,
// which the changeover reads; the dates, names and amounts as their texts.
#include <array>
#include <functional>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"

inline constexpr int kEuroPriceLevels = 5;

struct EuroConfiguration {
    // An amount range with its own rounding unit; a row is stored only when all three are given.
    struct Range {
        String lower;
        String upper;
        String unit;
        bool Complete() const { return !lower.IsEmpty() && !upper.IsEmpty() && !unit.IsEmpty(); }
    };
    DayNumber execution_day = 0;  // "EURDAT", 01/01/2002 when missing
    int base_currency = 0;        // "BASCUR": 0 national, 1 Euro
    bool base_only = false;       // "EURACT": no dual display
    String document_file;         // "EURFCD": a file name under config\, or empty
    double default_unit = 0.01;   // "EURRV0"
    int method = 0;               // "EURRND": 0 round, 1 down, 2 up
    std::array<Range, 3> ranges;  // "EURP<i><0 lower, 1 upper, 2 unit>"
    // Per price level 1..5 (index 0 unused): "EURPV<n>" the source level, "EURPT<n>" converted.
    std::array<int, kEuroPriceLevels + 1> price_source{};
    std::array<bool, kEuroPriceLevels + 1> price_converted{};

    // The stored values, each missing one at its default.
    static EuroConfiguration FromParameters();
    // Writes every value in one edit of the parameter table, saved through the journal.
    void Store() const;
    // Writes only the source and conversion of one price level.
    void StorePrice(int level) const;
};

enum class [[nodiscard]] DocumentFileCheck{
    NoFile,    // no name given
    Exists,    // config\<name> is there
    Created,   // it was missing and was made a copy of the current templates
    Declined,  // it is missing and the user did not want it made
    Invalid,   // the name is not a plain file name, or the copy failed
};
// Checks the named document configuration file; a missing one is made from the current templates
// when ask (given "The file %s does not exist. ...") says yes. Only a plain file name is taken, so
// that a typed name never reaches outside config\.
DocumentFileCheck CheckDocumentConfigurationFile(const String& name,
                                                 const std::function<bool(const char* question)>& ask);
