#include "data/tables/db_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Each record filled with bytes of its own, so that two records sharing any byte show.
std::vector<uint8_t> Pattern(int size, int seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
    return bytes;
}

bool Holds(const RecordRef& record, int size, int seed) {
    const std::vector<uint8_t> expected = Pattern(size, seed);
    return record->Size() == size && std::equal(expected.begin(), expected.end(), record.Bytes());
}

// Records of many sizes, the day's sizes among them, the largest past those carved from shared
// blocks: made, half of them freed, made again into the freed places, and every byte of each
// record stays its own.
TEST(DbRecord, RecordsOfEverySizeKeepTheirOwnBytesAsOthersComeAndGo) {
    const int sizes[] = {0, 1, 4, 7, 8, 28, 88, 96, 116, 264, 420, 1023, 1024, 1025, 5000};
    std::vector<RecordRef> records;
    std::vector<std::pair<int, int>> made;  // size and seed of each record
    int seed = 0;
    const auto make = [&](int size) {
        const std::vector<uint8_t> bytes = Pattern(size, ++seed);
        records.push_back(RecordRef::Make(bytes.data(), size));
        made.emplace_back(size, seed);
    };
    for (int round = 0; round < 40; ++round)
        for (int size : sizes) make(size);
    for (size_t i = 0; i < records.size(); i += 2) records[i] = RecordRef();
    for (int round = 0; round < 30; ++round)
        for (int size : sizes) make(size);

    for (size_t i = 0; i < records.size(); ++i) {
        if (!records[i]) continue;
        ASSERT_TRUE(Holds(records[i], made[i].first, made[i].second))
            << "record " << i << " of " << made[i].first;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(records[i].Bytes()) % 8, 0u);
    }
}

TEST(DbRecord, AZeroFilledRecordKeepsItsCountAndFlags) {
    RecordRef record = RecordRef::Make(nullptr, 264);
    for (int i = 0; i < 264; ++i) ASSERT_EQ(record.Bytes()[i], 0) << i;
    EXPECT_EQ(record->Flags(), 0);
    record->SetChanged(true);
    record->SetFlags(record->Flags() | DbRecord::kErased);
    EXPECT_TRUE(record->IsChanged());
    EXPECT_EQ(record->Flags(), DbRecord::kChanged | DbRecord::kErased);
    record->SetChanged(false);
    EXPECT_EQ(record->Flags(), DbRecord::kErased);
    EXPECT_EQ(record->Size(), 264);

    RecordRef second(record.Get());
    EXPECT_TRUE(record->IsShared());
    uint8_t header[4];
    record->WriteHeader(header);
    EXPECT_EQ(header[0], 2);
    EXPECT_EQ(header[1], 0);
    EXPECT_EQ(header[2], DbRecord::kErased);
    EXPECT_EQ(header[3], 0);
    second = RecordRef();
    EXPECT_FALSE(record->IsShared());
}

}  // namespace
