#pragma once
// The follow-up column of the sales screen: beside the products of a page with add-ons, the
// products most often ordered after the one chosen, one under the other.
#include <array>
#include <span>

#include "sales/screens/sales_layout.h"

class Button;

inline constexpr int kFollowUpButtons = 4;

// Shows in buttons the products most often ordered after product (at most four, existing ones), each
// as tall as its share of the column; codes receives the product of each button, 0 for none. Without
// such products the first button is shown blank over the whole column. Nothing changes for a
// product that is neither a normal product nor one sold with a serial number.
void ShowFollowUpProducts(int product, std::span<Button, kFollowUpButtons> buttons,
                          std::array<int, kFollowUpButtons>& codes, const SalesLayout& layout,
                          bool code_badges);
