#pragma once
// The CashDro reached through files: each sale or payout is a small request file in a folder that
// the machine's software watches, answered by a file of the same name ending ".OK" (done) or ".KO"
// (not done). Requests queue and run one at a time from the poll. Once a request file is written,
// only the machine's answer or the time-out after a cancel file ends it, so money that went in is
// never reported as not taken.
#include <cstdint>
#include <deque>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "foundation/trees/xml_node.h"
#include "sales/payment/device_money.h"

struct DeviceType;

class CashDroFileDriver : public CashMachine, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0C010001;
    static constexpr int64_t kCancelTicks = 1000;    // wait for an answer after the cancel file
    static constexpr int64_t kUnreadableTicks = 91;  // an answer that does not parse is read again this long
    static constexpr int64_t kWatchTicks = 91;       // how often an unreadable ".OK" is looked at again

    ~CashDroFileDriver() override;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;

    // Queue the request; there is no busy answer.
    void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Cancel(int32_t operation_id) override;
    // An operation a restart left open, or one whose ".OK" could not be read, by its request file
    // (the record holds its name within the folder, or the whole path in records of before): an
    // answer lying unread settles it; a request the machine never took is taken back; otherwise
    // the cancel file asks the machine to end it. Settling comes before any queued request. A
    // ".OK" that cannot be read settles it as Unknown (the machine may have taken the money) and
    // stays where it is: should it become readable while the record is still unsettled, it settles
    // the record then; once the record is settled otherwise, it is removed.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    const String& Folder() const { return folder_; }
    size_t Queued() const { return queue_.size(); }

  private:
    enum class Function : int32_t { Sale = 1, Payout = 7 };
    enum class CancelState : uint8_t { None, Asked, FileWritten };
    // Unreadable: a ".OK" that does not parse or whose amounts are not whole cents.
    enum class Outcome : uint8_t { Pending, Done, NotDone, TimedOut, Unreadable };

    struct Request {
        Function function = Function::Sale;
        int32_t process = 0;
        int32_t cents = 0;
        int32_t operation_id = 0;
        CashResultCallback callback;
        String file;          // the request file once written
        uint32_t record = 0;  // the device-money record it serves, from when its file was written
        XmlNode answer;
        int64_t written_at = 0;
        int64_t timeout = 0;  // ticks after the cancel file; 0 = none
        int64_t unreadable_since = -1;
        CancelState cancel = CancelState::None;
        bool answered = false;  // cancelled before its file was written, answered then
    };

    void Queue(Function function, int32_t operation_id, int32_t process, double amount,
               CashResultCallback callback);
    bool WriteRequest(Request& request);
    bool WriteCancel(Request& request);
    Outcome ReadAnswer(Request& request);
    // Puts the machine's answer into the request's record before its file is removed.
    void NoteAnswer(const Request& request, bool done);
    void Deliver(Request& request, Outcome outcome);
    void Drop();

    struct Settling {
        String file;  // the request file's whole name, as written
        uint32_t record = 0;
        bool sale = true;
        DeviceMoneySettled settled;
        int64_t cancel_at = -1;  // ticks when the cancel file was written
        int64_t unreadable_since = -1;
    };
    // One look at the first settling; true once it is settled.
    bool StepSettle(Settling& settling);
    std::deque<Settling> settles_;

    // A ".OK" that could not be read, kept for the record it may still settle.
    struct Unreadable {
        uint32_t record = 0;
        String answer_file;
        bool sale = true;
    };
    void WatchUnreadable();
    std::vector<Unreadable> unreadable_;
    int64_t watched_at_ = -1;

    String folder_;
    std::deque<Request> queue_;
    bool waiting_ = false;  // the first request's file is written and its answer awaited
    int64_t last_written_ = -1;
    bool held_name_ = false;  // the last request name was held by an unsettled operation
};

extern const DeviceType kCashDroFileType;
