#pragma once
// An outbound HTTP request as callers see it: a URL, a method, request headers and flags, started
// with Get, Post or Put, which return at once. The reply (or a failure coded 901..913 with
// "error-string") reaches the reply callback exactly once per request that is not cancelled, on the
// scheduler thread, while whatever dialog the caller waits in keeps running.
#include <functional>
#include <memory>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"
#include "net/http/http_client_connection.h"
#include "net/http/url.h"

inline constexpr int kHttpHeaderCount = 34;

// The header of index 0..33 ("Accept" .. "Warning"), or null.
const char* HttpHeaderName(int index);

// Called with the reply header, the content and the user data.
using HttpReplyCallback = std::function<void(const XmlNode& header, const String& content, void* user_data)>;

class HttpRequest {
  public:
    explicit HttpRequest(const Url& url);
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    void SetUrl(const Url& url);
    const Url& url() const { return url_; }
    // An empty value removes the header; a bad index is logged and changes nothing.
    void SetHeader(int index, const String& value);
    String Header(int index) const;
    // By literal name; also the pseudo-header "cache_id", which names the cache entry.
    void SetHeaderByName(std::string_view name, const String& value);
    String HeaderByName(std::string_view name) const;
    void SetReplyHandler(HttpReplyCallback callback, void* user_data);

    void SetSecure(bool secure) { secure_ = secure; }
    bool Secure() const { return secure_; }
    void SetPartialUpdates(bool on) { partial_updates_ = on; }
    bool PartialUpdates() const { return partial_updates_; }
    void SetVerifyPeer(bool on) { verify_peer_ = on; }
    bool VerifyPeer() const { return verify_peer_; }

    // Start the request; a request still running on this object is abandoned without a reply.
    void Get();
    void Post(const String& body);
    void Put(const String& body);
    // Stops the request; no callback follows.
    void Cancel();

    int method() const { return method_; }
    const XmlNode& headers() const { return headers_; }
    HttpClientConnection& connection() { return *connection_; }
    // The description a start hands to the connection.
    XmlNode Description() const;

  private:
    void Send(int method, const char* log_format, const String& body);
    static void OnReply(const XmlNode& header, const String& content, void* request);

    HttpClientConnection* connection_;
    HttpReplyCallback callback_;
    void* user_data_ = nullptr;
    Url url_;
    int method_ = 1;
    XmlNode headers_;
    bool secure_ = false;
    bool partial_updates_ = false;
    bool verify_peer_ = true;
};

// "OK" for 200 and so on; any other code gives "Unknow HTTP status code %d" translated.
String HttpStatusText(int code);
// The user's text for a result code of a request to url.
String HttpErrorText(int code, const Url& url);
