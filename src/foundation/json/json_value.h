#pragma once
// JsonValue: the program's JSON document model. A value is a handle to a shared node; copying a
// handle shares the node, and every change first makes the node private (a one-level copy), so a
// change never shows through another handle. A default handle is the JSON null.
// Numbers are kept as their decimal text: integers of up to 20 digits survive a round trip exactly,
// fractional numbers are kept with four decimals.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// The kind numbers are those of the node; scalars are string, boolean and number.
enum class JsonKind : uint8_t { Null = 0, Object = 1, Array = 2, String = 3, Boolean = 4, Number = 5 };

struct JsonMember;

class JsonValue {
  public:
    // Parsed input deeper than this many nested arrays and objects is refused.
    static constexpr int kMaxDepth = 512;

    JsonValue() = default;
    explicit JsonValue(int value);
    explicit JsonValue(int64_t value);
    explicit JsonValue(uint64_t value);
    explicit JsonValue(double value);
    explicit JsonValue(const String& text);
    // A boolean from a non-zero or zero value when as_bool is set, else the number.
    JsonValue(int value, bool as_bool);
    // A scalar of that kind holding text; a null text gives the JSON null.
    JsonValue(const char* text, JsonKind kind);
    // An object with the members set in order (a repeated name replaces the earlier value).
    static JsonValue Object(std::span<const JsonMember> members);
    static JsonValue Array(std::span<const JsonValue> values);

    JsonKind Kind() const;
    bool IsNull() const { return Kind() == JsonKind::Null; }
    // Makes the handle null.
    void Clear() { node_.reset(); }
    // Gives this handle a node of its own when the node is shared (members and elements stay shared).
    void MakePrivate();

    // Setters return false, and change nothing, when the value already holds members, elements or
    // text of an incompatible kind (scalars may change into each other, keeping their text).
    [[nodiscard]] bool SetKind(JsonKind kind);
    [[nodiscard]] bool SetText(const char* text, JsonKind kind);
    [[nodiscard]] bool SetBool(bool flag);
    [[nodiscard]] bool SetInt(int value);
    [[nodiscard]] bool SetUInt(unsigned value);
    [[nodiscard]] bool SetInt64(int64_t value);
    [[nodiscard]] bool SetUInt64(uint64_t value);
    // Always four decimals ("%.4f").
    [[nodiscard]] bool SetDouble(double value);
    [[nodiscard]] bool SetString(const char* text);
    // Replaces the value of an existing member in its position, or appends one; the value is shared.
    [[nodiscard]] bool SetMember(const String& name, const JsonValue& value);
    [[nodiscard]] bool Append(const JsonValue& value);

    // Members of an object or elements of an array; 0 for anything else.
    int Count() const;
    // The first member of that name (byte comparison), or null. Valid until the value changes.
    const JsonMember* FindMember(std::string_view name) const;
    std::optional<JsonValue> GetMember(std::string_view name) const;
    std::optional<JsonMember> GetMemberAt(int index) const;
    std::optional<JsonValue> GetElement(int index) const;
    // The text of a scalar; "" for anything else. Valid while the value lives unchanged.
    const String& Text() const;
    bool AsBool() const;
    int AsInt() const;
    unsigned AsUInt() const;
    int64_t AsInt64() const;
    uint64_t AsUInt64() const;
    double AsDouble() const;
    // For a number without '.': fewer than 10 digits; fewer than 20 digits; exactly 20 characters.
    bool IsInt32() const;
    bool IsInt64() const;
    bool IsUInt64Size() const;

    // A member read with the matching accessor, or fallback when the object has no such member.
    int MemberInt(std::string_view name, int fallback) const;
    unsigned MemberUInt(std::string_view name, unsigned fallback) const;
    int64_t MemberInt64(std::string_view name, int64_t fallback) const;
    uint64_t MemberUInt64(std::string_view name, uint64_t fallback) const;
    double MemberDouble(std::string_view name, double fallback) const;
    String MemberText(std::string_view name, const String& fallback) const;
    bool MemberBool(std::string_view name, bool fallback) const;
    bool MemberIsNull(std::string_view name, bool fallback) const;

    // Compact JSON text without white space.
    String ToText() const;
    // The value of a JSON text, or nullopt on any error, when anything but white space follows the
    // value, or when it nests deeper than kMaxDepth.
    static std::optional<JsonValue> Parse(std::string_view text);

    // Number of handles sharing the node (for tests of the sharing rules); 0 for a null handle.
    long ShareCount() const { return node_.use_count(); }

  private:
    struct Node;
    explicit JsonValue(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    Node& Writable();
    void AppendText(String& out) const;

    std::shared_ptr<Node> node_;
};

struct JsonMember {
    String name;
    JsonValue value;
};
