#pragma once
// Ordering articles to a table from outside the sales screen (a ticket or card read by a reader):
// the articles are registered on the table in the employee's name, as a sale there would.
#include <optional>
#include <string>

// Adds article1 and article2 (each when 1 or more) with quantity 1, at the given prices or the
// table's. False, with the translated reason in message, when the table, the employee, his session
// or his access to the table is missing, the table is in use, or the registration refuses.
[[nodiscard]] bool RequestArticlesToTable(int table, int employee, int article1, std::optional<double> price1,
                                          int article2, std::optional<double> price2, std::string& message);
