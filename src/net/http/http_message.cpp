/*
 * Keeps a message's start line and fields as named children of one tree, so that lookup,
 * replacement and appending all work on the same child list. Field and SetField go through
 * FindField and so act on the first match, while FieldText cuts a value before it is stored. Two
 * small tables turn methods and status codes into their text.
 */
#include "net/http/http_message.h"

#include <strings.h>

namespace {

// The order is that of HttpMethod, since both conversions use the enum value as the index: Get is
// 1 and gives "GET".
constexpr const char* kMethodNames[] = {"OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE"};

struct Reason {
    int code;
    const char* text;
};
constexpr Reason kReasons[] = {
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {303, "See Other"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {408, "Request Time-out"},
    {411, "Length Required"},
    {414, "Request-URI Too Large"},
    {415, "Unsupported Media Type"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {505, "HTTP Version not supported"},
};

}  // namespace

std::optional<HttpMethod> HttpMethodFromName(std::string_view name) {
    for (int i = 0; i < static_cast<int>(std::size(kMethodNames)); ++i)
        if (name == kMethodNames[i]) return static_cast<HttpMethod>(i);
    return std::nullopt;
}

const char* HttpMethodName(HttpMethod method) { return kMethodNames[static_cast<int>(method)]; }

const char* HttpReason(int code) {
    for (const Reason& reason : kReasons)
        if (reason.code == code) return reason.text;
    return "Internal server error";
}

XmlNode* HttpMessage::FindField(std::string_view name) const {
    // The lengths are compared first: strncasecmp alone would let "Content" match
    // "Content-Length", and name need not end in a NUL byte.
    for (const auto& child : header_.Children())
        if (child->Name().Length() == static_cast<int>(name.size()) &&
            strncasecmp(child->Name().Data(), name.data(), name.size()) == 0)
            return child.get();
    return nullptr;
}

String HttpMessage::Field(std::string_view name, const char* fallback) const {
    XmlNode* field = FindField(name);
    return field ? field->Text(fallback) : String(fallback);
}

namespace {

// A field's value is kept up to its first NUL byte, as a C string would be.
std::string_view FieldText(std::string_view value) { return value.substr(0, value.find('\0')); }

}  // namespace

void HttpMessage::AddField(std::string_view name, std::string_view value) {
    (void)header_.AddValueChild(String(name))->SetText(FieldText(value));
}

void HttpMessage::SetField(std::string_view name, std::string_view value) {
    if (XmlNode* field = FindField(name))
        (void)field->SetText(FieldText(value));
    else
        AddField(name, value);
}

void HttpMessage::Clear() {
    // The name is set anew after the tree is emptied; method and peer_address keep their values
    // until the next request sets them.
    header_.FreeContent(true);
    header_.SetName(String("header"));
    body = String();
    authenticate = String();
    secret_body = false;
    is_request = false;
    body_tree.reset();
}
