#pragma once
// OBrowser: a web request made by a plug-in program ("plugins\obrowser" unless another is named),
// which prints the reply as a node tree: "header" (the reply headers, and "HTTP-code" the status),
// "body" ("content" the body) and "messages" ("error" the plug-in's own error text). The request is
// a list of PluginArg, each giving its words of the plug-in's argument vector; a value is always
// one word, passed as it is, whatever blanks, quotes or shell signs it holds. The log names the
// options of a call and never its values, which may carry user names, passwords or PINs.
#include <memory>
#include <optional>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"
#include "integrations/plugins/plugin_process.h"
#include "integrations/plugins/plugin_runner.h"

struct PluginArgPair {
    String option;  // "" for a positional value
    String value;
};

// One argument of a plug-in call: its option, its value, or both. The kinds below only fix which.
class PluginArg {
  public:
    // The words it adds to the argument vector.
    std::vector<String> to_argv() const;
    // What the log shows of it: the option, and "*" in place of a value.
    String to_text() const;
    const String& option() const { return pair_.option; }
    const String& value() const { return pair_.value; }

  protected:
    PluginArg(PluginArgPair pair, bool has_value) : pair_(std::move(pair)), has_value_(has_value) {}

  private:
    PluginArgPair pair_;
    bool has_value_;
};

// Options without a value.
struct PluginArgS : PluginArg {
    PluginArgS() : PluginArg({String("-s"), String()}, false) {}
};
struct PluginArgC : PluginArg {
    PluginArgC() : PluginArg({String("-c"), String()}, false) {}
};
struct PluginArgSml : PluginArg {
    PluginArgSml() : PluginArg({String("--sml"), String()}, false) {}
};
struct PluginArgIgnoreMime : PluginArg {
    PluginArgIgnoreMime() : PluginArg({String("--ignore-mime-settings"), String()}, false) {}
};
struct PluginArgNoOServer : PluginArg {
    PluginArgNoOServer() : PluginArg({String("--no-oserver"), String()}, false) {}
};
// The caller's number, unchanged (the plug-ins read milliseconds).
struct PluginArgTimeout : PluginArg {
    explicit PluginArgTimeout(int timeout)
        : PluginArg({String("--timeout"), String::FromInt(timeout)}, true) {}
};
// A positional value: the URL, or another one.
struct PluginArgValue : PluginArg {
    explicit PluginArgValue(const String& value) : PluginArg({String(), value}, true) {}
};
// The body of a POST.
struct PluginArgPost : PluginArg {
    explicit PluginArgPost(const String& value) : PluginArg({String("-p"), value}, true) {}
};
// A file to send.
struct PluginArgFile : PluginArg {
    explicit PluginArgFile(const String& value) : PluginArg({String("-f"), value}, true) {}
};
struct PluginArgContentType : PluginArg {
    explicit PluginArgContentType(const String& value) : PluginArg({String("--content-type"), value}, true) {}
};
// One request header, given as "name: value".
struct PluginArgHeader : PluginArg {
    PluginArgHeader(const String& name, const String& value)
        : PluginArg({String("--header"), name + ": " + value}, true) {}
};

// What the plug-in printed, and the node tree read from it (empty when it printed nothing readable).
class OBrowserResponse {
  public:
    OBrowserResponse() = default;
    explicit OBrowserResponse(const String& raw);
    OBrowserResponse(const OBrowserResponse& other) : OBrowserResponse(other.raw_) {}
    OBrowserResponse& operator=(const OBrowserResponse& other);
    OBrowserResponse(OBrowserResponse&&) = default;
    OBrowserResponse& operator=(OBrowserResponse&&) = default;

    const String& raw() const { return raw_; }
    const XmlNode& tree() const { return tree_; }
    // Parses the raw output into node (emptied when it is no tree).
    void ToNode(XmlNode& node) const;

    // The integer "header.HTTP-code"; -1 without it (without "header" that is logged with the raw
    // output).
    int get_http_status_code() const;
    // "body.content"; "" without it (without "body" that is logged with the raw output).
    String get_response_content() const;
    // The header's text, "" when the reply has no such header.
    String get_response_header(const String& name) const;
    // "messages.error", the plug-in's own error text; "" when there is none.
    String get_plugin_error() const;

  private:
    void LogRaw() const;

    String raw_;
    XmlNode tree_;
};

class OBrowser {
  public:
    OBrowser();
    explicit OBrowser(const String& path);
    // A background request still running is let go (its program is asked to end).
    ~OBrowser();
    OBrowser(const OBrowser&) = delete;
    OBrowser& operator=(const OBrowser&) = delete;

    void add_argument(const PluginArg& argument);
    // Clears the arguments and empties the response.
    void reset();
    // When on, every request adds the "X-ClientAuthorization" header of the installation's key.
    void set_client_authorization(bool on) { client_authorization_ = on; }

    // Runs the plug-in and waits for its end (the scheduler keeps running); its output becomes the
    // response, then the completion, when given, is called with it.
    void perform(const PluginCompletion& completion = nullptr);
    // Returns at once; the completion gets the output when the plug-in has ended (the response
    // stays as it was).
    void perform_async(PluginCompletion completion);
    // Starts the plug-in in the background, kept by the browser until a poll finds it ended.
    void perform_background();
    // True when no background request runs (also when one has just ended: its output is now the
    // response); false while it runs.
    bool poll_background();
    bool is_busy() const { return background_ != nullptr; }

    const OBrowserResponse& get_response() const { return response_; }
    // The argument vector a request would be given.
    PluginArguments Arguments() const;

  private:
    // The options of the call, "*" for each value (the log shows no value).
    String LoggedArguments() const;

    std::vector<PluginArg> arguments_;
    String path_;
    OBrowserResponse response_;
    std::unique_ptr<PluginProcess> background_;
    bool client_authorization_ = false;
};

// The installation's service key: setting "InstallationServiceKey", 32 bytes as Base64 text.
String InstallationServiceKey();
// The "X-ClientAuthorization" value for the time: "timestamp=%s, hash=\"%s\"" with the UTC seconds
// and the Base64 HMAC-SHA-256 of them under the key; "" when the key is not 32 bytes.
String ClientAuthorizationValue(const String& key_base64, uint64_t utc_seconds);
