#include "ui/dialogs/wait_box.h"

#include <memory>
#include <utility>

#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/label.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/user_event.h"
#include "ui/window/window.h"

namespace {

WaitAbortQuestion& SharedQuestion() {
    static WaitAbortQuestion question;
    return question;
}

}  // namespace

void SetWaitAbortQuestion(WaitAbortQuestion question) { SharedQuestion() = std::move(question); }

AbortOffer::AbortOffer(int64_t after_ms, std::function<void()> abort, WaitAbortQuestion question)
    : after_ms_(after_ms),
      abort_(std::move(abort)),
      question_(std::move(question)),
      since_(MonotonicMillis()) {}

void AbortOffer::Restart() { since_ = MonotonicMillis(); }

bool AbortOffer::Aborted() {
    if (after_ms_ <= 0 || MonotonicMillis() - since_ <= after_ms_) return false;
    const char* text = Translate("Operation is taking too long. Do you wish to abort?");
    const WaitAbortQuestion& question = question_ ? question_ : SharedQuestion();
    if (!(question ? question(text) : Confirm(text, nullptr))) {
        Restart();
        return false;
    }
    if (abort_) abort_();
    return true;
}

WaitBox& WaitBox::Add(Line line) {
    lines_.push_back(line);
    return *this;
}

WaitBox& WaitBox::OfferAbort(int64_t after_ms, std::function<void()> abort, WaitAbortQuestion question) {
    abort_after_ms_ = after_ms;
    abort_ = std::move(abort);
    question_ = std::move(question);
    return *this;
}

bool WaitBox::Run(const std::function<bool()>& done) const {
    if (done()) return true;
    Window window(look_.left, look_.top, look_.width, look_.height, look_.title);
    std::vector<std::unique_ptr<Label>> labels;
    for (const Line& line : lines_)
        labels.push_back(
            std::make_unique<Label>(&window, 1, line.top, line.text, line.size, line.colour, 0, 0));
    if (look_.centred)
        window.Center(false);
    else
        window.show(false);
    UserTaskGuard user_task(100);
    AbortOffer offer(abort_after_ms_, abort_, question_);
    bool over = true;
    while (!done()) {
        (void)Window::DoEvents(&window, look_.toolbar, 0, 100);
        if (done()) break;
        if (offer.Aborted()) {
            over = false;
            break;
        }
    }
    window.hide();
    return over;
}
