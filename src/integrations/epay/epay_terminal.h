#pragma once
// What the senders of card-payment command documents see of a payment device: a command document
// goes in, and exactly one reply document comes back through the callback (inside a later poll of
// the device, or at once for a refusal), unless the command is cancelled first. The drivers derive
// from it; the senders find them among the running devices.
#include <functional>
#include <string_view>

#include "foundation/trees/xml_node.h"

// A command document whose data.unattended is 1 was made with nobody at the till (a hand-held's
// payment and what undoes it): a driver answers it without opening a form or a question.
inline bool IsUnattendedCommand(const XmlNode& command) { return command.GetInt("data.unattended", 0) != 0; }

// Receives the reply document; it only records what it needs (the document is the driver's).
using EpayReplyCallback = std::function<void(const XmlNode& reply)>;

class EpayTerminal {
  public:
    virtual ~EpayTerminal() = default;
    // Takes a copy of the command document and starts it; with wants_reply the callback gets the
    // reply.
    virtual void HandleCommand(const XmlNode& command, bool wants_reply, EpayReplyCallback callback) = 0;
    // Drops the waiting replies of that command name and id (their callbacks are never called);
    // -1 when the name is not one of the device's commands.
    virtual int CancelCommand(std::string_view name, int id) = 0;
    // Opens the device's own operator menu (nothing for devices without one).
    virtual void OperatorMenu() {}
};
