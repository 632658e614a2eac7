#pragma once
// A shown window with one list box, and the list's rows as plain values to compare.
#include <ostream>
#include <string>
#include <vector>

#include "../components/component_fixture.h"
#include "foundation/messages/message_queue.h"
#include "ui/components/list_box.h"

struct ListRow {
    std::string text;
    int code;
    int colour;
    bool operator==(const ListRow&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const ListRow& row) {
    return out << '{' << row.text << ", " << row.code << ", " << row.colour << '}';
}

inline std::vector<ListRow> Rows(const ListBox& list) {
    std::vector<ListRow> rows;
    for (const ListBoxItem& item : list.Items())
        rows.push_back({item.text, item.code, item.flags & kItemColourMask});
    return rows;
}

class ListFixture : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        ClearBufferedMessages();
        window_.Init(2, 2, 60, 40, "lists");
        window_.show(false);
        list_.Init(&window_, 0, 0, 50, 30, "", 1);
    }

    Window window_;
    ListBox list_;
};
