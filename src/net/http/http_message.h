#pragma once
// One HTTP request or reply of the built-in server. The header is a tree named "header" whose
// children are the fields in the order received or added (names as written, looked up whole and
// without regard to case); its child "URI" holds a request's target or a reply's status line.
#include <memory>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

enum class HttpMethod : int8_t { Options = 0, Get, Head, Post, Put, Delete, Trace };

// The method of a name matched exactly and case-sensitively; nullopt for any other.
std::optional<HttpMethod> HttpMethodFromName(std::string_view name);
const char* HttpMethodName(HttpMethod method);
// The reason text of a status code; "Internal server error" for a code without one of its own.
const char* HttpReason(int code);

class HttpMessage {
  public:
    HttpMessage() : header_(String("header")) {}
    virtual ~HttpMessage() = default;
    HttpMessage(const HttpMessage&) = delete;
    HttpMessage& operator=(const HttpMessage&) = delete;

    // The first field of that name (whole name, case ignored), or null.
    XmlNode* FindField(std::string_view name) const;
    String Field(std::string_view name, const char* fallback = "") const;
    bool HasField(std::string_view name) const { return FindField(name) != nullptr; }
    // Appends a field.
    void AddField(std::string_view name, std::string_view value);
    // Replaces the first field of that name, or appends one.
    void SetField(std::string_view name, std::string_view value);
    XmlNode& header() { return header_; }
    const XmlNode& header() const { return header_; }
    // A request's target, or a reply's status line.
    String Uri() const { return Field("URI"); }

    // Empties the message for the next request of a kept-alive connection.
    void Clear();

    // A streamed reply produces its body in steps while it is sent, one chunk per step; ended is
    // set once the stream has nothing more to give.
    virtual bool IsStreaming() const { return false; }
    virtual String ProduceChunk(bool& ended) {
        ended = true;
        return String();
    }
    // A stream that ended because it failed: the body is left unfinished and the connection closed,
    // so that the client sees the failure instead of a complete reply.
    virtual bool StreamFailed() const { return false; }

    HttpMethod method = HttpMethod::Get;
    bool is_request = false;
    String body;
    // The value of a "WWW-Authenticate" field still to be added to the reply.
    String authenticate;
    // The body is a secret (credentials handed to a page): the log shows the head only.
    bool secret_body = false;
    // A request's peer: its IPv4 address in network order (0 when not from a connection).
    uint32_t peer_address = 0;
    // The tree a handler read from the body of a request that it put off, kept so that routing the
    // same request again does not read the body anew. Clear() drops it.
    std::unique_ptr<XmlNode> body_tree;

  private:
    XmlNode header_;
};
