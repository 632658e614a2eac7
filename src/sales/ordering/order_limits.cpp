/*
 * Reads the limits and time-charge settings from parameters and program settings, and works out a
 * table's largest total and the units of a timed sale. Missing or unreadable limit texts fall back
 * to a default instead of failing.
 */
#include "sales/ordering/order_limits.h"

#include <cstdlib>
#include <string>

#include "data/params/parameters.h"
#include "data/site/products.h"
#include "foundation/settings/program_settings.h"
#include "sales/tables/mesa.h"

namespace {

constexpr double kZero = 1e-6;
constexpr double kDefaultQuantityLimit = 999;

// A parameter text read as a decimal number; fallback when the record is missing or holds none.
double NumberOf(const String& text, double fallback) {
    if (text.IsEmpty()) return fallback;
    const std::string value(text.View());
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // Text after a leading number is ignored, so "12x" gives 12; the fallback is for text that
    // does not start with a number.
    return end == value.c_str() ? fallback : number;
}

}  // namespace

QuantityLimits QuantityLimits::Read() {
    QuantityLimits limits;
    limits.by_unit = NumberOf(GetParamText("QTMAXN"), kDefaultQuantityLimit);
    limits.by_weight = NumberOf(GetParamText("QTMAXP"), kDefaultQuantityLimit);
    return limits;
}

double TableTotalLimit(Mesa& table) {
    const auto series = table.CardSeries();
    if (!series) return NumberOf(GetTerminalParamText("LOCLIM", "", table.state.local_code), 0);
    const double m = series->maxvalue;
    if (m >= -kZero) return m;
    // A maxvalue of -51 gives a limit of 50, and a minimum consumption of 60 raises it to 60.
    const double limit = -(m + 1);
    const double minimum = table.lines.MinimumConsumption();
    return minimum > limit ? minimum : limit;
}

const TimeProductSetting& TimeProduct() {
    static const TimeProductSetting setting = [] {
        TimeProductSetting read;
        const String text = ProgramSettings.GetText("TimeProduct");
        const std::string value(text.View());
        int start = 0, end = 0, unit = 0;
        // Three comma-separated parts; fewer leave the setting off.
        if (std::sscanf(value.c_str(), "%d , %d , %d", &start, &end, &unit) != 3) return read;
        read.start_article = ProductCodeByOrderCode(start);
        read.end_article = ProductCodeByOrderCode(end);
        // A unit of no minutes cannot divide the time: the setting is off then.
        read.unit_minutes = unit > 0 ? unit : 0;
        return read;
    }();
    return setting;
}

double TimeProductQuantity(int start_minutes, int end_minutes, int unit_minutes) {
    if (end_minutes < start_minutes) end_minutes += 24 * 60;
    // Without this case the division below would give 0 for a sale started and ended in the same
    // minute.
    if (end_minutes == start_minutes) return 1;
    // Integer division that rounds up to whole units: with units of 15, 1430 to 10 becomes 1430 to
    // 1450, and (15 + 20 - 1) / 15 gives 2. The unit must not be 0, which IsOn rules out.
    return (unit_minutes + end_minutes - start_minutes - 1) / unit_minutes;
}
