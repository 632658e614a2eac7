// The backup windows: the reminder shows the last backup's date only when one is known and answers
// the period chosen when OK is pressed; the copy window counts the files.
#include "ui/dialogs/backup/backup_windows.h"

#include <string>
#include <vector>

#include "../dialog_fixture.h"
#include "ui/components/list_box.h"

namespace {

// Reads the dialogs through the top window, since they run inside the calls under test and hand
// out no pointer to their components.
class BackupWindowsTest : public DialogFixture {
  protected:
    // Returns the first list box of the top window, or null when there is no window or no list.
    // The cast relies on the check of Kind just before it.
    static ListBox* TopList() {
        Window* top = TopWindow();
        for (int i = 0; top != nullptr && i < top->components.Count(); ++i)
            if (top->components.Get(i)->Kind() == ComponentKind::ListBox)
                return static_cast<ListBox*>(top->components.Get(i));
        return nullptr;
    }

    ToolkitBackupDialogs dialogs_;
};

TEST_F(BackupWindowsTest, TheReminderAnswersThePeriodChosenWhenOkIsPressed) {
    struct Case {
        std::optional<DayNumber> last;
        int choose;  // -1 leaves the selection as the dialog opened it
        int answer;
        bool shows_date;
    };
    // Without a date and with the selection left alone the answer is 0, the entry selected at
    // opening; choosing index 3 answers 3.
    const Case cases[] = {{std::nullopt, -1, 0, false}, {DateToDay(2026, 3, 9), 3, 3, true}};
    for (const Case& c : cases) {
        std::string title;
        std::vector<std::string> labels;
        // Starts at a value the test does not expect, so a first step that did not run is noticed.
        int selected_at_open = -2;
        ScriptedSteps steps({[&] {
                                 title = TopWindow()->title;
                                 labels = TopLabels();
                                 selected_at_open = TopList()->SelectedCode();
                                 if (c.choose >= 0) TopList()->SetSelectedIndex(c.choose);
                             },
                             [] { Key(28, 13); }});
        // Blocks while the scripted steps run: the first reads the window and may choose, the
        // second presses Enter to close it.
        EXPECT_EQ(dialogs_.AskReminderPeriod(c.last), c.answer);
        EXPECT_EQ(title, "Backup Warning");
        EXPECT_EQ(selected_at_open, 0);
        ASSERT_EQ(labels.size(), 2u);
        // The second label exists in both cases and is empty without a date; 9 March 2026 appears
        // with the day first.
        EXPECT_EQ(labels[1], c.shows_date ? "Last backup: 09/03/2026" : "");
        EXPECT_EQ(TopWindow(), nullptr);
    }
}

TEST_F(BackupWindowsTest, TheCopyWindowShowsTheFileAndTheCountUntilDropped) {
    std::unique_ptr<BackupProgress> progress = dialogs_.OpenProgress("Database Backup");
    ASSERT_NE(TopWindow(), nullptr);
    EXPECT_STREQ(TopWindow()->title, "Database Backup");
    progress->ShowFile(String("files\\data\\orvtmart.000"));
    progress->ShowCount(12);
    EXPECT_EQ(TopLabels(),
              (std::vector<std::string>{"files\\data\\orvtmart.000", "Number of copied files:", "000012"}));
    // Destroying the progress object closes the window; until then it stays on top, with the count
    // 12 shown in six digits.
    progress.reset();
    EXPECT_EQ(TopWindow(), nullptr);
}

}  // namespace
