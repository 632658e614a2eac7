#include "cashday/common/cashday_links.h"

#include "data/journal/journal.h"
#include "devices/network/device_messages.h"
#include "documents/jobs/print_job.h"
#include "foundation/messages/message_queue.h"
#include "net/counters/counters.h"
#include "ui/dialogs/message_boxes.h"

namespace {

CashdayLinks DefaultLinks() {
    CashdayLinks links;
    links.next_counter = [](int kind, int increment) { return GetCounterNumber(kind, increment); };
    links.error_box = [](ErrorType type, const char* text) { (void)ErrorBox(type, text); };
    links.warning_box = [](const char* text) { WarningBox(text); };
    links.confirm = [](const char* text) { return Confirm(text, nullptr); };
    links.choose = [](const char* text, const char* first, const char* second) {
        return ConfirmBox(text, first, second, kOkButtonColour, kCancelButtonColour, nullptr);
    };
    links.send_print_job = [](PrintJob& job, int printer) { job.Send(printer); };
    links.device_message = [](uint32_t instance, uint8_t message) {
        const uint8_t bytes[1] = {message};
        (void)SendDeviceMessage(instance, bytes);
    };
    return links;
}

CashdayLinks& Links() {
    static CashdayLinks links = DefaultLinks();
    return links;
}

template <class F>
void Keep(F& target, F& given) {
    if (given) target = std::move(given);
}

bool TransactionOpen() { return Journal::Instance().Depth() > 0; }

}  // namespace

const CashdayLinks& CashLinks() { return Links(); }

void SetCashdayLinks(CashdayLinks links) {
    CashdayLinks& current = Links();
    Keep(current.next_counter, links.next_counter);
    Keep(current.error_box, links.error_box);
    Keep(current.warning_box, links.warning_box);
    Keep(current.confirm, links.confirm);
    Keep(current.choose, links.choose);
    Keep(current.send_print_job, links.send_print_job);
    Keep(current.device_message, links.device_message);
}

void ResetCashdayLinks() { Links() = DefaultLinks(); }

void ReportCashError(ErrorType type, const char* text) {
    if (TransactionOpen()) {
        QueueError(type, text);
    } else {
        Links().error_box(type, text);
    }
}

void ReportCashWarning(const char* text) {
    if (TransactionOpen()) {
        QueueWarning(text);
    } else {
        Links().warning_box(text);
    }
}
