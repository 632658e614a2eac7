/*
 * Packs a web address into a network message and unpacks it again, and answers the remote call
 * that sends one to a terminal. The call handler and the decoder apply the same acceptance test;
 * the encoder applies none.
 */
#include "net/http/obrowser_open.h"

#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/trees/xml_node.h"
#include "net/http/xml_rpc_server.h"
#include "net/link/wire.h"
#include "net/messages/net_message.h"

bool ObrowserOpenAccepts(const String& url) { return !url.IsEmpty() && !url.StartsWith("-"); }

// The zero fill supplies the code's three upper bytes and the closing zero: an address of 8
// characters gives 4 + 8 + 1 = 13 bytes.
std::vector<uint8_t> EncodeObrowserOpen(const String& url) {
    std::vector<uint8_t> bytes(kObrowserOpenHeader + static_cast<size_t>(url.Length()) + 1, 0);
    bytes[0] = static_cast<uint8_t>(NetCode::ObrowserOpen);
    for (int i = 0; i < url.Length(); ++i) bytes[kObrowserOpenHeader + static_cast<size_t>(i)] = url.Byte(i);
    return bytes;
}

// Exactly 4 bytes pass the length check but yield an empty address, which the acceptance test
// refuses.
std::optional<String> DecodeObrowserOpen(std::span<const uint8_t> payload) {
    if (payload.size() < kObrowserOpenHeader) return std::nullopt;
    const std::span<const uint8_t> text = payload.subspan(kObrowserOpenHeader);
    size_t length = 0;
    while (length < text.size() && text[length] != 0) ++length;
    String url = String::FromBytes(text.data(), static_cast<int>(length));
    if (!ObrowserOpenAccepts(url)) return std::nullopt;
    return url;
}

void ObrowserOpenMethod(const XmlNode& call, XmlNode& response, int) {
    // The answer is built as 0 first, so a refusal only has to return; it becomes 1 after the
    // message is sent.
    XmlNode* result = XmlRpcAddParamValue(response.AddElement(String("params")))->AddInt(String("int"), 0);
    const XmlNode* params = call.Find("params");
    const std::optional<String> url = XmlRpcGetString(XmlRpcParamValue(params, 0), false);
    const std::optional<int> terminal = XmlRpcGetInt(XmlRpcParamValue(params, 1));
    const int destination = terminal.value_or(ThisTerminal.number);
    if (!url || !ObrowserOpenAccepts(*url) || destination < 1 || destination > kLastTerminal) {
        Log(LogCategory::Http, 1, "Obrowser.Open refused");
        return;
    }
    const std::vector<uint8_t> message = EncodeObrowserOpen(*url);
    NetworkSendMessage(destination, message);
    (void)result->SetInt(1);
}
