#pragma once
// Touches on the buttons of the top window, as a touch screen would make them, while a dialog
// waits.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/window/window.h"

// Runs one step every 10 ms of the fake clock while a dialog waits; a step that finds nothing to do
// yet is tried again. A dialog still open after the last step is left with Escape, so that no test
// waits for ever.
class Touches {
  public:
    static constexpr int kWaitFor = 1000000;  // kWaitFor + code: only wait until that button shows

    // Taps the buttons of the top window with these codes, in order, then presses Escape when asked.
    Touches(std::vector<int> codes, bool escape_after) {
        for (const int code : codes) {
            if (code >= kWaitFor) {
                steps_.push_back([code] {
                    const Component* button =
                        TopWindow() ? TopWindow()->FindComponentByCode(code - kWaitFor) : nullptr;
                    return button && button->IsVisible();
                });
                continue;
            }
            steps_.push_back([this, code] {
                const Component* button = TopWindow() ? TopWindow()->FindComponentByCode(code) : nullptr;
                if (!button || !button->IsVisible()) return false;
                x_ = (button->x1 + button->x2) / 2;
                y_ = (button->y1 + button->y2) / 2;
                SetPointerState(x_, y_, 1, false);
                return true;
            });
            steps_.push_back([this] {
                SetPointerState(x_, y_, 0, false);
                return true;
            });
            // The dialog acts on the touch before the next one comes.
            steps_.push_back([this] { return ++settle_ % 3 == 0; });
        }
        if (escape_after)
            steps_.push_back([] {
                PushKeyRaw(kKeyEsc, 27);
                return true;
            });
        RegisterProcess("Touches", &Step, this, kRunsWhenRestricted);
        SetProcessPeriod(&Step, this, 10);
    }
    ~Touches() {
        UnregisterProcess(&Step, this);
        ClearPointerQueue();
    }
    Touches(const Touches&) = delete;
    Touches& operator=(const Touches&) = delete;

  private:
    static constexpr int kPatience = 200;

    static bool Step(void* context) {
        auto* self = static_cast<Touches*>(context);
        if (self->next_ < self->steps_.size()) {
            if (self->steps_[self->next_]()) {
                ++self->next_;
                self->waited_ = 0;
            } else if (++self->waited_ > kPatience) {
                ADD_FAILURE() << "step " << self->next_ << " found nothing to touch";
                self->next_ = self->steps_.size();
            }
            return true;
        }
        if (TopWindow() && ++self->waited_ > kPatience) {
            self->waited_ = 0;
            PushKeyRaw(kKeyEsc, 27);
        }
        return true;
    }
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    int waited_ = 0;
    int x_ = 0;
    int y_ = 0;
    int settle_ = 0;
};
