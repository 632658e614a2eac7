#pragma once
// The rules of the areas monitoring screen, without a window: the state of a control area from
// its sensors' current readings and its limits, the rows of the area list, and the history of an
// area's stored measures at one interval.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/text/string.h"

struct SensorReadingType;

// An area's limits for one reading type.
struct AreaLimits {
    double minimum = 0;
    double maximum = 0;
    // Both limits at 0 mean that the area has none.
    bool IsSet() const;
};

// 'U' normal or no limits, 'V' within 5 % of the limit range from a limit, 'W' outside a limit or
// without current data. Also the glyph set of the row's status icon.
enum class AreaStatus : char { Normal = 'U', Near = 'V', Outside = 'W' };

struct AreaState {
    AreaStatus status = AreaStatus::Normal;
    double overflow = 0;  // how far the average lies outside a limit; 0 inside
};

// count readings of average value against the limits (none: no limit record).
AreaState EvaluateArea(int count, double average, std::optional<AreaLimits> limits);
// Palette colour of a status row: 0, 210 or 180.
int AreaStatusColour(AreaStatus status);

// The list row of an area: status glyph, name, measure text ("no data" without readings) and, when
// the area has limits, overflow, minimum and maximum.
String AreaRowText(std::string_view name, const SensorReadingType& type, int count, double average,
                   std::optional<AreaLimits> limits);
// The list row of a sensor under its area: a mark for a disabled sensor and the value, or "no data"
// when none is recent.
String SensorRowText(std::string_view name, bool disabled, const SensorReadingType& type,
                     std::optional<double> value);

// One stored measure of an area as the history reads it.
struct MeasurePoint {
    int64_t timestamp = 0;  // program local seconds
    double value = 0;
    int count = 0;
};

struct HistoryRow {
    int64_t timestamp = 0;
    double value = 0;
    String text;     // the list row
    String label;    // the chart label
    int colour = 0;  // 180 outside the limits
};

// The history at an interval of 15, 30 or 60 minutes: the measures grouped by timestamp (average of
// the values), in timestamp order, keeping only timestamps on a multiple of the interval.
std::vector<HistoryRow> AreaHistory(std::span<const MeasurePoint> measures, int interval_minutes,
                                    const SensorReadingType& type, std::optional<AreaLimits> limits);

// The limits typed for a type: each within the type's bounds; when the minimum ends above the
// maximum, the limit not being changed follows the one that was.
AreaLimits ClampedLimits(const SensorReadingType& type, double minimum, double maximum, bool minimum_changed);

// The interval of list position 0, 1, 2 ("1 Hour", "30 min", "15 min") in minutes.
int HistoryIntervalMinutes(int position);
// The remembered interval (0 = 15 min, 1 = 30 min, 2 = 1 hour) of a list position, and back.
int RememberedInterval(int position);
int IntervalPosition(int remembered);
