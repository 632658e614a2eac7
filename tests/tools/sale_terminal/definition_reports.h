#pragma once
// A report definition of the site run as the report dialogs run it, written as plain text:
//   "rtm FILE DEFINITION FIRST LAST EMPLOYEE" runs the definition (a path under the site, such as
//   files\reports\sales_by_product.rtm) with its first saved configuration, from FIRST to LAST days
//   after the business day (0 today, -2 two days before), as EMPLOYEE, for a 40-column printer.
// It writes the printed lines into FILE and answers "reported FILE", or "report-refused WHY".
#include <string>
#include <vector>

std::string WriteDefinitionReport(const std::vector<std::string>& words);
