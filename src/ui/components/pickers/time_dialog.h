#pragma once
// The time picker of time fields: hour and minute keys, with the minutes between the fives and a
// seconds field behind a detail toggle.
class Edit;

// Writes the chosen time "h:mm:ss" into the field on OK; the field's code, or -1 when cancelled.
int TimeDialog(Edit& field);
