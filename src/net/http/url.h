#pragma once
// A parsed URL as the HTTP client uses it: the parts are kept as written (the path and the query are
// not decoded), with one presence bit for each part, so that writing it back gives the same text.
#include <cstdint>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

// Presence bits of Url::flags(); the port counts as present when it is not -1.
enum UrlPart : uint8_t {
    kUrlScheme = 0x01,
    kUrlUser = 0x02,
    kUrlPassword = 0x04,
    kUrlHost = 0x08,
    kUrlPath = 0x20,
    kUrlQuery = 0x40,
    kUrlFragment = 0x80,
};

class Url {
  public:
    Url() = default;
    explicit Url(std::string_view text) { Parse(text); }

    // Clears every part, then reads scheme ":" "//" authority path "?" query "#" fragment.
    void Parse(std::string_view text);
    String ToString() const;
    // ToString with the password written as "*", for log lines.
    String ToLogString() const;
    // user information, "@", host and ":port" when a port is set.
    String Authority() const;
    // The user, then ":" and the password when one is present.
    String UserInfo() const;

    // An empty scheme clears it and leaves its bit as it was.
    void SetScheme(std::string_view scheme);
    void SetUser(std::string_view user);
    void SetPassword(std::string_view password);
    // Splits at the first ':'; without one the password and its bit are dropped.
    void SetUserInfo(std::string_view info);
    void SetHost(std::string_view host);
    // [userinfo "@"] host [":" port]; a bad port is logged and leaves the port at -1.
    void SetAuthority(std::string_view authority);
    void SetPath(std::string_view path);
    void SetQuery(std::string_view query);
    // An empty fragment drops its bit.
    void SetFragment(std::string_view fragment);
    // -1..65535; any other value is logged and the old port stays.
    void SetPort(int port);
    // The query from the children of node (UrlQueryToText); the bit follows whether it has any.
    void SetQueryFromNode(const XmlNode& node);

    const String& scheme() const { return scheme_; }
    const String& user() const { return user_; }
    const String& password() const { return password_; }
    const String& host() const { return host_; }
    int port() const { return port_; }
    const String& path() const { return path_; }
    const String& query() const { return query_; }
    const String& fragment() const { return fragment_; }
    uint8_t flags() const { return flags_; }
    bool Has(UrlPart part) const { return (flags_ & part) != 0; }

  private:
    String ToText(bool mask_password) const;

    String scheme_;
    String user_;
    String password_;
    String host_;
    int port_ = -1;
    String path_;
    String query_;
    String fragment_;
    uint8_t flags_ = 0;
};

// name=value pairs of the node's children joined by "&", each name and value percent-encoded.
String UrlQueryToText(const XmlNode& node);
// Makes node an element "query" holding one child for each "name=value" part of text (decoded,
// the name trimmed); parts without "=" are skipped.
void UrlQueryParse(XmlNode& node, std::string_view text);
