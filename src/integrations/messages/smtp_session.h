#pragma once
// SmtpSession: one e-mail handed to a mail server over SMTP, without blocking the scheduler. The
// session greets the server (EHLO), upgrades the stream with STARTTLS for the "tls" security or
// speaks TLS from the first byte for "ssl", logs in with AUTH PLAIN when asked, names the sender
// and every recipient and sends the message. Any refusal, a broken line or a minute without an
// answer ends the session with a log line; the password never appears in one, and for "tls" it is
// never sent before the stream is encrypted.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"
#include "net/tls/ssl_socket.h"

struct EmailMessage {
    String server;
    int port = 25;
    bool authenticate = false;
    String security;  // "NN" none, "tls" (STARTTLS) or "ssl" (TLS from the start)
    String user;
    String password;
    std::vector<String> recipients;
    String subject;  // UTF-8
    String body;     // UTF-8 HTML
};

// Why a session ended.
enum class SmtpOutcome : uint8_t { Sent, NoServer, Refused, LineBroken, TimedOut };

class SmtpSession {
  public:
    static constexpr int64_t kAnswerTimeoutMs = 60000;
    using Finished = std::function<void(SmtpOutcome)>;

    SmtpSession(EmailMessage message, Finished finished);
    ~SmtpSession();
    SmtpSession(const SmtpSession&) = delete;
    SmtpSession& operator=(const SmtpSession&) = delete;

    // Resolves the server and connects; the finished callback runs exactly once, perhaps at once.
    void Start();
    bool IsFinished() const { return step_ == Step::Done; }

    // The message as it goes after DATA (headers, base64 body, CR LF line ends, no final dot).
    static String Compose(const EmailMessage& message, int64_t utc_seconds);

  private:
    enum class Step : uint8_t {
        Greeting,
        Hello,
        StartTls,
        HelloAgain,
        Login,
        Sender,
        Recipient,
        Data,
        Body,
        Quit,
        Done
    };

    void OnConnected();
    void OnData(std::span<const uint8_t> bytes);
    void OnAnswer(int code, std::string_view last_line);
    void SendHello();
    void SecureOrLogIn();
    void SendLoginOrSender();
    void SendSender();
    void SendRecipientOrData();
    void SendBody();
    void SendCommand(const String& command, std::string_view logged);
    void Finish(SmtpOutcome outcome);
    static bool TimeoutStep(void* context);

    EmailMessage message_;
    Finished finished_;
    SslSocket socket_;
    Step step_ = Step::Greeting;
    size_t next_recipient_ = 0;
    bool offers_starttls_ = false;
    String pending_;  // bytes of an answer line not yet complete
};
