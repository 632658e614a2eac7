#include "net/http/http_client.h"

#include <strings.h>

#include "foundation/log/log.h"
#include "foundation/translation/translate.h"

namespace {

constexpr const char* kHeaderNames[kHttpHeaderCount] = {
    "Accept",
    "Accept-Charset",
    "Accept-Encoding",
    "Accept-Language",
    "Accept-Datetime",
    "Access-Control-Request-Method",
    "Access-Control-Request-Headers",
    "Authorization",
    "Cache-Control",
    "Connection",
    "Cookie",
    "Content-Length",
    "Content-Type",
    "Date",
    "Expect",
    "Forwarded",
    "From",
    "Host",
    "If-Match",
    "If-Modified-Since",
    "If-None-Match",
    "If-Range",
    "If-Unmodified-Since",
    "Max-Forwards",
    "Origin",
    "Pragma",
    "Proxy-Authorization",
    "Range",
    "Referer",
    "TE",
    "User-Agent",
    "Upgrade",
    "Via",
    "Warning",
};

constexpr const char* kMethodWords[] = {"OPTIONS", "GET",    "HEAD",  "POST",
                                        "PUT",     "DELETE", "TRACE", "CONNECT"};

struct StatusText {
    int code;
    const char* text;
};

constexpr StatusText kStatusTexts[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-Uri Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "Http Version Not Supported"},
    {507, "Insufficient Storage"},
};

// The first direct child of that name (any case), without reading dots as a path.
XmlNode* ChildNamed(const XmlNode& node, std::string_view name) {
    for (const auto& child : node.Children())
        if (child->Name().Length() == static_cast<int>(name.size()) &&
            strncasecmp(child->Name().Data(), name.data(), name.size()) == 0)
            return child.get();
    return nullptr;
}

// The reply header for the log: the cookies a server sets are credentials and show as "*".
String HeaderForLog(const XmlNode& header) {
    XmlNode copy;
    copy.CopyFrom(&header);
    for (const auto& child : copy.Children())
        if (child->Name().Length() >= 10 && strncasecmp(child->Name().Data(), "Set-Cookie", 10) == 0 &&
            !child->IsElement())
            (void)child->SetText("*");
    return copy.ToString(XmlForm::Compact);
}

}  // namespace

const char* HttpHeaderName(int index) {
    return index >= 0 && index < kHttpHeaderCount ? kHeaderNames[index] : nullptr;
}

HttpRequest::HttpRequest(const Url& url)
    : connection_(new HttpClientConnection(true)), url_(url), headers_(String("headers")) {
    (void)headers_.AddElement(String("x"));
    (void)headers_.RemoveChildAt(0);
    secure_ = url_.scheme() == "https";
}

HttpRequest::~HttpRequest() { connection_->Abandon(); }

void HttpRequest::SetUrl(const Url& url) {
    url_ = url;
    secure_ = url_.scheme() == "https";
}

void HttpRequest::SetHeaderByName(std::string_view name, const String& value) {
    XmlNode* existing = ChildNamed(headers_, name);
    if (value.IsEmpty()) {
        if (existing) (void)headers_.RemoveChild(existing);
        return;
    }
    if (!existing || !existing->SetText(value.Data())) headers_.AddText(String(name), value.Data());
}

String HttpRequest::HeaderByName(std::string_view name) const {
    XmlNode* existing = ChildNamed(headers_, name);
    return existing ? existing->Text("") : String();
}

void HttpRequest::SetHeader(int index, const String& value) {
    const char* name = HttpHeaderName(index);
    if (!name) {
        Log(LogCategory::Net, 1, "HttpRequest::SetHeader: Invalid header value (%d)", index);
        return;
    }
    SetHeaderByName(name, value);
}

String HttpRequest::Header(int index) const {
    const char* name = HttpHeaderName(index);
    if (!name) {
        Log(LogCategory::Net, 1, "HttpRequest::Header: Invalid header value (%d)", index);
        return String();
    }
    return HeaderByName(name);
}

void HttpRequest::SetReplyHandler(HttpReplyCallback callback, void* user_data) {
    callback_ = std::move(callback);
    user_data_ = user_data;
}

XmlNode HttpRequest::Description() const {
    XmlNode description(String("request"));
    for (const auto& child : headers_.Children()) description.AppendCopy(child.get());
    description.AddText("host", url_.host().Data());
    String uri = url_.path().IsEmpty() ? String("/") : url_.path();
    if (url_.Has(kUrlQuery)) uri.AppendChar('?').Append(url_.query());
    description.AddText("uri", uri.Data());
    description.AddInt("port", url_.port() != -1 ? url_.port() : secure_ ? 443 : 80);
    description.AddInt("secure", secure_ ? 1 : 0);
    description.AddText("_Request-Action", method_ >= 0 && method_ <= 7 ? kMethodWords[method_] : "");
    description.AddInt("partial_updates", partial_updates_ ? 1 : 0);
    description.AddInt("verify_peer_certificate", verify_peer_ ? 1 : 0);
    return description;
}

void HttpRequest::Send(int method, const char* log_format, const String& body) {
    method_ = method;
    Log(LogCategory::Http, 3, log_format, url_.ToLogString().Data());
    HttpClientConnection::Start(connection_, Description(), body, &HttpRequest::OnReply, this);
}

void HttpRequest::Get() { Send(1, "GET: %s", String()); }

void HttpRequest::Post(const String& body) { Send(3, "POST: %s", body); }

void HttpRequest::Put(const String& body) { Send(4, "PUT: %s", body); }

void HttpRequest::Cancel() { connection_->Close(); }

void HttpRequest::OnReply(const XmlNode& header, const String& content, void* data) {
    auto* request = static_cast<HttpRequest*>(data);
    Log(LogCategory::Http, 3, "receives response");
    Log(LogCategory::Http, 3, "headers:\n%s", HeaderForLog(header).Data());
    Log(LogCategory::Http, 3, "content:\n%s", content.Data());
    if (request->callback_) request->callback_(header, content, request->user_data_);
}

String HttpStatusText(int code) {
    for (const StatusText& entry : kStatusTexts)
        if (entry.code == code) return String(entry.text);
    return TranslateFormat("Unknow HTTP status code %d", code);
}

String HttpErrorText(int code, const Url& url) {
    const String address = url.ToString();
    const char* host = url.host().Data();
    switch (code) {
        case 401:
            return TranslateFormat("Authentication failed for %s", address.Data());
        case 404:
            return TranslateFormat("%s not found", address.Data());
        case 412:
            return TranslateFormat("Precondition failed for %s", address.Data());
        case 500:
            return TranslateFormat("Internal server error for %s", address.Data());
        case 901:
            return TranslateFormat("%s could not be resolved", host);
        case 902:
            return TranslateFormat("Invalid DNS query while resolving %s", host);
        case 903:
            return TranslateFormat("DNS timeout while resolving %s", host);
        case 904:
            return TranslateFormat("DNS error while resolving %s", host);
        case 905:
            return TranslateFormat("Connection dropped while connecting to %s", address.Data());
        case 906:
            return TranslateFormat("Connection dropped while sending request to %s", address.Data());
        case 907:
            return TranslateFormat("Connection dropped while waiting for response from %s", address.Data());
        case 908:
            return TranslateFormat("Bad header for %s", address.Data());
        case 909:
            return url.scheme() == "https"
                       ? TranslateFormat("Failed to make a secure connection to '%s'", address.Data())
                       : TranslateFormat("Failed to make a connection to '%s'", address.Data());
        case 910:
            return TranslateFormat("Failed to verify SSL certificate of server '%s'", address.Data());
        case 911:
            return TranslateFormat("Failed to load SSL client certificate'%s'", address.Data());
        case 912:
            return TranslateFormat("SSL Client certificate for server '%s' is not yet valid", address.Data());
        case 913:
            return TranslateFormat("SSL Client certificate for server '%s' is expired", address.Data());
        case 999:
            return TranslateFormat("User canceled HTTP Request to '%s'", address.Data());
        default:
            return HttpStatusText(code);
    }
}
