#include "api/requests/request_server.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "api/requests/line_coding.h"
#include "api/requests/request_editing.h"
#include "api/requests/request_faults.h"
#include "api/requests/table_payment.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/journal/journal.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "net/counters/counters.h"
#include "net/http/xml_rpc_server.h"
#include "sales/kitchen/order_ticket.h"
#include "sales/ordering/order_transaction.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/list_box.h"

namespace {

enum RequestOperation : int {
    kOpCancel = 312,
    kOpCancelAfterSubtotal = 313,
};

constexpr int kRowModelWidth = 40;
constexpr int kClientDataExtra = 200;
constexpr int kFirstHeaderExtra = 311;
constexpr int kTaxNumberLength = 12;
constexpr int kClientTextLength = 40;
constexpr size_t kHeaderExtraLength = 250;

// The parameters of a call, read in order.
class Params {
  public:
    explicit Params(const XmlNode& call) : params_(call.Find("params")) {}
    const XmlNode* Value(int index) const { return XmlRpcParamValue(params_, index); }
    std::optional<int> Int(int index) const { return XmlRpcGetInt(Value(index)); }
    std::optional<double> Double(int index) const {
        const std::optional<double> x = XmlRpcGetDouble(Value(index));
        return x && std::isfinite(*x) ? x : std::nullopt;
    }
    std::optional<String> Text(int index) const { return XmlRpcGetString(Value(index), true); }

  private:
    const XmlNode* params_;
};

// The answer under construction: results are "params"/"param"/"value" children, or one fault.
class Answer {
  public:
    explicit Answer(XmlNode& response) : response_(response) {}
    XmlNode& Add() { return *XmlRpcAddParamValue(Params()); }
    void Int(int n) { AddInt(Add(), n); }
    void Lines(const OrderLineList& lines) {
        if (!lines.IsEmpty()) EncodeLines(Add(), lines);
    }
    void Fault(RequestFault fault, const char* text = nullptr) {
        response_.FreeContent(true);
        const int code = static_cast<int>(fault);
        XmlRpcFault(response_, code, text ? text : RequestFaultText(code));
    }

  private:
    XmlNode* Params() {
        XmlNode* params = response_.Find("params");
        return params ? params : response_.AddElement("params");
    }
    XmlNode& response_;
};

int ThisOrigin() { return FindOrigin(OriginKind::Terminal, ThisTerminal.number); }

std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

// The checks every method makes once its parameters are read.
RequestFault CheckTableAndEmployee(int table_number, int employee, Mesa*& table) {
    table = FindMesa(table_number);
    if (!table) return RequestFault::InvalidTable;
    if (!FindEmployee(employee)) return RequestFault::InvalidEmployee;
    if (!EmployeeClockedIn(employee)) return RequestFault::NotClockedIn;
    if (!table->MayAccess(employee)) return RequestFault::TableNotAllowed;
    return RequestFault::Ok;
}

// Takes the table's lock for the method and gives it back, saving or not, on every way out. The
// order tickets the method makes print only once its change counts.
class MethodLock {
  public:
    explicit MethodLock(Mesa& table) : table_(table), result_(table.RetryLockWhileShort()) {
        held_ = result_ == TableLockResult::Held;
        // The table as the lock found it, to put back when the master does not confirm the change.
        if (held_) before_ = table.BuildImage();
    }
    ~MethodLock() {
        if (held_) table_.Unlock(write_);
        tickets_.Send();
    }
    MethodLock(const MethodLock&) = delete;
    MethodLock& operator=(const MethodLock&) = delete;
    explicit operator bool() const { return held_; }
    // The fault of a lock not taken: the table is in use, or the master did not answer in time.
    RequestFault Refusal() const {
        return result_ == TableLockResult::NoAnswer ? RequestFault::NotProcessed : RequestFault::TableInUse;
    }
    // Whether the image is written at the unlock; after a sent close it is not, since the master's
    // registration writes the table's image.
    void Save(bool write) { write_ = write; }
    // Saves and gives the lock back before the method answers that its change is made. On a client
    // the change counts once the master has it: false when the master did not confirm it in time,
    // and the table was put back (its order tickets never print), so that the method answers "not
    // done" and that stays true.
    [[nodiscard]] bool Release() {
        held_ = false;
        if (table_.UnlockAwaitingMaster(write_, kMasterAnswerSeconds, before_.View()) ==
            Mesa::MasterOutcome::Kept)
            return true;
        tickets_.Drop();
        return false;
    }
    // As Release, with the table's image ending the order's transaction before the lock goes. When
    // the journal refuses it, the tables and the table are put back as the lock found them, the order
    // tickets are dropped, and false is answered.
    [[nodiscard]] bool Release(OrderTransaction& transaction) {
        if (!ThisTerminal.IsMaster()) {
            (void)transaction.Commit();
            return Release();
        }
        held_ = false;
        if (write_) table_.WriteFile();
        if (!transaction.Commit()) {
            transaction.Restore();
            (void)table_.ApplyImage(before_.View());
            table_.Unlock(false);
            tickets_.Drop();
            refused_ = true;
            return false;
        }
        table_.Unlock(false);
        return true;
    }
    // Whether the journal refused the change for want of room.
    bool Refused() const { return refused_; }

  private:
    Mesa& table_;
    TableLockResult result_;
    bool held_;
    bool write_ = true;
    bool refused_ = false;
    String before_;
    HeldOrderTickets tickets_;
};

void PutHeaderExtra(Mesa& table, int process, int code, int index, std::string_view text) {
    DocHeaderExtraRecord extra;
    extra.process = process;
    extra.docextra_code = code;
    extra.index = index;
    SetFixedText(extra.value, text.substr(0, std::min(text.size(), kHeaderExtraLength)));
    (void)table.header_extra.Put(&extra, true);
}

// ---------------------------------------------------------------- editing

struct EditingCall {
    int table_number = 0;
    int employee = 0;
    int row = 0;
    OrderLineList lines;
};

// Reads table, employee, selected row and the client's lines at lines_at; false when one is missing
// or malformed.
bool ReadEditingCall(const Params& params, int lines_at, EditingCall& call) {
    const std::optional<int> table = params.Int(0), employee = params.Int(1), row = params.Int(2);
    if (!table || !employee || !row) return false;
    std::optional<OrderLineList> lines = DecodeLines(params.Value(lines_at));
    if (!lines) return false;
    call.table_number = *table;
    call.employee = *employee;
    call.row = *row;
    call.lines = std::move(*lines);
    return true;
}

// Fills the row model from the client's lines, runs the common checks and the change, and answers.
template <class Change>
void RunEditing(EditingCall& call, Answer& answer, Change&& change) {
    ListBox rows;
    rows.width = kRowModelWidth;
    call.lines.Show(rows, false, false);
    rows.SetSelectedIndex(call.row);
    Mesa* table = nullptr;
    RequestFault fault = CheckTableAndEmployee(call.table_number, call.employee, table);
    if (fault == RequestFault::Ok) fault = change(*table, rows);
    if (fault != RequestFault::Ok) return answer.Fault(fault);
    answer.Int(rows.SelectedIndex());
    answer.Lines(call.lines);
}

void InsertRequestMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    // The product is a line structure, or an article code followed by its quantity.
    const XmlNode* product = params.Value(3);
    std::optional<LineRequest> request;
    int lines_at = 4;
    if (product && product->Find("struct")) {
        request = DecodeLine(*product->Find("struct"));
    } else if (const std::optional<int> code = params.Int(3); code && product && !product->Find("double")) {
        if (const std::optional<double> quantity = params.Double(4)) {
            request = LineRequest{};
            request->item.product_code = *code;
            request->item.qnt = *quantity;
        }
        lines_at = 5;
    }
    EditingCall call;
    if (!request || !ReadEditingCall(params, lines_at, call)) return answer.Fault(RequestFault::NotProcessed);
    RunEditing(call, answer, [&](Mesa& table, ListBox& rows) {
        return InsertProduct(request->item.product_code, table, call.employee, request->item.qnt, call.lines,
                             rows, request->addons, request->extras);
    });
}

void BulkInsertRequestMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<std::vector<LineRequest>> products = DecodeProducts(params.Value(3));
    EditingCall call;
    if (!products || !params.Value(3) || !ReadEditingCall(params, 4, call))
        return answer.Fault(RequestFault::NotProcessed);
    RunEditing(call, answer, [&](Mesa& table, ListBox& rows) {
        for (const LineRequest& product : *products) {
            const RequestFault fault =
                InsertProduct(product.item.product_code, table, call.employee, product.item.qnt, call.lines,
                              rows, product.addons, product.extras);
            if (fault != RequestFault::Ok) return fault;
        }
        return RequestFault::Ok;
    });
}

void UpdateQuantityMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<double> change = params.Double(3);
    EditingCall call;
    if (!change || !ReadEditingCall(params, 4, call)) return answer.Fault(RequestFault::NotProcessed);
    RunEditing(call, answer,
               [&](Mesa&, ListBox& rows) { return ChangeSelectedQuantity(*change, call.lines, rows); });
}

// ---------------------------------------------------------------- the table

struct HeaderExtra {
    int code = 0;
    int index = 0;
    String value;
};

// The optional header extras of an order: every child of each structure a "member" with a name and
// a value. nullopt when malformed.
std::optional<std::vector<HeaderExtra>> ReadHeaderExtras(const XmlNode* value) {
    std::vector<HeaderExtra> extras;
    if (!value) return extras;
    const XmlNode* array = value->Find("array");
    const XmlNode* data = array ? array->Find("data") : nullptr;
    if (!data) return std::nullopt;
    for (const auto& child : data->Children()) {
        if (!child->IsElement() || !child->Name().EqualsNoCase(ValueName())) continue;
        const XmlNode* structure = child->Find("struct");
        if (!structure) return std::nullopt;
        HeaderExtra extra;
        for (const auto& member : structure->Children()) {
            if (!member->IsElement() || !member->Name().EqualsNoCase(MemberName())) return std::nullopt;
            const XmlNode* name = member->Find("name");
            const XmlNode* field = member->Find("value");
            if (!name || !field) return std::nullopt;
            const String key = name->Text("");
            if (key == "docextra_code" || key == "index") {
                const std::optional<int> n = XmlRpcGetInt(field);
                if (!n) return std::nullopt;
                (key == "index" ? extra.index : extra.code) = *n;
            } else if (key == "value") {
                std::optional<String> text = XmlRpcGetString(field, true);
                if (!text) return std::nullopt;
                extra.value = *text;
            } else if (key.IsEmpty()) {
                return std::nullopt;
            }
        }
        extras.push_back(std::move(extra));
    }
    return extras;
}

void OrderMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<int> table_number = params.Int(0), employee = params.Int(1);
    std::optional<OrderLineList> lines = DecodeLines(params.Value(2));
    std::optional<std::vector<HeaderExtra>> extras = ReadHeaderExtras(params.Value(3));
    if (!table_number || !employee || !params.Value(2) || !lines || !extras)
        return answer.Fault(RequestFault::NotProcessed);
    Mesa* table = nullptr;
    if (const RequestFault fault = CheckTableAndEmployee(*table_number, *employee, table);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    // Each line is booked as the editing methods would have made it, whatever the client says it
    // costs.
    if (const RequestFault fault = RebuildOrderedLines(params.Value(2), *lines, *table, *employee);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    // The lines are registered on the table under its lock, which is released on every way out.
    MethodLock lock(*table);
    if (!lock) return answer.Fault(lock.Refusal());
    if (!OrderTransaction::HasRoom())
        return answer.Fault(RequestFault::NotProcessed, Translate(kNoRoomForOrderText));
    OrderTransaction transaction(*table);
    lines->SetEmployee(*employee);
    for (auto extra = extras->begin(); extra != extras->end(); ++extra) {
        if (extra->code != kFirstHeaderExtra) continue;
        PutHeaderExtra(*table, 0, kFirstHeaderExtra, 0, extra->value.View());
        extras->erase(extra);
        break;
    }
    const RequestFault fault = FaultOfRegistration(
        table->RegisterIfClockedIn(*lines, *employee, 0, ThisOrigin(), table->header.persons, 1));
    if (fault != RequestFault::Ok) return answer.Fault(fault);
    const int process = table->header.process;
    for (const HeaderExtra& extra : *extras)
        PutHeaderExtra(*table, process, extra.code, extra.index, extra.value.View());
    // A local that closes the table on every request has sent the close already.
    lock.Save(table->state.is_open != 0);
    if (!lock.Release(transaction))
        return lock.Refused() ? answer.Fault(RequestFault::NotProcessed, Translate(kNoRoomForOrderText))
                              : answer.Fault(RequestFault::NotProcessed);
    answer.Int(process);
}

void GetTableStateMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<int> table_number = params.Int(0), employee = params.Int(1);
    if (!table_number || !employee) return answer.Fault(RequestFault::NotProcessed);
    Mesa* table = nullptr;
    if (const RequestFault fault = CheckTableAndEmployee(*table_number, *employee, table);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    answer.Int(table->PriceLevel());
    answer.Lines(table->lines);
}

void SetOfferMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<int> table_number = params.Int(0), employee = params.Int(1);
    const std::optional<double> percentage = params.Double(2);
    if (!table_number || !employee || !percentage) return answer.Fault(RequestFault::NotProcessed);
    Mesa* table = nullptr;
    if (const RequestFault fault = CheckTableAndEmployee(*table_number, *employee, table);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    // An offer takes at most the whole value of the lines, and never adds to it.
    if (*percentage > 100) return answer.Fault(RequestFault::DiscountTooHigh);
    if (*percentage < 0) return answer.Fault(RequestFault::NotProcessed);
    // The offer is a session operation of its own, so that the session reports show it. The counter
    // is a wait on the master: the number is taken before the lock.
    const int32_t operation = GetCounterNumber(kSessionCounter, 1);
    {
        MethodLock lock(*table);
        if (!lock) return answer.Fault(lock.Refusal());
        const double fraction = *percentage / 100;
        table->lines.ApplyOfferFactor(0);
        table->lines.ApplyOfferFactor(fraction, *employee, operation);
        table->RecalcTotal();
        if (!lock.Release()) return answer.Fault(RequestFault::NotProcessed);
    }
    answer.Int(1);
    answer.Lines(table->lines);
}

void RequestBillMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<int> table_number = params.Int(0), employee = params.Int(1);
    if (!table_number || !employee) return answer.Fault(RequestFault::NotProcessed);
    Mesa* table = nullptr;
    if (const RequestFault fault = CheckTableAndEmployee(*table_number, *employee, table);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    // A free table has no bill to print.
    if (!table->state.is_open) return answer.Fault(RequestFault::NotProcessed);
    if (table->LocalAutoFlags2() & kLocal2PartialSubtotal) {
        // The employee chooses the lines on this terminal's screen; the dialog takes the lock itself.
        table->PartialSubtotalDialog(*FindEmployee(*employee));
        answer.Int(1);
        return;
    }
    {
        // The bill takes the lock itself when it must; taken here, a refusal reaches the client.
        const bool needs_lock = !table->state.subtotal_printed || (CountryFlags & kCertifiedDocuments) != 0;
        std::optional<MethodLock> lock;
        if (needs_lock) {
            lock.emplace(*table);
            if (!*lock) return answer.Fault(RequestFault::TableInUse);
        }
        table->PrintSubtotal(*employee, false, ThisOrigin());
    }
    answer.Int(1);
}

// A text parameter trimmed; nullopt when missing or longer than limit.
std::optional<String> ClientText(const Params& params, int index, int limit) {
    std::optional<String> text = params.Text(index);
    if (!text) return std::nullopt;
    text->Trim();
    if (text->Length() > limit) return std::nullopt;
    return text;
}

void SetPaymentInfoMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<int> table_number = params.Int(0), employee = params.Int(1);
    const std::optional<String> tax_number = ClientText(params, 2, kTaxNumberLength);
    const std::optional<String> name = ClientText(params, 3, kClientTextLength);
    const std::optional<String> address = ClientText(params, 4, kClientTextLength);
    const std::optional<String> voucher = params.Text(5);
    const std::optional<String> header_text = params.Value(6) ? params.Text(6) : String();
    if (!table_number || !employee || !tax_number || !name || !address || !voucher || !header_text)
        return answer.Fault(RequestFault::NotProcessed);
    Mesa* table = nullptr;
    if (const RequestFault fault = CheckTableAndEmployee(*table_number, *employee, table);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    {
        // Changed under the lock and saved, so that every terminal keeps the client's data.
        MethodLock lock(*table);
        if (!lock) return answer.Fault(lock.Refusal());
        if (!tax_number->IsEmpty()) SetFixedText(table->state.client_tax_number, tax_number->View());
        if (!name->IsEmpty()) SetFixedText(table->state.client_name, name->View());
        if (!address->IsEmpty()) SetFixedText(table->state.client_address, address->View());
        if (!header_text->IsEmpty())
            PutHeaderExtra(*table, table->header.process, kClientDataExtra, 0, header_text->View());
        if (!lock.Release()) return answer.Fault(RequestFault::NotProcessed);
    }
    if (!voucher->IsEmpty()) PrintClientVoucher(*table, voucher->View(), ThisOrigin());
    answer.Int(1);
}

// The payment structures of an array value; nullopt when one is malformed.
std::optional<std::vector<RequestPayment>> ReadPayments(const XmlNode& value) {
    std::vector<RequestPayment> payments;
    const XmlNode* data = value.Find("array") ? value.Find("array")->Find("data") : nullptr;
    if (!data) return std::nullopt;
    for (const auto& child : data->Children()) {
        if (!child->IsElement() || !child->Name().EqualsNoCase(ValueName())) continue;
        const XmlNode* structure = child->Find("struct");
        if (!structure) return std::nullopt;
        std::optional<int> method;
        std::optional<double> amount;
        for (const auto& member : structure->Children()) {
            const XmlNode* name = member->Find("name");
            const XmlNode* field = member->Find("value");
            if (!member->IsElement() || !name || !field) return std::nullopt;
            const String key = name->Text("");
            if (key == "paymethod_code") method = XmlRpcGetInt(field);
            if (key == "amount") amount = XmlRpcGetDouble(field);
            if ((key == "paymethod_code" && !method) ||
                (key == "amount" && (!amount || !std::isfinite(*amount))))
                return std::nullopt;
        }
        if (!method || !amount) return std::nullopt;
        payments.push_back({*method, *amount});
    }
    return payments;
}

void ProcessPaymentMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<int> table_number = params.Int(0), employee = params.Int(1);
    // The payments may be left out: the transaction identifier then comes third.
    int at = 2;
    std::optional<std::vector<RequestPayment>> payments = std::vector<RequestPayment>();
    if (const XmlNode* value = params.Value(2); value && value->Find("array")) {
        payments = ReadPayments(*value);
        at = 3;
    }
    const XmlNode* transaction = params.Value(at);
    const XmlNode* id_text = transaction ? transaction->Find("string") : nullptr;
    const std::optional<int> terminal = params.Value(at + 1) ? params.Int(at + 1) : ThisTerminal.number;
    if (!table_number || !employee || !payments || !id_text || !terminal)
        return answer.Fault(RequestFault::NotProcessed);
    Mesa* table = nullptr;
    if (const RequestFault fault = CheckTableAndEmployee(*table_number, *employee, table);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    const String id = id_text->Text("");
    const uint64_t refused_before = Journal::Instance().RefusedCommits();
    const RequestFault fault = PayTableByRequest(*table, *employee, *payments, id.View(), *terminal);
    if (fault == RequestFault::NotProcessed && ThisTerminal.IsMaster() &&
        (Journal::Instance().RefusedCommits() != refused_before || !HasRoomForSale()))
        return answer.Fault(fault, Translate(kNoRoomForSaleText));
    if (fault == RequestFault::NotProcessed)
        // A card refused, or a payment device that failed, says why.
        if (const OutsideCallMessages* call = OutsideCallMessages::Current();
            call && !call->ErrorText().IsEmpty())
            return answer.Fault(
                fault, ConvertCodePage(call->ErrorText().View(), kProgramCodePage, kUtf8CodePage).CStr());
    if (fault != RequestFault::Ok) return answer.Fault(fault);
    answer.Int(1);
}

void AnnulOrderMethod(const XmlNode& xml, XmlNode& response, int) {
    const Params params(xml);
    Answer answer(response);
    const std::optional<int> table_number = params.Int(0), employee = params.Int(1), reason = params.Int(2);
    const std::optional<OrderLineList> lines = DecodeLines(params.Value(3));
    if (!table_number || !employee || !reason || !params.Value(3) || !lines)
        return answer.Fault(RequestFault::NotProcessed);
    Mesa* table = nullptr;
    if (const RequestFault fault = CheckTableAndEmployee(*table_number, *employee, table);
        fault != RequestFault::Ok)
        return answer.Fault(fault);
    if (!EmployeeMayDo(*employee, kOpCancel)) return answer.Fault(RequestFault::MayNotAnnul);
    MethodLock lock(*table);
    if (!lock) return answer.Fault(lock.Refusal());
    // Taking the lock applies what other terminals did meanwhile, a printed bill included.
    if (table->State() == TableState::SubtotalPrinted && !EmployeeMayDo(*employee, kOpCancelAfterSubtotal))
        return answer.Fault(RequestFault::MayNotAnnulAfterBill);
    const bool was_open = table->state.is_open != 0;
    const int missing = table->CancelLines(*lines, *employee, ThisOrigin(), false, false, "", *reason);
    // A cancellation that emptied the table has sent its close: the registration writes the image.
    lock.Save(!(was_open && !table->state.is_open));
    if (!lock.Release()) return answer.Fault(RequestFault::NotProcessed);
    if (missing != 0)
        return answer.Fault(RequestFault::ExecutionFailed, RequestFaultText(RequestFault::InvalidAnnulLines));
    answer.Int(1);
}

void Add(const char* name, XmlRpcMethod method) {
    AddOrdinaryPassXmlRpcMethod(String("RequestServer.") + String(name), method);
}

}  // namespace

void RegisterRequestServerMethods() {
    Add("InsertRequest", InsertRequestMethod);
    Add("BulkInsertRequest", BulkInsertRequestMethod);
    Add("UpdateQuantity", UpdateQuantityMethod);
    Add("Order", OrderMethod);
    Add("GetTableState", GetTableStateMethod);
    Add("SetOffer", SetOfferMethod);
    Add("RequestBill", RequestBillMethod);
    Add("SetPaymentInfo", SetPaymentInfoMethod);
    Add("ProcessPayment", ProcessPaymentMethod);
    Add("AnnulOrder", AnnulOrderMethod);
}
