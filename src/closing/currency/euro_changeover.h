#pragma once
// The one-time change of the site's base currency from the national currency to the Euro, and the
// rule that converts an amount. The rate "FCEURO" is in national units per Euro.
#include <array>

// Rounding of converted amounts: a default unit, up to three amount ranges with their own unit,
// and the direction ("EURRND": 0 half away from zero, 1 down, 2 up).
struct EuroConversion {
    struct Range {
        bool on = false;
        double lower = 0;
        double upper = 0;
        double unit = 0.01;
    };
    double rate = 0;
    double default_unit = 0.01;
    int method = 0;
    std::array<Range, 3> ranges{};

    // The parameters as stored; nullopt-free: a missing one takes its default.
    static EuroConversion FromParameters();
    // The amount in Euro, rounded to the unit of the first range that holds it (else the default),
    // never finer than 0.01.
    double Convert(double amount) const;
};

// The conversion read from the parameters.
double EuroConvert(double amount);

// At start-up on the master, once the tables are loaded: when the base currency is still the
// national one, the execution date "EURDAT" has come and nobody has worked yet today, converts
// every price and stored amount in one transaction, installs the document configuration file
// "EURFCD" and makes the Euro the base currency. A rate not above 1e-6 changes nothing and queues
// an error.
void EuroChangeover();

// The changeover's amounts of employees (free offer and consumption), access levels (hourly
// cost), promotions, cashier funds carried forward and remembered funds.
void ConvertEmployeeAndParameterAmounts(const EuroConversion& conversion);
