#pragma once
// How the closings tell what stops them: a box for the user at the screen, a queued warning when
// the day is being closed without one.
#include "closing/sessions/clock_out.h"
#include "foundation/core/error_types.h"

// Interactive: the error box of the type with the text (queued while a transaction is open). Else
// the warning "Day can't be auto closed due to:" with the text on the next line, queued.
void ReportCloseProblem(ErrorType type, const char* text, ClockOutMode mode);
