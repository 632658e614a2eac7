#pragma once
// The table commands of the second-generation hand-helds (codes whose first digit is 1): the row
// of the radio operation table that turns one into a table request, runs it for the employee
// logged in, and answers the table list command with the table's state and lines.
#include "devices/radio/radio_session.h"

RadioOperation HandheldTableOperation();
