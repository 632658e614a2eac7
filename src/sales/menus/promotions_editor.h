#pragma once
// The back office's editors of menus: "Promotions", where the articles allowed at each position
// of a menu and their supplements are kept (orvtprom), and "Exclusive Products", where articles are
// marked as sold only inside a menu (orvtexcl). Both edit their table as a snapshot: OK commits the
// changes, Cancel (or leaving the program) drops every change made in the dialog. Nothing happens
// when the table is not open.
#include <set>

class Table;

void EditPromotions();
void EditExclusiveProducts();

// The changes the editors make, on the table they are given (the edit's working copy).
// Allows the article at the menu's position with no supplement; an entry already there keeps its
// supplement. False for a position outside 1..99 or an entry already there.
bool AddPromotionEntry(Table& promotions, int menu, int position, int article);
// Removes the entry; false when there is none.
bool RemovePromotionEntry(Table& promotions, int menu, int position, int article);
// Sets the entry's supplement; false when there is none.
bool SetPromotionCost(Table& promotions, int menu, int position, int article, double cost);

// The articles that are sold only inside a menu.
std::set<int> ExclusiveProducts(const Table& exclusions);
// Makes exactly the listed articles of shown exclusive: those in checked get their record, the
// others in shown lose it. Records of other kinds and of articles not shown stay.
void StoreExclusiveProducts(Table& exclusions, const std::set<int>& shown, const std::set<int>& checked);
