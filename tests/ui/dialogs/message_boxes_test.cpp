// The message boxes driven through the dialog loop, and the queue of buffered messages.
#include "ui/dialogs/message_boxes.h"

#include <string>

#include "dialog_fixture.h"
#include "foundation/messages/message_queue.h"
#include "ui/components/button.h"
#include "ui/dialogs/error_type_names.h"

namespace {

// Runs the message boxes inside their own waiting loops and checks what a user would see and which
// answer comes back. A box call blocks until the box closes, so a test installs its steps first;
// the steps press keys, move the fake clock and record the open windows, and the expectations
// follow once the call returns. Later tests cover the message queue, whose boxes open from within
// another wait, and the scopes that send messages to an outside caller instead of the screen.
// Window list, queue and box links are global, so tests that change the links or leave messages
// tidy up after themselves.
class MessageBoxTest : public DialogFixture {};

TEST(ErrorTypeNames, KnownCodesHaveTheirNamesAndOthersNone) {
    EXPECT_STREQ(ErrorTypeName(ErrorType::File), "File Error");
    EXPECT_STREQ(ErrorTypeName(ErrorType::Stream), "Disk Error");
    EXPECT_STREQ(ErrorTypeName(ErrorType::Reservations), "Reservations");
    // A code outside the table gives an empty string, not a null pointer: EXPECT_STREQ tells the
    // two apart.
    EXPECT_STREQ(ErrorTypeName(static_cast<ErrorType>(4242)), "");
}

TEST_F(MessageBoxTest, WarningWrapsCutsAtTwentyLinesAndClosesOnOk) {
    std::string text;
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "|";
    std::vector<std::string> shown;
    int height = 0;
    ScriptedSteps steps({[&] {
        shown = TopLabels();
        height = TopWindow()->height;
        Key(kKeyEnter, 13);
    }});
    WarningBox(text.c_str());
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.front(), "line 0");
    EXPECT_EQ(shown.back(), "line 19");
    EXPECT_GT(height, 3 * 20) << "sized for all 20 lines";
    EXPECT_TRUE(WindowList.IsEmpty());
}

TEST_F(MessageBoxTest, BlankWarningOpensNoWindow) {
    // A step runs while something waits, so reaching this one proves that a window opened.
    ScriptedSteps steps({[] { ADD_FAILURE() << "a window waited"; }});
    WarningBox(" \t ");
    EXPECT_TRUE(WindowList.IsEmpty());
}

TEST_F(MessageBoxTest, ConfirmAnswersTheButtonPressed) {
    // The key is put in before Confirm is called and answers the box as soon as it waits. Enter
    // gives true, Escape false, and a null title is accepted.
    Key(kKeyEnter, 13);
    EXPECT_TRUE(Confirm("Go on?", nullptr));
    Key(kKeyEsc, 27);
    EXPECT_FALSE(Confirm("Go on?", "Question"));
    EXPECT_TRUE(WindowList.IsEmpty());
}

TEST_F(MessageBoxTest, ErrorIgnoresAnEarlyContinueAndShowsOneTextOnce) {
    int nested = -1;
    size_t windows_during = 0;
    bool open_during = false;
    ScriptedSteps steps({
        [&] { Key(kKeyEnter, 13); },  // within half a second: not taken
        [&] {
            // The count is taken after the early Enter and before the nested call, so 1 means that
            // the first box survived the key. The nested call repeats the same type and text and
            // must come back with 0 without a second box.
            windows_during = WindowList.Count();
            open_during = ErrorBoxOpen();
            nested = ErrorBox(ErrorType::File, "disk full");
        },
        [&] { clock_.AdvanceMs(1000); },
        [&] { Key(kKeyEnter, 13); },
    });
    EXPECT_EQ(ErrorBox(ErrorType::File, "disk full"), 0);
    EXPECT_EQ(windows_during, 1u) << "the early Enter did not close the box";
    EXPECT_TRUE(open_during);
    EXPECT_EQ(nested, 0);
    EXPECT_FALSE(ErrorBoxOpen());
    EXPECT_TRUE(WindowList.IsEmpty());
}

TEST_F(MessageBoxTest, ErrorHelpOpensThePageOfItsType) {
    int page = 0;
    // The third link is the help page; it receives the error type as an int.
    SetMessageBoxLinks({nullptr, nullptr, [&](int type) { page = type; }});
    ScriptedSteps steps({[] { Key(59); }, [&] { clock_.AdvanceMs(1000); }, [] { Key(kKeyEnter, 13); }});
    EXPECT_EQ(ErrorBox(ErrorType::Network, "no link"), 0);
    EXPECT_EQ(page, 73);
    // The lambda holds a reference to the local page, so the links must be emptied before the test
    // returns.
    SetMessageBoxLinks({});
}

TEST_F(MessageBoxTest, ErrorEscapeClosesOnlyAfterFifteenSecondsAndRestoresTheIdleLogout) {
    // 500 is just a recognisable value: the box may change the timer while it is open, but must
    // put this length back.
    IdleLogoutTimer().length = 500;
    size_t after_first_escape = 0;
    ScriptedSteps steps({
        [] { Key(kKeyEsc, 27); },
        [&] { after_first_escape = WindowList.Count(); },
        [&] { clock_.AdvanceMs(16000); },
        [] { Key(kKeyEsc, 27); },
    });
    EXPECT_EQ(ErrorBox(ErrorType::Internal, "oops"), 0);
    // One window after the first Escape shows that the key was refused. The clock then moves 16000
    // ms, past the fifteen seconds, and the second Escape is taken.
    EXPECT_EQ(after_first_escape, 1u);
    EXPECT_EQ(PendingToolbarCommand, kToolbarNone);
    EXPECT_EQ(IdleLogoutTimer().length, 500);
    EXPECT_FALSE(IdleLogoutTimer().fired);
}

TEST_F(MessageBoxTest, ErrorsAndWarningsWithoutGraphicsReturnAtOnce) {
    CompositorRunning = false;
    ScriptedSteps steps({[] { ADD_FAILURE() << "a window waited"; }});
    EXPECT_EQ(ErrorBox(ErrorType::Printer, "paper out"), 0);
    WarningBox("Employee has not clocked-in.");
    EXPECT_TRUE(WindowList.IsEmpty());
}

TEST_F(MessageBoxTest, QueuedMessagesOpenInOrderEachOnTopOfTheLast) {
    QueueWarning("A");
    QueueWarning("B");
    QueueError(ErrorType::Devices, "C");
    StartBufferedDialogs();
    std::vector<std::vector<std::string>> seen;
    auto look = [&] { seen.push_back(TopLabels()); };
    // The boxes nest: B opens from within A's wait and C from within B's, so they close as C, B,
    // A. The clock moves once, before the first Enter, because the error box C refuses early keys;
    // the warnings B and A close without a delay.
    ScriptedSteps steps({[] {}, look, [&] { clock_.AdvanceMs(1000); }, [] { Key(kKeyEnter, 13); }, look,
                         [] { Key(kKeyEnter, 13); }, look, [] { Key(kKeyEnter, 13); }});
    EXPECT_TRUE(ShowNextBufferedMessage(nullptr));
    StopBufferedDialogs();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"Devices", "C"})) << "C opened on top of B on top of A";
    EXPECT_EQ(seen[1], std::vector<std::string>{"B"});
    EXPECT_EQ(seen[2], std::vector<std::string>{"A"});
    // With the queue empty the call reports that it had nothing to show.
    EXPECT_FALSE(ShowNextBufferedMessage(nullptr));
}

// A printer's receipt window, posted for the idle moment by the same step that queued the error.
void OpenReceiptWindow(void*) {
    Window receipt(0, 0, 30, 30, "Receipt");
    Button close(&receipt, 1, 1, 10, 6, "Close", 0, -1, kKeyEnter);
    // The receipt runs its own event loop inside the idle call, so the wait that started the call
    // resumes after this window has closed.
    while (Window::DoEvents(&receipt, 0, 0, 0) != 0) {
    }
    receipt.hide();
}

TEST_F(MessageBoxTest, AQueuedErrorOpensAboveTheWindowPostedWithIt) {
    QueueError(ErrorType::Access, "Must configure a system printer for the terminal.");
    ASSERT_TRUE(PostIdleCall(&OpenReceiptWindow, nullptr));
    StartBufferedDialogs();
    std::vector<std::string> order;
    auto look = [&] {
        order.clear();
        // The list runs from the bottom window to the top one, so the last title belongs to the
        // box in front.
        for (int i = 0; i < WindowList.Count(); ++i) order.emplace_back(WindowList.Get(i)->title);
    };
    // The first Enter closes the error box, the second the receipt below it, and Escape ends the
    // outer wait.
    ScriptedSteps steps({[] {}, look, [&] { clock_.AdvanceMs(1000); }, [] { Key(kKeyEnter, 13); },
                         [] { Key(kKeyEnter, 13); }, [] { Key(kKeyEsc, 27); }});
    // The wait of the screen below: it runs the box and the posted window, then takes the last key.
    (void)WaitUserEvent(kWaitKey, 0);
    StopBufferedDialogs();
    EXPECT_EQ(order, (std::vector<std::string>{"Receipt", "Error Message"})) << "the box is on top";
    EXPECT_FALSE(IdleCallQueued());
    EXPECT_EQ(BufferedMessageCount(), 0u);
    EXPECT_TRUE(WindowList.IsEmpty());
}

TEST_F(MessageBoxTest, AnOutsideCallsErrorsGoToItsCallerAndTheTillKeepsItsOwn) {
    ClearBufferedMessages();
    {
        // While this object lives, errors and warnings are collected in it. Even a direct ErrorBox
        // returns 0 without opening a window.
        OutsideCallMessages call("XML-RPC");
        ScriptedSteps steps({[] { ADD_FAILURE() << "a box opened on the till"; }});
        QueueError(ErrorType::Database, "Unknown table x");
        EXPECT_EQ(ErrorBox(ErrorType::Syntax, "Missing )"), 0);
        QueueWarning("Late");
        {
            // What the scheduler runs meanwhile is the till's own work.
            TillMessages till;
            // The inner scope sends messages to the till's queue again, so this one is missing
            // from the call's text and is still queued at the end.
            QueueError(ErrorType::Printer, "paper out");
            // ... and the queued box waits until the call has its answer.
            EXPECT_FALSE(ShowNextBufferedMessage(nullptr));
        }
        EXPECT_FALSE(ShowNextBufferedMessage(nullptr));
        {
            OutsideCallMessages inner("XML-RPC Query");
            QueueError(ErrorType::Database, "Bad field");
            // A nested call collects for itself: "Bad field" appears here and not in the outer
            // call's text below.
            EXPECT_EQ(inner.ErrorText(), "Bad field");
        }
        // The text joins the errors with "; " and leaves out the warning "Late", which still
        // counts among the three messages.
        EXPECT_EQ(call.ErrorText(), "Unknown table x; Missing )");
        EXPECT_EQ(call.Messages().size(), 3u);
        EXPECT_TRUE(WindowList.IsEmpty());
    }
    ASSERT_EQ(BufferedMessageCount(), 1u);
    EXPECT_EQ(TakeBufferedMessage()->text, "paper out");
    // Once the call has ended the till's messages are queued again.
    QueueWarning("After");
    EXPECT_EQ(BufferedMessageCount(), 1u);
    ClearBufferedMessages();
}

TEST_F(MessageBoxTest, StopDiscardsWhatIsQueued) {
    QueueWarning("left over");
    StartBufferedDialogs();
    StopBufferedDialogs();
    EXPECT_EQ(BufferedMessageCount(), 0u);
    // Stopping also takes the process off the scheduler, besides emptying the queue.
    EXPECT_EQ(FindProcess(&ShowNextBufferedMessage, nullptr), nullptr);
}

}  // namespace
