#pragma once
// PaymentTerminal: the base of every card-terminal driver. It keeps the request being served and
// the pending replies, answers a request made while an operation runs with "Terminal busy" built
// from that request alone, and gives every request addressed to "epay" that wants a reply exactly
// one reply: the driver ends each operation through Finish (or FinishUnknown when the terminal took
// the request and its outcome cannot be known), and whatever the operation had not yet sent to the
// terminal is discarded. State is per device.
//
// A driver supplies its command table, its start step (the message it will send), how it stops at
// once (cancel), and its protocol in Poll.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "devices/framework/device.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"
#include "integrations/epay/epay_terminal.h"

class PrintJob;

// Command kinds of the command tables.
enum class TerminalCommandKind : int { Query = 1, Payment = 10, ShowMessage = 20 };

struct TerminalCommand {
    const char* name;
    TerminalCommandKind kind;
};

enum class [[nodiscard]] StartResult : uint8_t{
    Started,         // the operation is prepared; the poll runs it
    NotForTerminal,  // not addressed to "epay", or a day-close notice: ignored, never answered
    Busy,            // an operation runs
    Refused,         // the driver does not run this command, or refuses its data: answered 0
};

struct TerminalOutcome {
    bool success = false;
    double paid = 0;  // written when not 0
    String reason;    // translated
    // The terminal's own answer; false for an answer given without it (the operator's, an early
    // reply), which the sale's device-money record must not take for the terminal's.
    bool from_terminal = true;
};

class PaymentTerminal : public Device, public EpayTerminal {
  public:
    explicit PaymentTerminal(std::span<const TerminalCommand> commands) : commands_(commands) {}

    void HandleCommand(const XmlNode& command, bool wants_reply, EpayReplyCallback callback) final;
    int CancelCommand(std::string_view name, int id) final;
    // Closing with an operation under way: without force refused; with force the request is
    // answered first (asking the operator when the terminal had taken it).
    [[nodiscard]] bool Close(bool force) override;
    bool CarriesSecrets() const override { return true; }

    // The kind of a command name (ASCII case ignored), or -1.
    int LookupCommand(std::string_view name) const;
    // True while an operation runs.
    virtual bool IsBusy() const = 0;

    // The question asked when the terminal took a request and its answer is unknown; true for
    // "Yes". By default a ConfirmBox; tests answer it themselves.
    using OperatorQuestion = std::function<bool(const char* text)>;
    static void SetOperatorQuestion(OperatorQuestion question);

  protected:
    // The driver's start step for a request addressed to "epay" while idle: prepares the message
    // and returns Started, or Refused with a translated reason.
    virtual StartResult StartFromRequest(const XmlNode& request, String& reason) = 0;
    // Ends the running operation at once without an answer (a cancel).
    virtual void StopOperation() = 0;
    // The driver's part of ending an operation that has its outcome: stops its session and returns
    // to idle. By default the cancel's StopOperation.
    virtual void EndSession() { StopOperation(); }
    // Whether a cancel ends the running operation (else only the waiting replies go).
    virtual bool CancelEndsOperation() const { return true; }
    // Whether a reply with this command.reply value reaches the callbacks.
    virtual bool ReplyFlagDelivers(int flag) const { return flag == 1; }
    // The reason given to a request that comes while an operation runs.
    virtual String BusyReason(std::string_view name) const;
    // Told of a request refused because an operation runs, before it is answered.
    virtual void NoteBusyRefusal(std::string_view name) const {}
    // More fields of the reply's data node.
    virtual void AddReplyFields(XmlNode& data) {}
    // Whether the terminal has taken the running request (its outcome is then unknown until it
    // answers), and the amount it was asked for.
    virtual bool RequestTaken() const { return false; }
    virtual double RequestAmount() const { return 0; }

    // Starts an operation that has no request document (the operator menu): its outcome is shown.
    void BeginMenuOperation() {
        operation_open_ = true;
        reply_open_ = false;
    }
    bool HasOpenRequest() const { return reply_open_; }
    // True while the operator is asked about an unknown outcome: the driver's poll does nothing.
    bool IsAsking() const { return asking_; }
    const XmlNode& Request() const { return request_; }

    // The operation's one outcome: a reply when it came with a document, else the reason is queued
    // (an error on failure, a warning on success). Nothing happens when the outcome has already
    // been given (or the operation was cancelled).
    void Finish(const TerminalOutcome& outcome);
    // The terminal took the request but its outcome is unknown: "Communication Timeout. Do you want
    // to close table?"; Yes answers paid with amount, No leaves the card payment's record given up
    // (a late answer of the terminal still finds it). Without a document the outcome is shown as a
    // failure with the reason "Communication Timeout".
    void FinishUnknown(double amount);
    // Whether an ending step drops what the operation queued for the terminal and the port has not
    // sent yet. A driver that has just queued its acknowledgement of the terminal's answer keeps it.
    enum class Unsent : uint8_t { Drop, Keep };
    // The ending step of an operation whose outcome is known: whatever it left unsent is dropped, so
    // that it cannot reach the terminal at a later connection; the driver's session stops
    // (EndSession); the outcome is logged and given once (Finish).
    void EndOperation(const TerminalOutcome& outcome, Unsent unsent = Unsent::Drop);
    // The log line of an operation's outcome.
    static void LogOutcome(const TerminalOutcome& outcome);
    // Asks the operator (the open question parks nothing by itself: the driver's state must).
    static bool AskOperator(const char* text);
    // Drops whatever the operation queued for the terminal and the port has not sent yet.
    void DiscardUnsent();
    // The device-money record of the card payment or refund being served (nothing for other
    // operations):
    // the terminal's reference as sent, noted before the request leaves, and the terminal's answer,
    // noted before it is acknowledged; each is durable on return.
    void NoteReference(std::string_view reference) const;
    void NoteAnswer(bool approved, double taken, std::string_view reference = {});
    // An answer of the terminal for a card payment the till gave up waiting for (a time-out answered
    // "No"), found by the reference it carries and, when approved, its amount (0 when the answer
    // has none): recorded on that payment, which is then booked, handed back or told. False, doing
    // nothing, when no given-up payment of this terminal matches.
    bool TakeLateAnswer(std::string_view reference, bool approved, double amount,
                        std::string_view text) const;
    // Whether a key that restarts with the program is held by an open record of this terminal.
    bool KeyHeld(std::string_view reference) const;
    // Sends the job to this terminal's system printer, copies times.
    static void PrintSlip(const PrintJob& job, int copies);

  private:
    struct PendingRequest {
        int kind;
        int id;
        int64_t ticks;
        EpayReplyCallback callback;
    };

    // Builds the reply of request with the outcome and delivers it.
    void Reply(const XmlNode& request, const TerminalOutcome& outcome);
    void Deliver(const XmlNode& reply);

    std::span<const TerminalCommand> commands_;
    XmlNode request_;
    std::vector<PendingRequest> pending_;
    bool operation_open_ = false;
    bool reply_open_ = false;
    bool asking_ = false;
    uint32_t money_record_ = 0;  // the device-money record of the payment or refund being served
    bool answer_noted_ = false;
    int running_kind_ = -1;
    int running_id_ = 0;
};
