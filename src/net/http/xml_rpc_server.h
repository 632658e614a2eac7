#pragma once
// XML-RPC over "/RPC" (and "/RPC<digit>", the call variant), the same calls written as JSON on
// "/JSON/RPC", and the JSON methods of "/JSON". One dispatcher serves the first two: it checks the
// service key of protected methods, picks the method row by its exact name and answers a method
// response (status 200; parse errors and unknown methods are faults, never HTTP errors). Modules
// add the methods they serve as rows; nothing a method allocates outlives the call.
#include <functional>
#include <optional>

#include "foundation/json/json_value.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"
#include "net/http/http_server.h"

// Fault codes of the dispatcher and the generic methods.
enum class XmlRpcFaultCode : int {
    ParseError = 1,
    UnknownMethod = 3,
    NoArrayParameter = 4,
    BadQuery = 5,
};

// The call variant of "/JSON/RPC" and of "/RPC3": results carry the "param" level.
inline constexpr int kRpcVariantWithParam = 3;

// A method: reads the call tree and fills the response ("params" or a fault).
using XmlRpcMethod = std::function<void(const XmlNode& call, XmlNode& response, int variant)>;
// Adds the row (replacing one of the same name); with variant3_only the name is unknown in other
// variants.
void AddXmlRpcMethod(const String& name, XmlRpcMethod method, bool variant3_only = false);
// Adds a method that changes tables: it runs only from an ordinary scheduler pass with no
// transaction open, never inside the wait of another operation in progress; a call that arrives
// during one is answered once that has ended.
void AddOrdinaryPassXmlRpcMethod(const String& name, XmlRpcMethod method);
void RemoveXmlRpcMethod(const String& name);

// A JSON method of "/JSON": the whole call object in, the result object out.
using JsonMethod = std::function<JsonValue(const JsonValue& call)>;
void AddJsonMethod(const String& name, JsonMethod method);

// The XML text with its decimal and hexadecimal character references replaced by the characters'
// UTF-8 bytes, so that they read like the rest of a call's text; a reference to one of the five
// characters of the named entities becomes that entity, and comments and CDATA sections stay as
// they are. References that name no character XML allows are kept.
String DecodeXmlCharacterReferences(std::string_view xml);
// The call tree of a request body (XML text with its character references decoded, compact text or
// BML), or nullopt. A body that does not parse is logged; the till shows nothing of it.
std::optional<XmlNode> ParseXmlRpcCall(std::string_view body);

// Answers the call tree into the reply (body, status 200, "text/xml"); the error 401 when the
// service key is refused (the reply then carries the challenge); HttpResult::Later for a method of
// AddOrdinaryPassXmlRpcMethod outside such a pass (its service key is checked when it runs).
HttpResult XmlRpcDispatch(const XmlNode& call, const HttpMessage& request, HttpMessage& reply, int variant);

// Adds "fault"/"value"/"struct" with "faultCode" and "faultString".
void XmlRpcFault(XmlNode& response, int code, const char* text);
inline void XmlRpcFault(XmlNode& response, XmlRpcFaultCode code, const char* text) {
    XmlRpcFault(response, static_cast<int>(code), text);
}
// The "value" of the params child at index, or null.
XmlNode* XmlRpcParamValue(const XmlNode* params, int index);
// Appends "param"/"value" and returns the value (null when params is null).
XmlNode* XmlRpcAddParamValue(XmlNode* params);
// "i4"/"int", else "double" cut to an integer; nullopt when the value holds neither, or a double
// outside the int range (infinities and not-a-number included).
std::optional<int> XmlRpcGetInt(const XmlNode* value);
// "double", else "i4"/"int"; nullopt when neither.
std::optional<double> XmlRpcGetDouble(const XmlNode* value);
// The "string" child's text, from UTF-8 to the program's page when asked; nullopt without one.
std::optional<String> XmlRpcGetString(const XmlNode* value, bool from_utf8);

// Installs the routes "/RPC", "/JSON/RPC" and "/JSON", the methods "Query", "QueryHash",
// "_Server.GetSerialNumber" (the installation's number is the setting "SerialNumber") and
// "Obrowser.Open" (obrowser_open.h), and the JSON method "Celupay.GetPayMethods" (the payment
// methods, marked by the "on_demand" list of "files\epay\qps.ini").
void RegisterXmlRpcEndpoints();
