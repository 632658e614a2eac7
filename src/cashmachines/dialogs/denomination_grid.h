#pragma once
// The grid in which an operator chooses a count per denomination (an exchange, a withdrawal, a
// watermark or a fund): a minus button, the count and a plus button per row, a running total,
// optional limits (what the machine holds) and a rule for OK. DenominationCounts is its model.
#include <cstdint>
#include <optional>

#include "cashmachines/base/denominations.h"
#include "cashmachines/dialogs/cash_choosers.h"

enum class DenominationOkRule : uint8_t {
    Free,           // any counts (setting a watermark or a fund)
    EqualsTarget,   // the total must be the target
    AtLeastTarget,  // the total must reach the target, which then becomes the total
};

class DenominationCounts {
  public:
    // The rows' levels are the limits when limited is set (a level below 1 makes the row unusable).
    DenominationCounts(DenominationList rows, bool limited, DenominationOkRule rule, int64_t target_cents);

    int Rows() const { return static_cast<int>(list_.Rows().size()); }
    const Denomination& Row(int row) const { return list_.Rows()[row]; }
    // One more or one less of the row; a typed count. Counts stay within 0 and the limit (999
    // without one).
    void Add(int row, int delta);
    void Set(int row, int count);
    void Clean();
    bool Usable(int row) const;
    bool Capped(int row) const;
    int64_t TotalCents() const { return list_.TotalCents(); }
    int64_t TargetCents() const { return target_; }
    // Whether OK may be pressed now; with AtLeastTarget a reached target follows the total.
    bool OkAllowed();
    const DenominationList& List() const { return list_; }

  private:
    int Limit(int row) const;

    DenominationList list_;
    bool limited_;
    DenominationOkRule rule_;
    int64_t initial_target_;
    int64_t target_;
};

struct DenominationGrid {
    const char* title = "Specify which quantity from each denomination you want";
    CashRect window{1, 1, 58, 35};
    int columns = 3;
    bool show_target = true;  // "Value to Change"
    bool show_total = true;   // "Value"
    CashRect clean{39, 19, 18, 6};
};

// The counts chosen, or nullopt on Cancel or a forced exit.
std::optional<DenominationList> RunDenominationGrid(const DenominationGrid& grid, DenominationCounts counts);
