/*
 * Turns sensor messages into per-period statistics, alarms and stored measures. OnSensorData
 * compares a new value with the previous one to raise or clear alarms, then folds it into the
 * shared Monitor state. SensorTimerPass lets the master announce the end of a period by message,
 * and the handling of that message runs ClosePeriod, which stores averages and restarts the
 * counts. The same pass looks for sensors that have gone silent. Alarm bits live beside the
 * readings and are reported only when they go from clear to set. StartSensorTimer hooks up both
 * the message handler and the timer.
 */
#include "drivers/sensors/sensor_monitor.h"

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/catalogue/sensor_records.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/messages/net_message.h"
#include "ui/input/card_data.h"

namespace {

// The third value is the code carried in messages and written to measures, so it has to stay
// stable. A code that isn't listed here is dropped by OnSensorData, apart from the period end.
// Types marked hidden are tracked like the others, but ClosePeriod stores no measure for them.
constexpr SensorReadingType kTypes[] = {
    {"Temperature", "C", 0, false, -274, 1000, 2},    {"Light", "lux", 1, false, 0, 200000, 0},
    {"Humidity", "%", 2, false, 0, 100, 1},           {"Battery", "V", 10, true, 0, 5, 1},
    {"Signal Strength", "", 11, true, 0, 100, 0},     {"Sensor state", "", 110, true, 0, 10, 0},
    {"Packets sent", "", 100, true, 0, 0, 0},         {"Normal time", "", 101, true, 0, 0, 0},
    {"Normal test time", "", 102, true, 0, 0, 0},     {"High power time", "", 103, true, 0, 0, 0},
    {"High power test time", "", 104, true, 0, 0, 0},
};
// Must match the layout written by BuildSensorData: 1 code byte + 3 padding bytes + three 4-byte
// integers + one 8-byte double = 24.
constexpr size_t kSensorDataBytes = 24;
constexpr int64_t kTimerMs = 10000;
constexpr int kPeriodSeconds = 900;
// Seconds after a quarter-hour boundary in which a period may be closed. It is wider than the
// 10-second timer step, so a pass that comes somewhat late still falls inside it.
constexpr int kPeriodWindow = 39;
// Longer than the window and shorter than a period: later passes in the same window are held back,
// while the next quarter hour is let through.
constexpr int kPeriodGap = 449;
constexpr int kNoDataSeconds = 120;
constexpr int kWrapColumns = 30;

struct Monitor {
    std::map<std::pair<int, int>, SensorReading> readings;  // (type, serial)
    // Alarms that concern the whole sensor, low battery and no data, are kept under type -1; limit
    // alarms are kept under the type measured.
    std::map<std::pair<int, int>, int> alarms;              // (type, serial) -> bits
    // Zero means that no sensor-state message has arrived since the last reset or
    // ForgetSensorButtonSerial.
    int last_button_serial = 0;
    int timer_runs = 0;
    // The newest measure timestamp, kept so that the timer never scans the measure table.
    std::optional<int64_t> newest_measure;
};

Monitor& State() {
    static Monitor monitor;
    return monitor;
}

// Scans the table by position and returns the first record with this serial, so a duplicate serial
// further on is ignored.
std::optional<SensorRecord> SensorBySerial(int serial) {
    const Table* sensors = Table::Lookup(SensorRecord::kTableName);
    if (!sensors) return std::nullopt;
    for (int i = 0; i < sensors->Count(); ++i)
        if (auto sensor = sensors->GetAt<SensorRecord>(i); sensor && sensor->serial == serial) return sensor;
    return std::nullopt;
}

std::optional<AreaLimitRecord> AreaLimit(int area, int type) {
    const Table* limits = Table::Lookup(AreaLimitRecord::kTableName);
    return limits ? limits->Get<AreaLimitRecord>({area, type}) : std::nullopt;
}

String SensorName(int serial) {
    auto sensor = SensorBySerial(serial);
    return sensor ? String(sensor->name).TrimRight() : String::Format("%d", serial);
}

// Breaks text at spaces into lines of at most kWrapColumns for the printed ticket. Empty text
// gives no lines.
std::vector<std::string> Wrap(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.size() + 1 + word.size() > kWrapColumns) {
            lines.push_back(line);
            line.clear();
        }
        // A word this long always starts on an empty line, because the check above has already
        // flushed any pending text. A 65-character word gives two full lines of 30 and leaves 5
        // characters to start the next line.
        while (word.size() > kWrapColumns) {
            lines.emplace_back(word, 0, kWrapColumns);
            word.erase(0, kWrapColumns);
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Logs the alarm, then follows the parameter table: each OPSNSP row with a nonzero valor prints a
// ticket to the destination in codigo, on the master only, so that the other terminals don't print
// it again. An OPSNSW row shows the message on the terminal it names.
void ReportAlarm(const std::string& message) {
    Log(LogCategory::Radio, 1, "Sensor alarm: %s", message.c_str());
    const Table* params = Table::Lookup(ParamRecord::kTableName);
    if (!params) return;
    for (int i = 0; i < params->Count(); ++i) {
        auto record = params->GetAt<ParamRecord>(i);
        if (!record || String(record->tipo).TrimRight() != "OPSNSP" || record->valor == 0) continue;
        if (!ThisTerminal.IsMaster()) continue;
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        job.AddControl(PrintCode::DoubleOn);
        job.AddLine(Translate("Sensor error"));
        job.AddControl(PrintCode::DoubleOff);
        job.AddControl(PrintCode::LineFeed);
        for (const std::string& line : Wrap(message)) job.AddLine(line);
        job.AddControl(PrintCode::EndDocument);
        job.Send(record->codigo);
    }
    for (int i = 0; i < params->Count(); ++i) {
        auto record = params->GetAt<ParamRecord>(i);
        if (record && String(record->tipo).TrimRight() == "OPSNSW" && record->codigo == ThisTerminal.number &&
            record->valor == 1) {
            QueueError(ErrorType::Hardware, message.c_str());
            // One matching row is enough; going on could queue the same error twice.
            break;
        }
    }
}

// Every terminal resets its counts here, but only the master writes measures. A reading is stored
// only if it got values this period, its sensor was never seen disabled during it, its type isn't
// hidden and its sensor belongs to an area.
void ClosePeriod(int64_t now) {
    Monitor& monitor = State();
    Table* measures = Table::Lookup(MeasureRecord::kTableName);
    bool stored = false;
    for (auto& [key, reading] : monitor.readings) {
        const auto [type, serial] = key;
        const SensorReadingType* kind = FindSensorReadingType(type);
        if (ThisTerminal.IsMaster() && measures && reading.count > 0 && reading.flags == 0 && kind &&
            !kind->hidden) {
            auto sensor = SensorBySerial(serial);
            if (sensor && sensor->areacode != 0) {
                const auto limit = AreaLimit(sensor->areacode, type);
                MeasureRecord record{};
                record.sensorcode = sensor->code;
                record.devicecode = serial;
                record.areacode = sensor->areacode;
                record.timestamp = static_cast<int32_t>(now);
                record.type = type;
                record.value = reading.average;
                record.count = reading.count;
                // A zero limit in the stored measure can also mean that the area had no limit for
                // this type.
                record.min_limit = limit ? limit->minimum : 0;
                record.max_limit = limit ? limit->maximum : 0;
                record.min_value = reading.smallest;
                record.max_value = reading.largest;
                (void)measures->Put(&record, true);
                stored = true;
            }
        }
        // last_value and timestamp are left alone on purpose: the next reading still needs a
        // previous value for the limit check, and the no-data check needs the time of the last
        // message.
        reading.average = 0;
        reading.count = 0;
        reading.flags = 0;
        reading.smallest = 0;
        reading.largest = 0;
    }
    if (stored) {
        (void)measures->Save();
        monitor.newest_measure = now;
    }
}

bool TimerStep(void*) {
    SensorTimerPass();
    return false;
}

void HandleSensorMessage() { OnSensorData(CurrentNetPayload()); }

}  // namespace

const SensorReadingType* FindSensorReadingType(int code) {
    for (const SensorReadingType& type : kTypes)
        if (type.code == code) return &type;
    return nullptr;
}

std::span<const SensorReadingType> SensorReadingTypes() { return kTypes; }

std::string BuildSensorData(int serial, int antenna, int type, double value) {
    String out;
    ByteWriter writer(out);
    writer.U8(static_cast<uint8_t>(NetCode::SensorData));
    // The length is given explicitly because a view built from the literal alone would stop at its
    // first zero byte and write nothing.
    writer.Bytes(std::string_view("\0\0\0", 3));
    writer.I32(serial);
    writer.I32(antenna);
    writer.I32(type);
    writer.F64(value);
    return std::string(out.View());
}

// Expects the layout of BuildSensorData; shorter messages are dropped and extra trailing bytes
// ignored. Alarms are judged before the reading is updated, since the check needs the old
// last_value.
void OnSensorData(std::span<const uint8_t> message) {
    if (message.size() < kSensorDataBytes) return;
    ByteReader reader(message.data(), message.size());
    (void)reader.Skip(4);
    const int serial = reader.I32();
    (void)reader.I32();  // the antenna
    const int type = reader.I32();
    const double value = reader.F64();
    // A NaN or infinity would stay in the running average until the period is closed.
    if (!std::isfinite(value)) return;
    const SensorReadingType* kind = FindSensorReadingType(type);
    // Past the period-end return below, kind can't be null, which the alarm messages rely on.
    if (!kind && type != kSensorPeriodEnd) return;
    SignalCardEvent();
    const int64_t now = ProgramLocalSeconds();
    if (type == kSensorPeriodEnd) {
        ClosePeriod(now);
        return;
    }
    Monitor& monitor = State();
    if (type == kSensorStateType) monitor.last_button_serial = serial;
    const std::optional<SensorRecord> sensor = SensorBySerial(serial);
    // A serial with no sensor record counts as enabled, so its battery is still watched, but with
    // no area it has no limits.
    const bool enabled = !sensor || sensor->state == 0;
    auto found = monitor.readings.find({type, serial});
    if (enabled) {
        if (type == kSensorBatteryType) {
            if (value < 3.0)
                SetSensorAlarm(-1, serial, kBatteryLow, "");
            else
                ClearSensorAlarm(-1, serial, kBatteryLow);
        }
        // A limit alarm needs two readings in a row beyond the same limit, so the first reading of
        // a sensor can't raise one. With a maximum of 8, the values 9 and then 10 raise it and
        // report an excess of 2, taken from the worse of the two; 7 and then 10 do not. A value
        // equal to the limit is within it.
        if (found != monitor.readings.end()) {
            const double previous = found->second.last_value;
            const auto limit =
                sensor && sensor->areacode != 0 ? AreaLimit(sensor->areacode, type) : std::nullopt;
            if (!limit) {
                ClearSensorAlarm(type, serial, kAboveMaximum | kBelowMinimum);
            } else if (value > limit->maximum && previous > limit->maximum) {
                const double worst = std::max(value, previous);
                SetSensorAlarm(
                    type, serial, kAboveMaximum,
                    std::string(String::Format(Translate("%s: out of maximum limit measuring %s, exceeded by "
                                                         "%0.2f%s (max: %0.2f%s)"),
                                               SensorName(serial).CStr(), Translate(kind->name),
                                               std::fabs(worst - limit->maximum), kind->unit,
                                               static_cast<double>(limit->maximum), kind->unit)
                                    .View()));
            } else if (limit->minimum > previous && limit->minimum > value) {
                const double worst = std::min(value, previous);
                SetSensorAlarm(
                    type, serial, kBelowMinimum,
                    std::string(String::Format(Translate("%s: out of minimum limit measuring %s, exceeded by "
                                                         "%0.2f%s (min: %0.2f%s)"),
                                               SensorName(serial).CStr(), Translate(kind->name),
                                               std::fabs(worst - limit->minimum), kind->unit,
                                               static_cast<double>(limit->minimum), kind->unit)
                                    .View()));
            } else {
                // A single reading back within the limits ends the alarm, and two more outside are
                // needed to raise it again.
                ClearSensorAlarm(type, serial, kAboveMaximum | kBelowMinimum);
            }
        }
    }
    SensorReading& reading = monitor.readings[{type, serial}];
    reading.last_value = value;
    const int count = reading.count + 1;
    // The mean is updated without keeping the values: an average of 20 over 2 readings followed by
    // 23 gives (20 * 2 + 23) / 3 = 21.
    reading.average = (reading.average * reading.count + value) / count;
    if (reading.count == 0) {
        reading.smallest = reading.largest = value;
    } else {
        reading.smallest = std::min(reading.smallest, value);
        reading.largest = std::max(reading.largest, value);
    }
    reading.count = count;
    // Flags accumulate, so a sensor disabled for just one reading loses its measure for the whole
    // period.
    reading.flags |= sensor ? sensor->state : 0;
    reading.timestamp = now;
}

// Only bits that were not yet set are reported, so a condition that lasts gives one report until
// ClearSensorAlarm removes the bit. An empty message is replaced by a standard text chosen from
// the added bits, no data first, then battery, then limits.
void SetSensorAlarm(int type, int serial, int bits, const std::string& message) {
    int& current = State().alarms[{type, serial}];
    const int added = bits & ~current;
    current |= bits;
    if (added == 0) return;
    std::string text = message;
    if (text.empty()) {
        const String name = SensorName(serial);
        String formatted;
        if (added & kNoData)
            formatted = String::Format(Translate("No data from Sensor: %s"), name.CStr());
        else if (added & kBatteryLow)
            formatted = String::Format(Translate("Sensor %s: battery not OK"), name.CStr());
        else if (const SensorReadingType* kind = FindSensorReadingType(type))
            formatted = String::Format(Translate("%s: out of limits measuring %s"), name.CStr(),
                                       Translate(kind->name));
        text.assign(formatted.Data(), static_cast<size_t>(formatted.Length()));
    }
    ReportAlarm(text);
}

void ClearSensorAlarm(int type, int serial, int bits) {
    auto found = State().alarms.find({type, serial});
    if (found != State().alarms.end()) found->second &= ~bits;
}

// Looks at one key only; a caller that wants battery and no-data alarms has to ask with type -1 as
// well.
int SensorAlarmBits(int type, int serial) {
    auto found = State().alarms.find({type, serial});
    return found == State().alarms.end() ? 0 : found->second;
}

// Leaves reading untouched when it returns false. Right after a period is closed it still returns
// true, with a count and average of zero but the last value kept.
bool CurrentSensorReading(int type, int serial, SensorReading& reading) {
    auto found = State().readings.find({type, serial});
    if (found == State().readings.end()) return false;
    reading = found->second;
    return true;
}

int LastSensorButtonSerial() { return State().last_button_serial; }
void ForgetSensorButtonSerial() { State().last_button_serial = 0; }

void SensorTimerPass() {
    Monitor& monitor = State();
    const int64_t now = ProgramLocalSeconds();
    if (ThisTerminal.IsMaster()) {
        // The table is scanned once and the result kept, so a program restarted just after a
        // period was stored doesn't close that period again. With no measures it stays 0, which
        // permits a close in the next window.
        if (!monitor.newest_measure) {
            monitor.newest_measure = 0;
            if (const Table* measures = Table::Lookup(MeasureRecord::kTableName))
                for (int i = 0; i < measures->Count(); ++i)
                    if (auto record = measures->GetAt<MeasureRecord>(i))
                        monitor.newest_measure =
                            std::max<int64_t>(*monitor.newest_measure, record->timestamp);
        }
        // For example, after a close at 9:00:05 the pass at 9:00:15 is still in the window but
        // only 10 seconds on, so it is skipped; at 9:15:05 the last close is 900 seconds old and a
        // new one is sent.
        if (now % kPeriodSeconds <= kPeriodWindow &&
            (*monitor.newest_measure == 0 || *monitor.newest_measure < now - kPeriodGap)) {
            const std::string message = BuildSensorData(0, 0, kSensorPeriodEnd, 0);
            monitor.newest_measure = now;  // a period is closed once, even where no sensor reported
            NetworkSendMessage(kToEveryTerminal,
                               std::span(reinterpret_cast<const uint8_t*>(message.data()), message.size()));
        }
    }
    // With a pass every 10 seconds, the no-data check runs about once a minute.
    if (++monitor.timer_runs % 6 != 0) return;
    const Table* sensors = Table::Lookup(SensorRecord::kTableName);
    if (!sensors) return;
    for (int i = 0; i < sensors->Count(); ++i) {
        auto sensor = sensors->GetAt<SensorRecord>(i);
        if (!sensor) continue;
        // Stays -1 for a sensor that has sent nothing, which raises the alarm at the first check.
        // A reading of any type counts as a sign of life, and a disabled sensor has its alarm
        // cleared instead.
        int64_t newest = -1;
        for (const auto& [key, reading] : monitor.readings)
            if (key.second == sensor->serial) newest = std::max(newest, reading.timestamp);
        if (sensor->state != 0 || (newest >= 0 && newest >= now - kNoDataSeconds))
            ClearSensorAlarm(-1, sensor->serial, kNoData);
        else
            SetSensorAlarm(-1, sensor->serial, kNoData, "");
    }
}

void StartSensorTimer() {
    RegisterNetHandler(NetCode::SensorData, false, HandleSensorMessage);
    RegisterProcess("Sensor timer process", TimerStep, nullptr, kProcessOrdinary);
    SetProcessPeriod(TimerStep, nullptr, kTimerMs);
}

// Readings and alarms are kept; ResetSensorMonitor is what drops them.
void StopSensorTimer() {
    UnregisterProcess(TimerStep, nullptr);
    UnregisterNetHandler(NetCode::SensorData);
}

// Also forgets the newest measure time, so the master's next pass scans the measure table again.
void ResetSensorMonitor() { State() = Monitor(); }
