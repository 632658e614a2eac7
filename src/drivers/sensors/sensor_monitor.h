#pragma once
// Sensor monitoring: every reading a transceiver hears reaches every terminal as SENSOR_DATA. Each
// terminal keeps the last value and the statistics of the period per (type, sensor) and raises
// alarms once each (above the area's maximum or below its minimum on two readings in a row,
// battery low, no data for two minutes): the master prints them on the alarm printers and the
// terminals chosen for warnings show them. Every quarter of an hour the master closes the period
// and stores one measure record per sensor and type.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One reading type of the built-in table.
struct SensorReadingType {
    const char* name;
    const char* unit;
    int code;
    bool hidden;  // kept out of the monitoring lists and the stored history
    double lower_bound;
    double upper_bound;
    int decimals;
};
// nullptr for a code outside the table.
const SensorReadingType* FindSensorReadingType(int code);
std::span<const SensorReadingType> SensorReadingTypes();

inline constexpr int kSensorPeriodEnd = 120;
inline constexpr int kSensorStateType = 110;
inline constexpr int kSensorBatteryType = 10;

// Alarm bits of a (type, serial) pair; type -1 for the sensor itself.
enum SensorAlarmBit : int {
    kAboveMaximum = 1,
    kBelowMinimum = 2,
    kNoData = 4,
    kBatteryLow = 8,
};

// The SENSOR_DATA message: byte 70, three zero bytes, serial, antenna, type, value.
std::string BuildSensorData(int serial, int antenna, int type, double value);

// Handles one SENSOR_DATA message (the terminal network's handler row calls it).
void OnSensorData(std::span<const uint8_t> message);
// Registers "Sensor timer process" (every 10 s) and the handler of SENSOR_DATA.
void StartSensorTimer();
void StopSensorTimer();
// The last serial whose button sent a "Sensor state" reading (0 before any).
int LastSensorButtonSerial();
// Forgets it, so that the next button press can be told from the earlier ones.
void ForgetSensorButtonSerial();
// The last value and the statistics of the running period of (type, serial); false when none.
struct SensorReading {
    double last_value = 0;
    double average = 0;
    int count = 0;
    int flags = 0;
    int64_t timestamp = 0;
    double smallest = 0;
    double largest = 0;
};
bool CurrentSensorReading(int type, int serial, SensorReading& reading);
// The alarm bits now raised for (type, serial).
int SensorAlarmBits(int type, int serial);

void SetSensorAlarm(int type, int serial, int bits, const std::string& message);
void ClearSensorAlarm(int type, int serial, int bits);
// One pass of the timer (tests call it with the program's clock).
void SensorTimerPass();
// Forgets every reading and alarm of this terminal (start-up and tests).
void ResetSensorMonitor();
