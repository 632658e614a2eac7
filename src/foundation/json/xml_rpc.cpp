/*
 * Converts between XML-RPC element trees and JSON values, in both directions. Reading and writing
 * each centre on one value function that picks a type and recurses through the array and struct
 * helpers. The message functions wrap these for a whole call or reply, using the JSON members
 * methodName, params and fault.
 */
#include "foundation/json/xml_rpc.h"

#include <algorithm>

#include <vector>

// An array without a data element becomes an empty JSON array, not null.
JsonValue JsonFromXmlRpcArray(const XmlNode& node) {
    std::vector<JsonValue> elements;
    if (const XmlNode* data = node.Find("data"))
        for (const auto& value : data->Children()) elements.push_back(JsonFromXmlRpcValue(value.get()));
    return JsonValue::Array(elements);
}

JsonValue JsonFromXmlRpcStruct(const XmlNode& node) {
    std::vector<JsonMember> members;
    for (const auto& member : node.Children()) {
        const XmlNode* name = member->Find("name");
        const XmlNode* value = member->Find("value");
        // A member lacking its name or its value is dropped. For repeated names Object() keeps the
        // first position and the last value.
        if (name && value) members.push_back({name->Text(), JsonFromXmlRpcValue(value)});
    }
    return JsonValue::Object(members);
}

// The first child names the type. A value with no child is untyped and read as a string, and a
// null node gives JSON null, so callers may pass the result of Find directly.
JsonValue JsonFromXmlRpcValue(const XmlNode* node) {
    if (!node) return JsonValue();
    const XmlNode* typed = node->Child(0);
    if (!typed) return JsonValue(node->Text());
    const String& type = typed->Name();
    if (type == "i4" || type == "int") return JsonValue(typed->Int());
    if (type == "double") return JsonValue(typed->Double());
    if (type == "boolean") return JsonValue(typed->Int(), true);
    if (type == "nil") return JsonValue();
    if (type == "array") return JsonFromXmlRpcArray(*typed);
    if (type == "struct") return JsonFromXmlRpcStruct(*typed);
    // Takes "string" and every type name not matched above, keeping the content as text.
    return JsonValue(typed->Text());
}

JsonValue JsonFromXmlRpcMessage(const XmlNode& node) {
    std::vector<JsonMember> members;
    // A fault takes precedence: once one is found, methodName and params are not looked at.
    if (const XmlNode* fault = node.Find("fault")) {
        members.push_back({"fault", JsonFromXmlRpcValue(fault->Find("value"))});
        return JsonValue::Object(members);
    }
    if (const XmlNode* method = node.Find("methodName"))
        members.push_back({"methodName", JsonValue(method->Text())});
    if (const XmlNode* params = node.Find("params")) {
        std::vector<JsonValue> values;
        // A param without a value adds no element, so the array can be shorter than the list of
        // params.
        for (const auto& param : params->Children())
            if (const XmlNode* value = param->Find("value")) values.push_back(JsonFromXmlRpcValue(value));
        members.push_back({"params", JsonValue::Array(values)});
    }
    return JsonValue::Object(members);
}

// The value must be an array. An object also has a non-zero Count(), but GetElement would return
// nullopt for it and the dereference relies on a result.
void JsonToXmlRpcArray(const JsonValue& value, XmlNode& node) {
    XmlNode* data = node.AddElement("data");
    if (!data) return;
    for (int i = 0; i < value.Count(); ++i) JsonToXmlRpcValue(*value.GetElement(i), *data);
}

// The value must be an object, for the same reason: GetMemberAt yields members for that kind only.
void JsonToXmlRpcStruct(const JsonValue& value, XmlNode& node) {
    for (int i = 0; i < value.Count(); ++i) {
        std::optional<JsonMember> member = value.GetMemberAt(i);
        XmlNode* element = node.AddElement("member");
        if (!element) return;
        element->AddText("name", member->name.CStr());
        JsonToXmlRpcValue(member->value, *element);
    }
}

// Adds one value element under parent and returns it, or null when the element could not be added.
// The type element goes inside it.
XmlNode* JsonToXmlRpcValue(const JsonValue& value, XmlNode& parent) {
    XmlNode* node = parent.AddElement("value");
    if (!node) return nullptr;
    switch (value.Kind()) {
        case JsonKind::Null:
            node->AddValueChild("nil");
            break;
        case JsonKind::Object:
            if (XmlNode* element = node->AddElement("struct")) JsonToXmlRpcStruct(value, *element);
            break;
        case JsonKind::Array:
            if (XmlNode* element = node->AddElement("array")) JsonToXmlRpcArray(value, *element);
            break;
        case JsonKind::Boolean:
            node->AddInt("boolean", value.AsBool() ? 1 : 0);
            break;
        case JsonKind::Number: {
            // i4 holds integers of up to 9 digits; longer integers keep every digit as text.
            std::string_view text = value.Text().View();
            int digits = static_cast<int>(
                std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
            bool integer = text.find_first_of(".eE") == std::string_view::npos;
            // 42 goes out as i4, 1234567890 as string and 1.5000 as double. A number text with an
            // exponent but no point, which SetText can store, also ends up as string, because
            // IsInt64 looks only for the point.
            if (integer && digits < 10 && value.IsInt32())
                node->AddInt("i4", value.AsInt());
            else if (!integer && !value.IsInt64() && !value.IsUInt64Size())
                node->AddDouble("double", value.AsDouble());
            else
                node->AddText("string", value.Text().CStr());
            break;
        }
        case JsonKind::String:
            node->AddText("string", value.Text().CStr());
            break;
    }
    return node;
}

// Writes only methodName and params, each only if present; other members are left out.
void JsonToXmlRpcMessage(const JsonValue& value, XmlNode& node) {
    if (const JsonMember* method = value.FindMember("methodName"))
        node.AddText("methodName", method->value.Text().CStr());
    if (const JsonMember* params = value.FindMember("params")) {
        XmlNode* list = node.AddElement("params");
        if (!list) return;
        for (int i = 0; i < params->value.Count(); ++i) {
            std::optional<JsonValue> element = params->value.GetElement(i);
            // If params is an object, GetElement gives nothing at index 0, and the params element
            // stays empty.
            if (!element) break;
            if (XmlNode* param = list->AddElement("param")) JsonToXmlRpcValue(*element, *param);
        }
    }
}
