#pragma once
// The day selector of the report and consultation screens.
class ListBox;

// Fills the list with the days that have documents, each as "yyyy/mm/dd  DDD" with its day number as
// code, in date order: the days archived in the export folder of the store zone (for employees who
// may consult other days), then today when its tables hold documents, unless archived_only. With the
// right to consult other days, an empty list is reported in an error box. The last day is selected.
void FillConsultDayList(ListBox& list, bool archived_only);
