/*
 * Passes what stops a closing to the error box in interactive mode, and otherwise to the warning
 * queue, where the error type is not carried along.
 */
#include "closing/screens/close_problems.h"

#include "cashday/common/cashday_links.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"

void ReportCloseProblem(ErrorType type, const char* text, ClockOutMode mode) {
    if (mode == ClockOutMode::Interactive) {
        ReportCashError(type, text);
        return;
    }
    const String warning = String::Format("%s\n%s", Translate("Day can't be auto closed due to:"), text);
    QueueWarning(warning.CStr());
}
