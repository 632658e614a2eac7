// JSON texts from outside (the JSON interface, the tunnel, plug-in replies): what parses must write
// a text that parses to the same text again.
#include <cstdlib>
#include <string_view>

#include "foundation/json/json_value.h"
#include "foundation/json/xml_rpc.h"
#include "foundation/trees/xml_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<JsonValue> value = JsonValue::Parse({reinterpret_cast<const char*>(data), size});
    if (!value) return 0;
    String text = value->ToText();
    std::optional<JsonValue> again = JsonValue::Parse(text.View());
    if (!again || again->ToText() != text) std::abort();
    XmlNode message(String("methodCall"));
    JsonToXmlRpcMessage(*value, message);
    (void)message.ToString(XmlForm::Xml);
    return 0;
}
