#include "net/http/http_client_cache.h"

#include <cstdio>
#include <memory>

#include "foundation/files/directory.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"

namespace {

String& CookieFile() {
    static String file("temp/cache/cookie.dat");
    return file;
}
constexpr const char* kCacheFolder = "temp/cache/";

std::unique_ptr<XmlNode>& Store() {
    static std::unique_ptr<XmlNode> store;
    return store;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first direct child of that name (any case), without reading dots as a path.
XmlNode* ChildNamed(const XmlNode& node, std::string_view name) {
    for (const auto& child : node.Children())
        if (EqualsNoCase(child->Name().View(), name)) return child.get();
    return nullptr;
}

String ChildText(const XmlNode& node, std::string_view name, const char* fallback = "") {
    XmlNode* child = ChildNamed(node, name);
    return child ? child->Text(fallback) : String(fallback);
}

void SetChildText(XmlNode& node, std::string_view name, const char* value) {
    XmlNode* child = ChildNamed(node, name);
    if (!child || !child->SetText(value)) node.AddText(String(name), value);
}

String Trimmed(std::string_view text) {
    String out(text);
    out.Trim();
    return out;
}

int64_t Now() { return RealtimeSeconds(); }

}  // namespace

String CookieHostName(std::string_view host) {
    String out;
    for (char c : host) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9'))
            out.AppendChar(c);
        else
            out.AppendFormat("%%%02X", byte);
    }
    return out;
}

String RequestDirectory(std::string_view target) {
    const size_t last = target.find_last_of("/\\");
    String out(last == std::string_view::npos ? std::string_view() : target.substr(0, last));
    out.AppendChar('/');
    return out;
}

std::optional<int64_t> ParseCookieDate(std::string_view text) {
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    String upper = String(text.substr(0, 63)).ToUpper();
    if (upper.Length() < 12) return std::nullopt;
    int month = 0;
    for (int i = 0; i < 12 && month == 0; ++i)
        if (upper.View().substr(8, 3) == kMonths[i]) month = i + 1;
    if (month == 0) return std::nullopt;
    char* bytes = upper.Buffer();
    bytes[7] = ' ';
    bytes[11] = ' ';
    int day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    char word[64] = {};
    if (std::sscanf(upper.Data() + 5, "%d %63s %d %d:%d:%d", &day, word, &year, &hours, &minutes, &seconds) !=
        6)
        return std::nullopt;
    if (year > 2037) year = 2037;
    if (day < 1 || day > 31 || year < 1901 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 ||
        seconds < 0 || seconds > 60)
        return std::nullopt;
    return MakeUnixTime(DateToDay(year, month, day), hours, minutes, seconds);
}

void HttpCookieStore::Load() {
    auto& store = Store();
    if (store) return;
    std::optional<XmlNode> loaded = XmlNode::LoadFile(CookieFile().CStr(), {.report_errors = false});
    store = std::make_unique<XmlNode>(loaded ? std::move(*loaded) : XmlNode());
    if (!store->IsElement() || !store->Name().EqualsNoCase(String("cookies"))) {
        store->FreeContent(false);
        store->SetName(String("cookies"));
        (void)store->AddElement(String("x"));
        (void)store->RemoveChildAt(0);
    }
}

bool HttpCookieStore::IsLoaded() { return Store() != nullptr; }

const XmlNode* HttpCookieStore::Tree() { return Store().get(); }

void HttpCookieStore::SetFile(const String& path) { CookieFile() = path; }

void HttpCookieStore::Save(bool keep_session) {
    auto& store = Store();
    if (!store) return;
    Expire(keep_session);
    (void)store->SaveFile(CookieFile().CStr(), XmlForm::Xml);
    store.reset();
}

void HttpCookieStore::Expire(bool keep_session) {
    XmlNode* store = Store().get();
    if (!store) return;
    const int64_t now = Now();
    for (int h = store->ChildCount() - 1; h >= 0; --h) {
        XmlNode* host = store->Child(h);
        for (int c = host->ChildCount() - 1; c >= 0; --c) {
            XmlNode* cookie = host->Child(c);
            XmlNode* max_age = ChildNamed(*cookie, "Max-Age");
            const int64_t expiry = max_age ? max_age->Int64() : keep_session ? now + 1 : now;
            if (expiry <= now) (void)host->RemoveChildAt(c);
        }
        if (host->ChildCount() == 0) (void)store->RemoveChildAt(h);
    }
}

void HttpCookieStore::TakeFromReply(std::string_view host, std::string_view directory, const XmlNode& reply) {
    const int64_t now = Now();
    int64_t server_time = now;
    if (XmlNode* date = ChildNamed(reply, "Date"))
        server_time = ParseCookieDate(date->Text("").View()).value_or(now);

    for (const auto& line : reply.Children()) {
        XmlNode* store = Store().get();
        if (!store) return;
        if (line->Name().Length() < 10 || !EqualsNoCase(line->Name().View().substr(0, 10), "Set-Cookie"))
            continue;
        const String value = line->Text("");
        const int equals = value.Find("=");
        if (equals < 0) continue;
        const String name = Trimmed(value.View().substr(0, static_cast<size_t>(equals)));

        const String host_name = CookieHostName(host);
        XmlNode* host_node = ChildNamed(*store, host_name.View());
        if (!host_node) host_node = store->AddElement(host_name);

        std::vector<std::pair<String, String>> attributes;
        String path;
        bool has_path = false;
        std::string_view rest = value.View();
        while (true) {
            const size_t semicolon = rest.find(';');
            const std::string_view part = rest.substr(0, semicolon);
            const size_t eq = part.find('=');
            String key = Trimmed(part.substr(0, eq));
            String text = eq == std::string_view::npos ? String("true") : Trimmed(part.substr(eq + 1));
            if (key == name) {
                attributes.emplace_back(String("_value"), text);
            } else if (EqualsNoCase(key.View(), "Max-Age")) {
                attributes.emplace_back(String("Max-Age"), String::FromInt(now + text.ToIntOr(10, 0)));
            } else if (EqualsNoCase(key.View(), "expires")) {
                const int64_t expires = ParseCookieDate(text.View()).value_or(now);
                attributes.emplace_back(String("Max-Age"), String::FromInt(expires + (now - server_time)));
            } else if (EqualsNoCase(key.View(), "Path")) {
                path = text;
                has_path = true;
            } else if (!key.IsEmpty()) {
                attributes.emplace_back(key, text);
            }
            if (semicolon == std::string_view::npos) break;
            rest.remove_prefix(semicolon + 1);
        }
        if (!has_path) path = String(directory);
        attributes.emplace_back(String("Path"), path);

        XmlNode* cookie = nullptr;
        for (const auto& candidate : host_node->Children())
            if (candidate->Name().EqualsNoCase(String("cookie")) && ChildText(*candidate, "_id") == name &&
                ChildText(*candidate, "Path") == path) {
                cookie = candidate.get();
                break;
            }
        if (!cookie) {
            cookie = host_node->AddElement(String("cookie"));
            cookie->AddText(String("_id"), name.Data());
        }
        for (const auto& [key, text] : attributes) SetChildText(*cookie, key.View(), text.Data());
    }
}

String HttpCookieStore::HeaderFor(std::string_view host, std::string_view directory) {
    Expire(true);
    XmlNode* store = Store().get();
    if (!store) return String();
    XmlNode* host_node = ChildNamed(*store, CookieHostName(host).View());
    if (!host_node) return String();
    String text;
    for (const auto& cookie : host_node->Children()) {
        XmlNode* path = ChildNamed(*cookie, "Path");
        const String path_text = path ? path->Text("") : String();
        if (path && !directory.starts_with(path_text.View())) continue;
        if (XmlNode* version = ChildNamed(*cookie, "Version"))
            text.Append("$Version=").Append(version->Text("")).Append("; ");
        text.Append(ChildText(*cookie, "_id"))
            .AppendChar('=')
            .Append(ChildText(*cookie, "_value"))
            .Append("; ");
        if (path) text.Append("$Path=").Append(path_text).Append("; ");
    }
    if (text.IsEmpty()) return String();
    String line("Cookie: ");
    line.Append(text.View().substr(0, static_cast<size_t>(text.Length() - 2))).Append("\r\n");
    return line;
}

namespace HttpCache {

String ContentFile(std::string_view host, std::string_view target) {
    String name(kCacheFolder);
    String rest(host);
    rest.Append(target);
    for (char c : rest.View()) name.AppendChar(c == '/' || c == '\\' ? '_' : c);
    return name;
}

bool Lookup(std::string_view host, std::string_view target, std::string_view cache_id, XmlNode& header,
            String& content) {
    const String file = ContentFile(host, target);
    if (!FileExists(file.Data())) return false;
    std::optional<XmlNode> stored = XmlNode::LoadFile((file + "_header").Data(), {.report_errors = false});
    if (!stored || stored->ChildCount() == 0) return false;
    const String stored_id = stored->GetText("__cache_id__", "");
    if (!cache_id.empty() && stored_id != cache_id) return false;
    std::optional<String> bytes = String::LoadFile(file.Data());
    if (!bytes || bytes->IsEmpty()) return false;
    header = std::move(*stored);
    content = *bytes;
    return true;
}

void Store(std::string_view host, std::string_view target, std::string_view cache_id, XmlNode& header,
           const String& content) {
    const String type = header.GetText("Content-Type", "");
    if (type != "image/gif" && type != "image/png" && type != "image/jpeg") return;
    const String file = ContentFile(host, target);
    if (!content.SaveToFile(file.Data())) return;
    (void)header.PutText("content-cache-file", file.Data());
    (void)header.PutText("__cache_id__", String(cache_id).Data());
    (void)header.SaveFile((file + "_header").Data(), XmlForm::Xml);
}

}  // namespace HttpCache
