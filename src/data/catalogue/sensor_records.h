#pragma once
// Beverage dispensers and wireless sensors. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// orvtbev: Drinks paid for and not yet poured.
#define BEVERAGE_CREDIT_RECORD_FIELDS(F)                                       \
    F(device, 'N', 2, 0, kKey, kNoRelation, "the dispenser's instance number") \
    F(classe, 'N', 1, 0, kKey, kNoRelation, "a product's `class`")             \
    F(qtd, 'N', 4, 3, kData, kNoRelation, "credits; negative when extra credits were used")
ORVANTO_RECORD(BeverageCreditRecord, "orvtbev", BEVERAGE_CREDIT_RECORD_FIELDS)
#undef BEVERAGE_CREDIT_RECORD_FIELDS

// sensor: The wireless sensors.
#define SENSOR_RECORD_FIELDS(F)                                                               \
    F(code, 'N', 6, 0, kKey, kNoRelation, "next number of the table")                         \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")                                           \
    F(serial, 'N', 10, 0, kData, kNoRelation, "activation code that the transceiver reports") \
    F(areacode, 'N', 6, 0, kData, Refers("sensorarea", "code"), "0 for none")                 \
    F(state, 'N', 1, 0, kData, kNoRelation, "0 enabled, 1 disabled")
ORVANTO_RECORD(SensorRecord, "sensor", SENSOR_RECORD_FIELDS)
#undef SENSOR_RECORD_FIELDS

// sensorarea: Control areas that group the sensors.
#define SENSOR_AREA_RECORD_FIELDS(F)                                  \
    F(code, 'N', 6, 0, kKey, kNoRelation, "next number of the table") \
    F(name, 'C', 40, 0, kData, kNoRelation, "name")
ORVANTO_RECORD(SensorAreaRecord, "sensorarea", SENSOR_AREA_RECORD_FIELDS)
#undef SENSOR_AREA_RECORD_FIELDS

// arealimit: Alarm limits of a control area.
#define AREA_LIMIT_RECORD_FIELDS(F)                                             \
    F(areacode, 'N', 6, 0, kKey, Refers("sensorarea", "code"), "")              \
    F(type, 'N', 3, 0, kKey, kNoRelation, "0 temperature, 1 light, 2 humidity") \
    F(minimum, 'N', 7, 2, kData, kNoRelation, "lower limit")                    \
    F(maximum, 'N', 7, 2, kData, kNoRelation, "upper limit")
ORVANTO_RECORD(AreaLimitRecord, "arealimit", AREA_LIMIT_RECORD_FIELDS)
#undef AREA_LIMIT_RECORD_FIELDS

// measure: One record per sensor, reading type and quarter of an hour.
#define MEASURE_RECORD_FIELDS(F)                                                              \
    F(sensorcode, 'N', 6, 0, kKey, Refers("sensor", "code"), "")                              \
    F(devicecode, 'N', 10, 0, kKey, kNoRelation, "the sensor's `serial`; also called serial") \
    F(areacode, 'N', 6, 0, kKey, Refers("sensorarea", "code"), "")                            \
    F(timestamp, 'N', 10, 0, kKey, kNoRelation, "end of the period")                          \
    F(type, 'N', 3, 0, kKey, kNoRelation, "as in `arealimit`")                                \
    F(value, 'N', 7, 2, kData, kNoRelation, "average of the period")                          \
    F(count, 'N', 6, 0, kData, kNoRelation, "number of readings")                             \
    F(min_limit, 'N', 7, 2, kData, kNoRelation, "the area's lower limit then, 0 without one") \
    F(max_limit, 'N', 7, 2, kData, kNoRelation, "its upper limit")                            \
    F(min_value, 'N', 7, 2, kData, kNoRelation, "smallest reading")                           \
    F(max_value, 'N', 7, 2, kData, kNoRelation, "largest reading")
ORVANTO_RECORD(MeasureRecord, "measure", MEASURE_RECORD_FIELDS)
#undef MEASURE_RECORD_FIELDS
