/*
 * Drives a cash machine through fixed-size requests and replies, one request at a time. Poll
 * advances two nested states: the high one says whether a request is active, the low one whether
 * it is to be sent, awaits its reply, has a reply to process or waits for a screen. A reply is
 * matched to a rule table, which reads its amounts and sets a result; the result then answers the
 * cash operation, opens a screen or starts the next request of a chain. Nearly all of this shares
 * st_, which ReturnToIdle clears, so results must be delivered before it.
 */
#include "cashmachines/glory/glory_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/glory/glory_screens.h"
#include "data/catalogue/payment_records.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_ids.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "documents/day/day_documents.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"

namespace {

// Ticks in one second, by which settings in seconds are multiplied: 5 s are 455 ticks and 20
// minutes are 1200 * 91 = 109200.
constexpr int64_t kGloryTicks = 91;
constexpr int64_t kRetryTicks = 455;              // 5 s
constexpr int64_t kWatermarkCheckTicks = 109200;  // 20 min
constexpr int kHistoryCounter = 22;
// Used both as the tolerance when money held as double is compared with zero and as the nudge that
// Cents adds before it cuts off decimals.
constexpr double kEpsilon = 0.000001;

// TIMEOUT counts seconds, and its default of 0 switches the reply time-out off. GLORY_CANCEL is
// how many seconds after a request was sent a cancel is still ignored.
constexpr std::array<SettingRow, 5> kGloryRows = {{
    {"NAME", "Name", SettingKind::Text, 127, "Glory"},
    {"TIMEOUT", "Timeout", SettingKind::Number, 3, "0"},
    {"GLORY_IP", "IP Glory", SettingKind::Text, 15, nullptr},
    {"GLORY_CANCEL", "Seconds to prevent Cancel", SettingKind::Number, 3, "5"},
    {"AUTO_REFUND", "Automatic Refund", SettingKind::Check, 1, "0"},
}};
constexpr SettingsForm kGloryForm("Glory", kGloryRows);

constexpr ExchangeStateLines kGloryStateLines{
    {"******** SVDI_PR_INIT ***********\r\n", "******** SVDI_PR_IDLE ***********\r\n",
     "****** SVDI_PR_ACTIVE *********\r\n"},
    {"*** SVDI_INT_INIT ***\r\n", "*** SVDI_INT_WAIT_REPLY ***\r\n", "*** SVDI_INT_PROCESSING_REPLY ***\r\n",
     "*** SVDI_INT_DIALOG_OPEN ***", nullptr},
};

constexpr CashMachineTexts kGloryTexts{"Glory is busy with another operation",
                                       "Timeout! Verify connection settings and if Glory is online",
                                       "Operation canceled", ""};

std::unique_ptr<Device> CreateGlory(uint32_t) { return std::make_unique<GloryDriver>(); }
void WriteGloryDefaults(DeviceConfig& config) { kGloryForm.WriteDefaults(config); }
void ConfigureGlory(DeviceConfig& config) { (void)kGloryForm.Run(config); }

// Cuts to whole cents after a tiny nudge, because 0.29 * 100 is 28.999999999999996 as a double and
// would otherwise become 28. A negative amount gives 0, which matters for day balances where
// returns and collects exceed the sales.
int64_t Cents(double amount) {
    const double cents = amount * 100 + kEpsilon;
    return cents < kEpsilon ? 0 : static_cast<int64_t>(cents);
}

// The item value as currency units (the server counts in hundredths).
double Hundredths(const std::string& value) { return static_cast<double>(GloryItemNumber(value)) * 0.01; }

}  // namespace

const DeviceType kGloryType{
    GloryDriver::kTypeId, "Glory", CreateGlory, ConfigureGlory, WriteGloryDefaults, 0, 1, 81, 99,
    &kGloryForm};

GloryDriver::GloryDriver() : states_(kGloryStateLines), operation_(kGloryTexts) {}

GloryDriver::~GloryDriver() { operation_.Drop(); }

void GloryDriver::SetInfo(const DeviceConfig& config) {
    Log(LogCategory::Debug, 1, "Glory - set_info");
    Device::SetInfo(config);
}

// Screens are then answered at once inside ShowScreen, by this function or with 1 when it is
// empty, and Sale opens no window.
void GloryDriver::SetHeadless(std::function<int(GloryScreen)> answer) {
    headless_ = true;
    headless_answer_ = std::move(answer);
}

// Starts over with a cleared state and the configured values. The first request sets the time-out;
// its reply makes StepProcessReply send the endpoint, which completes the start-up.
void GloryDriver::Init() {
    Log(LogCategory::Debug, 1, "Glory - init");
    // These two flags outlive the reset because they tell how the next reply is read: whether a
    // replenish reply starts or ends one, and which recycler an unlock was for.
    const GloryRequestInputs kept = st_.request;
    st_ = GloryState{};
    st_.request.timeout_seconds = Config().GetInt("TIMEOUT");
    st_.request.glory_ip = std::string(Config().GetString("GLORY_IP").View());
    st_.request.replenish_open = kept.replenish_open;
    st_.request.unlock_rcw = kept.unlock_rcw;
    cancel_guard_seconds_ = kGloryForm.IntValue(Config(), "GLORY_CANCEL");
    ClearGloryQuantities(st_.request.quantities);
    cutter_.Reset();
    // Counted from now, so the first automatic watermark check comes 20 minutes after the start
    // and not at once.
    st_.last_watermark_check = GetTicks();
    StartRequest(GloryMsg::SetTimeout);
    states_.ResetLow();
    SetPrState(GloryPrState::Init);
}

// False means that an operation is still running and a cancel was asked for, which Cancel may
// ignore while it is blocked; the caller has to try again. With force it returns true without a
// cancel.
bool GloryDriver::Close(bool force) {
    Log(LogCategory::Debug, 1, "Glory - Close");
    if (!force && states_.High() == GloryPrState::Active && operation_.Busy()) {
        Cancel(operation_.Current()->operation_id);
        return false;
    }
    return true;
}

// ---- Traced setters ----

void GloryDriver::SetPrState(GloryPrState state) { states_.SetHigh(state); }

void GloryDriver::SetIntState(GloryIntState state) { states_.SetLow(state); }

void GloryDriver::SetResult(GloryResult result) {
    Log(LogCategory::Device, 4, "%s\r\n", GloryResultName(result));
    st_.result = result;
}

void GloryDriver::SetPending(GloryMsg kind) {
    Log(LogCategory::Device, 4, "%s", GloryRequestName(kind));
    st_.pending = kind;
}

// ---- Requests ----

void GloryDriver::StartRequest(GloryMsg kind) {
    // The record is built here from the inputs as they are now, so the amount, modes and
    // quantities must be set before this call; later changes do not reach request_. The low state
    // is left alone: from idle, Poll activates the request by itself.
    request_ = BuildGloryRequest(kind, st_.request);
    SetPending(kind);
}

// For the next request of a chain that is already active. Putting the low state back to Init makes
// the following ActiveStep send the new record instead of going on with the previous reply.
void GloryDriver::StartRequestNow(GloryMsg kind) {
    StartRequest(kind);
    SetIntState(GloryIntState::Init);
}

void GloryDriver::SendRequest() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    link->Write(request_);
    // The record as text stops at the amount's end byte.
    Log(LogCategory::Device, 2, "%s [%d]: |%s|\r\n", "-->", kGloryRequestSize,
        reinterpret_cast<const char*>(request_.data()));
}

// Drops received bytes that no request is waiting for, so that a late reply cannot be taken for
// the answer to the next request.
void GloryDriver::DiscardIncoming() {
    if (DeviceLinkEnd* link = Input(0)) link->ClearIncoming();
}

// Drops what is still queued towards the machine, so that a request already reported as failed
// does not go out afterwards.
void GloryDriver::DiscardOutgoing() {
    if (DeviceLinkEnd* link = Input(0)) link->Connection().up.Clear();
}

bool GloryDriver::LinkUp() const { return Input(0) != nullptr && DeviceStateOf(status) == 0; }

// Returns everything that belongs to one operation to its resting value. The configured time-out
// and address, the recycler choice and the time of the last watermark check remain. It does not
// answer the cash operation; FinishOperation must have run before, since the amounts it needs are
// zeroed here.
void GloryDriver::ResetOperation() {
    st_.wait_dialog_open = false;
    st_.exchange_window_open = false;
    SetResult(GloryResult::None);
    SetPending(GloryMsg::None);
    st_.interrupted = GloryMsg::None;
    st_.return_code = kGloryNoReply;
    st_.amount_inserted = st_.change_dispensed = 0;
    st_.retry = GloryRetry::None;
    GloryRequestInputs& r = st_.request;
    r.amount_cents = 0;
    r.replenish_open = false;
    r.level_inventory = false;
    // -1 stands for no mode. Zero would not do, since exchange mode 0 is a real one that
    // ApplyReplyExtra reports as a completed exchange.
    r.end_day_mode = r.exchange_mode = r.options_mode = r.inventory_kind = -1;
    ClearGloryQuantities(r.quantities);
    st_.cancel_blocked = st_.levelling = st_.auto_watermark_check = st_.clear_totals = false;
    st_.end_day_shown = st_.inventory_shown = st_.replenish_shown = st_.levels_shown = false;
    st_.missing_value_shown = st_.exchange_from_inventory = st_.fund_shortage = false;
    st_.manual_exchange_done = false;
    // A stale exchange value would lock the rows of the next exchange, and a stale repair flag
    // would start an end of day nobody asked for.
    st_.exchange_before_end_day = false;
    st_.exchange_value = 0;
    st_.fund_total = st_.inventory_total = st_.inventory_bills = st_.inventory_coins = 0;
    st_.replenish_total = st_.replenish_bills = st_.replenish_coins = 0;
    st_.day_sales = st_.day_replenishes = st_.amount_f002 = st_.end_day_coins = st_.end_day_bills = 0;
    st_.amount_f003 = st_.day_returns = st_.day_collects = st_.initial_fund = st_.amount_m001 = 0;
    st_.fund_surplus = st_.fund_missing = 0;
    st_.watermark_mode = st_.fund_mode = -1;
    st_.level_step = GloryLevelStep::None;
    // Makes the next end of day read the operation tables again instead of reusing the sums of
    // this one.
    day_totals_ready_ = false;
    cutter_.Reset();
    for (DenominationList* list :
         {&st_.inventory, &st_.replenish, &st_.end_day, &st_.watermark, &st_.level_inventory, &st_.fund})
        list->Clear();
}

// Takes one unfinished cash sale at a time and only stores the callback. Poll asks the machine
// once the driver is idle, and until the answer is in, AcceptOperation refuses new operations as
// busy.
bool GloryDriver::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (record.kind != DeviceMoneyKind::CashSale || settle_ || !settled) return false;
    Log(LogCategory::Device, 1, "Glory - asking the machine about an unfinished sale");
    settle_ = Settling{std::move(settled)};
    return true;
}

// The callback is moved out and settle_ emptied before it is called, so the callback may hand in
// the next unfinished sale. That one starts in phase Waiting, and the ReturnToIdle that follows
// leaves it alone.
void GloryDriver::EndSettle(const DeviceMoneyOutcome& outcome) {
    const DeviceMoneySettled settled = std::move(settle_->settled);
    settle_.reset();
    Log(LogCategory::Device, 1, "Glory - unfinished sale settled: %s", outcome.text.CStr());
    settled(outcome);
}

// Works in two phases. The reply to the status request carries the machine's state in its return
// code; a state from deposit busy up to, but not including, replenish busy leads to a cancel. The
// reply to that cancel then decides: cancelled means refused, success with amounts means the sale
// went through, and another code is passed on as text.
void GloryDriver::SettleReply(const FixedReply& reply) {
    DeviceMoneyOutcome outcome;
    if (settle_->phase == Settling::Phase::StateAsked) {
        // A purchase still counting or waiting holds the guest's money: the cancel gives it back.
        if (reply.code >= kGloryStateDepositBusy && reply.code < kGloryStateReplenishBusy) {
            settle_->phase = Settling::Phase::CancelSent;
            // The low state goes back to Init, so the cancel is sent at the next step and its
            // reply comes back here in the CancelSent phase.
            StartRequestNow(GloryMsg::Cancel);
            return;
        }
        outcome.text = GloryStateText(reply.code);
    } else if (reply.code == kGloryCancelled) {
        outcome.answer = DeviceMoneyOutcome::Answer::Refused;
        outcome.text = Translate(kGloryTexts.cancelled);
    } else if (reply.code == kGlorySuccess) {
        // The purchase's own reply carries its amounts; the cancel's acknowledgement does not.
        bool amounts = false;
        for (const FixedRecordItem& item : reply.items) {
            if (item.tag == "A062") outcome.taken = Hundredths(item.value);
            if (item.tag == "A063") outcome.returned = Hundredths(item.value);
            if (item.tag == "A062" || item.tag == "A063") amounts = true;
        }
        if (!amounts) {
            // Only an acknowledgement: the low state stays at WaitReply and the time-out starts
            // afresh for the purchase's own reply.
            st_.sent_at = GetTicks();
            return;
        }
        outcome.answer = DeviceMoneyOutcome::Answer::Approved;
        outcome.text = Translate("Transaction Complete");
    } else {
        outcome.text = GloryReturnText(reply.code);
    }
    EndSettle(outcome);
    ReturnToIdle();
}

// The common end of a request. It answers a settling that has been asked but not decided, then
// makes the states idle and clears the operation. Clearing st_.pending is also what closes the
// sale window.
void GloryDriver::ReturnToIdle() {
    // A settling whose request ended without its answer (a time-out) is left to the operator.
    if (settle_ && settle_->phase != Settling::Phase::Waiting)
        EndSettle(
            {DeviceMoneyOutcome::Answer::Unknown, String(), 0, 0, String(Translate(kGloryTexts.no_reply))});
    SetIntState(GloryIntState::Init);
    SetPrState(GloryPrState::Idle);
    ResetOperation();
}

// ---- Sale, payout, cancel ----

void GloryDriver::AcceptOperation(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                                  CashResultCallback callback, GloryMsg request) {
    // Refusals are answered through the callback like other results, so a caller needs no second
    // path for them. An operator request that is merely pending blocks a sale just as a running
    // operation does.
    if (operation_.Busy() || st_.pending != GloryMsg::None || settle_) {
        if (callback) callback({CashResultCode::Failed, 0, 0, String(Translate(kGloryTexts.busy))});
        return;
    }
    // A request accepted while the server cannot be reached would wait for ever.
    if (!LinkUp()) {
        if (callback) callback({CashResultCode::Failed, 0, 0, GloryReturnText(kGloryNoReply)});
        return;
    }
    const int32_t cents = CashCents(amount);
    (void)operation_.Accept({kind, process, cents, operation_id, std::move(callback)});
    st_.amount_inserted = st_.change_dispensed = 0;
    // The amount has to be in place before StartRequest, which writes it into the record.
    st_.request.amount_cents = cents;
    StartRequest(request);
}

// Accepts the purchase and then blocks in the sale window, while the 100 ms user task wakes its
// loop. The result does not come from the window but through the callback.
void GloryDriver::Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) {
    AcceptOperation(CashRequestKind::Sale, operation_id, process, amount, std::move(callback),
                    GloryMsg::Purchase);
    if (headless_ || st_.pending != GloryMsg::Purchase) return;
    // The window follows st_.pending and not the request kind, so it stays open while a purchase
    // has turned into a cancel and closes when ReturnToIdle clears it.
    RunCashSaleWindow(
        Translate("Glory"), [this] { return st_.pending != GloryMsg::None; },
        [this] {
            CashSaleFigures figures;
            figures.total = CentsToMoney(st_.request.amount_cents);
            figures.inserted = st_.amount_inserted;
            // Change appears once more than the price is in: 20.00 inserted for 12.50 shows 7.50.
            // Up to the price it stays at 0.
            if (Cents(st_.amount_inserted) > st_.request.amount_cents)
                figures.change = st_.amount_inserted - figures.total;
            return figures;
        },
        true, 100);
}

void GloryDriver::Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) {
    AcceptOperation(CashRequestKind::Payment, operation_id, process, amount, std::move(callback),
                    GloryMsg::Return);
}

// Silently does nothing for another operation's id, within the guard time after sending, or when
// neither a purchase nor a payout is pending. A cancel that is already out is therefore not sent
// twice.
void GloryDriver::Cancel(int32_t operation_id) {
    if (!operation_.Matches(operation_id) || st_.cancel_blocked) return;
    if (st_.pending != GloryMsg::Purchase && st_.pending != GloryMsg::Return) return;
    // The reply of the interrupted request may still come instead of the cancel's own.
    st_.interrupted = st_.pending;
    StartRequestNow(GloryMsg::Cancel);
}

bool GloryDriver::WaitsWithoutLimit() const { return st_.request.timeout_seconds <= 0; }

// The order matters: the operation is answered while its amounts are still known, the unsent bytes
// are dropped, and then the state is cleared.
void GloryDriver::Abandon(int32_t operation_id) {
    if (!operation_.Matches(operation_id)) return;
    // As a time-out would: answered once, and nothing more goes to the machine for it.
    SetResult(GloryResult::Timeout);
    FinishOperation(GloryOutcome::Timeout);
    DiscardOutgoing();
    ReturnToIdle();
}

// Gives the cash operation its one result from the amounts collected so far. Operator requests
// have no current operation, so for them the call does nothing. It has to come before
// ResetOperation, which zeroes the amounts.
void GloryDriver::FinishOperation(GloryOutcome outcome) {
    const CashRequest* request = operation_.Current();
    if (!request) return;
    const int64_t due = request->cents;
    const bool sale = request->kind == CashRequestKind::Sale;
    const int64_t inserted = Cents(st_.amount_inserted);
    const int64_t dispensed = Cents(st_.change_dispensed);
    // Money taken in and not given back, set before the result is delivered: 2000 cents in and 750
    // out leave 1250 held. Paying out more than came in, as a refund does, counts as 0.
    operation_.SetHeldCents(static_cast<int32_t>(std::max<int64_t>(0, inserted - dispensed)));
    switch (outcome) {
        case GloryOutcome::Timeout:
            Log(LogCategory::Device, 1, "TIMEOUT ERROR");
            operation_.Finish(CashResultCode::Failed, 0, 0, String(Translate(kGloryTexts.no_reply)));
            break;
        case GloryOutcome::Error: {
            String message = GloryReturnText(st_.return_code);
            // A payout that failed part way has still paid out what the machine reported.
            if (!sale && dispensed > 0) {
                if (!message.IsEmpty()) message.AppendChar('|');
                message.Append(TranslateFormat(
                    "Paid out: %s", FormatMoney(CentsToMoney(static_cast<int32_t>(dispensed))).CStr()));
            }
            operation_.Finish(CashResultCode::Failed, 0, 0, message);
            break;
        }
        // A sale is checked against its price even when the machine reports success. With 1250
        // due, 1000 inserted is a failure that names both amounts, while 2000 inserted is done
        // with 750 cents of change.
        case GloryOutcome::Done:
            if (!sale) {
                operation_.Finish(CashResultCode::Done, st_.amount_inserted, st_.change_dispensed,
                                  String(Translate("Transaction Complete")));
            } else if (inserted < due) {
                operation_.Finish(
                    CashResultCode::Failed, 0, 0,
                    TranslateFormat("Glory reported the sale complete with %s taken of %s",
                                    FormatMoney(CentsToMoney(static_cast<int32_t>(inserted))).CStr(),
                                    FormatMoney(CentsToMoney(static_cast<int32_t>(due))).CStr()));
            } else {
                // The change line is what the guest gave above the total; any part the machine
                // did not pay out was named to the operator with the reply.
                operation_.Finish(CashResultCode::Done, CentsToMoney(static_cast<int32_t>(inserted)),
                                  CentsToMoney(static_cast<int32_t>(inserted - due)),
                                  String(Translate("Transaction Complete")));
            }
            break;
        case GloryOutcome::Cancelled:
            // After a confirmed cancel the money is back with the guest, so the amount computed
            // above is overwritten.
            operation_.SetHeldCents(0);
            operation_.Finish(CashResultCode::Cancelled, 0, 0, String(Translate(kGloryTexts.cancelled)));
            break;
    }
}

// Results of operator requests fall to the default and answer nothing.
void GloryDriver::FinishByResult(GloryResult result) {
    switch (result) {
        case GloryResult::Purchase:
        case GloryResult::Return:
            FinishOperation(GloryOutcome::Done);
            break;
        case GloryResult::Timeout:
            FinishOperation(GloryOutcome::Timeout);
            break;
        case GloryResult::Error:
            FinishOperation(GloryOutcome::Error);
            break;
        case GloryResult::Cancel:
            FinishOperation(GloryOutcome::Cancelled);
            break;
        default:
            break;
    }
}

void GloryDriver::Warn(const String& text) { QueueWarning(text.CStr()); }

// ---- Poll ----

void GloryDriver::Poll() {
    if (status != st_.last_status) st_.last_status = status;
    const uint32_t state = DeviceStateOf(status);
    if (state == DeviceStateOf(kDeviceError)) {
        // Replaces the error state by the announced one and keeps the low 16 bits of the status.
        status = kDeviceErrorAnnounced | (status & 0xFFFF);
        DiscardIncoming();
        cutter_.Reset();
        if (states_.High() == GloryPrState::Active && operation_.Busy()) FinishOperation(GloryOutcome::Error);
        // A sale, payout or cancel already reported failed is never sent again on reconnection;
        // the server's configuration requests are.
        if (st_.pending == GloryMsg::Purchase || st_.pending == GloryMsg::Return ||
            st_.pending == GloryMsg::Cancel) {
            FinishOperation(GloryOutcome::Error);
            ResetOperation();
        }
        // A request that survives the error keeps its record in request_. With both states at Init
        // it passes through Idle and Active again and is sent anew.
        SetIntState(GloryIntState::Init);
        SetPrState(GloryPrState::Init);
        return;
    }
    // In any other state than ready nothing moves, so reply time-outs are not checked either.
    if (state != 0) return;

    const int64_t now = GetTicks();
    // The automatic watermark check never overwrites a request just set.
    if (states_.High() == GloryPrState::Idle && st_.pending == GloryMsg::None &&
        st_.last_watermark_check + kWatermarkCheckTicks < now) {
        // Set before StartRequest, because the kind of inventory becomes part of the record.
        st_.request.inventory_kind = kGloryWatermarkDifference;
        StartRequest(GloryMsg::Inventory);
        st_.last_watermark_check = now;
        st_.auto_watermark_check = true;
    }
    // Settling waits for a moment when nothing else runs, because its status reply would otherwise
    // be mixed up with that of another request.
    if (settle_ && settle_->phase == Settling::Phase::Waiting && states_.High() == GloryPrState::Idle &&
        st_.pending == GloryMsg::None && !operation_.Busy() && LinkUp()) {
        settle_->phase = Settling::Phase::StateAsked;
        StartRequest(GloryMsg::Status);
    }
    switch (states_.High()) {
        case GloryPrState::Init:
            SetIntState(GloryIntState::Init);
            SetPrState(GloryPrState::Idle);
            break;
        case GloryPrState::Idle:
            // Also runs in the poll that activates a request, so the request starts with an empty
            // input queue.
            DiscardIncoming();
            if (st_.pending != GloryMsg::None) SetPrState(GloryPrState::Active);
            break;
        case GloryPrState::Active:
            if (st_.pending != GloryMsg::None) ActiveStep();
            break;
    }
}

// Feeds the cutter byte by byte until the link has no more. Events are handled as they complete,
// but reading stops after a reply, because the reply changes the low state and later bytes must be
// judged by the new one.
void GloryDriver::ReadInput() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    for (int byte = link->ReadByte(); byte >= 0; byte = link->ReadByte()) {
        switch (cutter_.Feed(static_cast<uint8_t>(byte))) {
            case GloryStreamCutter::Completed::Event:
                ProcessEvent(cutter_.Record());
                break;
            case GloryStreamCutter::Completed::Reply:
                ProcessReply(cutter_.Record());
                // Bytes still waiting are read at the next poll.
                return;
            case GloryStreamCutter::Completed::Nothing:
                break;
        }
    }
}

// ---- The request step ----

void GloryDriver::ActiveStep() {
    switch (states_.Low()) {
        case GloryIntState::Init: {
            // Cleared before sending, so a reply that matches no rule cannot leave the previous
            // request's result to be acted on.
            SetResult(GloryResult::None);
            SendRequest();
            SetIntState(GloryIntState::WaitReply);
            // Each sent request starts with cancelling blocked, and StepWaitReply lifts the block
            // after the configured seconds. The same moment starts the reply time-out.
            st_.cancel_blocked = true;
            st_.sent_at = st_.cancel_guard_from = GetTicks();
            break;
        }
        case GloryIntState::WaitReply:
            StepWaitReply();
            break;
        case GloryIntState::ProcessingReply:
            StepProcessReply();
            break;
        case GloryIntState::DialogOpen:
            // While the operator inserts money, the machine's count goes on to the open window.
            if (counting_shown_) ReadInput();
            StepDialogOpen();
            break;
        case GloryIntState::WaitTimer:  // the driver never waits between requests
            break;
    }
}

// Lifts the cancel block, ages the retry marks, reads input and then checks the time-out, in that
// order, so a reply that has already arrived wins over a time-out due in the same poll.
void GloryDriver::StepWaitReply() {
    const int64_t now = GetTicks();
    // With 5 seconds configured, cancelling opens once more than 5 * 91 = 455 ticks have passed
    // since sending.
    if (st_.cancel_blocked && now > st_.cancel_guard_from + cancel_guard_seconds_ * kGloryTicks) {
        st_.cancel_blocked = false;
        Log(LogCategory::Device, 4, "Glory - cancel allowed");
    }
    // A repeated sale keeps its mark for the first 5 s. A busy reply within that time finds the
    // mark still set, and OnMoneyResult then does not open the busy window a second time.
    if (st_.retry == GloryRetry::Sale && now > st_.sent_at + kRetryTicks) st_.retry = GloryRetry::None;
    if (st_.retry == GloryRetry::Inventory || st_.retry == GloryRetry::EndDay) st_.retry = GloryRetry::None;
    ReadInput();
    // The reply was taken, or it already led to a new request or back to idle; in each case the
    // time-out below no longer applies.
    if (states_.Low() != GloryIntState::WaitReply) return;
    const int timeout = st_.request.timeout_seconds;
    if (timeout > 0 && now > st_.sent_at + timeout * kGloryTicks) {
        SetResult(GloryResult::Timeout);
        // Every operation that times out is answered, and nothing more goes to the machine for it
        // but, for a purchase that may still be taking money in, the cancel that hands it back.
        const bool purchase = st_.pending == GloryMsg::Purchase && operation_.Busy();
        FinishOperation(GloryOutcome::Timeout);
        DiscardOutgoing();
        if (purchase) {
            Log(LogCategory::Device, 1, "Glory - cancelling the unanswered purchase");
            // Written directly and not through StartRequest, since nobody waits for its reply: the
            // driver goes idle right after, and idle polls discard what comes in. It must follow
            // DiscardOutgoing, which would otherwise throw the cancel away.
            request_ = BuildGloryRequest(GloryMsg::Cancel, st_.request);
            SendRequest();
        }
        ReturnToIdle();
    }
}

// Turns the result that HandleReply set into the next move: finish, show a screen, wait for a
// retry or send the following request. The branches that go on leave ProcessingReply, so a result
// is acted on once.
void GloryDriver::StepProcessReply() {
    switch (st_.result) {
        case GloryResult::Purchase:
        case GloryResult::Error:
        case GloryResult::Return:
            OnMoneyResult();
            return;
        case GloryResult::Cancel:
            OnCancelResult();
            return;
        case GloryResult::Replenish:
            // A replenish takes two requests. The first reply finds the flag unset and shows the
            // screen during which money is put in; its confirmation sets the flag and
            // StepDialogOpen sends the second request, whose reply brings the report. The flag is
            // cleared here and not earlier, because the reply rules and the archive used it to
            // recognise the ending.
            if (!st_.request.replenish_open) {
                ShowScreen(GloryScreen::ReplenishOpen);
            } else {
                st_.request.replenish_open = false;
                ShowScreen(GloryScreen::ReplenishReport);
            }
            return;
        case GloryResult::Day:
            // A machine that is busy gets the same request again after the retry time instead of a
            // report.
            if (st_.return_code == kGloryDeviceError || st_.return_code == kGloryExclusiveError)
                RetryLater(GloryRetry::EndDay);
            else if (!st_.end_day_shown)
                ShowScreen(GloryScreen::EndDayReport);
            return;
        case GloryResult::Inventory:
            if (st_.return_code == kGloryExclusiveError)
                RetryLater(GloryRetry::Inventory);
            else if (!st_.inventory_shown)
                ShowScreen(GloryScreen::Inventory);
            return;
        case GloryResult::GetWatermark:
        case GloryResult::SetWatermark:
        case GloryResult::SetFund:
        case GloryResult::GetFund:
            if (!st_.levels_shown) ShowScreen(GloryScreen::Levels);
            return;
        case GloryResult::Exchange:
            OnExchangeResult();
            return;
        case GloryResult::SetTimeout:
            // The second request of the start-up.
            StartRequestNow(GloryMsg::SetEndpoint);
            return;
        case GloryResult::Collect:
        case GloryResult::RbwUnlock:
        case GloryResult::RcwUnlock:
        case GloryResult::ErrorPlugin:
        case GloryResult::SetEndpoint:
        case GloryResult::Options:
        case GloryResult::Status:
            OnOperatorResult();
            return;
        // A reply was received but no rule gave it a result, so the request ends by its time-out.
        case GloryResult::None:
        case GloryResult::Timeout:
            if (ReplyOverdue()) {
                SetResult(GloryResult::Timeout);
                FinishOperation(GloryOutcome::Timeout);
                DiscardOutgoing();
                ReturnToIdle();
            }
            return;
    }
}

// Measured from the last sending, or from the last acknowledgement that renewed sent_at. A
// time-out of 0 is never overdue.
bool GloryDriver::ReplyOverdue() const {
    const int timeout = st_.request.timeout_seconds;
    return timeout > 0 && GetTicks() > st_.sent_at + timeout * kGloryTicks;
}

// Parks the request in DialogOpen, where StepDialogOpen sends it again after 5 s. A mark that is
// already set stays, so the operator's wish to finish, given while the repeat was out, is not
// overwritten by the next busy reply.
void GloryDriver::RetryLater(GloryRetry retry) {
    st_.retry_at = GetTicks();
    SetIntState(GloryIntState::DialogOpen);
    if (st_.retry == GloryRetry::None) st_.retry = retry;
}

// The reply of a sale's purchase, a payout, or the operator's partial return.
void GloryDriver::OnMoneyResult() {
    const CashRequest* operation = operation_.Current();
    if (st_.return_code == kGloryDeviceError && operation && operation->kind == CashRequestKind::Sale &&
        st_.pending == GloryMsg::Purchase) {
        // The machine is busy: the purchase goes again once the retry window has waited.
        const bool opened = st_.retry == GloryRetry::None;
        RetryLater(GloryRetry::Sale);
        if (opened) ShowScreen(GloryScreen::BusyRetry);
        return;
    }
    // A sale or payout is answered first and then cleared. Without an operation this was the
    // operator's own return, which may belong to a levelling chain.
    if (operation) {
        FinishByResult(st_.result);
        ReturnToIdle();
        return;
    }
    if (st_.result == GloryResult::Return && st_.request.level_inventory &&
        st_.request.end_day_mode == kGloryCollectBalance) {
        // The levelling give-back of a balance end of day is followed by the dispensable inventory.
        st_.request.level_inventory = false;
        st_.request.inventory_kind = kGloryDispensableInventory;
        StartRequestNow(GloryMsg::Inventory);
        return;
    }
    ReturnToIdle();
}

// Decides by the return code of the cancel. A confirmed cancel or a failure ends the operation; a
// machine that cannot stop now makes the driver wait for the interrupted request again.
void GloryDriver::OnCancelResult() {
    switch (st_.return_code) {
        case kGloryCancelled:
            FinishByResult(GloryResult::Cancel);
            ReturnToIdle();
            return;
        case kGloryExclusiveError:
            // The machine will not stop now: the interrupted request goes on.
            Warn(String(Translate("Operation cannot be canceled right now!")));
            // Blocked again at once. The guard time counts from the sending of this cancel, so the
            // operator can try again when it has passed.
            st_.cancel_blocked = true;
            SetResult(GloryResult::None);
            // The request is not sent a second time; putting its kind back lets its own reply
            // match the right rules, and the fresh sent_at gives it a whole time-out.
            SetPending(st_.interrupted != GloryMsg::None ? st_.interrupted : GloryMsg::Purchase);
            st_.interrupted = GloryMsg::None;
            SetIntState(GloryIntState::WaitReply);
            cutter_.Reset();
            st_.sent_at = GetTicks();
            return;
        default:
            FinishByResult(GloryResult::Error);
            ReturnToIdle();
            return;
    }
}

// The operator requests that end with their reply, and the two chains that go on from one.
void GloryDriver::OnOperatorResult() {
    const GloryRequestInputs& r = st_.request;
    if (st_.pending == GloryMsg::Day && st_.return_code == kGloryNoChange) {
        ShowScreen(GloryScreen::MissingValue);
    } else if (st_.pending == GloryMsg::Exchange && r.end_day_mode == kGloryCollectBalance &&
               r.exchange_mode == 2 && !st_.exchange_before_end_day) {
        st_.level_step = GloryLevelStep::FinalInventory;
        st_.request.inventory_kind = kGloryDispensableInventory;
        StartRequestNow(GloryMsg::Inventory);
    } else {
        ReturnToIdle();
    }
}

// An exchange runs in up to two requests. Mode 1 is followed by the manual exchange screen and
// then by mode 2, while mode 0 ends with its reply. What follows mode 2 depends on why the
// exchange was made: repairing an end of day or levelling the fund.
void GloryDriver::OnExchangeResult() {
    GloryRequestInputs& r = st_.request;
    if (st_.exchange_before_end_day && r.exchange_mode == 2) {
        st_.exchange_before_end_day = false;
        st_.exchange_window_open = false;
        ComputeDayTotals();
        // The end of day is asked for again with sales less returns and collects. Sales of 500.00,
        // returns of 20.00 and collects of 100.00 give 38000 cents; a negative balance gives 0.
        r.amount_cents = static_cast<int32_t>(Cents(st_.day_sales - st_.day_returns - st_.day_collects));
        StartRequestNow(GloryMsg::Day);
    } else if (r.exchange_mode == 1) {
        ShowScreen(GloryScreen::ManualExchange);
    } else if (r.exchange_mode == 2) {
        // No inventory was shown here. The flag leads the next StepDialogOpen into
        // LevellingDecision, where ExchangeDone picks the closing step.
        st_.inventory_shown = true;
        SetIntState(GloryIntState::DialogOpen);
        st_.level_step = GloryLevelStep::ExchangeDone;
    } else {
        ReturnToIdle();
    }
}

// Runs at each poll while a screen is open or a retry waits. While no flag is set it does nothing,
// which is how the driver waits for the operator. The flags come from OnScreenClosed, and the
// retry marks are tested first because a retry wait may exist without an answer.
void GloryDriver::StepDialogOpen() {
    GloryRequestInputs& r = st_.request;
    const int64_t now = GetTicks();
    // The operator gave up on the busy machine, so the sale is answered with the error it last
    // got.
    if (st_.retry == GloryRetry::Finish) {
        FinishByResult(st_.result);
        ReturnToIdle();
    } else if (st_.retry != GloryRetry::None) {
        if (now <= st_.retry_at + kRetryTicks) return;
        if (st_.retry == GloryRetry::EndDay)
            r.amount_cents = static_cast<int32_t>(Cents(st_.day_sales - st_.day_returns - st_.day_collects));
        const GloryMsg retried = st_.retry == GloryRetry::Sale        ? GloryMsg::Purchase
                                 : st_.retry == GloryRetry::Inventory ? GloryMsg::Inventory
                                                                      : GloryMsg::Day;
        // The record is rebuilt without SetPending, since the kind already pending is the one
        // repeated. Init then sends it again.
        request_ = BuildGloryRequest(retried, r);
        st_.retry_at = now;
        SetIntState(GloryIntState::Init);
    } else if (st_.manual_exchange_done) {
        st_.manual_exchange_done = false;
        r.exchange_mode = 2;
        StartRequestNow(GloryMsg::Exchange);
    } else if (r.replenish_open) {
        // The second request of the replenish. Its kind is still pending, so only the record and
        // the low state change.
        request_ = BuildGloryRequest(GloryMsg::Replenish, r);
        SetIntState(GloryIntState::Init);
    } else if (st_.inventory_shown) {
        LevellingDecision();
    } else if (st_.replenish_shown) {
        // After a levelling deposit the difference to the fund is read again, this time into the
        // separate level_inventory list, from which PlanLevelReturn works out what to give back.
        if (st_.levelling) {
            st_.replenish_shown = false;
            st_.levelling = false;
            r.level_inventory = true;
            r.inventory_kind = kGloryFundDifference;
            StartRequestNow(GloryMsg::Inventory);
        } else {
            ReturnToIdle();
        }
    } else if (st_.end_day_shown) {
        // A balance end of day continues from its report into levelling. The next reply with items
        // clears the earlier inventory and replenish figures before it adds its own.
        if (r.end_day_mode == kGloryCollectBalance) {
            st_.end_day_shown = false;
            st_.clear_totals = true;
            r.inventory_kind = kGloryFundDifference;
            StartRequestNow(GloryMsg::Inventory);
        } else {
            Warn(String(Translate("Don't forget to unlock the coins and notes recyclers")));
            ReturnToIdle();
        }
    } else if (st_.missing_value_shown) {
        st_.missing_value_shown = false;
        // With no value to exchange the repair cannot start, so the end of day is given up with a
        // message.
        if (std::fabs(st_.exchange_value) <= kEpsilon) {
            Warn(String(Translate("End day cancelled by missing denominations")));
            ReturnToIdle();
            return;
        }
        r.amount_cents = static_cast<int32_t>(Cents(st_.exchange_value));
        // Set before the screen is shown: without windows the answer arrives inside ShowScreen and
        // already depends on it.
        denominations_for_repair_ = true;
        ShowScreen(GloryScreen::Denominations);
    } else if (st_.levels_shown) {
        ReturnToIdle();
    }
}

// The fund-levelling decision once the inventory screen was closed.
void GloryDriver::LevellingDecision() {
    GloryRequestInputs& r = st_.request;
    if (r.end_day_mode == kGloryCollectBalance && st_.level_step == GloryLevelStep::None)
        st_.level_step = GloryLevelStep::Start;
    if (st_.level_step == GloryLevelStep::Start) {
        // Cleared before the next request, because a flag left set would bring StepDialogOpen back
        // here before that request's own screen was answered.
        st_.inventory_shown = false;
        st_.level_step = GloryLevelStep::Decided;
        // More missing than surplus cannot be covered from inside the machine, so money has to be
        // added. Otherwise an exchange can supply the missing pieces.
        if (st_.fund_missing > st_.fund_surplus) {
            st_.levelling = true;
            StartRequestNow(GloryMsg::Replenish);
        } else if (Decide()) {
            r.inventory_kind = kGloryDispensableInventory;
            StartRequestNow(GloryMsg::Inventory);
        }
        return;
    }
    if (st_.levelling) {
        st_.fund_missing = 0;
        st_.fund_surplus = 0;
        // The counts are differences to the fund: negative ones are missing, positive ones
        // surplus. -3 pieces of 1.00 and +2 of 0.50 give 3.00 missing and 1.00 surplus, which
        // leads to a replenish.
        for (const Denomination& row : st_.inventory.Rows()) {
            const double value = CentsToMoney(row.cents) * row.count;
            if (row.count < 0) st_.fund_missing -= value;
            if (row.count > 0) st_.fund_surplus += value;
        }
        if (st_.fund_surplus < st_.fund_missing) {
            st_.inventory_shown = false;
            StartRequestNow(GloryMsg::Replenish);
        } else {
            st_.level_step = GloryLevelStep::Decided;
            st_.levelling = false;
            if (Decide()) ReturnToIdle();
        }
        return;
    }
    if (r.level_inventory) {
        st_.inventory_shown = false;
        // 2 means that quantities were planned and the return is sent; 1 means there is nothing to
        // give back, and the chain goes straight on.
        if (PlanLevelReturn() == 2) {
            StartRequestNow(GloryMsg::Return);
        } else if (r.end_day_mode == kGloryCollectBalance) {
            r.level_inventory = false;
            r.inventory_kind = kGloryDispensableInventory;
            StartRequestNow(GloryMsg::Inventory);
        } else {
            ReturnToIdle();
        }
        return;
    }
    if (st_.clear_totals) {
        r.replenish_open = false;
        StartRequestNow(GloryMsg::Replenish);
        return;
    }
    const char* unlock = "Don't forget to unlock the coins and notes recyclers";
    // The levelling is settled, and the dispensable inventory just shown was its last step.
    if (st_.level_step == GloryLevelStep::Decided) {
        if (r.inventory_kind == kGloryDispensableInventory) {
            if (r.end_day_mode == kGloryCollectBalance) Warn(String(Translate(unlock)));
            ReturnToIdle();
        }
    } else if (st_.level_step == GloryLevelStep::ExchangeDone) {
        if (r.end_day_mode == kGloryCollectBalance) {
            st_.level_step = GloryLevelStep::FinalInventory;
            st_.inventory_shown = false;
            r.inventory_kind = kGloryDispensableInventory;
            StartRequestNow(GloryMsg::Inventory);
        } else {
            Warn(String(Translate("Levelling done with success")));
            ReturnToIdle();
        }
    } else {
        if (r.end_day_mode == kGloryCollectBalance) Warn(String(Translate(unlock)));
        ReturnToIdle();
    }
}

// True when the fund is already levelled; otherwise the exchange dialog is opened and its answer
// goes on from OnScreenClosed.
bool GloryDriver::Decide() {
    st_.exchange_from_inventory = true;
    // Only the missing side counts: a surplus with nothing missing is treated as level.
    if (std::fabs(st_.fund_missing) <= kEpsilon) {
        Warn(String(Translate("Fund is already leveled")));
        return true;
    }
    // Looks for the smallest denomination with a count other than 0 that is worth more than what
    // is missing. With 3.00 missing and rows of 2.00, 5.00 and 10.00 it takes 500 cents; if none
    // is large enough, the missing sum itself is used.
    const Denomination* chosen = nullptr;
    for (const Denomination& row : st_.inventory.Rows())
        if (row.count != 0 && CentsToMoney(row.cents) > st_.fund_missing + kEpsilon &&
            (!chosen || row.cents < chosen->cents))
            chosen = &row;
    st_.request.amount_cents = chosen ? chosen->cents : static_cast<int32_t>(Cents(st_.fund_missing));
    denominations_for_repair_ = false;
    ShowScreen(GloryScreen::Denominations);
    return false;
}

// Fills the quantity slots of a return and answers 2 when it should be sent, or 1 when there is
// nothing to return. The rows are sorted largest first in place, so st_.level_inventory keeps that
// order.
int GloryDriver::PlanLevelReturn() {
    GloryRequestInputs& r = st_.request;
    std::vector<Denomination>& rows = st_.level_inventory.Rows();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Denomination& a, const Denomination& b) { return a.cents > b.cents; });
    ClearGloryQuantities(r.quantities);
    if (std::fabs(st_.replenish_total) <= kEpsilon) return 1;
    // A count goes into the slot of its own value; a value the machine has no slot for is skipped.
    auto slot_of = [](int32_t cents) {
        for (int n = 0; n < kGlorySlots; ++n)
            if (kGloryDenominations[n] == cents) return n;
        return -1;
    };
    // The deposit did not cover what is missing, so the levelling is undone by returning the
    // pieces that were deposited.
    if (st_.replenish_total < st_.fund_missing - kEpsilon) {
        for (const Denomination& row : rows)
            for (const Denomination& deposited : st_.replenish.Rows())
                if (deposited.cents == row.cents) {
                    SetGloryQuantity(r.quantities, slot_of(row.cents), deposited.count);
                    break;
                }
        return 2;
    }
    // Pays back the net value above the fund, largest denominations first, in whole cents.
    int64_t remainder = 0;
    // Negative counts reduce the sum. With +2 of 500, -1 of 200 and +3 of 100 cents, 1100 may go
    // back: two of 500 leave 100, the 200 row is skipped, and one of 100 completes it.
    for (const Denomination& row : rows) remainder += static_cast<int64_t>(row.count) * row.cents;
    int64_t taken = 0;
    for (const Denomination& row : rows) {
        const int slot = slot_of(row.cents);
        if (row.count <= 0 || row.cents <= 0 || slot < 0) continue;
        // The clamp keeps the pieces within what the row has above the fund, and turns a negative
        // remainder into 0.
        const int64_t pieces = std::clamp<int64_t>(remainder / row.cents, 0, row.count);
        SetGloryQuantity(r.quantities, slot, static_cast<int>(pieces));
        taken += pieces * row.cents;
        remainder -= pieces * row.cents;
    }
    r.amount_cents = static_cast<int32_t>(taken);
    return taken > 0 ? 2 : 1;
}

// ---- Screens ----

void GloryDriver::ShowScreen(GloryScreen screen) {
    SetIntState(GloryIntState::DialogOpen);
    if (headless_) {
        OnScreenClosed(screen, headless_answer_ ? headless_answer_(screen) : 1);
        return;
    }
    if (screen_posted_) return;
    screen_posted_ = true;
    posted_screen_ = screen;
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        auto& driver = static_cast<GloryDriver&>(device);
        // Released before the screen runs, and the kind is copied, because polls during the screen
        // may post another one and overwrite posted_screen_.
        driver.screen_posted_ = false;
        const GloryScreen shown = driver.posted_screen_;
        driver.OnScreenClosed(shown, driver.RunScreen(shown));
    });
}

// Stores the answer as a flag, and the next StepDialogOpen acts on it; the denominations screen
// instead starts its request here. An answer of 1 means go on. For the busy window, 0 means stop
// retrying.
void GloryDriver::OnScreenClosed(GloryScreen screen, int answer) {
    GloryRequestInputs& r = st_.request;
    switch (screen) {
        case GloryScreen::BusyRetry:
            if (answer == 0) st_.retry = GloryRetry::Finish;
            break;
        case GloryScreen::ReplenishOpen:
            r.replenish_open = answer == 1;
            break;
        case GloryScreen::ReplenishReport:
            st_.replenish_shown = answer == 1;
            break;
        case GloryScreen::EndDayReport:
            st_.end_day_shown = answer == 1;
            break;
        case GloryScreen::Inventory:
            st_.inventory_shown = answer == 1;
            // The levelling of a balance end of day goes by the fund difference just shown.
            if (st_.inventory_shown && r.end_day_mode == kGloryCollectBalance) NoteGloryFundDifference(st_);
            break;
        case GloryScreen::Levels:
            st_.levels_shown = answer == 1;
            break;
        case GloryScreen::MissingValue:
            st_.missing_value_shown = answer == 1;
            if (st_.missing_value_shown) NoteGloryExchangeValue(st_);
            break;
        case GloryScreen::ManualExchange:
            st_.manual_exchange_done = answer == 1;
            break;
        case GloryScreen::Denominations:
            if (answer == 1) {
                // Remembered through both exchange requests, so that OnExchangeResult repeats the
                // end of day afterwards instead of finishing a levelling.
                if (denominations_for_repair_) st_.exchange_before_end_day = true;
                r.exchange_mode = 1;
                StartRequestNow(GloryMsg::Exchange);
            } else {
                Warn(String(Translate(denominations_for_repair_ ? "End day cancelled by missing denominations"
                                                                : "Fund leveling aborted")));
                ReturnToIdle();
            }
            break;
    }
}

// ---- Replies and events ----

void GloryDriver::ProcessReply(std::span<const uint8_t> record) {
    std::span<const uint8_t, kFixedReplySize> whole(record.data(), kFixedReplySize);
    FixedReplyReading reading = ReadFixedReply(whole);
    FixedReply reply;
    if (reading.reply) {
        reply = std::move(*reading.reply);
    } else {
        // Lengths that reach beyond the record make it an error reply with nothing in it.
        Log(LogCategory::Device, 1, "GLORY: reply record refused (lengths beyond the record)");
        // The request is then handled as failed, instead of waiting for its time-out.
        reply.code = 99;
    }
    Log(LogCategory::Device, 5, "  Return Code: %d \r\n", reply.code);
    Log(LogCategory::Device, 5, "  Return Size: %d \r\n", static_cast<int>(reply.receipt.size()));
    if (!reply.receipt.empty())
        Log(LogCategory::Device, 2, "%s [%d]: |%s|\r\n", "<--", static_cast<int>(reply.receipt.size()),
            reply.receipt.c_str());
    // Covers replies that come while a screen is open or a previous reply is still being
    // processed.
    if (states_.Low() != GloryIntState::WaitReply) {
        Log(LogCategory::Device, 5, "IGNORE MESSAGE");
        return;
    }
    // Handled apart from the rule table, whose status and cancel rows would queue messages or
    // finish an operation that does not exist here.
    if (settle_ && settle_->phase != Settling::Phase::Waiting &&
        (st_.pending == GloryMsg::Status || st_.pending == GloryMsg::Cancel)) {
        st_.return_code = reply.code;
        SettleReply(reply);
        return;
    }
    // While a cancel is out, replies carry no request kind: a success is the interrupted request's
    // own reply (it completed first) only when it carries its amounts; without them it is the
    // cancel's acknowledgement, and the interrupted request's reply is still to come.
    if (st_.pending == GloryMsg::Cancel && reply.code == 0 && st_.interrupted != GloryMsg::None) {
        const bool amounts =
            std::any_of(reply.items.begin(), reply.items.end(), [](const FixedRecordItem& item) {
                return item.tag == "A062" || item.tag == "A063" || item.tag == "I002";
            });
        if (!amounts) {
            Log(LogCategory::Device, 4, "Glory - cancel acknowledged, waiting for the operation's reply");
            st_.sent_at = GetTicks();
            return;
        }
        st_.return_code = reply.code;
        SetIntState(GloryIntState::ProcessingReply);
        // The interrupted kind goes back into pending before HandleReply, since rules are chosen
        // by it. A purchase that completed just before the cancel is thus booked as a sale.
        SetPending(st_.interrupted);
        st_.interrupted = GloryMsg::None;
        HandleReply(reply);
        return;
    }
    st_.return_code = reply.code;
    SetIntState(GloryIntState::ProcessingReply);
    HandleReply(reply);
}

// When a reply rule applies beyond its request and return codes.
enum class GloryGuard : uint8_t {
    None,
    ReplenishStarting,   // no replenish is open: this reply starts one
    ReplenishEnding,     // a replenish is open: this reply ends it
    CoinRecycler,        // the unlock was for the coin recycler (RCW)
    NoteRecycler,        // the unlock was for the note recycler (RBW)
    LevellingInventory,  // a dispensable or fund-difference inventory of a levelling or balance end of day
    BalanceEndDay,       // end-of-day mode 1 ("Collect balance money")
};

// What a rule leaves to the reply's own amounts or to the request's mode.
enum class GloryExtra : uint8_t {
    None,
    ChangeShortfall,  // names the change the machine could not pay
    Payout,           // a payout of a sale or refund, or the operator's partial return
    CollectTexts,     // the collect's texts and archive code by the levelling flags
    ExchangeMode,     // an exchange's text and archive code by its mode
    MachineState,     // the machine's state text
};

namespace {

// The return codes a rule takes: any, or one or two codes.
struct GloryCodes {
    uint8_t count = 0;  // 0: any code
    int32_t first = 0, second = 0;
    constexpr bool Has(int32_t code) const {
        // Count 0 accepts every code, and the second code is compared only when there are two.
        return count == 0 || code == first || (count == 2 && code == second);
    }
};
constexpr GloryCodes kAnyCode{};
constexpr GloryCodes Code(int32_t code) { return {1, code, code}; }
constexpr GloryCodes Codes(int32_t first, int32_t second) { return {2, first, second}; }

constexpr std::optional<CashOperationType> kNotArchived = std::nullopt;

// One answer the server can give to a request, and what it does: whether the item list is read,
// the texts queued for the operator (the return code's own text first, when asked), the result
// kind, and the operation it is archived and recorded under.
struct GloryReplyRule {
    GloryMsg request;
    GloryCodes codes;
    GloryGuard guard;
    bool items;
    GloryResult result;
    std::optional<CashOperationType> operation;
    const char* text = nullptr;
    bool code_text = false;
    GloryExtra extra = GloryExtra::None;
};

using Op = CashOperationType;
using R = GloryResult;
using M = GloryMsg;
using G = GloryGuard;

// A failed operator request: the machine's reason, then the driver's text.
constexpr GloryReplyRule Failed(GloryMsg request, GloryGuard guard, const char* text) {
    // Takes every code, so in the table it has to stand after the rows for particular codes of the
    // same request. Its result leads to OnOperatorResult, and nothing is archived or recorded.
    return {request, kAnyCode, guard, false, R::ErrorPlugin, kNotArchived, text, true};
}

// Rows are tried in order; the first whose request, code and guard match is taken.
constexpr GloryReplyRule kGloryReplies[] = {
    {M::Purchase, Code(kGlorySuccess), G::None, true, R::Purchase, Op::Sale, nullptr, false,
     GloryExtra::ChangeShortfall},
    {M::Purchase, kAnyCode, G::None, true, R::Error, kNotArchived},
    {M::Cancel, kAnyCode, G::None, false, R::Cancel, kNotArchived},
    {M::Return, Code(kGlorySuccess), G::None, true, R::Return, Op::Refund, "Payment finished with success",
     false, GloryExtra::Payout},
    {M::Return, kAnyCode, G::None, true, R::Error, kNotArchived,
     "Glory couldn't pay the change. Proceed with manual payment", true, GloryExtra::Payout},
    {M::Collect, Codes(kGlorySuccess, kGloryInventoryError), G::None, true, R::Collect, Op::CollectAll,
     nullptr, false, GloryExtra::CollectTexts},
    Failed(M::Collect, G::None,
           "Error trying to eject coins/notes! Verify connection settings and if the Glory server is online"),
    {M::Replenish, Code(kGlorySuccess), G::ReplenishStarting, false, R::Replenish, kNotArchived},
    Failed(M::Replenish, G::ReplenishStarting,
           "Error starting replenish! Verify connection settings and if the Glory server is online"),
    {M::Replenish, Code(kGlorySuccess), G::ReplenishEnding, true, R::Replenish, Op::Replenish},
    Failed(M::Replenish, G::ReplenishEnding,
           "Error ending replenish! Verify connection settings and if the Glory server is online"),
    {M::Inventory, Code(kGlorySuccess), G::None, true, R::Inventory, Op::Inventory},
    {M::Inventory, Code(kGloryExclusiveError), G::LevellingInventory, false, R::Inventory, kNotArchived},
    Failed(
        M::Inventory, G::None,
        "Error trying to get Glory Inventory! Verify connection settings and if the Glory server is online"),
    {M::Day, Code(kGlorySuccess), G::None, true, R::Day, Op::EndDay},
    {M::Day, Code(kGloryNoChange), G::None, true, R::ErrorPlugin, kNotArchived},
    {M::Day, Codes(kGloryExclusiveError, kGloryDeviceError), G::BalanceEndDay, false, R::Day, kNotArchived},
    Failed(M::Day, G::None,
           "Error trying to End Day in Glory! Verify connection settings and if the Glory server is online"),
    {M::Unlock, Code(kGlorySuccess), G::CoinRecycler, false, R::RcwUnlock, Op::UnlockUnit,
     "RCW Unlocked with success!"},
    Failed(M::Unlock, G::CoinRecycler,
           "Error trying unlocking RCW! Verify connection settings and if the Glory server is online"),
    {M::Unlock, Code(kGlorySuccess), G::NoteRecycler, false, R::RbwUnlock, Op::UnlockUnit,
     "RBW Unlocked with success!"},
    Failed(M::Unlock, G::NoteRecycler,
           "Error trying unlocking RBW! Verify connection settings and if the Glory server is online"),
    {M::Options, Code(kGlorySuccess), G::None, false, R::Options, kNotArchived, "Success"},
    Failed(M::Options, G::None,
           "Error trying to reboot Glory. Verify connection settings and if the Glory server is online"),
    {M::Status, kAnyCode, G::None, false, R::Status, kNotArchived, nullptr, false, GloryExtra::MachineState},
    {M::Exchange, Code(kGlorySuccess), G::None, false, R::Exchange, Op::Exchange, nullptr, false,
     GloryExtra::ExchangeMode},
    Failed(M::Exchange, G::None,
           "Error trying to exchange value. Verify connection settings and if the Glory server is online"),
    {M::SetFund, Code(kGlorySuccess), G::None, false, R::SetFund, Op::SetFund},
    Failed(M::SetFund, G::None,
           "Error trying to set fund. Verify connection settings and if the Glory server is online"),
    {M::GetFund, Code(kGlorySuccess), G::None, true, R::GetFund, Op::ReadFund},
    Failed(M::GetFund, G::None,
           "Error trying to get fund. Verify connection settings and if the Glory server is online"),
    {M::SetWatermark, Code(kGlorySuccess), G::None, false, R::SetWatermark, Op::SetWatermark},
    Failed(M::SetWatermark, G::None,
           "Error trying to set watermark. Verify connection settings and if the Glory server is online"),
    {M::GetWatermark, Code(kGlorySuccess), G::None, true, R::GetWatermark, Op::ReadWatermark},
    Failed(M::GetWatermark, G::None,
           "Error trying to get watermark. Verify connection settings and if the Glory server is online"),
    {M::SetTimeout, Code(kGlorySuccess), G::None, false, R::SetTimeout, kNotArchived},
    {M::SetTimeout, kAnyCode, G::None, false, R::ErrorPlugin, kNotArchived},
    {M::SetEndpoint, Code(kGlorySuccess), G::None, false, R::SetEndpoint, kNotArchived},
    {M::SetEndpoint, kAnyCode, G::None, false, R::ErrorPlugin, kNotArchived},
};

}  // namespace

// Tests a rule's guard against the inputs of the request that was sent, so these must not change
// between sending and the reply.
bool GloryDriver::GuardHolds(GloryGuard guard) const {
    const GloryRequestInputs& r = st_.request;
    switch (guard) {
        case GloryGuard::None:
            return true;
        case GloryGuard::ReplenishStarting:
            return !r.replenish_open;
        case GloryGuard::ReplenishEnding:
            return r.replenish_open;
        case GloryGuard::CoinRecycler:
            return r.unlock_rcw;
        case GloryGuard::NoteRecycler:
            return !r.unlock_rcw;
        case GloryGuard::LevellingInventory:
            return (r.inventory_kind == kGloryDispensableInventory ||
                    r.inventory_kind == kGloryFundDifference) &&
                   (r.end_day_mode == kGloryCollectBalance || r.level_inventory);
        case GloryGuard::BalanceEndDay:
            return r.end_day_mode == kGloryCollectBalance;
    }
    return false;
}

// Finds the rule for the pending request and applies it. The steps build on one another: the items
// supply the amounts that the extra step compares, that step may still change the result and
// operation, and recording uses what is left at the end.
void GloryDriver::HandleReply(const FixedReply& reply) {
    const int code = reply.code;
    const GloryReplyRule* rule = nullptr;
    for (const GloryReplyRule& row : kGloryReplies)
        if (row.request == st_.pending && row.codes.Has(code) && GuardHolds(row.guard)) {
            rule = &row;
            break;
        }
    if (!rule) return;  // no request pending: the result stays
    if (rule->items) ParseReplyItems(reply);
    if (rule->code_text) Warn(GloryReturnText(code));
    if (rule->text) Warn(String(Translate(rule->text)));
    GloryResult result = rule->result;
    int operation = rule->operation ? static_cast<int>(*rule->operation) : kNoOperation;
    ApplyReplyExtra(rule->extra, code, result, operation);
    SetResult(result);
    ArchiveAndRecord(code, operation);
}

// Adjusts result and operation in place, before the caller stores them.
void GloryDriver::ApplyReplyExtra(GloryExtra extra, int code, GloryResult& result, int& operation) {
    const GloryRequestInputs& r = st_.request;
    switch (extra) {
        case GloryExtra::None:
            return;
        case GloryExtra::ChangeShortfall: {
            const CashRequest* request = operation_.Current();
            const int64_t due = request ? request->cents : r.amount_cents;
            // With 1250 cents due and 2000 inserted, 750 are owed. If the machine paid out 500,
            // the warning names 2.50; if it paid all of it, there is no message.
            const int64_t change_due = Cents(st_.amount_inserted) - due;
            const int64_t dispensed = Cents(st_.change_dispensed);
            // In cents, naming only what the machine left to pay by hand.
            if (change_due > dispensed)
                Warn(TranslateFormat("Glory has insufficient funds to pay the change. Manual payment %0.2f",
                                     static_cast<double>(change_due - dispensed) * 0.01));
            return;
        }
        case GloryExtra::Payout:
            // The operator's partial return is a collect; its failure is the operator's alone.
            if (!operation_.Busy()) {
                if (code == kGlorySuccess) operation = static_cast<int>(CashOperationType::Collect);
                if (result == GloryResult::Error) result = GloryResult::ErrorPlugin;
            }
            return;
        case GloryExtra::CollectTexts:
            if (code == kGloryInventoryError)
                Warn(
                    String(Translate("There are still notes/coins to collect since last time was Collect "
                                     "Function executed!")));
            if (!r.level_inventory)
                Warn(
                    String(Translate("Coins and notes ejected with success! To collect them, proceed with "
                                     "RBW and RCW Unlock commands!")));
            else if (r.end_day_mode != kGloryCollectBalance)
                Warn(String(Translate("Levelling done with success")));
            // What levelling ejects is surplus above the fund, and it is archived under its own
            // operation.
            if (r.level_inventory) operation = static_cast<int>(CashOperationType::CollectSurplus);
            return;
        case GloryExtra::ExchangeMode:
            // Mode 1 is only the first half of an exchange, so it neither reports success nor gets
            // an entry of its own.
            if (r.exchange_mode == 0 || r.exchange_mode == 2)
                Warn(String(Translate("Exchange operation made with success")));
            else
                operation = kNoOperation;
            return;
        case GloryExtra::MachineState:
            QueueWarning(GloryStateText(code).CStr());
            return;
    }
}

// Two separate records: a report in the archive when no cash operation is running, and a row in
// the operations table, from which ComputeDayTotals later adds up the day. A collect that left
// pieces behind counts as done for both.
void GloryDriver::ArchiveAndRecord(int code, int operation) {
    const GloryMsg p = st_.pending;
    const GloryRequestInputs& r = st_.request;
    const bool ok = code == kGlorySuccess;
    const bool left_to_collect = code == kGloryInventoryError && p == GloryMsg::Collect;
    if ((ok || left_to_collect) && !operation_.Busy()) ArchiveReport(operation);
    // A replenish counts at its ending reply, when the amounts are known. Of the inventories only
    // the closing one of a balance end of day is kept, as its value becomes the next initial fund.
    const bool recorded =
        (ok && (p == GloryMsg::Purchase || p == GloryMsg::Day || p == GloryMsg::Collect ||
                p == GloryMsg::Return || (p == GloryMsg::Replenish && r.replenish_open) ||
                (p == GloryMsg::Inventory && r.inventory_kind == kGloryDispensableInventory &&
                 r.end_day_mode == kGloryCollectBalance))) ||
        left_to_collect;
    if (recorded) RecordHistory(operation);
}

void GloryDriver::ParseReplyItems(const FixedReply& reply) {
    if (!reply.items.empty()) {
        std::string list;
        for (const FixedRecordItem& item : reply.items) list += item.tag + item.value;
        Log(LogCategory::Device, 2, "%s [%d]: |%s|\r\n", "command: ", static_cast<int>(list.size()),
            list.c_str());
    }
    GloryRequestInputs& r = st_.request;
    // Works once per request for it, so later replies of the same chain add to the cleared
    // figures.
    if (st_.clear_totals) {
        st_.inventory.Clear();
        st_.replenish.Clear();
        st_.clear_totals = false;
        st_.inventory_total = st_.inventory_bills = st_.inventory_coins = 0;
        st_.replenish_total = st_.replenish_bills = st_.replenish_coins = 0;
    }
    if (r.end_day_mode == kGloryCollectBalance && r.inventory_kind == kGloryDispensableInventory)
        st_.inventory.Clear();
    st_.end_day.Clear();
    const GloryMsg p = st_.pending;
    // Difference inventories give counts relative to a watermark or the fund. They go into a list
    // but not into the sums of what the machine holds.
    const bool differences =
        r.inventory_kind == kGloryWatermarkDifference || r.inventory_kind == kGloryFundDifference;
    std::optional<Denomination> waiting;  // a denomination of an inventory waiting for its level item
    for (const FixedRecordItem& item : reply.items) {
        const std::string& tag = item.tag;
        if (p == GloryMsg::Purchase || p == GloryMsg::Return) {
            if (tag == "A062") st_.amount_inserted = Hundredths(item.value);
            if (tag == "A063" || tag == "I002") st_.change_dispensed = Hundredths(item.value);
            continue;
        }
        if (p == GloryMsg::Collect) {
            if (tag == "I002") st_.change_dispensed = Hundredths(item.value);
            continue;
        }
        if (p != GloryMsg::Replenish && p != GloryMsg::Inventory && p != GloryMsg::Day &&
            p != GloryMsg::GetFund && p != GloryMsg::GetWatermark)
            continue;
        if (tag == "F002") st_.amount_f002 = Hundredths(item.value);
        if (tag == "F003") st_.amount_f003 = Hundredths(item.value);
        if (tag == "M001") st_.amount_m001 = Hundredths(item.value);
        // A denomination tag is B or C and exactly three digits, so std::stoi below can neither
        // fail nor overflow. An empty tag is harmless too: index 0 of an empty std::string reads
        // as a null character.
        if ((tag[0] == 'B' || tag[0] == 'C') && tag.size() == 4 &&
            std::all_of(tag.begin() + 1, tag.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const bool note = tag[0] == 'B';
            const int face = std::stoi(tag.substr(1));
            // Notes carry their face in whole units and coins in cents: B005 becomes 500 cents,
            // C050 becomes 50. The level starts at -1, meaning not reported.
            Denomination row{note ? DenominationKind::Note : DenominationKind::Coin, note ? face * 100 : face,
                             static_cast<int32_t>(GloryItemNumber(item.value)), -1};
            const double value = CentsToMoney(row.cents) * row.count;
            DenominationList* into = nullptr;
            switch (p) {
                case GloryMsg::Replenish:
                    (note ? st_.replenish_bills : st_.replenish_coins) += value;
                    into = &st_.replenish;
                    break;
                case GloryMsg::Inventory:
                    // In a plain inventory the level follows in a separate item, so the row is
                    // held in waiting and joins the list when that item arrives.
                    if (!differences) {
                        (note ? st_.inventory_bills : st_.inventory_coins) += value;
                        if (r.level_inventory)
                            into = &st_.level_inventory;
                        else
                            waiting = row;
                    } else {
                        into = r.level_inventory ? &st_.level_inventory : &st_.inventory;
                    }
                    break;
                case GloryMsg::Day:
                    // An end of day refused with another code still fills the list, from which the
                    // missing denominations are shown, but adds nothing to the sums.
                    if (st_.return_code == 0) (note ? st_.end_day_bills : st_.end_day_coins) += value;
                    into = &st_.end_day;
                    break;
                case GloryMsg::GetFund:
                    st_.fund_total += value;
                    into = &st_.fund;
                    break;
                default:
                    into = &st_.watermark;
                    break;
            }
            // Every count lands on the row of its own value, whatever values the machine holds.
            if (into) {
                // The first listing of a value keeps its row; a repetition is logged and not added
                // to the list.
                if (into->Find(row.kind, row.cents))
                    Log(LogCategory::Device, 1, "GLORY: denomination %d listed twice", row.cents);
                else
                    into->Add(row);
            }
            continue;
        }
        if ((tag[0] == 'S' || tag[0] == 'T') && p == GloryMsg::Inventory && !differences && waiting) {
            const int level = static_cast<int>(GloryItemNumber(item.value));
            // A level outside 0 to 4 is not taken over, and the row then stays at -1.
            if (level >= 0 && level <= 4) waiting->level = level;
            if (st_.inventory.Find(waiting->kind, waiting->cents))
                Log(LogCategory::Device, 1, "GLORY: denomination %d listed twice", waiting->cents);
            else
                st_.inventory.Add(*waiting);
        }
    }
    if (p == GloryMsg::Inventory && !differences)
        st_.inventory_total = st_.inventory_bills + st_.inventory_coins;
    if (p == GloryMsg::Replenish) st_.replenish_total = st_.replenish_bills + st_.replenish_coins;
}

void GloryDriver::ProcessEvent(std::span<const uint8_t> record) {
    // The size is stored lowest byte first: bytes 10 01 00 00 in hexadecimal give 272. It is used
    // for the log only.
    const uint32_t size = static_cast<uint32_t>(record[4]) | static_cast<uint32_t>(record[5]) << 8 |
                          static_cast<uint32_t>(record[6]) << 16 | static_cast<uint32_t>(record[7]) << 24;
    Log(LogCategory::Device, 5, "Event Received");
    Log(LogCategory::Device, 5, "Event Size: %d \r\n", static_cast<int>(size));
    // An event is no reply: the last reply's return code stays the one a failure names.
    const std::optional<int64_t> counted = GloryEventCountedCents(record, st_.pending);
    // Replaces the amount instead of adding to it. Without a count in the event the last amount
    // stays.
    if (counted) st_.amount_inserted = static_cast<double>(*counted) * 0.01;
}

// Writes one row into the operations table for the reply just handled. Some requests return early
// without a row, because their money is booked by a later step or does not change the day's
// result. It has to run while pending and the amounts are still set.
void GloryDriver::RecordHistory(int operation) {
    int32_t code = GetCounterNumber(kHistoryCounter, 0);
    double value = 0;
    const GloryRequestInputs& r = st_.request;
    switch (st_.pending) {
        case GloryMsg::Purchase: {
            // A purchase takes the number after the counter's present value, as does a payout of a
            // cash operation below; the other rows keep the value as read.
            ++code;
            const CashRequest* request = operation_.Current();
            value = CentsToMoney(request ? request->cents : r.amount_cents);
            break;
        }
        case GloryMsg::Inventory:
            value = st_.inventory_total;
            break;
        case GloryMsg::Day:
            value = st_.amount_f003;
            break;
        case GloryMsg::Replenish:
            if (r.end_day_mode == kGloryCollectBalance) return;
            // A levelling deposit is not booked yet, since part of it may be given back. Its
            // number is kept for the row written after that return.
            if (st_.levelling) {
                history_code_slot_ = code;
                return;
            }
            value = st_.replenish_total;
            break;
        case GloryMsg::Collect:
        case GloryMsg::Return:
            if (r.end_day_mode == kGloryCollectBalance) return;
            if (operation_.Busy()) ++code;
            if (!st_.levelling && !r.level_inventory) {
                value = st_.change_dispensed;
            } else {
                // Books deposit and return together as one replenish of the net amount: 50.00 put
                // in and 12.00 given back are recorded as 38.00 under the deposit's number.
                code = history_code_slot_;
                operation = static_cast<int>(CashOperationType::Replenish);
                value = st_.replenish_total - st_.change_dispensed;
            }
            break;
        default:
            return;
    }
    Table* table = Table::Lookup(GloryOperationRecord::kTableName);
    if (!table) {
        Log(LogCategory::Device, 1, "GLORY: the operations table is not open");
        return;
    }
    GloryOperationRecord record;
    record.code = code;
    record.operation = operation;
    record.value = value;
    if (table->Insert(&record) == EditResult::Done) (void)table->Save(0);
}

// ---- Day totals ----

namespace {

// A table that is not open counts as a day without operations, and rows that cannot be read are
// skipped.
std::vector<GloryOperationRecord> OperationsOf(const Table* table) {
    std::vector<GloryOperationRecord> rows;
    if (!table) return rows;
    rows.reserve(static_cast<size_t>(table->Count()));
    for (int i = 0; i < table->Count(); ++i)
        if (std::optional<GloryOperationRecord> row = table->GetAt<GloryOperationRecord>(i))
            rows.push_back(*row);
    return rows;
}

// The end of day with the highest code, wherever it stands in the table, or nothing if there is
// none.
std::optional<int32_t> LastEndOfDay(const std::vector<GloryOperationRecord>& rows) {
    std::optional<int32_t> code;
    for (const GloryOperationRecord& row : rows)
        if (row.operation == static_cast<int>(CashOperationType::EndDay) && (!code || row.code > *code))
            code = row.code;
    return code;
}

constexpr int kDaysBack = 30;

}  // namespace

// Adds up the operations since the last end of day. It looks in today's table first and otherwise
// goes back through the archived days until it finds one. The sums feed the amount of the
// end-of-day request.
void GloryDriver::ComputeDayTotals() {
    // The archives are read once per end of day; the chain that follows reuses the sums.
    if (day_totals_ready_) return;
    st_.day_sales = st_.day_replenishes = st_.day_returns = st_.day_collects = st_.initial_fund = 0;
    const int mode = st_.request.end_day_mode;
    // Movements are added up, but the initial fund is assigned, so the last matching row wins. For
    // a balance end of day found today it comes from the closing inventory; in the other cases it
    // comes from the end-of-day row.
    auto add = [&](const GloryOperationRecord& row, bool looked_back) {
        switch (static_cast<CashOperationType>(row.operation)) {
            case CashOperationType::Sale:
                st_.day_sales += row.value;
                break;
            case CashOperationType::Refund:
                st_.day_returns += row.value;
                break;
            case CashOperationType::Replenish:
                st_.day_replenishes += row.value;
                break;
            case CashOperationType::Collect:
            case CashOperationType::CollectAll:
                st_.day_collects += row.value;
                break;
            case CashOperationType::EndDay:
                if (looked_back || mode != kGloryCollectBalance) st_.initial_fund = row.value;
                break;
            case CashOperationType::Inventory:
                if (!looked_back && mode == kGloryCollectBalance) st_.initial_fund = row.value;
                break;
            default:
                break;
        }
    };
    const std::vector<GloryOperationRecord> today =
        OperationsOf(Table::Lookup(GloryOperationRecord::kTableName));
    if (const std::optional<int32_t> today_end = LastEndOfDay(today)) {
        for (const GloryOperationRecord& row : today)
            if (row.code >= *today_end) add(row, false);
    } else {
        DayDocuments archive;
        const DayNumber business_day = CurrentBusinessDay();
        // Indexed by days back, so slot 0 stays empty and the last index is 31.
        std::vector<std::vector<GloryOperationRecord>> days(kDaysBack + 2);
        int found = 0;
        std::optional<int32_t> end;
        for (int back = 1; back <= kDaysBack + 1; ++back) {
            archive.OpenDay(business_day - back);
            // Copied out, because the same archive object is opened on the next day right after.
            days[static_cast<size_t>(back)] = OperationsOf(archive.glory);
            if (back > kDaysBack) break;  // no end of day within 30 days: the 31 days are taken whole
            end = LastEndOfDay(days[static_cast<size_t>(back)]);
            if (end) {
                found = back;
                break;
            }
        }
        archive.Close();
        for (const GloryOperationRecord& row : today) add(row, true);
        // From the oldest day to yesterday. With an end of day three days back, day 3 counts from
        // that row on and days 2 and 1 count whole. If none was found, found is 0 and differs from
        // every back, so the empty end is not read.
        for (int back = found > 0 ? found : kDaysBack + 1; back >= 1; --back)
            for (const GloryOperationRecord& row : days[static_cast<size_t>(back)])
                if (back != found || row.code >= *end) add(row, true);
    }
    // -1 marks that no initial fund is known, as opposed to an amount.
    if (st_.initial_fund == 0) st_.initial_fund = -1;
    day_totals_ready_ = true;
}
