#include "integrations/plugins/obrowser.h"

#include <cinttypes>

#include "foundation/crypto/hmac.h"
#include "foundation/log/log.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"

namespace {

const char* const kDefaultPlugin = "plugins\\obrowser";
const char* const kClientAuthorizationHeader = "X-ClientAuthorization";
constexpr size_t kServiceKeyBytes = 32;

std::optional<XmlNode> ParseReply(const String& raw) {
    if (raw.IsEmpty()) return std::nullopt;
    return XmlNode::Parse(raw.View(), XmlReadOptions{.report_errors = false});
}

}  // namespace

std::vector<String> PluginArg::to_argv() const {
    std::vector<String> words;
    if (!pair_.option.IsEmpty()) words.push_back(pair_.option);
    if (has_value_) words.push_back(pair_.value);
    return words;
}

String PluginArg::to_text() const {
    if (!has_value_) return pair_.option;
    return pair_.option.IsEmpty() ? String("*") : pair_.option + " *";
}

OBrowserResponse::OBrowserResponse(const String& raw) : raw_(raw) { ToNode(tree_); }

OBrowserResponse& OBrowserResponse::operator=(const OBrowserResponse& other) {
    if (this != &other) {
        raw_ = other.raw_;
        ToNode(tree_);
    }
    return *this;
}

void OBrowserResponse::ToNode(XmlNode& node) const {
    std::optional<XmlNode> parsed = ParseReply(raw_);
    node = parsed ? std::move(*parsed) : XmlNode();
}

void OBrowserResponse::LogRaw() const { Log(LogCategory::Http, 2, "RAW response data: %s", raw_.CStr()); }

int OBrowserResponse::get_http_status_code() const {
    const XmlNode* header = tree_.Find("header");
    if (!header) {
        Log(LogCategory::Http, 1, "OBrowser::get_http_status_code - no header found");
        LogRaw();
        return -1;
    }
    return header->GetInt("HTTP-code", -1);
}

String OBrowserResponse::get_response_content() const {
    const XmlNode* body = tree_.Find("body");
    if (!body) {
        Log(LogCategory::Http, 1, "OBrowser::get_response_content - no body found");
        LogRaw();
        return String();
    }
    return body->GetText("content", "");
}

String OBrowserResponse::get_response_header(const String& name) const {
    const XmlNode* header = tree_.Find("header");
    if (!header) {
        LogRaw();
        return String();
    }
    return header->GetText(name.View(), "");
}

String OBrowserResponse::get_plugin_error() const { return tree_.GetText("messages.error", ""); }

OBrowser::OBrowser() : path_(kDefaultPlugin) {}
OBrowser::OBrowser(const String& path) : path_(path) {}
OBrowser::~OBrowser() = default;

void OBrowser::add_argument(const PluginArg& argument) { arguments_.push_back(argument); }

void OBrowser::reset() {
    arguments_.clear();
    response_ = OBrowserResponse();
}

PluginArguments OBrowser::Arguments() const {
    std::vector<PluginArg> all = arguments_;
    if (client_authorization_)
        all.push_back(PluginArgHeader(
            String(kClientAuthorizationHeader),
            ClientAuthorizationValue(InstallationServiceKey(), static_cast<uint64_t>(ProgramUtcSeconds()))));
    PluginArguments words;
    for (const PluginArg& argument : all)
        for (String& word : argument.to_argv()) words.push_back(std::move(word));
    return words;
}

String OBrowser::LoggedArguments() const {
    String options;
    for (const PluginArg& argument : arguments_) options += argument.to_text() + " ";
    if (client_authorization_) options += String("--header *");
    return options;
}

void OBrowser::perform(const PluginCompletion& completion) {
    Log(LogCategory::Debug, 1, "OBrowser::perform - call plugin with args: %s", LoggedArguments().CStr());
    const String output = plugin(path_, Arguments());
    response_ = OBrowserResponse(output);
    if (completion) completion(output);
}

void OBrowser::perform_async(PluginCompletion completion) {
    Log(LogCategory::Debug, 1, "OBrowser::perform_async - call plugin with args: %s",
        LoggedArguments().CStr());
    plugin(path_, Arguments(), std::move(completion));
}

void OBrowser::perform_background() {
    Log(LogCategory::Debug, 1, "OBrowser::perform_background - call plugin with args: %s",
        LoggedArguments().CStr());
    background_ = plugin(path_, Arguments(), kInBackground);
}

bool OBrowser::poll_background() {
    if (!background_) return true;
    if (!background_->HasEnded()) return false;
    response_ = OBrowserResponse(background_->Output());
    background_.reset();
    return true;
}

String InstallationServiceKey() { return ProgramSettings.GetText("InstallationServiceKey"); }

String ClientAuthorizationValue(const String& key_base64, uint64_t utc_seconds) {
    const String key = key_base64.Base64Decode();
    if (static_cast<size_t>(key.Length()) != kServiceKeyBytes) return String();
    const String timestamp = String::Format("%" PRIu64, utc_seconds);
    const DigestBytes<32> hash = HmacSha256(timestamp.View(), key.View());
    const String hash_text = String::FromBytes(hash.data(), static_cast<int>(hash.size())).Base64Encode();
    return String::Format("timestamp=%s, hash=\"%s\"", timestamp.CStr(), hash_text.CStr());
}
