#pragma once
// WebRequest: one request run by a web-request plug-in ("plugins\obrowser", "plugins\http_client",
// "plugins\qps", ...), shared by the electronic payments and the web-service cash machines.
//
// - Arguments: an argument vector for the plug-in runner, in the order they are added. Each option
//   and each value is one word and no shell reads them, so blanks, quotes, backslashes and "$(...)"
//   in a value reach the plug-in, and the service, exactly as given; nothing is escaped.
// - Form data (FormData): "name=value" pairs joined by '&', the values percent-encoded so that no
//   value can add or change a field.
// - Log line (LogLine): the options as they are and each value that may carry a secret (a header's
//   value, a body, the query values of a URL, a value marked secret) as "****". Every run logs its
//   plug-in and log line, and its reply's length, under its request number.
// - Request number: each run takes the next number of this run of the program (1, 2, ...); the
//   reply carries it, so that the log lines of a request and its reply can be paired.
// - Reply (WebReply): what the plug-in printed, read as a node tree ("header"."HTTP-code",
//   "body"."content", "messages"."error") with the project's tree reader, or as JSON.
// A plug-in that cannot start gives an empty reply: no tree, no JSON, HTTP code -1.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/json/json_value.h"
#include "foundation/log/log.h"
#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"
#include "integrations/plugins/plugin_runner.h"

// Whether the log line may show a value.
enum class WebValue : uint8_t { Shown, Secret };

// Percent-encodes what would end or split a form value or a query value: '%', '&', '=', '+', '#',
// blanks, control bytes and DEL. Other bytes (code-page letters too) pass unchanged.
String PercentEncodeFormValue(std::string_view value);

// Form data or a query: "name=value&name=value", names and values encoded as above.
class FormData {
  public:
    FormData& Add(std::string_view name, std::string_view value);
    FormData& Add(std::string_view name, int value);
    const String& Text() const { return text_; }

  private:
    String text_;
};

// The log form of a URL: its query values as "****" (names and the rest as they stand).
String MaskedUrl(std::string_view url);

class WebReply {
  public:
    WebReply() = default;
    WebReply(String raw, int number);
    // A copy reads the raw output again.
    WebReply(const WebReply& other) : WebReply(other.raw_, other.number_) {}
    WebReply& operator=(const WebReply& other);
    WebReply(WebReply&&) = default;
    WebReply& operator=(WebReply&&) = default;

    // Everything the plug-in printed ("" when it could not start or printed nothing).
    const String& Raw() const { return raw_; }
    // The request number of the run that gave it (0 for a reply made without a run).
    int Number() const { return number_; }
    // The output read as a node tree; an empty node when it is none.
    const XmlNode& Tree() const { return tree_; }
    bool HasTree() const { return has_tree_; }
    // "header"."HTTP-code"; -1 without a header.
    int HttpCode() const;
    // "body"."content"; "" without it.
    String Content() const;
    // "messages"."error", the plug-in's own error text; "" when none.
    String PluginError() const;
    // The whole output as JSON (plug-ins that print the bare body); nullopt when it is none.
    std::optional<JsonValue> Json() const;
    // "body"."content" as JSON; nullopt when it is none.
    std::optional<JsonValue> ContentJson() const;

  private:
    String raw_;
    int number_ = 0;
    XmlNode tree_;
    bool has_tree_ = false;
};

using WebCompletion = std::function<void(const WebReply& reply)>;

class WebRequest {
  public:
    // The plug-in in program form ("plugins\obrowser"); the log lines go to the category and level.
    WebRequest(String plugin_path, LogCategory category, int level);

    // An option without a value ("-s", "--sml").
    WebRequest& Option(const char* option);
    // An option and its value, two words.
    WebRequest& Option(const char* option, const String& value, WebValue shown = WebValue::Shown);
    // A positional value; a URL shows its query values masked.
    WebRequest& Url(const String& url);
    WebRequest& Value(const String& value, WebValue shown);
    // "--header" and "name: value"; the log shows the name and "****".
    WebRequest& Header(std::string_view name, const String& value);
    // "-p" and the body, passed byte for byte; the log shows "****".
    WebRequest& Post(const String& body);
    // "--timeout" and the milliseconds.
    WebRequest& Timeout(int milliseconds);

    const String& PluginPath() const { return plugin_path_; }
    const PluginArguments& Arguments() const { return arguments_; }
    // The arguments joined by blanks with the secret values masked.
    String LogLine() const;
    // The number the next run takes.
    static int PeekRequestNumber();

    // Runs the plug-in and waits for its end while the scheduler keeps running.
    WebReply Run() const;
    // Returns at once; the completion runs from a scheduler pass once the plug-in has ended (also
    // when it could not start, with an empty reply).
    void Start(WebCompletion completion) const;

  private:
    int BeginRun() const;

    String plugin_path_;
    LogCategory category_;
    int level_;
    PluginArguments arguments_;
    std::vector<String> logged_;
};
