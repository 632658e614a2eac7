#pragma once
// The date picker of date fields: day, month and year above a month calendar, and "Today".
class Edit;

// Stores the chosen date into the field on OK; the field's code, or -1 when cancelled.
int DateDialog(Edit& field);
