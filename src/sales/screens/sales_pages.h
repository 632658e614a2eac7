#pragma once
// What the product pages of the sales screen show: the family row, the sub-family row and the
// products of a sub-family or a fast page, filtered by the exclusions of the table's local and of
// this terminal; and how many buttons a page row and the product grid get.
#include <vector>

class Mesa;

// Family codes below this are fast pages ("PAGR" parameters); 0 stands for all of them.
inline constexpr int kFirstFamilyCode = 100;

// The entries of a page level. level 0: the families (multiples of 100), preceded by 0 when fast
// pages exist. level 1: the sub-families of family, or the fast pages when family is 0 and fast
// pages exist. Families and sub-families are in btn_order (ties keep the table's order).
std::vector<int> ListFamilyPages(const Mesa& table, int family, int level);

struct PageProducts {
    std::vector<int> products;
    bool auto_addon = false;  // the follow-up column is shown for these products
};
// The products of a sub-family (code 100 and above) or of a fast page (below 100), those barred at
// the table's local or this terminal left out.
PageProducts ListPageProducts(const Mesa& table, int code);

struct GridShape {
    int rows = 1;
    int columns = 1;
    int Capacity() const { return rows * columns; }
};
// The product grid for count products with at most maximum a page: the first standard shape whose
// capacity reaches the maximum or whose capacity times the pages holds every product.
GridShape ChooseProductGrid(int count, int maximum);
// ceil(entries / per_page), at least 1.
int PageCount(int entries, int per_page);
// The columns [start, end) of button j of n buttons sharing width columns.
inline int SpreadStart(int j, int n, int width) { return j * width / n; }
