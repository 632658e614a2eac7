/*
 * Checks how option objects become the words of a plug-in's command line, how the XML reply is
 * read back, and how one request runs waiting, asynchronously or in the background. The argument
 * and reply tests start no program. The run tests use a shell script that records its arguments
 * and returns the first as content, so a word can be followed from add_argument to the response.
 * Runs that do not wait need scheduler passes to finish. The service key sits in the global
 * settings, so the test that sets it also clears it.
 */
#include "integrations/plugins/obrowser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "integrations/plugins/plugin_script.h"

namespace {

// Converts through c_str(), so text after an embedded NUL would be lost; the script path passed
// here has none.
String S(const std::string& text) { return String(text.c_str()); }

// Turns the list into standard strings so that one comparison covers the number of words, their
// order and empty words, with a readable print on failure.
std::vector<std::string> Words(const PluginArguments& arguments) {
    std::vector<std::string> words;
    for (const String& argument : arguments) words.emplace_back(argument.View());
    return words;
}

// Holds one value for each getter under test. The root is called reply here and r in the fixture's
// script, and both are read alike.
const char* const kReply404 =
    "<?xml version=\"1.0\"?><reply><header><HTTP-code>404</HTTP-code><Content-Type>text/plain</Content-Type>"
    "</header><body><content>not here</content></body><messages><error>gone</error></messages></reply>";

TEST(OBrowserArguments, EachOptionAndValueIsItsOwnWordAndTheLogShowsNoValue) {
    OBrowser browser;
    browser.add_argument(PluginArgS());
    browser.add_argument(PluginArgSml());
    browser.add_argument(PluginArgTimeout(30000));
    browser.add_argument(PluginArgValue(String("https://host/a b?x=\"1\"")));
    browser.add_argument(PluginArgPost(String("say \"hi\" $(x)")));
    browser.add_argument(PluginArgHeader(String("Authorization"), String("Basic c2VjcmV0")));
    // Six arguments give nine words: -s, --sml and the bare value one each, the time-out, post and
    // header two each. Quotes, blanks and $(x) stay as they are, since no shell parses the words.
    EXPECT_EQ(Words(browser.Arguments()),
              (std::vector<std::string>{"-s", "--sml", "--timeout", "30000", "https://host/a b?x=\"1\"", "-p",
                                        "say \"hi\" $(x)", "--header", "Authorization: Basic c2VjcmV0"}));
    struct Case {
        PluginArg argument;
        const char* text;
    } cases[] = {
        {PluginArgNoOServer(), "--no-oserver"},
        {PluginArgIgnoreMime(), "--ignore-mime-settings"},
        {PluginArgC(), "-c"},
        {PluginArgValue(String("secret")), "*"},
        {PluginArgFile(String("f.txt")), "-f *"},
        {PluginArgContentType(String("a/b")), "--content-type *"},
        {PluginArgPost(String()), "-p *"},
        {PluginArgTimeout(5), "--timeout *"},
    };
    // The log text keeps the option's name and puts * for its value, even for a harmless time-out
    // of 5 or an empty post, so the log does not tell an empty value from a filled one.
    for (const Case& c : cases) EXPECT_STREQ(c.argument.to_text().CStr(), c.text);
    // A value may be empty, and is still passed.
    EXPECT_EQ(Words(PluginArgPost(String()).to_argv()), (std::vector<std::string>{"-p", ""}));
    browser.reset();
    EXPECT_TRUE(browser.Arguments().empty());
}

TEST(OBrowserArguments, ClientAuthorizationSignsTheTimeWithTheInstallationKey) {
    // HMAC-SHA-256 of "1700000000" under the bytes 0..31, by Python's hmac.
    EXPECT_STREQ(
        ClientAuthorizationValue(String("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="), 1700000000).CStr(),
        "timestamp=1700000000, hash=\"InseLSbrKUoaxKoiMvyFCdTTK4i/lUmtBZ5oXdjJStE=\"");
    // A key of the wrong length and text that is not base64 give an empty value, not a failure
    // that the caller has to catch.
    EXPECT_TRUE(ClientAuthorizationValue(String("AAEC"), 1700000000).IsEmpty());
    EXPECT_TRUE(ClientAuthorizationValue(String("not base64!"), 1700000000).IsEmpty());

    ProgramSettings.Set("InstallationServiceKey", "c2hvcnQ=");
    OBrowser browser;
    browser.add_argument(PluginArgS());
    browser.set_client_authorization(true);
    // A key that is not 32 bytes still adds the header, empty.
    EXPECT_EQ(Words(browser.Arguments()),
              (std::vector<std::string>{"-s", "--header", "X-ClientAuthorization: "}));
    // The browser is not told of the new key: Arguments() reads the setting when it builds the
    // list, so the header changes without another set_client_authorization call.
    ProgramSettings.Set("InstallationServiceKey", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
    // The header comes after the added arguments, hence back(). Only its start is compared,
    // because the time and the hash differ from run to run.
    const std::string header(browser.Arguments().back().View());
    EXPECT_TRUE(header.starts_with("X-ClientAuthorization: timestamp=")) << header;
    // The settings outlive this test; a key left behind would reach later tests in the same
    // process.
    ProgramSettings.Set("InstallationServiceKey", nullptr);
}

TEST(OBrowserResponses, StatusContentHeadersAndErrorsComeFromTheReplyTree) {
    const OBrowserResponse reply{String(kReply404)};
    EXPECT_EQ(reply.get_http_status_code(), 404);
    EXPECT_STREQ(reply.get_response_content().CStr(), "not here");
    EXPECT_STREQ(reply.get_response_header(String("Content-Type")).CStr(), "text/plain");
    // A header that the reply lacks reads as empty text, the same as one present without a value.
    EXPECT_STREQ(reply.get_response_header(String("Location")).CStr(), "");
    EXPECT_STREQ(reply.get_plugin_error().CStr(), "gone");
    // A copy parses the raw text again.
    const OBrowserResponse copy = reply;
    EXPECT_EQ(copy.get_http_status_code(), 404);
    // Empty text, text that is not XML and XML cut short read alike: status -1 and empty strings.
    // A caller can therefore test the status without first checking that the reply parsed.
    for (const char* raw : {"", "plain words", "<?xml version=\"1.0\"?><reply><broken>"}) {
        const OBrowserResponse bad{String(raw)};
        EXPECT_EQ(bad.get_http_status_code(), -1) << raw;
        EXPECT_STREQ(bad.get_response_content().CStr(), "") << raw;
        EXPECT_STREQ(bad.get_plugin_error().CStr(), "") << raw;
    }
}

// Gives each test a folder of its own with a freshly written script; path_ names the plug-in's
// folder, and the program inside bears the same name.
class OBrowserRuns : public ::testing::Test {
  protected:
    // The plug-in prints a reply holding its first argument as the content, and records every
    // argument, one a line, in a file.
    void SetUp() override {
        // The script puts $1 into the XML without escaping it, so a test's first argument must not
        // contain < or &. The args file is rewritten by each run and shows the last one.
        path_ =
            WritePlugInFolder(folder_, "obrowser",
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + folder_ / "args" +
                                  "\"\nprintf '<?xml version=\"1.0\"?><r><header><HTTP-code>200</HTTP-code>"
                                  "</header><body><content>%s</content></body></r>' \"$1\"\n");
    }
    TempFolder folder_;
    std::string path_;
};

TEST_F(OBrowserRuns, PerformWaitsAndGivesTheReplyAndTheCompletion) {
    OBrowser browser(S(path_));
    browser.add_argument(PluginArgValue(String("a b \"c\" $(x)")));
    browser.add_argument(PluginArgS());
    String completed;
    // The waiting form calls the completion before it returns, so completed can be compared below
    // without a scheduler pass.
    browser.perform([&](const String& output) { completed = output; });
    // The lines follow the order of the add_argument calls, with the value still one word.
    EXPECT_EQ(TempFolder::Read(folder_ / "args"), "a b \"c\" $(x)\n-s\n");
    EXPECT_EQ(browser.get_response().get_http_status_code(), 200);
    EXPECT_STREQ(browser.get_response().get_response_content().CStr(), "a b \"c\" $(x)");
    EXPECT_EQ(completed, browser.get_response().raw());
}

TEST_F(OBrowserRuns, AsyncAndBackgroundRequests) {
    OBrowser browser(S(path_));
    // With no background request there is nothing to wait for: polling reports true and the
    // browser is not busy.
    EXPECT_TRUE(browser.poll_background());
    EXPECT_FALSE(browser.is_busy());
    browser.add_argument(PluginArgValue(String("first")));
    String async_output;
    browser.perform_async([&](const String& output) { async_output = output; });
    // One deadline of 10 s covers both loops, so the background request gets what the asynchronous
    // one left of it.
    const int64_t end = MonotonicMillis() + 10000;
    while (async_output.IsEmpty() && MonotonicMillis() < end)
        RunScheduler(50, true, Restriction::Unrestricted, "t");
    EXPECT_NE(async_output.Find("<content>first</content>"), -1);
    // The browser's own response stays as it was.
    EXPECT_EQ(browser.get_response().get_http_status_code(), -1);

    // Without the reset "first" would still be the script's $1, and the content checked below
    // would be wrong.
    browser.reset();
    browser.add_argument(PluginArgValue(String("second")));
    browser.perform_background();
    EXPECT_TRUE(browser.is_busy());
    // Polling is what notices the end; once it returns true the browser is idle and its own
    // response is filled, unlike after the asynchronous run.
    while (!browser.poll_background() && MonotonicMillis() < end)
        RunScheduler(50, true, Restriction::Unrestricted, "t");
    EXPECT_FALSE(browser.is_busy());
    EXPECT_STREQ(browser.get_response().get_response_content().CStr(), "second");
}

}  // namespace
