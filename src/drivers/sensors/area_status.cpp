/*
 * Judges an area's average against its limits and formats the results as tab-separated list rows.
 * EvaluateArea gives the state from which AreaRowText takes its glyph and overflow and
 * AreaStatusColour its colour. AreaHistory merges stored measures by timestamp and does its own
 * limit comparison for each row. The remaining functions correct typed limits and convert between
 * list positions, minutes and remembered values. Nothing here keeps state between calls.
 */
#include "drivers/sensors/area_status.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "drivers/sensors/sensor_monitor.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"

namespace {

// Absorbs floating-point noise both when a limit is tested for 0 and when an average lies at a
// limit.
constexpr double kLimitTolerance = 1e-6;
constexpr double kNearShare = 0.05;
constexpr char kEnabledSensorGlyph = 0x17;
constexpr char kDisabledSensorGlyph = 'd';
constexpr int kOutsideColour = 180;
constexpr int kNearColour = 210;

String Value(const SensorReadingType& type, double value) {
    return String::Format("%0.*f", type.decimals, value);
}

}  // namespace

bool AreaLimits::IsSet() const {
    return std::fabs(minimum) >= kLimitTolerance || std::fabs(maximum) >= kLimitTolerance;
}

// Without limits the state is Normal even when there are no readings; missing readings count as
// Outside only once limits exist. With limits 2 to 8 the near margin is 6 * 0.05 = 0.3: an average
// of 7.8 is Near, 8.5 is Outside with overflow 0.5, and 1.5 is Outside with overflow 0.5 too,
// since the overflow carries no sign.
AreaState EvaluateArea(int count, double average, std::optional<AreaLimits> limits) {
    if (!limits || !limits->IsSet()) return {};
    if (count < 1) return {AreaStatus::Outside, 0};
    double overflow = 0;
    if (average < limits->minimum - kLimitTolerance)
        overflow = limits->minimum - average;
    else if (average > limits->maximum + kLimitTolerance)
        overflow = average - limits->maximum;
    if (overflow != 0) return {AreaStatus::Outside, overflow};
    const double near = (limits->maximum - limits->minimum) * kNearShare;
    // An average beyond a limit by less than the tolerance arrives here with a negative distance
    // and so becomes Near. When both limits are equal the margin is 0, and an average exactly on
    // them is Normal.
    if (limits->maximum - average < near || average - limits->minimum < near) return {AreaStatus::Near, 0};
    return {};
}

int AreaStatusColour(AreaStatus status) {
    switch (status) {
        case AreaStatus::Near:
            return kNearColour;
        case AreaStatus::Outside:
            return kOutsideColour;
        case AreaStatus::Normal:
            break;
    }
    return 0;
}

String AreaRowText(std::string_view name, const SensorReadingType& type, int count, double average,
                   std::optional<AreaLimits> limits) {
    const AreaState state = EvaluateArea(count, average, limits);
    const String measure = count < 1 ? String(Translate("no data"))
                                     : String::Format("%0.*f %s", type.decimals, average, type.unit);
    String row;
    // The status value is itself the icon character, so the enum's letters must stay in step with
    // the glyph set.
    row.Append(std::string(1, static_cast<char>(kPrefixShadedGlyph)));
    row.Append(std::string(1, static_cast<char>(state.status)));
    row.Append(
        String::Format("\t%.*s\t%s\t", static_cast<int>(name.size()), name.data(), measure.CStr()).View());
    // The overflow column is kept even when empty, so that minimum and maximum stay in their own
    // columns. Without limits the last three columns are left out.
    if (limits && limits->IsSet()) {
        const String overflow = state.overflow != 0 ? Value(type, state.overflow) : String();
        row.Append(String::Format("%s\t%0.*f\t%0.*f", overflow.CStr(), type.decimals, limits->minimum,
                                  type.decimals, limits->maximum)
                       .View());
    }
    return row;
}

String SensorRowText(std::string_view name, bool disabled, const SensorReadingType& type,
                     std::optional<double> value) {
    // The leading tab leaves the status column empty, which puts the sensor's name under the
    // area's name.
    String row("\t");
    row.Append(std::string(1, static_cast<char>(kPrefixGlyph)));
    row.Append(std::string(1, disabled ? kDisabledSensorGlyph : kEnabledSensorGlyph));
    row.Append(name);
    row.Append("\t");
    row.Append(value ? Value(type, *value).View() : std::string_view(Translate("no data")));
    return row;
}

std::vector<HistoryRow> AreaHistory(std::span<const MeasurePoint> measures, int interval_minutes,
                                    const SensorReadingType& type, std::optional<AreaLimits> limits) {
    struct Group {
        double sum = 0;
        int values = 0;
        int count = 0;
    };
    // The ordered map both merges measures of the same timestamp and hands them back in time
    // order. A group comes into being together with its first measure, so the later division never
    // meets 0 values.
    std::map<int64_t, Group> groups;
    for (const MeasurePoint& measure : measures) {
        Group& group = groups[measure.timestamp];
        group.sum += measure.value;
        ++group.values;
        group.count += measure.count;
    }
    const bool with_limits = limits && limits->IsSet();
    std::vector<HistoryRow> rows;
    int previous_day = 0;
    for (const auto& [timestamp, group] : groups) {
        const DateAndTime when = UnixToDateTime(timestamp);
        // An interval of 30 keeps the timestamps at minutes 00 and 30; measures between them are
        // dropped, not averaged in. The test for 0 or less comes first because the remainder by 0
        // is undefined.
        if (interval_minutes <= 0 || when.time.minutes % interval_minutes != 0) continue;
        HistoryRow row;
        row.timestamp = timestamp;
        row.value = group.sum / group.values;
        const int day = static_cast<int>(timestamp / kSecondsPerDay);
        const String date = FormatDate(UnixToDay(timestamp));
        const int hours = when.time.hours, minutes = when.time.minutes;
        // The first two characters of the date are put before the time where the day differs from
        // that of the previous kept row. The first row gets the time alone.
        row.label = !rows.empty() && day != previous_day
                        ? String::Format("%2.2s %02d:%02d", date.CStr(), hours, minutes)
                        : String::Format("%02d:%02d", hours, minutes);
        previous_day = day;
        const int d = type.decimals;
        if (!with_limits) {
            row.text = String::Format("%s\t%02d:%02d\t%0.*f%s\t", date.CStr(), hours, minutes, d, row.value,
                                      type.unit);
        } else if (row.value > limits->maximum) {
            // The plus sign is requested explicitly for a value above the maximum; below the
            // minimum the difference is negative and brings its own sign. These comparisons are
            // exact, without the tolerance EvaluateArea uses.
            row.text = String::Format("%s\t%02d:%02d\t%0.*f%s\t%+0.*f\t%0.*f\t%0.*f", date.CStr(), hours,
                                      minutes, d, row.value, type.unit, d, row.value - limits->maximum, d,
                                      limits->minimum, d, limits->maximum);
            row.colour = kOutsideColour;
        } else if (row.value < limits->minimum) {
            row.text = String::Format("%s\t%02d:%02d\t%0.*f%s\t%0.*f\t%0.*f\t%0.*f", date.CStr(), hours,
                                      minutes, d, row.value, type.unit, d, row.value - limits->minimum, d,
                                      limits->minimum, d, limits->maximum);
            row.colour = kOutsideColour;
        } else {
            row.text = String::Format("%s\t%02d:%02d\t%0.*f%s\t\t%0.*f\t%0.*f", date.CStr(), hours, minutes,
                                      d, row.value, type.unit, d, limits->minimum, d, limits->maximum);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

AreaLimits ClampedLimits(const SensorReadingType& type, double minimum, double maximum,
                         bool minimum_changed) {
    minimum = std::max(minimum, type.lower_bound);
    maximum = std::min(maximum, type.upper_bound);
    // With a minimum of 10 and a maximum of 5, a changed minimum gives 10 and 10, a changed
    // maximum 5 and 5.
    if (minimum > maximum) {
        if (minimum_changed)
            maximum = minimum;
        else
            minimum = maximum;
    }
    return {minimum, maximum};
}

int HistoryIntervalMinutes(int position) {
    constexpr int kMinutes[] = {60, 30, 15};
    return kMinutes[std::clamp(position, 0, 2)];
}

// List positions run from the longest interval to the shortest and remembered values the other
// way. Subtracting from 2 is its own inverse: position 0 is remembered as 2, and 2 leads back to
// position 0. Values outside 0 to 2 are clamped first.
int RememberedInterval(int position) { return 2 - std::clamp(position, 0, 2); }
int IntervalPosition(int remembered) { return 2 - std::clamp(remembered, 0, 2); }
