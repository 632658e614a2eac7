#include "data/files/line_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace {

std::string KeyRecord(const TableDef& def, int32_t code) {
    std::string record(static_cast<size_t>(def.RecordSize()), '\0');
    std::memcpy(record.data(), &code, sizeof code);
    return record;
}

// Every key of the model has its line in the index, and no other key has one.
void ExpectSameLines(const LineIndex& index, const TableDef& def, const std::map<int32_t, int>& model) {
    ASSERT_EQ(index.Count(), static_cast<int>(model.size()));
    for (int32_t code = 0; code <= 40; ++code) {
        const auto found = model.find(code);
        const std::optional<int> line = index.LineOf(KeyRecord(def, code));
        if (found == model.end())
            EXPECT_FALSE(line) << "key " << code;
        else
            EXPECT_EQ(line, found->second) << "key " << code;
    }
}

}  // namespace

// Lines that follow the key order and lines that do not answer alike, through every change, and
// back again after a renumbering puts them in key order.
TEST(LineIndexTest, EveryChangeKeepsEachKeysLineWhetherOrNotLinesFollowTheKeys) {
    const auto def = SampleDef();
    std::mt19937 random(46);
    for (int round = 0; round < 200; ++round) {
        LineIndex index(*def);
        std::map<int32_t, int> model;
        int next_line = 0;
        for (int step = 0; step < 60; ++step) {
            const int32_t code = static_cast<int32_t>(random() % 41);
            const std::string record = KeyRecord(*def, code);
            switch (random() % (round % 2 == 0 ? 4 : 8)) {
                case 0:
                case 1: {
                    // A new key at the end of the file, the way a day's records come.
                    const int line = next_line;
                    const bool added = index.Insert(record, line);
                    EXPECT_EQ(added, model.emplace(code, line).second);
                    if (added) ++next_line;
                    break;
                }
                case 2:
                case 3: {
                    const std::optional<int> line = index.Erase(record);
                    const auto found = model.find(code);
                    ASSERT_EQ(line.has_value(), found != model.end());
                    if (line) {
                        EXPECT_EQ(*line, found->second);
                        model.erase(found);
                    }
                    break;
                }
                case 4:
                case 5: {
                    // A freed line taken again, whatever its place.
                    const int line = static_cast<int>(random() % 100) + 100;
                    bool taken = false;
                    for (const auto& [key, held] : model) taken = taken || held == line;
                    if (taken) break;
                    EXPECT_EQ(index.Insert(record, line), model.emplace(code, line).second);
                    break;
                }
                default: {
                    // Compaction: the lines become the keys' positions, or the reverse of them.
                    const bool reversed = random() % 2 == 0;
                    std::vector<int> new_lines(300, -1);
                    int position = 0;
                    for (auto& [key, line] : model) {
                        const int now = reversed ? static_cast<int>(model.size()) - 1 - position : position;
                        new_lines[static_cast<size_t>(line)] = now;
                        line = now;
                        ++position;
                    }
                    index.Renumber(new_lines);
                    next_line = static_cast<int>(model.size());
                    break;
                }
            }
            ExpectSameLines(index, *def, model);
            if (HasFailure()) return;
        }
    }
}

// A file read in any order: each key keeps its first line, the later lines of a key are given back.
TEST(LineIndexTest, AppendedLinesAreOrderedAndRepeatedKeysDropped) {
    const auto def = SampleDef();
    for (const std::vector<int32_t>& codes :
         {std::vector<int32_t>{1, 2, 3, 4}, std::vector<int32_t>{4, 3, 2, 1},
          std::vector<int32_t>{2, 1, 2, 3, 1}}) {
        LineIndex index(*def);
        std::map<int32_t, int> model;
        std::vector<int> expected_dropped;
        for (int line = 0; line < static_cast<int>(codes.size()); ++line) {
            index.Append(KeyRecord(*def, codes[static_cast<size_t>(line)]), line);
            if (!model.emplace(codes[static_cast<size_t>(line)], line).second)
                expected_dropped.push_back(line);
        }
        std::vector<int> dropped = index.Order();
        std::sort(dropped.begin(), dropped.end());
        EXPECT_EQ(dropped, expected_dropped);
        ExpectSameLines(index, *def, model);
    }
}
