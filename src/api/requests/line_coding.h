#pragma once
// Order lines as XML-RPC values, for the hand-held ordering methods. A line travels as a "struct"
// with its add-ons (menu parts nested under the part they belong to) and its line extras; the
// decoders refuse a structure that is malformed, holds a number that is not finite, or nests menus
// deeper than the item's promotion level can hold.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "data/catalogue/document_records.h"
#include "foundation/trees/xml_node.h"
#include "sales/lines/order_line_list.h"

// The deepest menu level an item's promotion keeps in the table image.
inline constexpr int kMaxMenuLevel = 7;

// The element names of XML-RPC structs and arrays, held once, so that comparing or adding them
// copies nothing.
const String& MemberName();
const String& ValueName();

// Builders. AddMember appends "member" with "name" to the struct and returns its "value".
XmlNode& AddMember(std::string_view name, XmlNode& structure);
void AddInt(XmlNode& value, int n);
void AddIntMember(std::string_view name, int n, XmlNode& structure);
// Converts text from the program's code page to UTF-8 and appends it as "string".
void AddUtf8String(std::string_view text, XmlNode& value);

// Appends the members of item to the struct: the "addons" member when components are given, the
// "extras" member when extras are.
void EncodeLine(XmlNode& structure, const LineItem& item, std::span<const LineItem> components = {},
                std::span<const DocDetailExtraRecord> extras = {});
// Fills the addons member with the components from first on that belong at level or deeper (add-ons
// always do); a menu part's own parts go into a nested "addons" of its structure. Returns the index
// of the first component not written. An empty array is removed, leaving the member's value empty.
size_t EncodeAddons(XmlNode& addons, std::span<const LineItem> components, int level, size_t first);
// Fills a "value" node with "array"/"data" and one "value"/"struct" per line.
void EncodeLines(XmlNode& value, const OrderLineList& lines);

// One line structure read: the item (unit price from the total) and the "addons" and "extras"
// value nodes of the structure, null when absent. The nodes belong to the request tree.
struct LineRequest {
    LineItem item;
    const XmlNode* addons = nullptr;
    const XmlNode* extras = nullptr;
};
// nullopt when a child is no "member" with a name and a value, or a known member's value is not of
// its type (a number that is not finite included).
std::optional<LineRequest> DecodeLine(const XmlNode& structure);
// Appends the extra records of an "extras" value (an array of extra structures); false when
// malformed or when the records would pass OrderLine::kMaxExtras.
[[nodiscard]] bool DecodeExtras(const XmlNode& value, std::vector<DocDetailExtraRecord>& extras);
// Reads a line with its add-ons at menu level: a choice menu raises the level by one (past
// kMaxMenuLevel the line is refused), and the item's promotion becomes the level. Each add-on is
// appended to components followed by its own; every extra joins extras. An add-on article that
// carries add-ons of its own is refused.
[[nodiscard]] bool DecodeLineTree(const XmlNode& structure, LineItem& item, std::vector<LineItem>& components,
                                  std::vector<DocDetailExtraRecord>& extras, int level);
// The lines of an array value; a missing value gives an empty list. nullopt on any fault.
std::optional<OrderLineList> DecodeLines(const XmlNode* value);
// The line structures of an array value, each read alone with its nodes kept for the caller; a
// missing value gives none. nullopt on any fault.
std::optional<std::vector<LineRequest>> DecodeProducts(const XmlNode* value);
