#pragma once
// Plain look-ups in the site's configuration: options of the locals (areas), the origin of a
// terminal or hand-held, exclusions of operations and products. Missing tables or records never
// fail: they give the documented fallback.

// Option number of a local (table localsetting); fallback when there is no record. 0 means off.
int GetAreaParam(int local, int number, int fallback);

enum class OriginKind { Terminal = 0, Handheld = 1 };
// The origin whose list holds the terminal (parameter "ORIGPC") or the hand-held (parameter
// "ORIGRM"): a parameter record of that code whose codigo is the origin number and whose text is
// the RangeSet list of members. 0 when none.
int FindOrigin(OriginKind kind, int number);

// Kinds of operation that the exclusion table can bar.
enum class ExcludedOperation {
    OrderEntry = 1,  // quantity and order entry
    Transfer = 2,
    Billing = 3,       // billing and payment
    CancelClosed = 4,  // cancelling or crediting a closed document
    TransferFrom = 6,
};
// True when orvtexcl bars the operation kind at the terminal or at the local, for everybody or for
// the employee.
bool IsOperationExcluded(ExcludedOperation kind, int local, int terminal, int employee);
// True when orvtexcl bars the product at the local or at the terminal: by its code, by its family,
// or by the family rounded down to its hundred.
bool ProductExcluded(int product, int family, int local, int terminal);

// The meal in force now; meals are not configured in this system, so always 0.
inline int GetCurrentMeal() { return 0; }
