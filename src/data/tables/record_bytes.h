#pragma once
// Unaligned reads and writes of the 4-byte integers and 8-byte doubles inside record bytes (records
// align doubles to 4, which a plain double pointer may not assume).
#include <cstdint>
#include <cstring>

inline int32_t IntAt(const uint8_t* record, int offset) {
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline double DoubleAt(const uint8_t* record, int offset) {
    double value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline void PutInt(uint8_t* record, int offset, int32_t value) {
    std::memcpy(record + offset, &value, sizeof value);
}

inline void PutDouble(uint8_t* record, int offset, double value) {
    std::memcpy(record + offset, &value, sizeof value);
}
