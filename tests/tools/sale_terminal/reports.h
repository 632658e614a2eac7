#pragma once
// The cash reports of the business day as plain text, for the tests that check their sums:
//   "report FILE daily FAMILY AREA DISCOUNTS SEPARATE HOURS"
//   "report FILE cashier SHIFT CASHIER"
//   "report FILE shift SHIFT"
//   "report FILE session EMPLOYEE CLOCK-IN"
// Each writes the report's text lines into FILE and answers "reported FILE", or "report-refused WHY".
#include <string>
#include <vector>

std::string WriteReport(const std::vector<std::string>& words);
