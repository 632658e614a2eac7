#include "integrations/messages/smtp_session.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "net/dns/resolver.h"

namespace {

constexpr uint16_t kAddressRecord = 1;
constexpr size_t kMaxAnswerLine = 4096;
constexpr size_t kBase64LineLength = 76;

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n') return false;
    return true;
}

// A header value that may hold any UTF-8 text: an encoded word unless it is plain ASCII.
String HeaderText(const String& text) {
    if (IsAscii(text.View())) return text;
    return String::Format("=?UTF-8?B?%s?=", text.Base64Encode().CStr());
}

// The address part of a login that is a mail address, else a sender the server can take.
String SenderAddress(const EmailMessage& message) {
    if (message.user.View().find('@') != std::string_view::npos) return message.user;
    return String("orvanto@localhost");
}

// Keeps CR, LF and anything after them out of a command built from a setting.
String OneLine(const String& text) {
    std::string_view view = text.View();
    return String(view.substr(0, view.find_first_of("\r\n")));
}

}  // namespace

SmtpSession::SmtpSession(EmailMessage message, Finished finished)
    : message_(std::move(message)), finished_(std::move(finished)) {}

SmtpSession::~SmtpSession() {
    UnregisterProcess(TimeoutStep, this);
    CancelResolve(this);
    socket_.connected_handler = nullptr;
    socket_.data_handler = nullptr;
    socket_.closed_handler = nullptr;
    socket_.Close();
}

void SmtpSession::Start() {
    RegisterProcess("SMTP Answer Timeout", TimeoutStep, this, kRunsWhenRestricted);
    SetProcessDelay(TimeoutStep, this, kAnswerTimeoutMs);
    const bool implicit_tls = message_.security == "ssl";
    auto connect = [this, implicit_tls](uint32_t address) {
        socket_.connected_handler = [this](SslSocket&) { OnConnected(); };
        socket_.data_handler = [this](SslSocket&, std::span<const uint8_t> bytes) { OnData(bytes); };
        socket_.closed_handler = [this](SslSocket&) {
            if (step_ != Step::Done)
                Finish(step_ == Step::Quit ? SmtpOutcome::Sent : SmtpOutcome::LineBroken);
        };
        socket_.Configure(address, message_.port, false, implicit_tls, true, message_.server);
        socket_.Connect();
    };
    in_addr dotted{};
    if (inet_pton(AF_INET, message_.server.CStr(), &dotted) == 1) {
        connect(dotted.s_addr);
        return;
    }
    const ResolveStart started = ResolveName(
        this, message_.server.View(), kAddressRecord, [this, connect](const ResolveAnswer& answer) {
            if (answer.result != ResolveResult::Answered || answer.data.size() != 4) {
                Finish(SmtpOutcome::NoServer);
                return;
            }
            uint32_t address = 0;
            std::memcpy(&address, answer.data.data(), 4);
            connect(address);
        });
    if (started == ResolveStart::NoResolver) Finish(SmtpOutcome::NoServer);
}

void SmtpSession::OnConnected() {
    if (step_ == Step::Done) return;
    if (!socket_.IsOpen()) {
        Log(LogCategory::Net, 1, "SMTP: no connection to %s:%d", message_.server.CStr(), message_.port);
        Finish(SmtpOutcome::NoServer);
        return;
    }
    // An encrypted line whose server cannot be trusted gets neither the login nor the message.
    if (socket_.UsesTls() && socket_.status() != SslStatus::Good) {
        Log(LogCategory::Net, 1, "SMTP: the certificate of %s is not trusted; nothing sent",
            message_.server.CStr());
        Finish(SmtpOutcome::Refused);
        return;
    }
    // After STARTTLS the server waits for a new greeting from us.
    if (step_ == Step::StartTls) {
        step_ = Step::HelloAgain;
        SendCommand(String("EHLO orvanto\r\n"), "EHLO orvanto");
    }
}

void SmtpSession::OnData(std::span<const uint8_t> bytes) {
    pending_.Append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (;;) {
        std::string_view text = pending_.View();
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            if (text.size() > kMaxAnswerLine) Finish(SmtpOutcome::Refused);
            return;
        }
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const String copy(line);
        pending_ = String(text.substr(end + 1));
        Log(LogCategory::Net, 3, "SMTP <- %s", copy.CStr());
        const bool digits = copy.Length() >= 3 && std::isdigit(static_cast<unsigned char>(copy[0])) &&
                            std::isdigit(static_cast<unsigned char>(copy[1])) &&
                            std::isdigit(static_cast<unsigned char>(copy[2]));
        if (!digits) {
            Finish(SmtpOutcome::Refused);
            return;
        }
        std::string_view rest = copy.View().substr(3);
        if ((step_ == Step::Hello || step_ == Step::HelloAgain) && rest.size() >= 9) {
            String keyword(rest.substr(1, 8));
            if (keyword.ToUpper() == "STARTTLS") offers_starttls_ = true;
        }
        // "250-..." continues the answer; "250 ..." or "250" ends it.
        if (!rest.empty() && rest[0] == '-') continue;
        OnAnswer(std::atoi(String(copy.View().substr(0, 3)).CStr()), copy.View());
        if (step_ == Step::Done) return;
    }
}

void SmtpSession::OnAnswer(int code, std::string_view last_line) {
    SetProcessDelay(TimeoutStep, this, kAnswerTimeoutMs);
    const bool positive = code >= 200 && code < 400;
    if (!positive) {
        Log(LogCategory::Net, 1, "SMTP: %s refused: %.*s", message_.server.CStr(),
            static_cast<int>(last_line.size()), last_line.data());
        Finish(SmtpOutcome::Refused);
        return;
    }
    switch (step_) {
        case Step::Greeting:
            step_ = Step::Hello;
            SendCommand(String("EHLO orvanto\r\n"), "EHLO orvanto");
            return;
        case Step::Hello:
            SecureOrLogIn();
            return;
        case Step::StartTls:
            pending_ = String();
            if (!socket_.StartTls()) Finish(SmtpOutcome::LineBroken);
            return;
        case Step::HelloAgain:
            SendLoginOrSender();
            return;
        case Step::Login:
            SendSender();
            return;
        case Step::Sender:
        case Step::Recipient:
            SendRecipientOrData();
            return;
        case Step::Data:
            SendBody();
            return;
        case Step::Body:
            Log(LogCategory::Net, 1, "SMTP: message accepted by %s", message_.server.CStr());
            step_ = Step::Quit;
            SendCommand(String("QUIT\r\n"), "QUIT");
            return;
        case Step::Quit:
            Finish(SmtpOutcome::Sent);
            return;
        case Step::Done:
            return;
    }
}

// After the greeting's EHLO: STARTTLS first when the site asks for it, and nothing at all when the
// server cannot give it, so that neither the login nor the message crosses an open line.
void SmtpSession::SecureOrLogIn() {
    if (message_.security != "tls") {
        SendLoginOrSender();
        return;
    }
    if (!offers_starttls_) {
        Log(LogCategory::Net, 1, "SMTP: %s does not offer STARTTLS; nothing sent", message_.server.CStr());
        Finish(SmtpOutcome::Refused);
        return;
    }
    step_ = Step::StartTls;
    SendCommand(String("STARTTLS\r\n"), "STARTTLS");
}

void SmtpSession::SendSender() {
    step_ = Step::Sender;
    SendCommand(String::Format("MAIL FROM:<%s>\r\n", OneLine(SenderAddress(message_)).CStr()), "MAIL FROM");
}

// One RCPT TO a recipient, then DATA once each has been accepted.
void SmtpSession::SendRecipientOrData() {
    if (next_recipient_ < message_.recipients.size()) {
        step_ = Step::Recipient;
        const String to = OneLine(message_.recipients[next_recipient_++]);
        SendCommand(String::Format("RCPT TO:<%s>\r\n", to.CStr()), "RCPT TO");
        return;
    }
    step_ = Step::Data;
    SendCommand(String("DATA\r\n"), "DATA");
}

void SmtpSession::SendBody() {
    step_ = Step::Body;
    String body = Compose(message_, RealtimeSeconds());
    body.Append("\r\n.\r\n");
    SendCommand(body, "(message)");
}

void SmtpSession::SendLoginOrSender() {
    if (message_.authenticate) {
        step_ = Step::Login;
        String plain;
        plain.Append(std::string_view("\0", 1));
        plain.Append(message_.user.View());
        plain.Append(std::string_view("\0", 1));
        plain.Append(message_.password.View());
        SendCommand(String::Format("AUTH PLAIN %s\r\n", plain.Base64Encode().CStr()), "AUTH PLAIN ****");
        return;
    }
    step_ = Step::Login;
    OnAnswer(250, "");
}

void SmtpSession::SendCommand(const String& command, std::string_view logged) {
    Log(LogCategory::Net, 3, "SMTP -> %.*s", static_cast<int>(logged.size()), logged.data());
    socket_.Send(command);
}

void SmtpSession::Finish(SmtpOutcome outcome) {
    if (step_ == Step::Done) return;
    step_ = Step::Done;
    UnregisterProcess(TimeoutStep, this);
    socket_.closed_handler = nullptr;
    socket_.Close();
    if (outcome != SmtpOutcome::Sent)
        Log(LogCategory::Net, 1, "SMTP: the message to %s was not sent (%d)", message_.server.CStr(),
            static_cast<int>(outcome));
    if (finished_) finished_(outcome);
}

bool SmtpSession::TimeoutStep(void* context) {
    auto& session = *static_cast<SmtpSession*>(context);
    Log(LogCategory::Net, 1, "SMTP: no answer from %s", session.message_.server.CStr());
    session.Finish(SmtpOutcome::TimedOut);
    return true;
}

String SmtpSession::Compose(const EmailMessage& message, int64_t utc_seconds) {
    char date[64];
    const std::time_t seconds = static_cast<std::time_t>(utc_seconds);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    String to;
    for (const String& recipient : message.recipients) {
        if (!to.IsEmpty()) to.Append(", ");
        to.Append(OneLine(recipient).View());
    }
    String text = String::Format(
        "From: <%s>\r\nTo: %s\r\nSubject: %s\r\nDate: %s\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n",
        OneLine(SenderAddress(message)).CStr(), to.CStr(), HeaderText(OneLine(message.subject)).CStr(), date);
    // Base64 lines never start with a dot, so the body needs no dot-stuffing.
    const String encoded = message.body.Base64Encode();
    std::string_view rest = encoded.View();
    while (!rest.empty()) {
        text.Append(rest.substr(0, kBase64LineLength));
        text.Append("\r\n");
        rest.remove_prefix(std::min(rest.size(), kBase64LineLength));
    }
    return text;
}
