#pragma once
// The box a device shows while one of its operations runs, kept on the screen until the operation
// says it is over, and the offer to abort an operation that runs too long: once the abort time has
// passed since the box opened (or since the operator's last "no"), it asks "Operation is taking too
// long. Do you wish to abort?"; a yes runs the device's abort action (its own reset) and closes the
// box. The "User Task" (held by a counted guard, so that nested waits never end an outer one) wakes
// the loop every 100 ms so that it sees the device's state.
#include <cstdint>
#include <functional>
#include <vector>

// The abort question. Without one of its own an offer asks the one set here, else Confirm; tests
// answer it.
using WaitAbortQuestion = std::function<bool(const char* text)>;
void SetWaitAbortQuestion(WaitAbortQuestion question);

// The offer alone, for a window with buttons of its own: Aborted() on every turn of its loop.
class AbortOffer {
  public:
    // Without an abort time the offer is never made.
    AbortOffer(int64_t after_ms, std::function<void()> abort, WaitAbortQuestion question = {});
    // The abort time starts again from now.
    void Restart();
    // True when the operator chose to abort (the action has run); a "no" starts the time again.
    [[nodiscard]] bool Aborted();

  private:
    int64_t after_ms_;
    std::function<void()> abort_;
    WaitAbortQuestion question_;
    int64_t since_;
};

class WaitBox {
  public:
    struct Line {
        const char* text;  // shown as it stands: the caller translates
        int top;
        int size;
        int colour;
    };
    struct Look {
        const char* title;  // translated by the caller
        int left, top, width, height;
        bool centred = false;
        int toolbar = 1;  // the dialog loop's toolbar mode
    };

    explicit WaitBox(const Look& look) : look_(look) {}
    WaitBox& Add(Line line);
    // Offers to abort after after_ms; a yes runs abort.
    WaitBox& OfferAbort(int64_t after_ms, std::function<void()> abort, WaitAbortQuestion question = {});

    // True when done() said the operation is over, false when the operator aborted it. Nothing is
    // shown when the operation is over already.
    bool Run(const std::function<bool()>& done) const;

  private:
    Look look_;
    std::vector<Line> lines_;
    int64_t abort_after_ms_ = 0;
    std::function<void()> abort_;
    WaitAbortQuestion question_;
};
