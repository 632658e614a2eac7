// The e-mail printer hands each job to a mail server over SMTP, the SMS printer to a text-message
// service over HTTP; both against scripted peers on loopback.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "drivers/printers/email_printer.h"
#include "drivers/printers/sms_printer.h"
#include "foundation/scheduler/scheduler.h"
#include "integrations/messages/message_services.h"
#include "integrations/messages/smtp_session.h"
#include "net/http/http_client_connection.h"
#include "net/socket/tcp_server.h"
#include "support/log_capture.h"

namespace {

// The span only views the text, which must outlive its use. A temporary passed within a single
// call lasts until that call returns.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A mail server that greets, records every command line (the message as one entry) and answers
// each from its script.
struct ScriptedMailServer {
    TcpServer server;
    std::string extensions = "250-peer\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n";
    std::vector<std::string> commands;
    std::string pending;
    // True from the answer to DATA until the message has ended; it selects both the terminator to
    // look for and the reply to give.
    bool in_message = false;

    ScriptedMailServer() {
        // Port 0 lets the system choose a free port, which the tests read back with LocalPort.
        EXPECT_TRUE(server.Listen(0));
        server.new_connection_handler = [](TcpSocket& socket) {
            (void)socket.Send(Bytes("220 peer ready\r\n"));
        };
        server.data_handler = [this](TcpSocket& socket, std::span<const uint8_t> bytes) {
            // TCP keeps no line boundaries: one call may bring half a line or several, so bytes
            // gather in pending and the loop takes out each complete entry.
            pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            for (;;) {
                // Looked up anew in each round, because Answer may have just changed in_message.
                // Bytes that came in together with DATA are then read as the message.
                const size_t end = in_message ? pending.find("\r\n.\r\n") : pending.find("\r\n");
                if (end == std::string::npos) return;
                const std::string line = pending.substr(0, end);
                // Removes the terminator too: 5 bytes for the lone dot line that ends a message, 2
                // for a plain line end.
                pending.erase(0, end + (in_message ? 5 : 2));
                commands.push_back(line);
                (void)socket.Send(Bytes(Answer(line)));
            }
        };
    }

    std::string Answer(const std::string& line) {
        // This entry is the message itself, so it is answered before the checks for commands,
        // which its text must not reach.
        if (in_message) {
            in_message = false;
            return "250 queued\r\n";
        }
        if (line.starts_with("EHLO")) return extensions;
        if (line.starts_with("AUTH")) return "235 ok\r\n";
        if (line == "DATA") {
            in_message = true;
            return "354 go on\r\n";
        }
        if (line == "QUIT") return "221 bye\r\n";
        return "250 ok\r\n";
    }
};

void WaitForMessages() {
    // The limit of 500 rounds turns a message that never finishes into a failed check instead of a
    // hang.
    for (int i = 0; i < 500 && PendingMessages() > 0; ++i)
        RunScheduler(20, true, Restriction::Restricted, "test");
    RunScheduler(0, false, Restriction::Restricted, "test");
}

PrintJob Receipt(const char* title) {
    PrintJob job;
    job.SetTitle(title);
    job.AddLine("Table 4");
    job.AddLine("2 Coffee      3.00");
    return job;
}

TEST(MessagePrinters, RecipientsAreStoredJoinedByCommasAlone) {
    EXPECT_EQ(NormaliseRecipients("a@x.test; b@y.test\nc@z.test"), "a@x.test,b@y.test,c@z.test");
    EXPECT_EQ(NormaliseRecipients("a@x.test; b@y.test"), "a@x.test,b@y.test");
    // Blanks inside a number go as well, a semicolon with a line break counts as one separator,
    // and the last semicolon leaves no empty entry.
    EXPECT_EQ(NormaliseRecipients(" 911 222 333 ;\r\n 912 ;"), "911222333,912");
    const std::vector<String> split = SplitRecipients("a,,b,");
    // Of the four pieces of "a,,b,", the two empty ones are dropped.
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[1], "b");
}

TEST(MessagePrinters, MailsTheJobToEveryRecipientWithoutLoggingThePassword) {
    ScriptedMailServer peer;
    LogCapture log(5);
    EmailSettings settings;
    settings.server = String("127.0.0.1");
    settings.port = peer.server.LocalPort();
    settings.authenticate = true;
    // With this value the login follows EHLO directly on the plain connection; with "tls" in the
    // next test the session stops there.
    settings.security = String("NN");
    settings.user = String("till@shop.test");
    settings.password = String("s3cret-pw");
    settings.recipients = NormaliseRecipients("boss@shop.test;\nchef@shop.test");
    MailPrintJob(Receipt("Z report"), settings);
    // MailPrintJob only starts the delivery; the scheduler has to run before the peer has seen the
    // session.
    WaitForMessages();
    const std::string logged = log.Finish();

    // EHLO, AUTH, MAIL, two RCPT, DATA, the message and QUIT. Fatal, because the checks below
    // index into the list.
    ASSERT_EQ(peer.commands.size(), 8u);
    EXPECT_EQ(peer.commands[0], "EHLO orvanto");
    // AUTH PLAIN carries NUL, user, NUL, password. The length must be given, as the text starts
    // with a NUL: 1 + 14 + 1 + 9 = 25.
    EXPECT_EQ(
        peer.commands[1],
        "AUTH PLAIN " +
            std::string(String(std::string_view("\0till@shop.test\0s3cret-pw", 25)).Base64Encode().View()));
    EXPECT_EQ(peer.commands[2], "MAIL FROM:<till@shop.test>");
    EXPECT_EQ(peer.commands[3], "RCPT TO:<boss@shop.test>");
    EXPECT_EQ(peer.commands[4], "RCPT TO:<chef@shop.test>");
    EXPECT_EQ(peer.commands[5], "DATA");
    const std::string& message = peer.commands[6];
    EXPECT_NE(message.find("Subject: Z report\r\n"), std::string::npos) << message;
    EXPECT_NE(message.find("To: boss@shop.test, chef@shop.test\r\n"), std::string::npos);
    EXPECT_NE(message.find("Content-Type: text/html; charset=UTF-8"), std::string::npos);
    EXPECT_EQ(peer.commands[7], "QUIT");
    EXPECT_NE(logged.find("Sent Email message 'Z report'"), std::string::npos);
    // The password must be absent from the log both as typed and in the base64 form, which anyone
    // can decode.
    EXPECT_EQ(logged.find("s3cret-pw"), std::string::npos);
    EXPECT_EQ(logged.find(std::string(
                  String(std::string_view("\0till@shop.test\0s3cret-pw", 25)).Base64Encode().View())),
              std::string::npos);
}

TEST(MessagePrinters, AServerWithoutStartTlsNeverSeesTheLogin) {
    ScriptedMailServer peer;
    // This list offers AUTH but not STARTTLS, while the settings below ask for "tls".
    peer.extensions = "250-peer\r\n250 AUTH PLAIN\r\n";
    EmailSettings settings;
    settings.server = String("127.0.0.1");
    settings.port = peer.server.LocalPort();
    settings.authenticate = true;
    settings.security = String("tls");
    settings.user = String("till");
    settings.password = String("s3cret-pw");
    settings.recipients = String("boss@shop.test");
    MailPrintJob(Receipt("   "), settings);
    WaitForMessages();
    // A single command shows that the session ended after the greeting: neither the login nor any
    // address was sent.
    ASSERT_EQ(peer.commands.size(), 1u);
    EXPECT_EQ(peer.commands[0], "EHLO orvanto");
}

TEST(MessagePrinters, TheMessageCarriesItsSubjectInUtf8AndItsDate) {
    EmailMessage message;
    message.recipients = {String("a@x.test")};
    message.subject = String("Caf\xc3\xa9");
    message.body = String(".starts with a dot");
    // The time is passed in, so the Date header can be compared exactly.
    const std::string text(SmtpSession::Compose(message, 1797183900).View());
    // Headers are ASCII, so the accented subject travels as an encoded word: base64 of its five
    // UTF-8 bytes.
    EXPECT_NE(text.find("Subject: =?UTF-8?B?Q2Fmw6k=?=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Date: Sun, 13 Dec 2026 17:45:00 +0000\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\n."), std::string::npos);  // base64 lines never need dot-stuffing
}

TEST(MessagePrinters, TextMessagesAreCutAt320Bytes) {
    PrintJob longer;
    // 30 lines of 16 digits make 480 bytes even without line ends, well over the limit.
    for (int i = 0; i < 30; ++i) longer.AddLine("0123456789012345");
    EXPECT_EQ(SmsPrinter::MessageText(longer).Length(), 320);
    const String test = SmsPrinter::MessageText(SmsPrinter::TestPage());
    EXPECT_NE(test.View().find("sms test"), std::string_view::npos) << test.CStr();
    // Layout tags of the page must not show up in the text that is sent.
    EXPECT_EQ(test.View().find("<line>"), std::string_view::npos);
    EXPECT_LT(test.Length(), 320);
}

TEST(MessagePrinters, EachTelephoneNumberGetsItsOwnRequest) {
    TcpServer server;
    ASSERT_TRUE(server.Listen(0));
    std::vector<std::string> bodies;
    std::string pending;
    server.data_handler = [&](TcpSocket& socket, std::span<const uint8_t> bytes) {
        pending.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const size_t end = pending.find("\r\n\r\n");
        const size_t at = pending.find("Content-Length: ");
        if (end == std::string::npos || at == std::string::npos) return;
        // 16 is the length of "Content-Length: "; stoul stops at the line end after the digits.
        const size_t length = std::stoul(pending.substr(at + 16));
        // The body may arrive after its headers, so nothing is recorded or answered until all of
        // it is there.
        if (pending.size() < end + 4 + length) return;
        bodies.push_back(pending.substr(end + 4, length));
        pending.erase(0, end + 4 + length);
        (void)socket.Send(Bytes("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK"));
    };
    LogCapture log(5);
    // The password holds & and =, which would split the form body if they were sent unescaped.
    const SmsSettings settings{String::Format("127.0.0.1:%d/send", server.LocalPort()), String("shop"),
                               String("p&w=1"), NormaliseRecipients("911; 912")};
    SendPrintJobSms(SmsPrinter::TestPage(), settings);
    WaitForMessages();
    const std::string logged = log.Finish();
    // Pooled connections lead to this test's server, so they are closed before it goes away.
    CloseHttpSocketPool();
    ASSERT_EQ(bodies.size(), 2u);
    // Requests follow the order of the recipients: 911 first, then 912.
    EXPECT_TRUE(bodies[0].starts_with("user=shop&password=p%26w%3D1&to=911&")) << bodies[0];
    EXPECT_NE(bodies[1].find("&to=912&"), std::string::npos);
    EXPECT_NE(bodies[1].find("sms%20test"), std::string::npos) << bodies[1];
    EXPECT_NE(logged.find("Sent SMS message 'Test Page'"), std::string::npos);
    EXPECT_EQ(logged.find("p&w=1"), std::string::npos);
    EXPECT_EQ(logged.find("p%26w"), std::string::npos);
}

}  // namespace
