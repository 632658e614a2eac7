/*
 * Drives the help viewer and the help page editor without a user: tests set widgets, call handlers
 * or queue keys, then read widgets and pages back. The viewer keeps a current code and a history,
 * and ShowCurrent fills its widgets from the store, so it follows each move before the next link
 * is taken. The editor works on its own copy of the pages and changes it through commands passed
 * to Handle. Warnings and confirmations go through replaceable prompts that the fixture answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/components/component_fixture.h"
#include "ui/help/help_editor.h"
#include "ui/help/help_prompts.h"
#include "ui/help/help_viewer.h"
#include "ui/input/key_ring.h"
#include "ui/input/user_event.h"
#include "ui/window/toolbar_state.h"

namespace {

// Pages 1..20, each linking to the next one.
HelpStore ChainOfPages() {
    HelpStore store;
    // Page 20 links to 21, which does not exist.
    for (int code = 1; code <= 20; ++code)
        store.HelpPagePut(
            {code, "Page " + std::to_string(code), "Text " + std::to_string(code) + "\r", {code + 1}});
    return store;
}

class HelpDialogsTest : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        // The prompts capture this, so TearDown clears them before the fixture goes away. Warnings
        // are collected and confirmations answered from confirm_answer, which a test can change
        // between commands.
        SetHelpPrompts({nullptr, [this](const char* text) { warnings.push_back(text); },
                        [this](const char*) { return confirm_answer; }});
    }
    void TearDown() override {
        SetHelpPrompts({});
        ComponentFixture::TearDown();
    }
    static std::vector<int32_t> Codes(const ListBox& list) {
        std::vector<int32_t> codes;
        for (const ListBoxItem& item : list.Items()) codes.push_back(item.code);
        return codes;
    }
    std::vector<std::string> warnings;
    bool confirm_answer = true;
};

TEST_F(HelpDialogsTest, ViewerGoesBackThroughTheLastSixteenPagesOnly) {
    HelpStore store = ChainOfPages();
    HelpViewer viewer;
    viewer.Open(1);
    viewer.ShowCurrent(store);
    EXPECT_FALSE(viewer.CanGoBack());
    EXPECT_TRUE(viewer.CanGoTo());
    EXPECT_STREQ(viewer.Title().GetCaption(), "Page 1");
    // Stored text ends its lines with a carriage return; the text field gives a line feed.
    EXPECT_EQ(viewer.Text().GetText(), "Text 1\n");

    // Seventeen moves lead from page 1 to 18 and leave 17 pages behind, one more than the history
    // holds.
    for (int i = 0; i < 17; ++i) {
        viewer.GoToSelectedLink();
        viewer.ShowCurrent(store);
    }
    EXPECT_EQ(viewer.Current(), 18);
    EXPECT_TRUE(viewer.CanGoBack());

    std::vector<int32_t> visited;
    for (int i = 0; i < 17; ++i) {
        viewer.GoBack();
        viewer.ShowCurrent(store);
        visited.push_back(viewer.Current());
    }
    // Pages 17 down to 2; page 1 fell out of the history, so the last presses stay on 2.
    std::vector<int32_t> expected;
    for (int code = 17; code >= 2; --code) expected.push_back(code);
    expected.push_back(2);
    EXPECT_EQ(visited, expected);
    EXPECT_FALSE(viewer.CanGoBack());
}

TEST_F(HelpDialogsTest, ViewerShowsMissingPagesAndLinksWithoutTitles) {
    HelpStore store;
    store.HelpPagePut({5, "Five", "Links to a page that is not there.\r", {77}});
    HelpViewer viewer;
    viewer.Open(5);
    viewer.ShowCurrent(store);
    ASSERT_EQ(viewer.Links().Count(), 1);
    // A row is title, tab and code; a missing page has no title but its link can still be
    // followed.
    EXPECT_STREQ(viewer.Links().GetTextFromIndex(0), "\t77");
    viewer.GoToSelectedLink();
    viewer.ShowCurrent(store);
    EXPECT_EQ(viewer.Text().GetText(), "Help not available.");
    EXPECT_FALSE(viewer.CanGoTo());
    EXPECT_TRUE(viewer.CanGoBack());
}

TEST_F(HelpDialogsTest, EditorStoresFieldsAndRefusesANinthLink) {
    HelpStore store = ChainOfPages();
    HelpEditor editor(store, 3);
    EXPECT_EQ(editor.Available().SelectedCode(), 3);
    editor.Handle(HelpEditor::kLoad);
    EXPECT_EQ(editor.CodeField().GetInt(), 3);
    EXPECT_EQ(editor.TitleField().GetText(), "Page 3");
    EXPECT_EQ(Codes(editor.SeeAlso()), std::vector<int32_t>{4});

    editor.TitleField().SetText("Third page");
    editor.TextField().SetText("One\nTwo");
    // Page 3 already links to 4, so 10 to 16 fill the list to eight and 17 to 19 are refused.
    for (int code = 10; code < 20; ++code) {
        (void)editor.Available().SetSelected(code);
        editor.Handle(HelpEditor::kAddLink);
    }
    (void)editor.Available().SetSelected(4);
    editor.Handle(HelpEditor::kAddLink);  // already linked
    // The title and text typed above are already in the page without a save command, and the line
    // feed has become a carriage return.
    HelpPage page = editor.Pages().HelpPageGet(3);
    EXPECT_EQ(page.title, "Third page");
    EXPECT_EQ(page.text, "One\rTwo");
    EXPECT_EQ(page.links, (std::vector<int32_t>{4, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_STREQ(editor.SeeAlso().GetTextFromIndex(1), "Page 10\t10");

    editor.SeeAlso().SetSelectedIndex(0);
    editor.Handle(HelpEditor::kRemoveLink);
    EXPECT_FALSE(editor.Pages().HelpPageGet(3).LinksTo(4));
    // The caller's pages are untouched until OK.
    EXPECT_EQ(store.HelpPageGet(3).title, "Page 3");
}

TEST_F(HelpDialogsTest, EditorKeepsCodesUniqueAndDeletesOnlyWhenConfirmed) {
    HelpStore store = ChainOfPages();
    HelpEditor editor(store, 2);
    editor.Handle(HelpEditor::kLoad);
    // Refresh brings the button state up to date, so it comes before the check.
    editor.Refresh();
    EXPECT_TRUE(editor.DeleteButton().IsEnabled());

    // Another page's code is refused and the page's own code comes back.
    editor.CodeField().SetInt(5);
    editor.Handle(HelpEditor::kCodeField);
    EXPECT_EQ(warnings, std::vector<std::string>{"Code already in use"});
    EXPECT_EQ(editor.CodeField().GetInt(), 2);
    EXPECT_EQ(editor.Pages().HelpPageGet(5).title, "Page 5");

    confirm_answer = false;
    editor.Handle(HelpEditor::kDelete);
    EXPECT_TRUE(editor.Pages().HelpPageExists(2));

    confirm_answer = true;
    // Deleting also takes the page's code out of other pages' links, here page 1, and sets the
    // code field to 0.
    editor.Handle(HelpEditor::kDelete);
    EXPECT_FALSE(editor.Pages().HelpPageExists(2));
    EXPECT_FALSE(editor.Pages().HelpPageGet(1).LinksTo(2));
    EXPECT_EQ(editor.CodeField().GetInt(), 0);
    editor.Refresh();
    EXPECT_FALSE(editor.DeleteButton().IsEnabled());

    // A new code with nothing loaded starts a new page.
    editor.CodeField().SetInt(900);
    editor.Handle(HelpEditor::kCodeField);
    editor.TitleField().SetText("New");
    editor.Handle(HelpEditor::kOk);
    EXPECT_EQ(editor.Pages().HelpPageGet(900).title, "New");
    EXPECT_EQ(editor.Available().SelectedCode(), 900);
}

}  // namespace

namespace {

TEST_F(HelpDialogsTest, ViewerRunsOnKeysAndConsumesTheEscape) {
    HelpStore store = ChainOfPages();
    // A value that Run has to leave as it found it, checked after the loop.
    IdleLogoutTimer().length = 500;
    PendingToolbarCommand = kToolbarNone;
    // Keys left from earlier tests would be read before the ones queued here.
    ClearKeysAndState();
    PushKey(kKeyF1, 0);         // the go-to button: page 2
    PushKey(kKeyF1, 0);         // page 3
    PushKey(kKeyBackspace, 8);  // "Anterior": page 2
    // Escape has to come last, as it closes the viewer and ends Run; the keys are queued
    // beforehand because Run does not return until then.
    PushKey(kKeyEsc, 27);
    HelpViewer viewer;
    viewer.Run(store, 1);
    EXPECT_EQ(viewer.Current(), 2);
    EXPECT_EQ(PendingToolbarCommand, kToolbarNone);
    EXPECT_EQ(IdleLogoutTimer().length, 500);
    EXPECT_FALSE(viewer.Dialog().shown);
    IdleLogoutTimer().length = 0;
    ClearKeysAndState();
}

}  // namespace
