#pragma once
// The product and family lists of the keyboard requests, for a product asked for without a code.

// The products of family (every family for 0) that are not deleted and, with check_exclusions, not
// barred at the local or this terminal, as "short name order code", sorted. The product chosen,
// or 0 after Cancel.
int ProductListDialog(int family, int local, bool check_exclusions);

// The sub-families that neither the local nor this terminal bars, directly or through their group;
// choosing one opens its product list. The product chosen, or 0.
int FamilyListDialog(int local);
