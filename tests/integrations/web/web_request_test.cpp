/*
 * Checks the request side, where form fields and options become the plug-in's words and a log line
 * with secrets masked, and the reply side, where raw output is read as a tree, as JSON or as
 * neither. The last test joins both through a script that records its words and answers with a
 * small XML reply. A request keeps its words after a run, so it can be run again, and each run
 * takes the next number.
 */
#include "integrations/web/web_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "integrations/plugins/plugin_script.h"

namespace {

// Copies the words into standard strings, so that a comparison shows their number and order as
// well as their text.
std::vector<std::string> Words(const PluginArguments& arguments) {
    std::vector<std::string> words;
    for (const String& argument : arguments) words.emplace_back(argument.View());
    return words;
}

TEST(WebRequestForms, ValuesThatWouldAddOrChangeFieldsAreEncoded) {
    struct Case {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"Fish & Chips", "Fish%20%26%20Chips"},
        {"1=2+3%", "1%3D2%2B3%25"},
        {"a#b\r\nc", "a%23b%0D%0Ac"},
        {"\"quoted\" \\ $(id)", "\"quoted\"%20\\%20$(id)"},
        {"caf\xe9", "caf\xe9"},
        {"", ""},
    };
    // Characters that could split or alter a form, such as &, =, +, %, #, blanks and line ends,
    // are encoded; quotes, backslashes and the byte 0xE9 pass through. The percent sign has to be
    // among them: left alone, "3%" followed by two hex digits would read as an escape.
    for (const Case& c : cases) EXPECT_STREQ(PercentEncodeFormValue(c.value).CStr(), c.encoded) << c.value;

    FormData form;
    // Add returns the form, so calls can be chained, and the fields keep that order. Commas stay,
    // so a line's parts can still be told apart after its name has been encoded.
    form.Add("localStoreID", 2).Add("l1", "1.000000,7,Fish & Chips,9.500000").Add("documentTotal", "9.5");
    EXPECT_STREQ(form.Text().CStr(),
                 "localStoreID=2&l1=1.000000,7,Fish%20%26%20Chips,9.500000&documentTotal=9.5");
}

TEST(WebRequestArguments, EachValueIsOneWordAndTheLogLineHidesSecrets) {
    WebRequest request(String("plugins\\obrowser"), LogCategory::Flow, 1);
    // The calls append words in the order they are made, so the URL comes first here and the extra
    // value last.
    request.Url(String("http://h:81/Account/Login?UserName=ann&Pin=1234&empty="))
        .Header("Authorization", String("Bearer k3y"))
        .Post(String("{\"a\":\"\\\" -f x $(id)\"}"))
        .Option("--content-type", String("application/json"))
        .Option("-s")
        .Timeout(60000)
        .Value(String("pin 77"), WebValue::Secret);
    // Eleven words, unmasked: the program gets the real values, and the masking below affects the
    // log line alone.
    EXPECT_EQ(Words(request.Arguments()),
              (std::vector<std::string>{"http://h:81/Account/Login?UserName=ann&Pin=1234&empty=", "--header",
                                        "Authorization: Bearer k3y", "-p", "{\"a\":\"\\\" -f x $(id)\"}",
                                        "--content-type", "application/json", "-s", "--timeout", "60000",
                                        "pin 77"}));
    // The header keeps its name and the URL its parameter names, while the values turn into ****.
    // Values given through Option are logged as they are, so a secret has to be passed as
    // WebValue::Secret.
    EXPECT_STREQ(
        request.LogLine().CStr(),
        "http://h:81/Account/Login?UserName=****&Pin=****&empty= --header Authorization: **** -p **** "
        "--content-type application/json -s --timeout 60000 ****");
    EXPECT_STREQ(MaskedUrl("https://h/p").CStr(), "https://h/p");
    // A parameter without an equals sign has no value to hide and stays readable.
    EXPECT_STREQ(MaskedUrl("https://h/p?flag&x=1").CStr(), "https://h/p?flag&x=****");
}

TEST(WebReplies, TreeAndJsonReadings) {
    const WebReply tree(String("<?xml version=\"1.0\"?><r><header><HTTP-code>201</HTTP-code></header>"
                               "<body><content>{\"ok\":true}</content></body>"
                               "<messages><error>slow</error></messages></r>"),
                        4);
    EXPECT_TRUE(tree.HasTree());
    EXPECT_EQ(tree.Number(), 4);
    EXPECT_EQ(tree.HttpCode(), 201);
    EXPECT_STREQ(tree.Content().CStr(), "{\"ok\":true}");
    EXPECT_STREQ(tree.PluginError().CStr(), "slow");
    ASSERT_TRUE(tree.ContentJson());
    EXPECT_TRUE(tree.ContentJson()->MemberBool("ok", false));
    // Json() reads the raw text, which is XML here, while ContentJson() reads the content inside
    // the tree. For the bare reply below it is Json() that finds the object.
    EXPECT_FALSE(tree.Json());

    const WebReply bare(String("{\"documents\":[]}"), 5);
    EXPECT_FALSE(bare.HasTree());
    EXPECT_EQ(bare.HttpCode(), -1);
    ASSERT_TRUE(bare.Json());
    EXPECT_EQ(bare.Json()->GetMember("documents")->Count(), 0);

    // A body with bytes that no text form carries comes as a binary value of the binary tree form.
    XmlNode reply(String("reply"));
    reply.AddElement(String("header"))->AddInt(String("HTTP-code"), 200);
    // The length is given because the text holds a NUL after its first byte; without it just "a"
    // would be kept.
    const std::string bytes("a\0b\xff", 4);
    reply.AddElement(String("body"))->AddBinary(String("content"), String(std::string_view(bytes)));
    // The same constructor takes the binary form, so a caller need not say which form the plug-in
    // printed.
    const WebReply binary(reply.ToString(XmlForm::Bml), 6);
    EXPECT_EQ(binary.HttpCode(), 200);
    EXPECT_EQ(std::string(binary.Content().View()), bytes);

    // Text that is neither a tree nor JSON leaves the readings at their defaults: code -1, empty
    // content and no JSON.
    for (const char* raw : {"", "plain words", "<?xml version=\"1.0\"?><r><broken>"}) {
        const WebReply bad{String(raw), 1};
        EXPECT_EQ(bad.HttpCode(), -1) << raw;
        EXPECT_STREQ(bad.Content().CStr(), "") << raw;
        EXPECT_FALSE(bad.ContentJson()) << raw;
    }
}

TEST(WebRequestRuns, RunsTakeRisingNumbersAndPassTheArgumentsUnchanged) {
    TempFolder folder;
    // The content is $2, which is -p in this test, because $1 is the URL and $3 the posted text.
    const std::string path = WritePlugInFolder(
        folder, "echo",
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + folder / "args" +
            "\"\nprintf '<?xml version=\"1.0\"?><r><header><HTTP-code>200</HTTP-code></header>"
            "<body><content>%s</content></body></r>' \"$2\"\n");
    WebRequest request(String(path.c_str()), LogCategory::Flow, 5);
    request.Url(String("http://127.0.0.1:1/x")).Post(String("\\\" -f x $(id) `id`"));
    // Peeking does not use up the number: the run that follows gets this one.
    const int first = WebRequest::PeekRequestNumber();
    const WebReply waited = request.Run();
    EXPECT_EQ(waited.Number(), first);
    EXPECT_EQ(TempFolder::Read(folder / "args"), "http://127.0.0.1:1/x\n-p\n\\\" -f x $(id) `id`\n");
    EXPECT_EQ(waited.HttpCode(), 200);
    EXPECT_STREQ(waited.Content().CStr(), "-p");

    std::optional<WebReply> started;
    // The same request runs again with its words unchanged. The callback fills started during a
    // later scheduler pass, so started has to stay alive until the loop ends.
    request.Start([&](const WebReply& reply) { started = reply; });
    const int64_t end = MonotonicMillis() + 10000;
    while (!started && MonotonicMillis() < end) RunScheduler(50, true, Restriction::Unrestricted, "t");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->Number(), first + 1);
    EXPECT_EQ(started->HttpCode(), 200);

    // A plug-in that cannot start still completes, with an empty reply.
    WebRequest missing(String((folder / "plugins/none").c_str()), LogCategory::Flow, 5);
    EXPECT_EQ(missing.Run().HttpCode(), -1);
}

}  // namespace
