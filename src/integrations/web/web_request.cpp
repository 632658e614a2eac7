/*
 * Builds the argument vector for a web-request plug-in, runs it and turns the printed output into
 * a reply. WebRequest's adders fill two lists side by side, one with the real words for the
 * plug-in and one with the words the log may show. Run and Start both go through BeginRun, which
 * takes the next number from a counter shared by all requests, then hand the arguments to
 * plugin(); they differ only in waiting or taking a completion. The output becomes a WebReply,
 * which parses it once on construction and answers its queries from that tree or from the raw
 * text.
 */
#include "integrations/web/web_request.h"

namespace {

const char* const kMask = "****";

// The running number of the program's web requests; the first run takes 1.
int next_request_number = 1;

// The parameter is unsigned so that bytes from 0x80 up compare greater than ' ' and pass; as a
// signed char they would be negative and count as control bytes. '%' is in the list, so text that
// is already encoded is encoded again: "%20" becomes "%2520".
bool NeedsEncoding(unsigned char c) {
    return c <= ' ' || c == 0x7f || c == '%' || c == '&' || c == '=' || c == '+' || c == '#';
}

const XmlNode* ReplyNode(const XmlNode& tree, std::string_view path) { return tree.Find(path); }

}  // namespace

String PercentEncodeFormValue(std::string_view value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (!NeedsEncoding(c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        // High half first, then low: '&' is 0x26, giving "%26".
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return String(std::string_view(out));
}

FormData& FormData::Add(std::string_view name, std::string_view value) {
    // Add("a", "x&y") and then Add("n", 5) give "a=x%26y&n=5".
    if (!text_.IsEmpty()) text_ += "&";
    text_ += PercentEncodeFormValue(name) + "=" + PercentEncodeFormValue(value);
    return *this;
}

FormData& FormData::Add(std::string_view name, int value) { return Add(name, String::FromInt(value).View()); }

String MaskedUrl(std::string_view url) {
    const size_t query = url.find('?');
    if (query == std::string_view::npos) return String(url);
    std::string out(url.substr(0, query + 1));
    std::string_view rest = url.substr(query + 1);
    bool first = true;
    // Ends on a missing '&', not on an empty rest, so a trailing '&' survives. "x?a=1&b=" gives
    // "x?a=****&b=": an empty value gets no mask.
    while (true) {
        const size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        if (!first) out += '&';
        first = false;
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            out += pair;
        } else {
            out += pair.substr(0, equals + 1);
            if (equals + 1 < pair.size()) out += kMask;
        }
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
    return String(std::string_view(out));
}

// Empty output and output that is no tree both leave tree_ empty and has_tree_ false. Parse errors
// go unreported because a plug-in may print a bare body such as JSON, which Json() reads from
// raw_.
WebReply::WebReply(String raw, int number) : raw_(std::move(raw)), number_(number) {
    if (raw_.IsEmpty()) return;
    std::optional<XmlNode> parsed = XmlNode::Parse(raw_.View(), XmlReadOptions{.report_errors = false});
    if (!parsed) return;
    tree_ = std::move(*parsed);
    has_tree_ = true;
}

WebReply& WebReply::operator=(const WebReply& other) {
    // The temporary selects the move assignment, so this does not call itself.
    if (this != &other) *this = WebReply(other.raw_, other.number_);
    return *this;
}

int WebReply::HttpCode() const {
    if (!ReplyNode(tree_, "header")) return -1;
    return tree_.GetInt("header.HTTP-code", -1);
}

String WebReply::Content() const {
    const XmlNode* content = ReplyNode(tree_, "body.content");
    if (!content) return String();
    // A body that the text forms cannot carry arrives as raw bytes.
    if (content->IsBinary()) return const_cast<XmlNode*>(content)->StringValue();
    return content->Text("");
}

String WebReply::PluginError() const { return tree_.GetText("messages.error", ""); }

std::optional<JsonValue> WebReply::Json() const { return JsonValue::Parse(raw_.View()); }

std::optional<JsonValue> WebReply::ContentJson() const {
    // Keeps missing content apart from empty content, which Content() both gives as "".
    if (!ReplyNode(tree_, "body.content")) return std::nullopt;
    return JsonValue::Parse(Content().View());
}

WebRequest::WebRequest(String plugin_path, LogCategory category, int level)
    : plugin_path_(std::move(plugin_path)), category_(category), level_(level) {}

// Each adder must push the same number of words, in the same order, to arguments_ and logged_;
// otherwise the log line no longer matches what the plug-in gets.
WebRequest& WebRequest::Option(const char* option) {
    arguments_.push_back(String(option));
    logged_.push_back(String(option));
    return *this;
}

WebRequest& WebRequest::Option(const char* option, const String& value, WebValue shown) {
    Option(option);
    return Value(value, shown);
}

WebRequest& WebRequest::Url(const String& url) {
    arguments_.push_back(url);
    logged_.push_back(MaskedUrl(url.View()));
    return *this;
}

WebRequest& WebRequest::Value(const String& value, WebValue shown) {
    arguments_.push_back(value);
    logged_.push_back(shown == WebValue::Shown ? value : String(kMask));
    return *this;
}

WebRequest& WebRequest::Header(std::string_view name, const String& value) {
    arguments_.push_back(String("--header"));
    // Name and value form one argument, so blanks in the value do not split it.
    arguments_.push_back(String(name) + ": " + value);
    logged_.push_back(String("--header"));
    logged_.push_back(String(name) + ": " + kMask);
    return *this;
}

WebRequest& WebRequest::Post(const String& body) { return Option("-p", body, WebValue::Secret); }

WebRequest& WebRequest::Timeout(int milliseconds) {
    return Option("--timeout", String::FromInt(milliseconds), WebValue::Shown);
}

String WebRequest::LogLine() const {
    String line;
    for (const String& word : logged_) {
        if (!line.IsEmpty()) line += " ";
        line += word;
    }
    return line;
}

int WebRequest::PeekRequestNumber() { return next_request_number; }

int WebRequest::BeginRun() const {
    const int number = next_request_number++;
    Log(category_, level_, "Web request [%d]: '%s' %s", number, plugin_path_.CStr(), LogLine().CStr());
    return number;
}

WebReply WebRequest::Run() const {
    // The number is taken before the wait because the scheduler keeps running meanwhile and other
    // requests may log in between.
    const int number = BeginRun();
    WebReply reply(plugin(plugin_path_, arguments_), number);
    Log(category_, level_, "Web request [%d]: %d bytes received", number, reply.Raw().Length());
    return reply;
}

void WebRequest::Start(WebCompletion completion) const {
    const int number = BeginRun();
    const LogCategory category = category_;
    const int level = level_;
    // Captures copies rather than this, so the WebRequest may be gone before the plug-in ends.
    plugin(plugin_path_, arguments_, [number, category, level, completion](const String& output) {
        WebReply reply(output, number);
        Log(category, level, "Web request [%d]: %d bytes received", number, reply.Raw().Length());
        // The reply lives only for this call; a completion that needs it later must copy it.
        if (completion) completion(reply);
    });
}
