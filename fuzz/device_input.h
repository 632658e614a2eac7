#pragma once
// What the device targets share: a driver mounted on the device rig's scripted port, under its fake
// clock, is fed what a device might send. An input is the type id of the device it is meant for (4
// bytes, lowest first), then records: a length byte, that many bytes sent toward the driver, and the
// pause that follows in tens of milliseconds. An id the target does not know picks one of its
// devices by its value. The rig tests write their answers in this form when ORVANTO_RIG_SEEDS names
// a folder, which gives the seeds in fuzz/corpus/devices/.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "support/device_rig.h"

// The clock an input may move on in all, so that a run of pauses cannot make one input slow.
inline constexpr int64_t kMaxInputMilliseconds = 120000;

struct DeviceInput {
    uint32_t type_id = 0;
    std::span<const uint8_t> records;
};

inline DeviceInput ReadDeviceInput(const uint8_t* data, size_t size) {
    DeviceInput input;
    if (size < 4) return input;
    input.type_id = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                    static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    input.records = {data + 4, size - 4};
    return input;
}

// The row of the table whose type id is the input's, else the one its value picks.
template <typename Row, size_t N>
const Row& ChooseDevice(const Row (&rows)[N], uint32_t type_id) {
    for (const Row& row : rows)
        if (row.type_id == type_id) return row;
    return rows[type_id % N];
}

// Sends the records to the driver, moving the clock on after each; then lets the driver's timers
// run out. after is called between records (a target that starts an operation again, say).
template <typename After>
void PlayRecords(DeviceRig& rig, std::span<const uint8_t> records, After after) {
    int64_t spent = 0;
    size_t at = 0;
    while (at < records.size()) {
        const size_t length = std::min<size_t>(records[at], records.size() - at - 1);
        rig.Answer({reinterpret_cast<const char*>(records.data() + at + 1), length});
        at += 1 + length;
        const int64_t pause = at < records.size() ? records[at++] * int64_t{10} : 0;
        const int64_t step = std::min(pause, kMaxInputMilliseconds - spent);
        rig.Advance(std::max<int64_t>(step, 2));
        spent += step;
        (void)rig.TakeSent();
        after();
    }
    rig.Advance(std::max<int64_t>(0, std::min<int64_t>(3000, kMaxInputMilliseconds - spent)));
    (void)rig.TakeSent();
}

inline void PlayRecords(DeviceRig& rig, std::span<const uint8_t> records) {
    PlayRecords(rig, records, [] {});
}
