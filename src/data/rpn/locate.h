#pragma once
// LOCATE of calculated-field programs: a field of a record found by its integer key in a table
// that the query language denotes by a number.

class Table;

// The table that the installed look-up gives for reference; null when there is none.
const Table* LocateTable(int reference);

// The value of field index field (integers converted, doubles as they are, texts read as numbers,
// calculated fields 0) of the record whose integer key is key in the table denoted by reference; 0
// when the table, the record or the field does not exist.
double LocateValue(int key, int reference, int field);
