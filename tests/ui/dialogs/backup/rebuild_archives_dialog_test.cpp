// The rebuild of document archives from its dialog: the days come from the export folder, the "To"
// day follows the "From" day, a typed path must be an existing folder, and the rebuild writes the
// chosen days into it.
#include "ui/dialogs/backup/rebuild_archives_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "../dialog_fixture.h"
#include "data/access/access_checks.h"
#include "data/catalogue/parameter_records.h"
#include "data/exchange/doc_archives.h"
#include "foundation/settings/terminal_identity.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"

namespace {

class RebuildArchivesDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        for (const char* path : {"files", "files/export", "out"}) mkdir(path, 0755);
        for (const char* day : {"260311", "260309", "260310"})
            TempFolder::Write(folder_ / ("files/export/x" + std::string(day) + "0.002"), "day");
        saved_terminal_ = ThisTerminal.number;
        ThisTerminal.number = 1;
        // The maintenance override grants the right to see past days.
        ParamRecord everything{};
        CopyText(everything.tipo, "MNTTOT");
        everything.valor = 1;
        tables_.Put(everything);
        SetMaintenanceMode(true);
        SetDayArchiveWriter([this](DayNumber day, const String& folder) {
            written_.emplace_back(day, std::string(folder.View()));
        });
    }
    void TearDown() override {
        SetDayArchiveWriter(nullptr);
        SetMaintenanceMode(false);
        ThisTerminal.number = saved_terminal_;
        ASSERT_EQ(chdir(previous_), 0);
        DialogFixture::TearDown();
    }

    template <class Kind>
    static Kind* Top(int code) {
        return static_cast<Kind*>(TopWindow()->FindComponentByCode(code));
    }
    static std::vector<std::function<void()>> Tap(int code) {
        auto at = [code](int buttons) {
            Component* c = TopWindow()->FindComponentByCode(code);
            SetPointerState((c->x1 + c->x2) / 2, (c->y1 + c->y2) / 2, buttons, false);
        };
        // The button waits for the release itself; the step after it runs once the press is over.
        return {[at] { at(1); }, [at] { at(0); }, [] {}};
    }

    // The text of the warning on top, or the title of the window there instead.
    static void Remember(std::vector<std::string>& seen) {
        std::vector<std::string> labels = TopLabels();
        seen.push_back(labels.empty() ? std::string(TopWindow()->title) : labels[0]);
    }

    TempFolder folder_;
    char previous_[4096];
    int saved_terminal_ = 0;
    SiteTables tables_;
    std::vector<std::pair<DayNumber, std::string>> written_;
};

TEST_F(RebuildArchivesDialogTest, ATypedPathMustBeAFolderAndTheChosenDaysAreRebuiltIntoIt) {
    std::vector<std::string> from_days, warnings;
    bool path_enabled_at_open = true;
    const std::string typed = folder_.Path() + "/out/";
    std::vector<std::function<void()>> steps = {[&] {
        ListBox* from = Top<ListBox>(2);
        for (const ListBoxItem& item : from->Items()) from_days.emplace_back(item.text);
        path_enabled_at_open = Top<Edit>(6)->IsEnabled();
        from->SetSelectedIndex(1);
        Top<ListBox>(3)->SetSelectedIndex(0);
        Top<ListBox>(4)->SetSelected(-2);
    }};
    auto add = [&](std::vector<std::function<void()>> more) {
        steps.insert(steps.end(), more.begin(), more.end());
    };
    add(Tap(0));
    add({[&] { Remember(warnings); }, [&] { clock_.AdvanceMs(1000); }, [] { Key(28, 13); }});
    add({[&] { Top<Edit>(6)->SetText(typed.c_str()); }});
    add(Tap(0));
    add({[&] { Remember(warnings); }, [&] { clock_.AdvanceMs(1000); }, [] { Key(28, 13); }});
    add({[] { Key(kKeyEsc, 27); }});
    ScriptedSteps script(steps);
    RebuildArchivesDialog();

    EXPECT_EQ(from_days, (std::vector<std::string>{"2026/03/09  MON", "2026/03/10  TUE", "2026/03/11  WED"}));
    EXPECT_FALSE(path_enabled_at_open);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid path", "Rebuilding completed"}));
    // "To" was put back at "From": one day, into the typed folder in program form.
    String expected = String(typed.c_str()).Replace("/", "\\");
    expected = expected.Mid(0, expected.Length() - 1);
    ASSERT_EQ(written_.size(), 1u);
    EXPECT_EQ(written_[0].first, DateToDay(2026, 3, 10));
    EXPECT_EQ(written_[0].second, std::string(expected.View()));
    EXPECT_EQ(TopWindow(), nullptr);
}

TEST_F(RebuildArchivesDialogTest, AwayFromTheMasterOnlyAWarningIsShown) {
    ThisTerminal.number = 2;
    std::vector<std::string> labels;
    ScriptedSteps script(
        {[&] { labels = TopLabels(); }, [&] { clock_.AdvanceMs(1000); }, [] { Key(28, 13); }});
    RebuildArchivesDialog();
    EXPECT_EQ(labels, (std::vector<std::string>{"This plugin can only run on the server"}));
    EXPECT_TRUE(written_.empty());
}

}  // namespace
