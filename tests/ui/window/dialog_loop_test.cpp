// The dialog loop driven by keys in the ring and touches that a scheduler process makes, as a
// touch screen would, while the loop waits.
#include "ui/window/dialog_loop.h"

#include <functional>

#include "data/access/current_employee.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/window/toolbar_state.h"
#include "window_fixture.h"

namespace {

// Runs one step every 10 ms of the fake clock while the loop waits.
class ScriptedInput {
  public:
    // Registers this object's address with the scheduler, after the steps are in place. The first
    // step runs once the loop waits and the clock moves on, not here.
    explicit ScriptedInput(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        RegisterProcess("Scripted input", &Step, this, kRunsWhenRestricted);
        SetProcessPeriod(&Step, this, 10);
    }
    // Steps not yet run are dropped and the pointer let go.
    ~ScriptedInput() {
        // Function and context together identify the process. Left registered, it would be called
        // with a pointer to a destroyed object.
        UnregisterProcess(&Step, this);
        ClearPointerQueue();
    }
    // The scheduler holds the address of this one object, so a copy would not be registered, yet
    // its destructor would still run.
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // A touch at (x, y) and its release.
    static std::vector<std::function<void()>> Tap(int x, int y) {
        // Press and release are separate steps, so the loop gets to see the pointer down before it
        // goes up.
        return {[x, y] { SetPointerState(x, y, 1, false); }, [x, y] { SetPointerState(x, y, 0, false); }};
    }

  private:
    // A static function, since the scheduler takes a plain function and a context pointer. It
    // returns false once the steps are used up. The index moves on before the step is called, so a
    // step that lets the scheduler run again does not repeat itself.
    static bool Step(void* context) {
        auto* self = static_cast<ScriptedInput*>(context);
        if (self->next_ >= self->steps_.size()) return false;
        self->steps_[self->next_++]();
        return true;
    }
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
};

// A list box that knows codes 10, 20 and 30.
class CodeList : public Box, public ControlList {
  public:
    using Box::Box;
    bool SelectCode(int wanted) override {
        // An unknown code leaves the earlier selection as it was; the false result tells the loop
        // to keep the focus where it is.
        if (wanted != 10 && wanted != 20 && wanted != 30) return false;
        selected = wanted;
        return true;
    }
    void SelectAtOrAfter(const char* text) override { prefix = text; }
    int selected = -1;
    std::string prefix;
};

class DialogLoopTest : public WindowFixture {
  protected:
    // Keys, pointer, toolbar command, card events and logout timer live outside the fixture, so
    // what one test leaves there would otherwise steer the next one's loop.
    void SetUp() override {
        WindowFixture::SetUp();
        ClearKeysAndState();
        ClearPointerQueue();
        ResetUserEventState();
        PendingToolbarCommand = kToolbarNone;
        ForcedCardEvents() = 0;
        IdleLogoutTimer() = {};
        SetCurrentEmployee(0, false);
    }
    void TearDown() override {
        // The links may hold lambdas that refer to a test's local variables, which are gone by
        // now, so they are removed before anything can call them.
        SetDialogLoopLinks({});
        ClearKeys();
        WindowFixture::TearDown();
    }
    // The middle of the cell keeps a touch clear of the borders, whatever the cell size.
    static int CellCentreX(int column) { return CellX(column) + CellWidth / 2; }
    static int CellCentreY(int row) { return CellY(row) + CellHeight / 2; }

    FakeClock clock_;
};

TEST_F(DialogLoopTest, ToolbarHotkeysEndTheDialogOnlyWhenTheToolbarMay) {
    Window window(5, 5, 30, 20, "toolbar");
    Box box(window, 0, 0, 4, 2, 10, 5);
    PushKeyRaw(67, 0);  // F9
    // The arguments after the window are the toolbar switch, the key mode and a timeout in
    // milliseconds, where 0 waits without limit. The result is the code of the component that
    // ended the loop, or -1.
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), -1);
    EXPECT_EQ(PendingToolbarCommand, 3);

    // Set to another command first, so that kToolbarNone afterwards shows that the loop resets it
    // on entry.
    PendingToolbarCommand = 4;
    PushKeyRaw(67, 0);
    EXPECT_EQ(Window::DoEvents(&window, 0, 2, 0), -1);
    EXPECT_EQ(PendingToolbarCommand, kToolbarNone) << "with toolbar 0 the window sees the key";
    EXPECT_EQ(PeepKey().code, 67) << "and hands it back in mode 2";
    // The key handed back is still in the ring and would be the first thing the next call reads.
    ClearKeys();

    box.hotkey = 67;  // a component's hotkey wins over the toolbar
    PushKeyRaw(67, 0);
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 5);
    EXPECT_EQ(box.last_key, 1);

    PushKeyRaw(kKeyEsc, 27);
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), -1);
    EXPECT_EQ(PendingToolbarCommand, kToolbarEscape);
}

// Each mode returns one kind of key to the caller: 2 the letter, 1 the digit and 3 the space. The
// loop ends with -1 and the key can be taken from the ring again.
TEST_F(DialogLoopTest, ModesHandKeysBack) {
    Window window(5, 5, 30, 20, "modes");
    Box box(window, 0, 0, 4, 2, 10, 5);
    PushKeyRaw(0x1E, 'a');
    EXPECT_EQ(Window::DoEvents(&window, 1, 2, 0), -1);
    EXPECT_EQ(Keys().Take().character, 'a');
    PushKeyRaw(0x02, '1');
    EXPECT_EQ(Window::DoEvents(&window, 1, 1, 0), -1);
    EXPECT_EQ(Keys().Take().character, '1');
    PushKeyRaw(kKeySpace, ' ');
    EXPECT_EQ(Window::DoEvents(&window, 1, 3, 0), -1);
    EXPECT_EQ(Keys().Take().code, kKeySpace);
    // Still 0 after the space in mode 3: a key that is handed back must not press the focused
    // component as well.
    EXPECT_EQ(box.presses, 0);
    // Space presses the focused component (its space target when it has one).
    Box target(window, 10, 0, 4, 2, 10, 8, false, kEnabled | kVisible);
    // The target is enabled and visible but not focusable, so its code 8 can only come from the
    // focused box passing the press on.
    box.space_target = &target;
    PushKeyRaw(kKeySpace, ' ');
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 8);
}

TEST_F(DialogLoopTest, TouchesReachTheTopmostComponentAndTheToolbarOnlyOnBareDesktop) {
    Window window(58, 2, 17, 20, "over the toolbar");  // covers columns 58..76
    Box lower(window, 6, 0, 6, 4, 10, 3);
    Box upper(window, 6, 0, 4, 4, 20, 4);
    window.show(true);
    {
        // The block ends the script before the next one starts, so that two scripts never feed the
        // pointer at once. The touch hits both boxes; upper was added last and wins with code 4.
        ScriptedInput input(ScriptedInput::Tap(CellCentreX(66), CellCentreY(6)));
        EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 4);
        EXPECT_EQ(window.focus, &upper);
        EXPECT_EQ(PendingToolbarCommand, kToolbarNone);
    }
    {
        // Below the window the toolbar column is bare desktop: row 30 is button 5.
        ScriptedInput input(ScriptedInput::Tap(CellCentreX(66), CellCentreY(30)));
        EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), -1);
        EXPECT_EQ(PendingToolbarCommand, 5);
    }
    {
        // A touch in the work area outside the window is escape.
        ScriptedInput input(ScriptedInput::Tap(CellCentreX(10), CellCentreY(40)));
        EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), -1);
        EXPECT_EQ(PendingToolbarCommand, kToolbarEscape);
    }
    {
        // Points off the screen (remote viewers, calibration) are ignored.
        std::vector<std::function<void()>> steps = ScriptedInput::Tap(-40, 9000);
        for (auto& step : ScriptedInput::Tap(CellCentreX(66), CellCentreY(6))) steps.push_back(step);
        ScriptedInput input(steps);
        EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 4);
    }
}

TEST_F(DialogLoopTest, TheTitleBarDragsTheWindow) {
    Window window(10, 10, 20, 20, "drag");
    window.show(true);
    int x = CellCentreX(15), y = CellCentreY(11);
    // Pressing at column 15, row 11 grips the title bar. The move of 5 columns and 3 rows takes
    // the window from (10, 10) to (15, 13), and the release at the same point adds nothing.
    ScriptedInput input({[=] { SetPointerState(x, y, 1, false); },
                         [=] { SetPointerState(x + 5 * CellWidth, y + 3 * CellHeight, 1, false); },
                         [=] { SetPointerState(x + 5 * CellWidth, y + 3 * CellHeight, 0, false); }});
    // A drag does not end the loop, so the timeout has to. Its 200 ms leave ample time for three
    // steps 10 ms apart.
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 200), -1);
    EXPECT_EQ(window.left, 15);
    EXPECT_EQ(window.top, 13);
}

TEST_F(DialogLoopTest, TimeoutsAndForcedExits) {
    Window window(5, 5, 30, 20, "time");
    int64_t start = MonotonicMillis();
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 100), -1);
    EXPECT_GE(MonotonicMillis() - start, 100);

    // One forced event is used up per call and acts as escape, so 2 becomes 1.
    ForcedCardEvents() = 2;
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), -1);
    EXPECT_EQ(PendingToolbarCommand, kToolbarEscape);
    EXPECT_EQ(ForcedCardEvents(), 1);
    // The remaining event would end the next call before the card is read.
    ForcedCardEvents() = 0;

    // A card read ends the wait.
    ScriptedInput input({[] { InjectCardData("12345", kCardBarCode, -1); }});
    // There is no toolbar, key or timeout here, so the card data alone can end this call.
    EXPECT_EQ(Window::DoEvents(&window, 0, 0, 0), -1);
    ClearCardData();
}

TEST_F(DialogLoopTest, ControlListTakesCodesAndTypeAhead) {
    Window window(5, 5, 30, 20, "list");
    Box other(window, 0, 0, 4, 2, 10, 1);
    CodeList list(window, 0, 4, 10, 10, 20, 77);
    SetControlList(window, &list);
    int asked = 0;
    // A code that CodeList does not know. SelectCode refuses it, the loop goes on, and the timeout
    // of 50 ms ends it with -1.
    int answer = 99;
    DialogLoopLinks links;
    links.enter_code = [&](const char*, int digits) {
        ++asked;
        EXPECT_EQ(digits, 6);
        // Taking the key also removes it, as a real dialog would. Captured by reference, answer
        // can be changed below without setting the links again.
        EXPECT_EQ(Keys().Take().character, '1') << "the digit is the dialog's first key";
        return answer;
    };
    SetDialogLoopLinks(links);
    PushKeyRaw(0x02, '1');
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 50), -1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window.focus, &other) << "an unknown code leaves the focus";

    answer = 20;
    PushKeyRaw(0x02, '1');
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 77);
    EXPECT_EQ(list.selected, 20);
    EXPECT_EQ(window.focus, &list);

    PushKeyRaw(0x30, 'b');
    PushKeyRaw(0x12, 'e');
    // Each letter ends one call with the list's code, so two calls are needed. The prefix lasts
    // from call to call, "b" then "be", and backspace shortens it by one character.
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 77);
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 77);
    EXPECT_EQ(list.prefix, "be");
    PushKeyRaw(kKeyBackspace, 8);
    EXPECT_EQ(Window::DoEvents(&window, 1, 0, 0), 77);
    EXPECT_EQ(list.prefix, "b");
}

TEST_F(DialogLoopTest, TabAndArrowsMoveTheFocus) {
    Window window(5, 5, 40, 30, "focus");
    Box a(window, 0, 0, 4, 2, 10, 1);
    Box b(window, 10, 0, 4, 2, 10, 2);
    Box c(window, 0, 10, 4, 2, 10, 3);
    // Focusable and visible but not enabled, and placed to the right of b, where Tab and the right
    // arrow would otherwise find it.
    Box disabled(window, 20, 0, 4, 2, 10, 4, false, kFocusable | kVisible);
    struct Case {
        Box* from;
        int key;
        Box* to;
    } cases[] = {
        {&a, kKeyTab, &b},
        {&b, kKeyTab, &c},
        {&c, kKeyTab, &a},  // the disabled one is skipped
        {&a, int{kKeyTab} | kKeyShift, &c},
        {&a, kKeyRight, &b},
        {&a, kKeyDown, &c},
        {&b, kKeyDown, &c},
        // With nothing that way the nearest one behind still wins (its score is 1,000,000 + distance).
        {&a, kKeyUp, &c},
        {&b, kKeyRight, &a},
    };
    for (const Case& t : cases) {
        // Sets the starting point anew for each case, so the cases do not depend on their order.
        ASSERT_TRUE(window.SetFocusTo(t.from));
        EXPECT_TRUE(TraverseFocus(window, t.key));
        EXPECT_EQ(window.focus, t.to) << t.from->code << " key " << t.key;
    }
    // A key that does not move the focus is reported as not handled, which leaves it to the
    // caller.
    EXPECT_FALSE(TraverseFocus(window, 0x1E));

    Window single(5, 5, 20, 20, "single");
    Box only(single, 0, 0, 4, 2, 10, 1);
    // With a single component the search wraps round to it: the key still counts as handled and
    // the focus stays.
    EXPECT_TRUE(TraverseFocus(single, int{kKeyTab} | kKeyShift));
    EXPECT_EQ(single.focus, &only);
}

}  // namespace
