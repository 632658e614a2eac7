#pragma once
// Ingenico terminal of an HSBC merchant service, on a serial or Bluetooth port. Each request is one
// 34-character message sent as ENQ, then STX message ETX check, then EOT; answers come in blocks
// (ETB between them, ETX on the last) that are acknowledged one by one. A payment's answer carries
// its result code at character 2. On the IPP-350 the driver then fetches the terminal's XML
// receipts (TICKET), prints the merchant copy, asks the operator to check the signature, reverses
// a payment whose signature is refused (REVERSAL) and offers the customer copy. Once the payment
// has its own answer, whatever fails later in the receipt or reversal answers that saved result.
// Card numbers reach logs and slips as their last four digits.
#include <cstdint>
#include <string>
#include <vector>

#include "devices/ports/deadline.h"
#include "foundation/trees/xml_node.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;

class HsbcTerminal : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B070001;

    // The request kinds; the request word and amount of each are in the source.
    enum class Kind : uint8_t {
        None,
        Purchase,
        Receipt,
        Reversal,
        Refund,
        Report,
        EndOfDay,
        Duplicate,
        XBalance,
        ZBalance
    };
    enum class Result : uint8_t {
        None,
        PurchaseAck,
        PurchaseNak,
        Receipt,
        ReversalAck,
        ReversalNak,
        Report,
        Confirmed,      // an end of day or a balance: its report follows
        DuplicateDone,  // the duplicate goes on like a payment's answer
    };

    HsbcTerminal();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    // Control byte 5 asks an IPP-350 for its report, which prints when it comes: 0 started, 5 busy,
    // 6 not an IPP-350.
    int Control(std::span<const uint8_t> message) override;
    bool IsBusy() const override { return kind_ != Kind::None; }
    // After a restart: "DUPLIC" has the terminal repeat its last transaction's receipts, which are
    // printed; the operator then judges the unsettled payment with them in hand.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;
    // On an IPP-350: report, refund, end of day, duplicate, X and Z balances.
    void OperatorMenu() override;
    // Starts an operation of the menu (with no document: its outcome is shown); cents is the
    // refund's amount. False, starting nothing, while an operation runs.
    bool StartMenuOperation(Kind kind, int64_t cents = 0);
    // A forced close during the receipt or reversal answers the payment's own result.
    [[nodiscard]] bool Close(bool force) override;

    // What the last receipts read had: a merchant copy with a signature box, a customer copy.
    bool HasSignatureBox() const { return signature_box_; }
    bool HasCustomerCopy() const { return customer_copy_; }

    // The 34-character request of kind with cents (as its eight digits).
    static std::string BuildRequest(Kind kind, int64_t cents);

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    bool RequestTaken() const override;
    double RequestAmount() const override { return static_cast<double>(cents_) / 100; }

  private:
    enum class Link : uint8_t { Send, AwaitAck, AwaitAnswer, Error };

    void Begin(Kind kind);
    void SetIdle(bool idle);
    // The state before the first healthy poll and after a port fault, until the next healthy poll.
    void SetInitState();
    void SetLink(Link link);
    void SendControl(uint8_t byte, bool pause);
    void SendStep();
    void ReceiveBytes();
    void TakeBlock();
    void HandleAnswer();
    void ActOnResult();
    void AfterReceipt();
    bool ParseReceipts();
    void PrintReceipt(const char* type, bool void_marking) const;
    void Answer(Result result);
    void AnswerSaved();
    void WarnNotReversed();
    void ReturnToIdle();
    bool Ask(const char* text);
    // The refund dialog; false when the operator cancelled it.
    bool RunRefundDialog();
    // Waits in the "User Task" box until the operation ends; a report that has not come after
    // 11 s is given up.
    void WaitForMenuOperation(const char* text);
    char ResultCode() const;

    int model_ = 0;  // 0 ICT-220, 1 IPP-350 (receipts and signatures)
    int answer_ms_ = 240000;
    Kind kind_ = Kind::None;
    DeviceMoneySettled settled_;  // while "DUPLIC" runs for an unsettled payment
    Link link_ = Link::Send;
    Result result_ = Result::None;
    Result saved_ = Result::None;  // the payment's own result while its receipt is exchanged
    bool enquiry_first_ = false;
    bool purchase_taken_ = false;  // the terminal acknowledged the payment message
    bool asking_ = false;
    bool idle_told_ = false;
    bool has_idle_told_ = false;
    int retries_ = 0;
    int acknowledgement_ = 0;  // ACK, NAK or 0
    int64_t cents_ = 0;
    std::string request_;
    Deadline deadline_;
    uint32_t last_status_ = 0;
    // Receiver: the block being read (STX to its check byte) and the text of the blocks taken.
    std::vector<uint8_t> block_;
    std::string answer_text_;
    std::string answer_area_;  // the first 80 characters of the last fixed-layout answer
    XmlNode receipts_;
    bool signature_box_ = false;
    bool customer_copy_ = false;
    Kind origin_ = Kind::None;  // the menu operation a receipt or report continues
};

extern const DeviceType kHsbcType;
