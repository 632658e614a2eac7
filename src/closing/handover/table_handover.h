#pragma once
// Handing open tables from one employee to another, when a waiter leaves. Parameter "TVAPRM" picks
// what an employee owns: when set, the tables he holds; when 0, the lines he ordered (a table may
// be shared). A table he holds passes to the new employee either way, so that he may clock out.
class ListBox;

// Fills the list with the employee's open tables (employee-consumption tables left out): text the
// table number, with "TVAPRM" 0 followed by his share of the total in percent when he has only part
// of it; value the table total; code table number x 16 + 15.
void ListEmployeeTables(ListBox& list, int employee);

// Hands the table, or with "TVAPRM" 0 the from-employee's lines and pending lines on it, to the
// to-employee; lines handed over join the to-employee's current session. Returns the value of the
// from-employee's lines (0 for a missing, closed or employee-consumption table). A table in use on
// another terminal is reported in a box and left as it is (0).
double HandOverTable(int from_employee, int to_employee, int table_number);

// HandOverTable for every table of the list; a table in use elsewhere does not stop the others.
void HandOverAllTables(int from_employee, int to_employee);
