// The operator's requests to the Glory machine: what each sets before its request is built.
#include "cashmachines/glory/glory_driver.h"
#include "cashmachines/glory/glory_screens.h"
#include "foundation/log/log.h"

void GloryDriver::RequestInventory(int kind) {
    // Empties the rows of the previous inventory before the new request starts, so they cannot be
    // taken for its result.
    st_.inventory.Clear();
    st_.request.inventory_kind = kind;
    Log(LogCategory::Device, 1, "Inventory");
    StartRequest(GloryMsg::Inventory);
}

void GloryDriver::RequestReplenish() {
    st_.request.replenish_open = false;
    StartRequest(GloryMsg::Replenish);
}

void GloryDriver::RequestCollect() { StartRequest(GloryMsg::Collect); }

void GloryDriver::RequestUnlock(bool coin_recycler) {
    st_.request.unlock_rcw = coin_recycler;
    StartRequest(GloryMsg::Unlock);
}

void GloryDriver::RequestEndDay(int mode) {
    GloryRequestInputs& r = st_.request;
    r.end_day_mode = mode;
    // Just this mode works out an amount; the others leave amount_cents as it stands.
    if (mode == kGloryCollectBalance) {
        // The balance the machine keeps: what the day took in less what it gave back and out.
        ComputeDayTotals();
        // The small addition guards the cast, which cuts off decimals. Sales of 250.10 less 20.00
        // returned and 100.00 collected may come out a hair under 130.10 and would become 13009
        // cents; with it the result is 13010. Replenishes do not enter the balance.
        const double balance = (st_.day_sales - st_.day_returns - st_.day_collects + 0.000001) * 100;
        r.amount_cents = balance <= 0 ? 0 : static_cast<int32_t>(balance);
    }
    StartRequest(GloryMsg::Day);
}

void GloryDriver::RequestPartialReturn(int32_t cents) {
    st_.request.amount_cents = cents;
    StartRequest(GloryMsg::Return);
}

void GloryDriver::RequestOptions(int mode) {
    st_.request.options_mode = mode;
    StartRequest(GloryMsg::Options);
}

void GloryDriver::RequestLevelling() {
    // Levelling has no message of its own: it starts an Inventory of the fund-difference kind,
    // with this flag set beside it.
    st_.levelling = true;
    st_.clear_totals = true;
    st_.request.inventory_kind = kGloryFundDifference;
    StartRequest(GloryMsg::Inventory);
}

void GloryDriver::RequestStatus() { StartRequest(GloryMsg::Status); }

void GloryDriver::RequestReadWatermark() {
    st_.watermark_mode = 1;
    StartRequest(GloryMsg::GetWatermark);
}

void GloryDriver::RequestReadFund() {
    // The fund numbers run opposite to the watermark ones: here 2 reads and 1 sets, there 1 reads
    // and 2 sets. ShowLevels picks its title by them.
    st_.fund_mode = 2;
    StartRequest(GloryMsg::GetFund);
}

void GloryDriver::PrepareCounts(Counts use, int32_t cents) {
    // SendCounts and DropCounts later switch on this value, so it has to be set before either is
    // called.
    prepared_counts_ = use;
    switch (use) {
        case Counts::Exchange:
            st_.request.amount_cents = cents;
            break;
        case Counts::SetWatermark:
            st_.watermark_mode = 2;
            break;
        case Counts::SetFund:
            st_.fund_mode = 1;
            break;
    }
}

void GloryDriver::TakeCounts(const DenominationList& counts, int32_t cents) {
    st_.request.amount_cents = cents;
    // Reads the watermark and fund modes to decide which list to fill, so PrepareCounts must have
    // set them by now.
    ApplyGloryDenominations(st_, counts);
}

void GloryDriver::SendCounts() {
    switch (prepared_counts_) {
        case Counts::Exchange:
            st_.request.exchange_mode = 0;
            StartRequest(GloryMsg::Exchange);
            break;
        case Counts::SetWatermark:
            StartRequest(GloryMsg::SetWatermark);
            break;
        case Counts::SetFund:
            StartRequest(GloryMsg::SetFund);
            break;
    }
}

void GloryDriver::DropCounts() {
    switch (prepared_counts_) {
        case Counts::Exchange:
            st_.request.amount_cents = 0;
            break;
        case Counts::SetWatermark:
            // -1 is neither read nor set, so the screens and the denomination dialog no longer see
            // a mode in force.
            st_.watermark_mode = -1;
            st_.watermark.Clear();
            break;
        case Counts::SetFund:
            st_.fund_mode = -1;
            st_.fund.Clear();
            break;
    }
}

void GloryDriver::OpenWait() { st_.wait_dialog_open = true; }

void GloryDriver::OpenExchangeWait() { st_.exchange_window_open = true; }

void GloryDriver::CancelExchange() {
    // A cancel the machine refuses lets the exchange go on.
    st_.interrupted = GloryMsg::Exchange;
    StartRequestNow(GloryMsg::Cancel);
}

void GloryDriver::AbandonOperation() {
    // Drops the operation and puts both state machines back to Init; no message is started here.
    ResetOperation();
    SetIntState(GloryIntState::Init);
    SetPrState(GloryPrState::Init);
}
