// The "/_internal/" pages of the remote panel.
#include <strings.h>

#include "data/site/company.h"
#include "foundation/files/resource_archive.h"
#include "foundation/settings/terminal_identity.h"
#include "net/panel/remote_panel.h"
#include "ui/graphics/glyphs.h"
#include "ui/pictures/pic_container.h"
#include "ui/screen/screen.h"

namespace {

// The panel's script, written into the build as a gzip-compressed cpio archive.
#include "panel_script_data.h"

constexpr std::string_view kInternalPrefix = "/_internal/";

bool StartsWithAnyCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The title is set by the installation's settings, so it is written as text, not as markup.
String HtmlText(std::string_view text) {
    String out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void TextReply(HttpMessage& reply, std::string_view type, String body) {
    HttpSetStatus(reply, 200);
    HttpSetNoCache(reply);
    HttpSetContentType(reply, type);
    reply.body = std::move(body);
}

// The picture a name stands for: "screen", "background", "glyph<n>" or "image/<name>".
const Bitmap* NamedBitmap(std::string_view name) {
    if (StartsWithAnyCase(name, "screen")) return &ScreenBitmap;
    if (StartsWithAnyCase(name, "background"))
        return DesktopBackground.HasPixels() ? &DesktopBackground : &ScreenBitmap;
    if (StartsWithAnyCase(name, "glyph")) {
        long number = String(name.substr(5)).ToIntOr(10, -1);
        if (number < 0 || number > 255) return nullptr;
        return GetGlyph(static_cast<int>(number)).Picture(0);
    }
    if (StartsWithAnyCase(name, "image/")) return FindNamedPicture(name.substr(6));
    return nullptr;
}

HttpResult PictureReply(std::string_view page, const HttpMessage& request, HttpMessage& reply) {
    size_t dot = page.find('.');
    if (dot == std::string_view::npos || !StartsWithAnyCase(page.substr(dot + 1), "bmp"))
        return HttpResult::Error(404);
    if (request.method != HttpMethod::Get && request.method != HttpMethod::Head)
        return HttpResult::Error(405);
    const Bitmap* bitmap = NamedBitmap(page.substr(0, dot));
    if (bitmap == nullptr || !bitmap->HasPixels()) return HttpResult::Error(404);
    TextReply(reply, "image/bmp", bitmap->WriteBmp(false));
    return HttpResult::Done();
}

}  // namespace

String PanelPageHtml(int terminal_number, std::string_view installation) {
    String page("<!DOCTYPE html>\n");
    page += "<html>\n";
    page += "  <head>\n";
    page += "    <meta charset=\"utf-8\" />\n";
    page += "    <title>Remote Desktop";
    page.AppendFormat(" - %d - ", terminal_number);
    page += HtmlText(installation);
    page += "</title>\n";
    page += "    <script src=\"nrp.js\" language=\"javascript\" type=\"text/javascript\"></script>\n";
    page += "  </head>\n";
    page += "  <body>\n";
    page += "  </body>\n";
    page += "</html>\n";
    return page;
}

std::string_view PanelScript() {
    // Unpacked on first use and kept for the program's life.
    static const ResourceArchive archive = ResourceArchive::FromMemory(
        std::string_view(reinterpret_cast<const char*>(kPanelScriptArchive), sizeof kPanelScriptArchive));
    const ResourceArchive::Entry* entry = archive.Find("nrp.js");
    return entry ? entry->data : std::string_view();
}

HttpResult InternalPage(HttpConnection& connection, HttpMessage& request, HttpMessage& reply) {
    String target = request.Uri();
    std::string_view page = target.View();
    page.remove_prefix(std::min(page.size(), kInternalPrefix.size()));
    if (page == "nrp_stream") return TakeRawViewer(connection);
    if (page == "get_websocket_authorization") {
        TextReply(reply, "text/ascii", request.Field("Authorization"));
        return HttpResult::Done();
    }
    if (page == "nrp.html") {
        TextReply(reply, "text/html", PanelPageHtml(ThisTerminal.number, LoadCompanyIdentity().name.View()));
        return HttpResult::Done();
    }
    if (page == "nrp.js") {
        TextReply(reply, "application/javascript", String(PanelScript()));
        return HttpResult::Done();
    }
    return PictureReply(page, request, reply);
}
