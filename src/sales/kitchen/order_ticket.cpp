/*
 * Builds kitchen and bar tickets and gets them to a printer or an order monitor, at once or after
 * a hold. A ticket runs through Begin, the caller's lines, End and then one of the three send
 * calls, which all end in Deliver. Deliver picks the path: a monitor gets the line copies as a
 * message, a printer gets the job. The innermost hold is one shared pointer behind CurrentHold;
 * while it is set, Deliver stores tickets in it and HeldOrderTickets::Send hands them out later.
 * BuildMonitorOrder and ReadMonitorOrder are two sides of one layout and must change together.
 */
#include "sales/kitchen/order_ticket.h"

#include <algorithm>
#include <cstring>

#include "data/params/parameters.h"
#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "devices/network/device_messages.h"
#include "documents/delivery/print_delivery.h"
#include "documents/templates/template_printing.h"
#include "foundation/core/byte_reader.h"
#include "foundation/core/byte_writer.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "sales/lines/request_stamps.h"
#include "sales/tables/table_list.h"

namespace {

constexpr int kMonitorNameBytes = 48;
// Line extra that marks a line as sent to an order monitor.
constexpr int kSentToMonitorExtra = 302;

// On certified sites order tickets print no amounts.
void BlankAmountsOnCertifiedSites(DocumentContext& context) {
    if ((CountryFlags & kCertifiedDocuments) == 0) return;
    for (ContextAmount* amount :
         {&context.total, &context.other_currency_total, &context.converted_total, &context.per_person}) {
        // The text and the number are both cleared, so a template finds no amount in either.
        amount->text = String();
        amount->value = 0;
    }
}

// The context an order ticket prints with: on certified sites a copy without its amounts (made in
// blanked), elsewhere the context itself.
const DocumentContext& ShownContext(const DocumentContext& context, std::optional<DocumentContext>& blanked) {
    if ((CountryFlags & kCertifiedDocuments) == 0) return context;
    // The result refers into the caller's optional, which must therefore live as long as the
    // returned reference is used.
    BlankAmountsOnCertifiedSites(blanked.emplace(context));
    return *blanked;
}

bool IsOrderMonitor(int printer) {
    // A printer without a device configuration counts as an ordinary printer, so its ticket is
    // printed.
    const DeviceConfig* config = FindDeviceConfig(PrinterDeviceId(printer));
    return config && IsRequestScreenType(config->GetHex("DEV_ID"));
}

}  // namespace

void OrderTicket::Reset() {
    job.Clear();
    lines.Clear();
    copies = 1;
}

void OrderTicket::Begin(const DocumentContext& context, OrderKind order_kind, int template_key,
                        const int* card_counter) {
    job.AddControl(PrintCode::StartDocument);
    if (card_counter) {
        // The card already holds that many lines: feed past them and print nothing else.
        job.AddControl(PrintCode::Bell);
        // With 7 lines on the card, 7 line feeds bring the paper to the first free row.
        for (int i = 0; i < *card_counter; ++i) job.AddControl(PrintCode::LineFeed);
        return;
    }
    std::optional<DocumentContext> blanked;
    const DocumentContext& shown = ShownContext(context, blanked);
    if (IsCancellation(order_kind)) {
        job.AddControl(PrintCode::RedOn);
        AddTemplateSection(job, template_key, false, shown);
        job.AddDoubleCentred(Translate("CANCELATION\aLEN C20"));
        job.AddControl(PrintCode::RedOff);
        job.AddControl(PrintCode::LineFeed);
        job.AddControl(PrintCode::RedOff);
        job.AddControl(PrintCode::LineFeed);
    } else {
        AddTemplateSection(job, template_key, false, shown);
    }
}

void OrderTicket::End(const DocumentContext& context, OrderKind order_kind, int template_key,
                      const int* card_counter) {
    std::optional<DocumentContext> blanked;
    const DocumentContext& shown = ShownContext(context, blanked);
    if (!card_counter) {
        // Begin switched red off after its heading, so the footer of a cancellation has to switch
        // it on again. Begin and End need the same kind and card counter to match up.
        if (IsCancellation(order_kind)) job.AddControl(PrintCode::RedOn);
        AddTemplateSection(job, template_key, true, shown);
        if (IsCancellation(order_kind)) job.AddControl(PrintCode::RedOff);
    }
    job.AddControl(PrintCode::EndDocument);
}

String BuildMonitorOrder(int table_number, int process, OrderKind order_kind, const OrderLineList& lines) {
    String out;
    ByteWriter writer(out);
    writer.I32(kMonitorOrderCommand);
    writer.I32(table_number);
    writer.I32(process);
    writer.I32(static_cast<int32_t>(order_kind));
    // At most 47 bytes are copied into the zeroed field, so a NUL always remains: a 60-byte name
    // is cut to 47.
    char name[kMonitorNameBytes] = {};
    if (const Mesa* table = FindMesa(table_number)) {
        const String display = table->DisplayName();
        std::memcpy(name, display.CStr(), std::min<size_t>(display.Length(), kMonitorNameBytes - 1));
    }
    writer.Bytes(std::string_view(name, kMonitorNameBytes));
    // The line image follows directly after the fixed part of 64 bytes: four int32 and the 48-byte
    // name.
    lines.WriteImage(out);
    return out;
}

std::optional<MonitorOrder> ReadMonitorOrder(std::span<const uint8_t> message) {
    ByteReader reader(message.data(), message.size());
    if (static_cast<int32_t>(reader.U32()) != kMonitorOrderCommand) return std::nullopt;
    MonitorOrder order;
    order.table_number = reader.I32();
    order.process = reader.I32();
    order.kind = static_cast<OrderKind>(reader.I32());
    const std::optional<std::string_view> name = reader.Bytes(kMonitorNameBytes);
    // The integers before the name are not checked one by one; a message too short for them is
    // refused here.
    if (!name || reader.Failed()) return std::nullopt;
    // Without a NUL, find gives npos and the minimum takes the whole 48-byte field.
    order.table_name = String(name->substr(0, std::min(name->find('\0'), name->size())));
    if (!order.lines.ReadImage(reader)) return std::nullopt;
    return order;
}

namespace {

// Returned by reference so that holds can replace the pointer as well as read it. Null means that
// tickets go out at once.
HeldOrderTickets*& CurrentHold() {
    static HeldOrderTickets* hold = nullptr;
    return hold;
}

void SendToMonitor(int printer, const DocumentContext& context, OrderKind kind, const OrderLineList& lines) {
    const String message = BuildMonitorOrder(context.table, context.process_number, kind, lines);
    (void)SendDeviceMessage(PrinterDeviceId(printer),
                            std::span(reinterpret_cast<const uint8_t*>(message.CStr()), message.Length()));
}

}  // namespace

void OrderTicket::Send(int printer, DocumentContext& context) { Deliver(printer, context, false); }

void OrderTicket::SendLast(int printer, DocumentContext& context) { Deliver(printer, context, true); }

void OrderTicket::SendAndReset(int printer, DocumentContext& context) {
    if (!CurrentHold()) {
        Deliver(printer, context, false);
        Reset();
        return;
    }
    // What Reset keeps: the kind, and the job's header and its mark of an invalid layout.
    OrderTicket next;
    // The successor is prepared before Deliver, because Deliver moves this ticket's contents into
    // the hold.
    next.kind = kind;
    next.job.info = job.info;
    if (job.HasInvalidLayout()) next.job.MarkInvalidLayout();
    Deliver(printer, context, true);
    *this = std::move(next);
}

void OrderTicket::Deliver(int printer, DocumentContext& context, bool last) {
    HeldOrderTickets* hold = CurrentHold();
    // Call this only with a hold present. The context is copied, so a later change to the caller's
    // context does not reach the kept ticket; with last set the ticket itself is moved and its
    // lines are gone afterwards.
    const auto keep = [&](bool monitor) {
        if (last)
            hold->kept_.push_back({printer, monitor, std::move(*this), context});
        else
            hold->kept_.push_back({printer, monitor, *this, context});
    };
    if (IsOrderMonitor(printer)) {
        if (!hold) SendToMonitor(printer, context, kind, lines);
        Mesa* table = FindMesaByProcess(context.process_number);
        // The marking needs the ticket's lines, so it has to come before keep, which may move them
        // away.
        if (table && table->state.is_open && GetParamInt("RGPT", 0) != 0)
            MarkMatchingLine(kSentToMonitorExtra, table->lines, lines);
        if (hold) keep(true);
        return;
    }
    // This clears the amounts in the caller's own context, not in a copy. It comes before keep so
    // that a held ticket is stored without them too.
    BlankAmountsOnCertifiedSites(context);
    if (hold) {
        keep(false);
        return;
    }
    for (int i = 0; i < copies; ++i) job.Send(printer, &context);
}

// The previous hold is remembered before this one takes its place, which forms the chain that End
// walks back.
HeldOrderTickets::HeldOrderTickets() : outer_(CurrentHold()) { CurrentHold() = this; }

// A hold left without Send, by an early return for example, forgets its tickets; after Send this
// does nothing.
HeldOrderTickets::~HeldOrderTickets() { Drop(); }

void HeldOrderTickets::End() {
    if (ended_) return;
    ended_ = true;
    // The pointer is put back only by the hold that is current, so ending an outer hold first does
    // not cut off an inner one.
    if (CurrentHold() == this) CurrentHold() = outer_;
}

void HeldOrderTickets::Send() {
    if (ended_) return;
    End();
    std::deque<Kept> kept = std::move(kept_);
    // A moved-from deque has no guaranteed content, so it is emptied explicitly.
    kept_.clear();
    // An outer hold that is still open takes the tickets behind its own, in their order, and
    // nothing goes out yet. If it has already ended, they are handed out here.
    if (outer_ && !outer_->ended_) {
        for (Kept& ticket : kept) outer_->kept_.push_back(std::move(ticket));
        return;
    }
    for (Kept& ticket : kept) {
        if (ticket.monitor) {
            // The table's lines were marked when the ticket was delivered, so only the message is
            // left to send.
            SendToMonitor(ticket.printer, ticket.context, ticket.ticket.kind, ticket.ticket.lines);
            continue;
        }
        for (int i = 0; i < ticket.ticket.copies; ++i)
            ticket.ticket.job.Send(ticket.printer, &ticket.context);
    }
}

void HeldOrderTickets::Drop() {
    if (ended_) return;
    End();
    if (!kept_.empty())
        Log(LogCategory::Flow, 2, "%zu order tickets dropped with their change", kept_.size());
    kept_.clear();
}
