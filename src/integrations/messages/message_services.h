#pragma once
// Messages that leave the till as e-mail or as text messages (the message printers use them).
// Both return at once; the sending runs on the scheduler and its outcome is only logged, never the
// passwords.
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// A recipient list as typed, stored as entries joined by single commas: ';' and line breaks part
// entries, blanks go.
String NormaliseRecipients(std::string_view typed);
// The non-empty entries of a comma-separated list.
std::vector<String> SplitRecipients(std::string_view list);

// Mails the HTML body to every recipient through the SMTP server. security is "NN", "tls" or "ssl".
// A subject of nothing but blanks and control characters becomes the translated "Print Job".
// test marks a test page in the log.
void SendEmailMessage(const String& server, int port, bool authenticate, const String& security,
                      const String& user, const String& password, const String& recipients,
                      const String& body, const String& subject, bool test);

// Sends the text to each recipient through the text-message service at server (a URL; "http://"
// when it names no scheme): one POST per recipient of the form fields user, password, to and text.
void SendSmsMessage(const String& server, const String& user, const String& password,
                    const String& recipients, const String& text, bool test);

// Sessions and requests still running (tests wait for them).
int PendingMessages();
