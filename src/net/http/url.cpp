/*
 * Splits a URL into its parts, lets each be replaced, and joins them into text again. Parsing cuts
 * off the fragment and query first, then the scheme, and hands what follows "//" to the authority
 * setter, which in turn uses the user-info setter. A flag for each part but the port records that
 * it is present, which an empty string could not show; the port uses -1 for none. Two functions
 * convert between a query string and the children of an XML node.
 */
#include "net/http/url.h"

#include "foundation/log/log.h"

namespace {

String Text(std::string_view view) { return String(view); }

}  // namespace

void Url::Parse(std::string_view text) {
    *this = Url();
    const size_t hash = text.find('#');
    const std::string_view before_fragment = text.substr(0, hash);
    // The first ':' counts only before the query starts.
    const size_t question = before_fragment.find('?');
    // Stopping at the query keeps "/a?t=1:2" from gaining a scheme. Without "//" a colon still
    // ends a scheme: "localhost:8080/x" becomes scheme "localhost" and path "8080/x".
    const size_t colon = before_fragment.substr(0, question).find(':');

    size_t position = 0;
    if (colon != std::string_view::npos) {
        scheme_ = Text(text.substr(0, colon)).ToLower();
        flags_ |= kUrlScheme;
        position = colon + 1;
    }
    const size_t hierarchy_end = question != std::string_view::npos ? question : before_fragment.size();
    std::string_view hierarchy =
        position <= hierarchy_end ? text.substr(position, hierarchy_end - position) : std::string_view();
    if (hierarchy.starts_with("//")) {
        hierarchy.remove_prefix(2);
        const size_t slash = hierarchy.find('/');
        SetAuthority(hierarchy.substr(0, slash));
        path_ = Text(slash == std::string_view::npos ? std::string_view() : hierarchy.substr(slash));
        flags_ |= kUrlPath;
    } else {
        user_ = password_ = host_ = String();
        port_ = -1;
        if (!hierarchy.empty()) {
            path_ = Text(hierarchy);
            flags_ |= kUrlPath;
        }
    }
    // The flag is set even when nothing follows the '?', so "/a?" keeps its question mark when
    // written back.
    if (question != std::string_view::npos) {
        query_ = Text(before_fragment.substr(question + 1));
        flags_ |= kUrlQuery;
    }
    if (hash != std::string_view::npos) {
        fragment_ = Text(text.substr(hash + 1));
        flags_ |= kUrlFragment;
    }
}

String Url::ToText(bool mask_password) const {
    String out;
    if (Has(kUrlScheme)) out.Append(scheme_).AppendChar(':');
    // The port is written only inside this branch, so a port without a user, password or host does
    // not appear in the text.
    if (flags_ & (kUrlUser | kUrlPassword | kUrlHost)) {
        out.Append("//");
        if (flags_ & (kUrlUser | kUrlPassword)) {
            out.Append(user_);
            // The mask is a single "*" whatever the password's length, so the length does not show
            // either.
            if (Has(kUrlPassword)) out.AppendChar(':').Append(mask_password ? String("*") : password_);
            out.AppendChar('@');
        }
        out.Append(host_);
        if (port_ != -1) out.AppendFormat(":%d", port_);
    }
    out.Append(path_);
    if (Has(kUrlQuery)) out.AppendChar('?').Append(query_);
    if (Has(kUrlFragment)) out.AppendChar('#').Append(fragment_);
    return out;
}

String Url::ToString() const { return ToText(false); }

String Url::ToLogString() const { return ToText(true); }

String Url::UserInfo() const {
    if (!(flags_ & (kUrlUser | kUrlPassword))) return String();
    String out = user_;
    if (Has(kUrlPassword)) out.AppendChar(':').Append(password_);
    return out;
}

String Url::Authority() const {
    String out = UserInfo();
    if (flags_ & (kUrlUser | kUrlPassword)) out.AppendChar('@');
    out.Append(host_);
    if (port_ != -1) out.AppendFormat(":%d", port_);
    return out;
}

void Url::SetScheme(std::string_view scheme) {
    if (scheme.empty()) {
        scheme_ = String();
        return;
    }
    scheme_ = Text(scheme).ToLower();
    flags_ |= kUrlScheme;
}

void Url::SetUser(std::string_view user) {
    user_ = Text(user);
    flags_ |= kUrlUser;
}

void Url::SetPassword(std::string_view password) {
    password_ = Text(password);
    flags_ |= kUrlPassword;
}

// The first ':' divides the two, so "u:a:b" means user "u" and password "a:b". Without a colon an
// earlier password is dropped together with its flag; otherwise it would be written after the new
// user.
void Url::SetUserInfo(std::string_view info) {
    const size_t colon = info.find(':');
    SetUser(info.substr(0, colon));
    if (colon == std::string_view::npos) {
        password_ = String();
        flags_ &= static_cast<uint8_t>(~kUrlPassword);
    } else {
        SetPassword(info.substr(colon + 1));
    }
}

void Url::SetHost(std::string_view host) {
    host_ = Text(host);
    flags_ |= kUrlHost;
}

void Url::SetAuthority(std::string_view authority) {
    port_ = -1;
    flags_ |= kUrlHost;
    if (authority.empty()) {
        user_ = password_ = host_ = String();
        return;
    }
    const size_t at = authority.find('@');
    if (at != std::string_view::npos) {
        SetUserInfo(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos && colon + 1 < authority.size()) {
        const std::string_view digits = authority.substr(colon + 1);
        // At most nine digits are accepted, so the value cannot overflow even a 32-bit long.
        bool all_digits = digits.size() <= 9;
        long value = 0;
        for (char c : digits) {
            all_digits = all_digits && c >= '0' && c <= '9';
            if (all_digits) value = value * 10 + (c - '0');
        }
        // "h:70000" is logged and leaves the port at -1, while the host still becomes "h". A colon
        // with nothing after it, as in "h:", gives no port and no log line.
        if (all_digits && value <= 65535)
            port_ = static_cast<int>(value);
        else
            Log(LogCategory::Net, 1, "Invalid Port number %d", all_digits ? static_cast<int>(value) : -1);
    }
    host_ = Text(authority.substr(0, colon));
}

void Url::SetPath(std::string_view path) {
    path_ = Text(path);
    flags_ |= kUrlPath;
}

void Url::SetQuery(std::string_view query) {
    query_ = Text(query);
    flags_ |= kUrlQuery;
}

// Unlike in parsing, an empty fragment here removes the part, so no '#' is written.
void Url::SetFragment(std::string_view fragment) {
    fragment_ = Text(fragment);
    if (fragment.empty())
        flags_ &= static_cast<uint8_t>(~kUrlFragment);
    else
        flags_ |= kUrlFragment;
}

// -1 takes the port away; a value out of range leaves the previous port in place.
void Url::SetPort(int port) {
    if (port < -1 || port > 65535) {
        Log(LogCategory::Net, 1, "Invalid Port number: %d", port);
        return;
    }
    port_ = port;
}

// A node without children clears the flag, so the text gets no lone '?'.
void Url::SetQueryFromNode(const XmlNode& node) {
    query_ = UrlQueryToText(node);
    if (node.ChildCount() > 0)
        flags_ |= kUrlQuery;
    else
        flags_ &= static_cast<uint8_t>(~kUrlQuery);
}

String UrlQueryToText(const XmlNode& node) {
    String out;
    for (const auto& child : node.Children()) {
        if (!out.IsEmpty()) out.AppendChar('&');
        // Names and values are encoded separately, so an '&' or '=' inside a value cannot be taken
        // for a separator when the text is parsed.
        out.Append(child->Name().UrlEncode()).AppendChar('=').Append(child->Text("").UrlEncode());
    }
    return out;
}

// Replaces the node's former content. Pairs are split before decoding, so encoded separators stay
// within their value. In "a=1&flag&b=2=3" the part "flag" is skipped for want of '=', and b gets
// "2=3".
void UrlQueryParse(XmlNode& node, std::string_view text) {
    node.FreeContent(false);
    node.SetName(String("query"));
    (void)node.AddElement(String("x"));
    node.RemoveChildAt(0);
    while (true) {
        const size_t amp = text.find('&');
        const std::string_view part = text.substr(0, amp);
        const size_t equals = part.find('=');
        if (equals != std::string_view::npos) {
            String name = Text(part.substr(0, equals)).UrlDecode();
            name.Trim();
            node.AddText(name, Text(part.substr(equals + 1)).UrlDecode().Data());
        }
        // The check comes after the part is handled, so the last pair, which has no '&' behind it,
        // is still added.
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
}
