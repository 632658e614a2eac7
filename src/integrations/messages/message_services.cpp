#include "integrations/messages/message_services.h"

#include <algorithm>
#include <memory>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/translation/translate.h"
#include "integrations/messages/smtp_session.h"
#include "integrations/web/web_request.h"
#include "net/http/http_client.h"

namespace {

// One text message on its way; finished once its reply (or failure) came.
struct SmsRequest {
    std::unique_ptr<HttpRequest> request;
    bool finished = false;
};

// Never destroyed: a sending still running at exit must not reach the scheduler or the socket pool
// after those have gone.
std::vector<std::unique_ptr<SmtpSession>>& Sessions() {
    static auto* sessions = new std::vector<std::unique_ptr<SmtpSession>>;
    return *sessions;
}

std::vector<std::unique_ptr<SmsRequest>>& SmsRequests() {
    static auto* requests = new std::vector<std::unique_ptr<SmsRequest>>;
    return *requests;
}

// Frees what has finished, outside the callbacks of the finished objects themselves.
bool ReapStep(void*) {
    UnregisterProcess(ReapStep, nullptr);
    std::erase_if(Sessions(), [](const auto& session) { return session->IsFinished(); });
    std::erase_if(SmsRequests(), [](const auto& sms) { return sms->finished; });
    return true;
}

void ScheduleReap() {
    RegisterProcess("Message Cleanup", ReapStep, nullptr, kRunsWhenRestricted);
    SetProcessDelay(ReapStep, nullptr, 0);
}

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

String NormaliseRecipients(std::string_view typed) {
    // A line break parts two entries as a ';' does, so that addresses typed one per line stay apart.
    std::string list;
    for (char c : typed) {
        if (c == ' ' || c == '\r' || c == '\t') continue;
        const char kept = c == ';' || c == '\n' ? ',' : c;
        if (kept == ',' && (list.empty() || list.back() == ',')) continue;
        list.push_back(kept);
    }
    if (!list.empty() && list.back() == ',') list.pop_back();
    return String(list);
}

std::vector<String> SplitRecipients(std::string_view list) {
    std::vector<String> recipients;
    while (!list.empty()) {
        const size_t comma = list.find(',');
        std::string_view one = list.substr(0, comma);
        if (!one.empty()) recipients.emplace_back(one);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return recipients;
}

void SendEmailMessage(const String& server, int port, bool authenticate, const String& security,
                      const String& user, const String& password, const String& recipients,
                      const String& body, const String& subject, bool test) {
    EmailMessage message;
    message.server = server;
    message.port = port > 0 ? port : 25;
    message.authenticate = authenticate;
    message.security = security;
    message.user = user;
    message.password = password;
    message.recipients = SplitRecipients(recipients.View());
    message.subject = IsBlankText(subject.View()) ? String(Translate("Print Job")) : subject;
    message.body = body;
    if (message.recipients.empty() || server.IsEmpty()) {
        Log(LogCategory::Net, 1, "SMTP: no server or no recipient; e-mail '%s' not sent",
            message.subject.CStr());
        return;
    }
    Log(LogCategory::Net, 2, "SMTP: sending%s '%s' to %s through %s:%d", test ? " test page" : "",
        message.subject.CStr(), recipients.CStr(), server.CStr(), message.port);
    auto session = std::make_unique<SmtpSession>(std::move(message), [](SmtpOutcome) { ScheduleReap(); });
    SmtpSession& started = *session;
    Sessions().push_back(std::move(session));
    started.Start();
}

void SendSmsMessage(const String& server, const String& user, const String& password,
                    const String& recipients, const String& text, bool test) {
    if (server.IsEmpty()) {
        Log(LogCategory::Net, 1, "SMS: no service configured; message not sent");
        return;
    }
    const String address = server.View().find("://") == std::string_view::npos
                               ? String::Format("http://%s", server.CStr())
                               : server;
    const Url url(address.View());
    for (const String& to : SplitRecipients(recipients.View())) {
        FormData form;
        form.Add("user", user.View())
            .Add("password", password.View())
            .Add("to", to.View())
            .Add("text", text.View());
        auto sms = std::make_unique<SmsRequest>();
        sms->request = std::make_unique<HttpRequest>(url);
        SmsRequest* raw = sms.get();
        const String number = to;
        sms->request->SetReplyHandler(
            [raw, number](const XmlNode& header, const String&, void*) {
                Log(LogCategory::Net, 1, "SMS: service answered %d for %s", header.GetInt("HTTP-code", -1),
                    number.CStr());
                raw->finished = true;
                ScheduleReap();
            },
            nullptr);
        sms->request->SetHeaderByName("Content-Type", String("application/x-www-form-urlencoded"));
        Log(LogCategory::Net, 2, "SMS: sending%s to %s through %s", test ? " test page" : "", to.CStr(),
            url.ToLogString().CStr());
        sms->request->SetSecure(url.scheme() == "https");
        SmsRequests().push_back(std::move(sms));
        raw->request->Post(form.Text());
    }
}

int PendingMessages() {
    const auto running_sms = std::count_if(SmsRequests().begin(), SmsRequests().end(),
                                           [](const auto& sms) { return !sms->finished; });
    const auto running_mail = std::count_if(Sessions().begin(), Sessions().end(),
                                            [](const auto& session) { return !session->IsFinished(); });
    return static_cast<int>(running_sms + running_mail);
}
