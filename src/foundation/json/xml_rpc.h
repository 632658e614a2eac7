#pragma once
// XML-RPC values of an XmlNode tree as JSON values and back. A whole message reads as one JSON
// object {"methodName", "params"} or {"fault"}.
#include "foundation/json/json_value.h"
#include "foundation/trees/xml_node.h"

// A "value" element (null gives the JSON null); "array" and "struct" elements; a method call or
// response element.
JsonValue JsonFromXmlRpcValue(const XmlNode* node);
JsonValue JsonFromXmlRpcArray(const XmlNode& node);
JsonValue JsonFromXmlRpcStruct(const XmlNode& node);
JsonValue JsonFromXmlRpcMessage(const XmlNode& node);

// Appends a "value" element for value to parent; null when parent is a value node.
XmlNode* JsonToXmlRpcValue(const JsonValue& value, XmlNode& parent);
// Fill an "array" or "struct" element.
void JsonToXmlRpcArray(const JsonValue& value, XmlNode& node);
void JsonToXmlRpcStruct(const JsonValue& value, XmlNode& node);
// Fills a method element from {"methodName", "params"}; replies with a fault are built by callers.
void JsonToXmlRpcMessage(const JsonValue& value, XmlNode& node);
