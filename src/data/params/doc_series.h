#pragma once
// The document-series mask kept in the typed-parameter table orvttprm, as the record ("DSMK", "")
// whose description is the mask, and the series of documents made with it.
#include <string_view>

#include "data/params/series_mask.h"
#include "foundation/text/string.h"

class Table;

// True when the record ("DSMK", "") exists with a non-empty description.
bool HasDocSeriesMask();
// The mask (at most 5 characters), "sss" when none is set.
String GetDocSeriesMask();
// Puts the record ("DSMK", "", the mask cut to 5 characters, every other field zero), marked
// changed, and saves the table through the journal. Without an open table nothing happens.
void SetDocSeriesMask(std::string_view mask);

// The series of the current mask for the employee, area and store.
String FormatDocSeries(int employee, int area, int store);
// The store zone in three digits.
String DefaultDocSeries();
// The series of document number in a table laid out as fdochash: the stored series of the record
// (1, number), else the default series.
String DocSeriesFromTable(const Table& table, int number);
// DocSeriesFromTable on the day's document-hash table; the default series when it is not open.
String DocSeriesForCode(int number);
