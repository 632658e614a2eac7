/*
 * Lets a test drive a dialog whose call does not return until it is closed. The test lists its
 * actions in a ScriptedSteps object before opening the dialog, and the scheduler, running while
 * the dialog waits, carries them out in order. DialogFixture clears the global input, message and
 * employee state around each test, so one script's leftovers cannot answer the next dialog.
 */
#pragma once
// The window fixture with a fake clock and a scheduler process that runs one step every 10 ms while a
// dialog waits, as a person at the screen would.
#include <functional>
#include <vector>

#include "../window/window_fixture.h"
#include "data/access/current_employee.h"
#include "foundation/messages/message_queue.h"
#include "support/fake_clock.h"
#include "ui/components/label.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/input/user_event.h"
#include "ui/window/toolbar_state.h"

class ScriptedSteps {
  public:
    explicit ScriptedSteps(std::vector<std::function<void()>> steps) : steps_(std::move(steps)) {
        RegisterProcess("Scripted steps", &Step, this, kRunsWhenRestricted);
        SetProcessPeriod(&Step, this, 10);
    }
    ~ScriptedSteps() { UnregisterProcess(&Step, this); }
    // The scheduler holds this object's address as its context, so a copy would not be the
    // registered one.
    ScriptedSteps(const ScriptedSteps&) = delete;
    ScriptedSteps& operator=(const ScriptedSteps&) = delete;

  private:
    static bool Step(void* context) {
        auto* self = static_cast<ScriptedSteps*>(context);
        if (self->next_ >= self->steps_.size()) return false;
        // The index moves on before the step runs, so a step that enters the scheduler again
        // continues with the following step and does not repeat itself.
        self->steps_[self->next_++]();
        return true;
    }
    std::vector<std::function<void()>> steps_;
    size_t next_ = 0;
};

class DialogFixture : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ClearKeysAndState();
        ClearPointerQueue();
        ResetUserEventState();
        PendingToolbarCommand = kToolbarNone;
        IdleLogoutTimer() = {};
        ClearBufferedMessages();
        SetCurrentEmployee(0, false);
    }
    void TearDown() override {
        ClearKeys();
        ClearBufferedMessages();
        WindowFixture::TearDown();
    }

    // The captions of the top window's labels, in order.
    static std::vector<std::string> TopLabels() {
        std::vector<std::string> texts;
        // Without an open window the list is empty, which lets a test compare it without checking
        // for null first.
        if (Window* top = TopWindow())
            for (int i = 0; i < top->components.Count(); ++i)
                if (top->components.Get(i)->Kind() == ComponentKind::Label)
                    texts.emplace_back(static_cast<Label*>(top->components.Get(i))->GetCaption());
        return texts;
    }
    static void Key(int code, int character = 0) { PushKeyRaw(code, character); }

    FakeClock clock_;
};
