// The card-reader set-up dialogs: self-configuration marks the formats that recognised a read and
// puts the terminal's formats and filter back; the help of a format closes with escape.
#include "ui/dialogs/card_reader_dialogs.h"

#include <memory>

#include "data/params/applied_parameters.h"
#include "dialog_fixture.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/input/card_data.h"
#include "ui/input/card_wedge.h"

namespace {

// Loads two definitions, 3 and 7, but puts only 3 into the terminal's formats, so a test can tell
// the terminal's choice from all that is loaded. Wedges, parameters and card data are global, and
// TearDown empties them.
class CardReaderDialogsTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        for (int n : {3, 7}) {
            auto wedge = std::make_unique<CardWedge>();
            wedge->name = String::Format("Reader %d", n);
            wedge->help[0] = "Swipe the card";
            SetCardWedge(n, std::move(wedge));
        }
        CurrentParameters().card_formats = {3};
        ClearCardData();
    }
    void TearDown() override {
        SetCardWedge(3, nullptr);
        SetCardWedge(7, nullptr);
        CurrentParameters().card_formats.clear();
        ClearCardData();
        DialogFixture::TearDown();
    }

    // The text of the first edit field of the top window, or an empty string when there is none.
    static String TopReadout() {
        Window* top = TopWindow();
        for (int i = 0; top != nullptr && i < top->components.Count(); ++i)
            if (top->components.Get(i)->Kind() == ComponentKind::Edit)
                return static_cast<Edit*>(top->components.Get(i))->GetText();
        return String();
    }
};

// Reader 3 is marked at the start, but the card is read by format 7. Pressing Enter therefore
// moves the mark from 3 to 7 in the list, while the terminal's own formats go back to {3}: the
// result stays in the marks.
TEST_F(CardReaderDialogsTest, SelfConfigurationMarksTheFormatsThatReadAndRestoresTheTerminal) {
    Window owner(0, 0, 40, 30, "formats");
    ListBox formats(&owner, 0, 0, 30, 20, "", 0);
    formats.SetType(kListChecks);
    owner.show(false);
    formats.AddItem("Reader 3", 63, 0);
    formats.AddItem("Reader 7", 127, 0);
    formats.SetMarkByCode(63, true);
    std::vector<int> during;
    // Starts as true, so the false expected below can come only from the first step having seen
    // the filter off.
    bool filtering_during = true;
    String readout;
    ScriptedSteps steps({[&] {
                             during = CurrentParameters().card_formats;
                             filtering_during = CardInputFiltering;
                             // The data is put in place before the event is signalled. The readout
                             // is taken in a step of its own, which gives the dialog a chance to
                             // handle the read in between.
                             InjectCardData("4711", kCardBarCode, 7);
                             SignalCardEvent();
                         },
                         [&] { readout = TopReadout(); }, [] { Key(28, 13); }});
    SelfConfigureCardReaders(formats);
    EXPECT_EQ(during, (std::vector<int>{3, 7})) << "every loaded definition, in number order";
    EXPECT_FALSE(filtering_during);
    EXPECT_EQ(readout, String("1: 4711"));
    EXPECT_FALSE(formats.GetMarkByCode(63));
    EXPECT_TRUE(formats.GetMarkByCode(127));
    EXPECT_EQ(CurrentParameters().card_formats, (std::vector<int>{3}));
    EXPECT_TRUE(CardInputFiltering);
    // The dialog has closed and the owner, which holds the list, is on top again.
    EXPECT_EQ(TopWindow(), &owner);
}

TEST_F(CardReaderDialogsTest, CancelLeavesTheMarksAndTheHelpClosesWithEscape) {
    Window owner(0, 0, 40, 30, "formats");
    ListBox formats(&owner, 0, 0, 30, 20, "", 0);
    formats.SetType(kListChecks);
    owner.show(false);
    formats.AddItem("Reader 3", 63, 0);
    formats.SetMarkByCode(63, true);
    // A read is waiting when Escape is pressed, and still neither the mark nor the terminal's
    // formats change.
    ScriptedSteps cancel({[] { InjectCardData("4711", kCardBarCode, 7); }, [] { Key(kKeyEsc, 27); }});
    SelfConfigureCardReaders(formats);
    EXPECT_TRUE(formats.GetMarkByCode(63));
    EXPECT_EQ(CurrentParameters().card_formats, (std::vector<int>{3}));

    std::string title;
    // The first script is still registered here, but its steps are used up, so it does nothing
    // while this one drives the help window.
    ScriptedSteps escape({[&] { title = TopWindow()->title; }, [] { Key(kKeyEsc, 27); }});
    ShowCardFormatHelp(7);
    EXPECT_EQ(title, "Reader 7");
    // Escape closes the help without leaving a toolbar command behind for the next window.
    EXPECT_EQ(PendingToolbarCommand, kToolbarNone);
    ShowCardFormatHelp(5);  // not loaded: nothing opens
    ShowCardFormatHelp(-1);
    EXPECT_EQ(TopWindow(), &owner);
}

}  // namespace
