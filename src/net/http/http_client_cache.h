#pragma once
// What the HTTP client keeps between requests under "temp/cache/": the cookies servers set (the
// tree file "temp/cache/cookie.dat") and the image replies of requests without a body, one content
// file and one header file per URL. File errors are silent: nothing is kept then.
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/trees/xml_node.h"

// The program's cookies: "cookies" / percent-encoded host / "cookie" elements holding "_id",
// "_value", "Max-Age" (absolute expiry in Unix seconds), "Path" and the other attributes.
class HttpCookieStore {
  public:
    // Loads "temp/cache/cookie.dat" the first time (a missing or foreign file gives no cookies).
    static void Load();
    // Another file than "temp/cache/cookie.dat" (a program of its own keeps its cookies apart);
    // before the first Load.
    static void SetFile(const String& path);
    // Drops what has expired and, unless keep_session, the cookies that end with the session, writes
    // the file and forgets the store.
    static void Save(bool keep_session = false);
    static bool IsLoaded();
    // Removes what has expired; without keep_session, also the cookies without an expiry.
    static void Expire(bool keep_session);
    // Takes the "Set-Cookie" headers of a reply to a request for directory on host.
    static void TakeFromReply(std::string_view host, std::string_view directory, const XmlNode& reply);
    // The "Cookie: ..." line (with its CR LF) for a request to directory on host, or "".
    static String HeaderFor(std::string_view host, std::string_view directory);
    // The store's tree, or null before Load.
    static const XmlNode* Tree();
};

// The directory part of a request target with a trailing "/": "/a/b/" for "/a/b/c.png", "/" for "/".
String RequestDirectory(std::string_view target);
// The element name of a host: every byte but ASCII letters and digits as "%XX".
String CookieHostName(std::string_view host);
// A cookie's date ("Wdy, DD-Mon-YYYY HH:MM:SS GMT" and the like) in Unix seconds, or nullopt.
std::optional<int64_t> ParseCookieDate(std::string_view text);

// The image cache, for requests without a body.
namespace HttpCache {
// The content file of host and target; its header file adds "_header".
String ContentFile(std::string_view host, std::string_view target);
// On a hit, fills header (the stored header tree) and content and answers true.
bool Lookup(std::string_view host, std::string_view target, std::string_view cache_id, XmlNode& header,
            String& content);
// Stores a reply of type "image/gif", "image/png" or "image/jpeg"; the header then carries
// "content-cache-file" and "__cache_id__".
void Store(std::string_view host, std::string_view target, std::string_view cache_id, XmlNode& header,
           const String& content);
}  // namespace HttpCache
