// The methods of the server object (id 0) beyond those that work on the object table: the
// terminal's own functions.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "api/oserver/classes/class_methods.h"
#include "api/oserver/classes/remote_objects.h"
#include "api/oserver/classes/server_clipboard.h"
#include "data/access/current_employee.h"
#include "data/params/parameters.h"
#include "data/query/query_language.h"
#include "data/site/business_day.h"
#include "devices/config/device_config.h"
#include "devices/displays/customer_display.h"
#include "devices/displays/customer_screen_messages.h"
#include "devices/network/device_messages.h"
#include "drivers/printers/system_printer.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "integrations/plugins/plugin_commands.h"
#include "integrations/plugins/plugin_runner.h"
#include "ui/input/card_data.h"
#include "ui/window/compositor.h"
#include "ui/window/dirty_grid.h"

namespace {

using M = RemoteMethod;

// Device instance ids: class and subclass in the upper 16 bits, the device number in the lower.
constexpr uint32_t kPrinterDevices = 0x01010000;
constexpr uint32_t kDisplayDevices = 0x01020000;
constexpr uint32_t kDrawerDevices = 0x07010000;
constexpr uint32_t kPaymentTerminalClass = 0x0B000000;
constexpr uint8_t kExternalMessage = 0xFF;
constexpr int kMaxProgramOutput = 1023;

String CurrencyFormat() {
    const MoneySettings& settings = CurrentMoneySettings();
    const MoneyFormat& format = settings.Format(settings.current_currency);
    char text[128];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %s", format.space ? 1 : 0,
                  format.symbol_after ? 1 : 0, static_cast<unsigned char>(format.decimal_separator),
                  format.decimals, static_cast<unsigned char>(format.group_separator), format.group_digits,
                  format.symbol.CStr());
    return String(text);
}

OServerReply RunQuery(OServerCall& call, Table* into) {
    QueryResult result = ExecuteQuery(call.params.texts[0].View());
    if (into != nullptr) into->Assign(result.table, true);
    // The query language has told the user what went wrong; the client learns that it failed.
    if (result.failed) return OServerReply::Error("Query failed");
    return OServerReply::Done();
}

// Content for a customer display: a "text" document for the two lines of a character display, a
// "graphical" one for the graphical customer screen.
OServerReply SendToDisplay(int device, const XmlNode& content) {
    // Written and read again, so that every text arrives in the program's code page.
    String utf8 = content.ToString(XmlForm::Xml);
    std::optional<XmlNode> document =
        XmlNode::Parse(Utf8ToProgram(utf8.View()).View(), {.report_errors = false, .force_xml = true});
    if (!document) return OServerReply::Error("Invalid display content");
    auto known = [](const XmlNode& node) {
        return node.Name() == String("text") || node.Name() == String("graphical");
    };
    const XmlNode* root = &*document;
    if (!known(*root) && root->ChildCount() > 0 && root->Child(0)->ChildCount() > 0) root = root->Child(0);
    if (!known(*root)) return OServerReply::Error("Display content not supported");
    ShowCustomerDisplayContent(device, root);
    return OServerReply::Done();
}

uint32_t ExternalDeviceId(const String& device) {
    if (device == String("PRINTER")) return static_cast<uint32_t>(GetSystemPrinter(0)) | kPrinterDevices;
    if (device == String("DISPLAY"))
        return static_cast<uint32_t>(GetTerminalParamInt("DSPDEF", 0)) | kDisplayDevices;
    if (device == String("DRAWER"))
        return static_cast<uint32_t>(GetTerminalParamInt("GAVETA", 0)) | kDrawerDevices;
    if (device == String("TPA")) return FindTerminalDevice(kPaymentTerminalClass);
    return static_cast<uint32_t>(std::strtoul(device.CStr(), nullptr, 0));
}

void SendDeviceExternalMessage(const String& device, const String& data) {
    Log(LogCategory::Flow, 1, "Received external message '%s' for device '%s'", data.CStr(), device.CStr());
    const uint32_t id = ExternalDeviceId(device);
    if ((id & 0xFFFF) == 0) {
        Log(LogCategory::Flow, 1, "\tInvalid device code %d", static_cast<int>(id));
        return;
    }
    Log(LogCategory::Flow, 1, "\tUsing device code %d", static_cast<int>(id));
    std::vector<uint8_t> message;
    message.reserve(static_cast<size_t>(data.Length()) + 2);
    message.push_back(kExternalMessage);
    message.insert(message.end(), data.Data(), data.Data() + data.Length());
    message.push_back(0);
    (void)SendDeviceMessage(id, message);
}

String RunExternal(const String& path, const String& args, const String& folder) {
    if (path == String("openfile") || path == String("open")) {
        (void)RunProgram(String("xdg-open"), SplitArgumentLine(args), String());
        return String();
    }
    String output = RunProgram(path, SplitArgumentLine(args), folder);
    if (output.Length() > kMaxProgramOutput) output = String(output.View().substr(0, kMaxProgramOutput));
    return output;
}

}  // namespace

OServerReply RunServerMethod(OServerCall& call) {
    const auto& i = call.params.ints;
    const auto& t = call.params.texts;
    switch (MethodOf(call)) {
        case M::ServerInvalidateScreen:
            InvalidateScreenCells(0, 0, 80, 60);
            break;
        case M::ServerRefreshNow:
            remote::ReleaseRefresh();
            (void)RefreshScreenIfDue();
            break;
        case M::ServerRunPlugIns:
            (void)plugin(t[0], PluginArguments{});
            return OServerReply::Int(0);
        case M::ServerGetCurrencyFormat:
            return OServerReply::Text(CurrencyFormat());
        case M::ServerGetTerminalNumber:
            return OServerReply::Int(ThisTerminal.number);
        case M::ServerGetWorkDate:
            return OServerReply::Int(static_cast<int>(CurrentBusinessDay()));
        // Showing the message on the till is what the client asks for here.
        case M::ServerWarning: {
            TillMessages till;
            QueueWarning(t[0].CStr());
            break;
        }
        case M::ServerError: {
            TillMessages till;
            QueueError(static_cast<ErrorType>(i[0]), t[0].CStr());
            break;
        }
        case M::ServerInjectCardData:
            InjectCardData(t[0].View(), i[0], -1);
            break;
        case M::ServerSendDeviceMessage: {
            const String& blob = call.params.blobs[0];
            const auto* bytes = reinterpret_cast<const uint8_t*>(blob.Data());
            (void)SendDeviceMessage(static_cast<uint32_t>(i[0]),
                                    std::span<const uint8_t>(bytes, static_cast<size_t>(blob.Length())));
            break;
        }
        case M::ServerQuery: {
            Table* table = call.params.resources[0] != nullptr ? TableOf(*call.params.resources[0]) : nullptr;
            if (table == nullptr) return OServerReply::Error(kInvalidResource);
            return RunQuery(call, table);
        }
        case M::ServerQueryText:
            return RunQuery(call, nullptr);
        case M::ServerSetClipboard:
            PutScreenClipboard(t[0].View());
            break;
        case M::ServerGetClipboard:
            return OServerReply::Text(ScreenClipboard());
        case M::ServerInjectEmployeeCard: {
            String card("-");
            card += t[0];
            InjectCardData(card.View(), i[0], -1);
            break;
        }
        case M::ServerSendToDisplay:
            return SendToDisplay(i[0], *call.params.nodes[0]);
        case M::ServerSendDeviceExternalMessage:
            SendDeviceExternalMessage(t[0], t[1]);
            break;
        case M::ServerClearCardData:
            ClearCardData();
            break;
        case M::ServerRunExternal:
            return OServerReply::Text(RunExternal(t[0], t[1], t[2]));
        case M::ServerGetCurrentUser:
            return OServerReply::Int(CurrentEmployee());
        default:
            return OServerReply::Error(kNotSupported);
    }
    return OServerReply::Done();
}
