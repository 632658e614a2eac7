// Finding an entry in a list: prefix or containment, in list order.
#include "ui/dialogs/select_dialogs.h"

#include "dialog_fixture.h"
#include "ui/components/list_box.h"

namespace {

class FindInListTest : public DialogFixture {};

TEST_F(FindInListTest, TriesItemsInOrderByPrefixOrContainment) {
    Window window(5, 5, 30, 30, "list");
    ListBox list(&window, 0, 0, 20, 20, "", 0);
    list.AddItem("xaby", 15, 0);
    list.AddItem("abc", 31, 0);
    list.AddItem("Tab\tbed", 47, 0);
    list.SetSelectedIndex(1);
    struct Case {
        const char* search;
        int code;
    } cases[] = {{"ab", 15}, {"ABC", 31}, {"", 31}, {"tabb", 47}, {"XA", 15}};
    for (const Case& c : cases) EXPECT_EQ(FindInList(list, c.search), c.code) << c.search;

    CompositorRunning = false;  // the "Not found" box goes to the console
    EXPECT_EQ(FindInList(list, "zzz"), 31);
}

}  // namespace
