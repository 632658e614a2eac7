#pragma once
// The CashGuard message layer: one command at a time with a reply time-out, and the machine's
// messages cut into their fixed-width fields. Any message from the machine ends the wait for the
// command last sent, once it has left the transmit queue; the machine also sends status messages
// on its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "cashmachines/cashguard/cashguard_link.h"
#include "foundation/text/string.h"

// 'a': amount inserted in cents, error digit (2 = in error), open digit (0 = closed).
struct CashGuardStatus {
    int32_t amount = 0;
    int error = 0;
    int open = 0;
};
// 'b': number, kind digit (2 = error report), a digit and 16 bytes of text.
struct CashGuardMessage {
    int32_t number = 0;
    int kind = 0;
    int digit = 0;
    String text;
};
// 'c': result (0 = accepted), done digit (1 = paid out), a digit.
struct CashGuardPayoutStatus {
    int32_t result = 0;
    int done = 0;
    int digit = 0;
};

// A decimal field of the message: blanks first are skipped, empty reads 0, anything else -1.
int32_t CashGuardField(std::string_view message, int offset, int width);

// What the layer hands up.
struct CashGuardEvents {
    std::function<void(const CashGuardStatus&)> status;
    std::function<void(const CashGuardMessage&)> message;
    std::function<void(const CashGuardPayoutStatus&)> payout;
    std::function<void()> timeout;
    std::function<void()> idle;  // each poll with no command pending
};

class CashGuardMessages {
  public:
    enum class Command : uint8_t { None = 0, Open = 2, Close = 3, AskPayout = 4, Payout = 5, Control = 6 };

    CashGuardMessages(CashGuardDataLink& link, CashGuardEvents events);

    void Open(int cashier, int employee, int hour, int minute);
    void Close();
    void AskPayout(int32_t cents);
    void Payout(int32_t cents, int32_t received_cents);
    void Restart();
    void CancelAll();

    void SetTimeoutSeconds(int seconds) { timeout_seconds_ = seconds; }
    void Poll();
    void Receive(const String& message);
    void Reset();

    bool AwaitingReply() const { return waiting_; }
    Command Pending() const { return command_; }
    const String& CommandText() const { return text_; }

  private:
    void Set(Command command, String text);
    void EndWait();
    // The traced states of the log: PR follows the command carried out, INT the wait for its reply.
    void TracePr(int state);
    void TraceInt(int state);

    CashGuardDataLink& link_;
    CashGuardEvents events_;
    Command command_ = Command::None;
    String text_;
    // A command set while another waits for its reply; sent next instead of being lost.
    std::optional<std::pair<Command, String>> next_;
    bool waiting_ = false;
    bool replied_ = false;
    int64_t sent_ticks_ = 0;
    int timeout_seconds_ = 10;
    int pr_state_ = -1;
    int int_state_ = -1;
};
