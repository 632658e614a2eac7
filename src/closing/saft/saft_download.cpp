/*
 * Serves the form for the audit file and answers its submission with a ZIP archive that is
 * produced while it is being sent. SaftDownload checks the password and the tax rates, turns the
 * query into a parameter tree and queues two messages: the reply head and a SaftZipStream. The
 * stream runs one export step for each chunk asked of it. The step writes through ZipEntrySink
 * into the ZIP writer, whose output gathers in PendingSink until ProduceChunk hands it over. Since
 * the head with status 200 goes first, a later export failure can only be shown by leaving the
 * reply unfinished.
 */
#include "closing/saft/saft_download.h"

#include <memory>

#include "closing/saft/saft_exporter.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/company.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"
#include "foundation/trees/xml_node.h"
#include "foundation/zip/zip_writer.h"
#include "net/http/http_server.h"
#include "ui/dialogs/tax_rates_dialog.h"

namespace {

constexpr const char* kPasswordParam = "ZIPPWD";
constexpr const char* kNoPassword = "A ZIP password for the SAFT via HTTP has not been set";
constexpr const char* kNoExemptionReason =
    "There are exempt tax rates that do not have the 'Reason Description' and/or 'Reason Code'. Please check "
    "these records in the Tax Rate table";

// The field names become the query names, which SaftDownload passes on to the exporter as they
// are, so a renamed field has to be renamed there too. The script compares the dates as text,
// which works because yyyy-mm-dd sorts by date. Converting a date back to text rejects days that
// do not exist, such as 2023-02-30. An unticked simple_version box is not sent at all.
constexpr std::string_view kFormPage = R"HTML(<!DOCTYPE html>
<html lang="pt">
<head>
<meta charset="utf-8">
<title>Formulário SAFT</title>
<link rel="stylesheet" href="style.css">
<script>
function validDate(text) {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  var d = new Date(text + "T00:00:00Z");
  return !isNaN(d.getTime()) && d.toISOString().slice(0, 10) === text;
}
function check(form) {
  var start = form.start_date.value, end = form.end_date.value;
  if (!validDate(start)) { alert("Data inicial inválida!"); return false; }
  if (!validDate(end)) { alert("Data final inválida!"); return false; }
  if (end < start) { alert("Data final tem de ser igual ou superior à data inicial!"); return false; }
  return true;
}
</script>
</head>
<body>
<form method="get" action="/saf-t/generate.zip" onsubmit="return check(this);">
<fieldset>
<legend>Gerador de SAFT Orvanto</legend>
<h1>Formulário SAFT</h1>
<p><label for="start_date">Data inicial (aaaa-mm-dd)</label>
<input type="text" id="start_date" name="start_date" value="" placeholder="aaaa-mm-dd"></p>
<p><label for="end_date">Data final (aaaa-mm-dd)</label>
<input type="text" id="end_date" name="end_date" value="" placeholder="aaaa-mm-dd"></p>
<p><label for="exempt_tax">Taxa isenta (%)</label>
<input type="text" id="exempt_tax" name="exempt_tax" value="0"></p>
<p><label for="reduced_tax">Taxa reduzida (%)</label>
<input type="text" id="reduced_tax" name="reduced_tax" value="6"></p>
<p><label for="medium_tax">Taxa intermédia (%)</label>
<input type="text" id="medium_tax" name="medium_tax" value="13"></p>
<p><label for="normal_tax">Taxa normal (%)</label>
<input type="text" id="normal_tax" name="normal_tax" value="23"></p>
<p><label for="other_tax">Outra taxa (%)</label>
<input type="text" id="other_tax" name="other_tax" value=""></p>
<p><label for="tax_region">Região fiscal</label>
<select id="tax_region" name="tax_region">
<option value="PT" selected>Continente</option>
<option value="PT-MA">Madeira</option>
<option value="PT-AC">Açores</option>
</select></p>
<p><input type="checkbox" id="simple_version" name="simple_version" value="1">
<label for="simple_version">Versão simplificada</label></p>
<p><input type="submit" value="Gerar SAFT"></p>
</fieldset>
</form>
</body>
</html>
)HTML";

constexpr std::string_view kStyleSheet = R"CSS(body {
  font-family: Arial, Helvetica, sans-serif;
  background: #f2f2f2;
  color: #222;
  margin: 0;
  padding: 2em;
}
fieldset {
  max-width: 32em;
  margin: 0 auto;
  background: #fff;
  border: 1px solid #ccc;
  border-radius: 6px;
  padding: 1.5em 2em;
}
legend {
  font-weight: bold;
  padding: 0 0.5em;
}
h1 {
  font-size: 1.3em;
  margin-top: 0;
}
label {
  display: inline-block;
  width: 14em;
}
input[type="text"], select {
  width: 10em;
  padding: 0.2em;
}
input[type="submit"] {
  margin-top: 1em;
  padding: 0.4em 1.5em;
}
)CSS";

// Appends to a String; the pending output of a stream.
class PendingSink final : public TextSink {
  public:
    using TextSink::Write;
    // Gathers the bytes in memory and reports success; what has gathered is taken away by
    // ProduceChunk.
    bool Write(const void* bytes, int length) override {
        pending.AppendBytes(bytes, length);
        return true;
    }
    String pending;
};

// Feeds the open entry of a ZIP writer.
class ZipEntrySink final : public TextSink {
  public:
    // Keeps a reference, so the writer must outlive this sink. The bytes go to whichever entry is
    // open at the time.
    explicit ZipEntrySink(ZipWriter& zip) : zip_(zip) {}
    using TextSink::Write;
    bool Write(const void* bytes, int length) override { return zip_.Write(bytes, length); }

  private:
    ZipWriter& zip_;
};

// The archive of one download, produced one export step per chunk.
class SaftZipStream final : public HttpMessage {
  public:
    // Writes the whole readme and opens the audit file's entry at once, so the first chunk already
    // has these bytes waiting ahead of the export's own output.
    SaftZipStream(const XmlNode& parameters, const String& password, const String& readme,
                  const String& entry_name, UnixSeconds made)
        : zip_(&output_), entry_(zip_) {
        // Both entries carry the export's time, which the readme states.
        zip_.SetEntryTime(made);
        // The chain stops at the first step that fails and leaves ok_ false; the failure is acted
        // on in the first ProduceChunk. The password is given for the second entry alone, so the
        // readme can be opened without it.
        ok_ = zip_.AddEntry("readme.txt") && zip_.Write(readme.View()) && zip_.CloseEntry() &&
              zip_.AddEntry(entry_name.View(), password.View());
        exporter_.Configure(parameters);
    }
    bool IsStreaming() const override { return true; }
    bool StreamFailed() const override { return failed_; }

    // The end is announced one call late: the call that completes the archive returns its last
    // bytes with ended false, and the next one returns an empty chunk with ended true. Setting
    // ended together with finished_ would mark the chunk that still carries the closing bytes as
    // the end.
    String ProduceChunk(bool& ended) override {
        ended = finished_;
        if (finished_) return String();
        // A false result means either that the export is complete or that it failed, which is why
        // HasFailed is asked below. After a failed constructor no step is run.
        const bool more = ok_ && exporter_.Step(entry_, state_);
        if (!more) {
            finished_ = true;
            // The order matters: the entry must be closed before Finish writes the directory of
            // the archive, and after an earlier failure neither is attempted.
            if (!ok_ || exporter_.HasFailed() || zip_.HasFailed() || !zip_.CloseEntry() || !zip_.Finish()) {
                // The archive lacks its central directory, and the reply is left unfinished.
                Log(LogCategory::Http, 1, "SAFT via HTTP: the archive could not be completed");
                failed_ = true;
            }
        }
        String chunk = std::move(output_.pending);
        // A moved-from object need not be empty, so it is reset explicitly; otherwise old bytes
        // could be sent again with the next chunk.
        output_.pending = String();
        return chunk;
    }

  private:
    // Members are built in the order they are declared: the writer takes the address of output_
    // and the entry sink refers to zip_, so these three must stay in this order.
    PendingSink output_;
    ZipWriter zip_;
    ZipEntrySink entry_;
    SaftExporter exporter_;
    SaftRunState state_;
    bool ok_ = false;
    bool finished_ = false;
    bool failed_ = false;
};

// Answers in JSON when the request's Accept field mentions it, else in HTML, where code_name is
// shown as well. The reason is put into the JSON text without escaping, so it must not contain
// double quotes, backslashes or line breaks. The content length is set last because it depends on
// the body.
void ErrorReply(HttpConnection& connection, const HttpMessage& request, int status, const char* reason,
                const char* code_name) {
    auto reply = std::make_unique<HttpMessage>();
    HttpSetStatus(*reply, status);
    reply->SetField("URI", String::Format("HTTP/1.1 %3d %s", status, reason).View());
    HttpSetNoCache(*reply);
    if (request.Field("Accept").Find("application/json") >= 0) {
        HttpSetContentType(*reply, "application/json");
        reply->body = String::Format("{\"code\":%d,\"message\":\"%s\"}", status, reason);
    } else {
        HttpSetContentType(*reply, "text/html");
        reply->body = String::Format("<html><body>reason: %s<br>code: %d<br>message: %s</body></html>",
                                     code_name, status, reason);
    }
    HttpSetContentLength(*reply);
    HttpQueueReply(connection, std::move(reply));
}

// The value goes into the readme as it was sent; only a missing one is replaced.
String QueryText(const XmlNode& parameters, const char* name) {
    const std::optional<String> value = parameters.GetText(name);
    return value ? *value : String("Unknown");
}

// The reply passed in stays unused: both the errors and the archive are queued as messages of
// their own, hence the Queued result on every path. The checks run before anything is queued, so a
// refusal can still carry its own status.
HttpResult SaftDownload(HttpConnection& connection, HttpMessage& request, HttpMessage&) {
    const String password = GetParamText(kPasswordParam);
    // The trimming works on a copy: a password made of blanks counts as not set, while one that is
    // used keeps its blanks.
    if (String(password).Trim().IsEmpty()) {
        ErrorReply(connection, request, 403, kNoPassword, "invalidHttpZipPassword");
        return HttpResult::Queued();
    }
    if (!EditTaxRates(TaxRatesUse::Check)) {
        ErrorReply(connection, request, 500, kNoExemptionReason, "invalidTaxExemptionReason");
        return HttpResult::Queued();
    }
    const String target = request.Uri();
    XmlNode parameters(String("parameters"));
    const int question = target.Find("?");
    std::string_view query = question < 0 ? std::string_view() : target.View().substr(question + 1);
    // Takes the query apart at each '&' and each pair at its first '='. Pairs without '=' or
    // without a name are skipped: "a=1&&=5&b=" gives a with 1 and b with an empty text. Values are
    // not decoded.
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && equals > 0)
            (void)parameters.AddText(String(pair.substr(0, equals)), String(pair.substr(equals + 1)).CStr());
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    const std::optional<String> start = parameters.GetText("start_date");
    const std::optional<String> end = parameters.GetText("end_date");
    const CompanyIdentity company = LoadCompanyIdentity();
    const String tax_number = String(company.tax_number).Trim();
    // The dates come from the caller: in file names they keep only what a date is made of.
    const String base = String::Format("SAF-T_PT-%s_%03d_%s_%s", tax_number.CStr(), GetStoreZone(),
                                       SaftNameDate(start ? &*start : nullptr).CStr(),
                                       SaftNameDate(end ? &*end : nullptr).CStr());

    const UnixSeconds now = NowLocalSeconds();
    // The second remainder keeps the result within 0..86399 for a negative time too: -1 gives
    // 86399, which is 23:59:59.
    const int seconds = static_cast<int>(((now % 86400) + 86400) % 86400);
    String readme = String::Format("CompanyId: %s\r\n", tax_number.CStr());
    readme += String::Format("CompanyName: %s\r\n", company.name.CStr());
    readme += String::Format("StartDate: %s\r\n", QueryText(parameters, "start_date").CStr());
    readme += String::Format("EndDate: %s\r\n", QueryText(parameters, "end_date").CStr());
    // Example: 45296 seconds give 45296 / 3600 = 12, 754 % 60 = 34 and 45296 % 60 = 56, so
    // 12:34:56.
    readme += String::Format("GenerationDate: %s %02d:%02d:%02d\r\n", FormatDateYmd(UnixToDay(now)).CStr(),
                             seconds / 3600, seconds / 60 % 60, seconds % 60);
    readme += String::Format("CashboxDate: %s\n", FormatDateYmd(CurrentBusinessDay()).CStr());

    // The head must be queued before the stream. The transfer is chunked because the size of the
    // archive is not known until its last step has run.
    auto header = std::make_unique<HttpMessage>();
    HttpSetStatus(*header, 200);
    HttpSetNoCache(*header);
    HttpSetContentType(*header, "application/zip");
    header->SetField("Transfer-Encoding", "chunked");
    header->SetField("Content-disposition", String::Format("filename=\"%s.zip\"", base.CStr()).View());
    HttpQueueReply(connection, std::move(header));
    HttpQueueReply(connection,
                   std::make_unique<SaftZipStream>(parameters, password, readme, base + ".xml", now));
    return HttpResult::Queued();
}

// Fills the given reply directly and compares the target without its query. Any other path under
// the prefix is declined, including "/saf-t/generate.zip" without a question mark.
HttpResult SaftPages(HttpConnection&, HttpMessage& request, HttpMessage& reply) {
    String target = request.Uri();
    const int question = target.Find("?");
    if (question >= 0) target = target.Mid(0, question);
    if (target == "/saf-t/" || target == "/saf-t/index.html") {
        HttpSetStatus(reply, 200);
        HttpSetContentType(reply, "text/html; charset=utf-8");
        reply.body = String(kFormPage);
        return HttpResult::Done();
    }
    if (target == "/saf-t/style.css") {
        HttpSetStatus(reply, 200);
        HttpSetContentType(reply, "text/css");
        reply.body = String(kStyleSheet);
        return HttpResult::Done();
    }
    return HttpResult::Declined();
}

}  // namespace

// Examples: "2024-01-31" stays as it is, "2024/01/31" becomes "20240131" and "abc" becomes
// "Unknown". Dropping dots, slashes and quotes keeps the value from changing the folder or ending
// the quoted file name in the reply head.
String SaftNameDate(const String* value) {
    if (!value) return String("Unknown");
    std::string kept;
    for (char c : value->View())
        if ((c >= '0' && c <= '9') || c == '-') kept += c;
    return kept.empty() ? String("Unknown") : String(kept);
}

// Both prefixes match a download request. The longer one includes the question mark, so a request
// without a query goes to SaftPages.
void RegisterSaftDownloadRoutes() {
    AddHttpRoute(
        {HttpRouteOrder::SafTDownload, HttpRouteTest::Prefix, String("/saf-t/generate.zip?"), SaftDownload});
    AddHttpRoute({HttpRouteOrder::SafTPages, HttpRouteTest::Prefix, String("/saf-t/"), SaftPages});
}
