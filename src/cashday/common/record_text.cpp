#include "cashday/common/record_text.h"

#include "documents/templates/field_codes.h"

String CurrentHourText() {
    const PrintClock& clock = PrintDateTime();
    return String::Format("%02d:%02d", clock.hours, clock.minutes);
}
