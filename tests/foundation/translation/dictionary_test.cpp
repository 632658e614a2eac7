/*
 * Tests the translation of program texts, from a Dictionary object through the process-wide one to
 * loading from XML. Entries are loaded, a language is selected, and lookups give the translation
 * or fall back to the native text. A native text may carry a context after a \a byte, which helps
 * to pick the entry and is cut off before the text is shown. The global tests share one dictionary
 * and one listener, so they remove the listener and the second also empties the dictionary.
 */
#include "foundation/translation/dictionary.h"

#include <gtest/gtest.h>

#include "foundation/translation/translate.h"

namespace {

// Sets the flag that Sample leaves false for its entry without translations.
Dictionary::SourceEntry Entry(const char* native, std::vector<std::pair<String, String>> translations,
                              const char* context = "") {
    return {native, context, true, std::move(translations)};
}

Dictionary Sample() {
    Dictionary dictionary;
    // Backslashes are doubled here, so an entry holds a backslash and an n, which loading turns
    // into one newline. The French name is split into two literals because a hex escape takes in
    // all hex digits that follow, and the a of "ais" is one.
    dictionary.Load({
        Entry("Close", {{"pt-PT", "Fechar"}, {"es-ES", "Cerrar"}}),
        Entry("Close", {{"pt-PT", "Fecho"}}, "door"),
        Entry("Only Portuguese", {{"pt-PT", "S\xC3\xB3 portugu\xC3\xAAs"}}),
        Entry("Two\\nlines", {{"es-ES", "a\\nb\\\\n\\tc"}}),
        Entry("Empty", {{"es-ES", ""}}),
        {"No translations", "", false, {}},
        Entry("[native name]", {{"pt-PT", "Portugu\xC3\xAAs"},
                                {"fr-FR",
                                 "Fran\xC3\xA7"
                                 "ais"}}),
    });
    return dictionary;
}

TEST(Dictionary, TranslatesInTheSelectedLanguageAndFallsBackToTheNative) {
    Dictionary dictionary = Sample();
    // The codes come in the order in which the entries first use them.
    EXPECT_EQ(dictionary.LanguageCodes(), (std::vector<String>{"pt-PT", "es-ES", "fr-FR"}));
    EXPECT_EQ(dictionary.NativeCount(), 6u);
    EXPECT_STREQ(dictionary.Translate("Close"), "Close");  // no language yet
    // Codes match in any mix of capitals, and CurrentCode gives the dictionary's own spelling.
    ASSERT_TRUE(dictionary.SelectLanguage("ES-es"));
    EXPECT_EQ(dictionary.CurrentCode(), "es-ES");
    EXPECT_STREQ(dictionary.Translate("Close"), "Cerrar");
    EXPECT_STREQ(dictionary.Translate("Only Portuguese"), "Only Portuguese");
    EXPECT_STREQ(dictionary.Translate("Empty"), "Empty");  // an empty translation is none
    EXPECT_STREQ(dictionary.Translate("close"), "close");  // natives match exactly
    EXPECT_FALSE(dictionary.SelectLanguage("de-DE"));
    // A failed choice leaves the selected language as it was.
    EXPECT_EQ(dictionary.CurrentCode(), "es-ES");
}

TEST(Dictionary, ContextSelectsTheTranslationAndNeverShows) {
    Dictionary dictionary = Sample();
    ASSERT_TRUE(dictionary.SelectLanguage("pt-PT"));
    EXPECT_STREQ(dictionary.Translate("Close\adoor"), "Fecho");
    EXPECT_STREQ(dictionary.Translate("Close"), "Fechar");
    ASSERT_TRUE(dictionary.SelectLanguage("es-ES"));
    // es-ES has "Cerrar" for the plain word, but a text with a context does not borrow it.
    EXPECT_STREQ(dictionary.Translate("Close\adoor"), "Close");
    EXPECT_STREQ(dictionary.Translate("Open\awindow"), "Open");
    const char* first = dictionary.Translate("Open\awindow");
    // On char pointers EXPECT_EQ compares addresses. The result has no context, so it cannot be
    // the argument itself; it is a kept copy, and asking again must not make another.
    EXPECT_EQ(dictionary.Translate("Open\awindow"), first);  // the cut copy stays put
}

TEST(Dictionary, UnescapesNativesAndTranslations) {
    Dictionary dictionary = Sample();
    // Escapes are read from the left: the doubled backslash is used up first, so the n after it
    // stays a letter.
    EXPECT_STREQ(dictionary.TranslateTo("Two\nlines", "es-ES"), "a\nb\\n\tc");
    // An unknown escape such as \x keeps its backslash.
    EXPECT_EQ(Dictionary::Unescape("a\\\\b\\tc\\n\\x"), "a\\b\tc\n\\x");
}

TEST(Dictionary, TranslateToAndNativeOf) {
    Dictionary dictionary = Sample();
    // No language is selected here; TranslateTo goes by the code it is given.
    EXPECT_STRNE(dictionary.TranslateTo("[native name]", "fr-FR"), "[native name]");
    EXPECT_STREQ(dictionary.TranslateTo("[native name]", "es-ES"), "[native name]");
    EXPECT_STREQ(dictionary.TranslateTo("[native name]", "xx-XX"), "[native name]");
    // The answer is the full key with its context, since "Close" alone would lead to "Fechar".
    EXPECT_EQ(dictionary.NativeOf("Fecho", "pt-PT"), String("Close\adoor"));
    EXPECT_FALSE(dictionary.NativeOf("Fecho", "es-ES").has_value());
    EXPECT_FALSE(dictionary.NativeOf("Fecho", "xx").has_value());
}

TEST(GlobalDictionary, SetLanguageIgnoresTheCurrentCodeAndRedrawsOnlyOnAChange) {
    // The fresh copy has no language selected, which the first SetLanguage below relies on.
    GlobalDictionary() = Sample();
    std::vector<std::string> redraws;
    // The listener holds a reference to redraws, so it has to be removed before this test returns.
    SetLanguageChangeListener([&](const String& from, const String& to) {
        redraws.push_back(std::string(from.View()) + ">" + std::string(to.View()));
    });
    EXPECT_TRUE(SetLanguage("pt-PT", true));  // no language before: nothing to redraw
    // The same language in other capitals succeeds but changes nothing, so the listener stays
    // quiet.
    EXPECT_TRUE(SetLanguage("PT-pt", true));
    EXPECT_TRUE(SetLanguage("es-ES", false));
    EXPECT_TRUE(SetLanguage("pt-PT", true));
    EXPECT_FALSE(SetLanguage("de-DE", false));
    // Of the three real changes, the first had no language to come from and the second asked for
    // no redraw, which leaves one.
    EXPECT_EQ(redraws, std::vector<std::string>{"es-ES>pt-PT"});
    EXPECT_STREQ(Translate("Close"), "Fechar");
    // This text has no entry, so the native format itself is filled in.
    EXPECT_EQ(TranslateFormat("Terminal %d", 3), "Terminal 3");
    SetLanguageChangeListener(nullptr);
}

TEST(GlobalDictionary, TranslateFormatKeepsToTheArgumentsOfTheNativeText) {
    // The es-ES formats differ from the native ones on purpose: one swaps %d and %s, one has %s
    // for %d, one has %d for %ld. The arguments follow the native text, so such a translation
    // would read them with the wrong type or size and must give way to the native format.
    GlobalDictionary().Load({
        Entry("Table %d of %s", {{"pt-PT", "Mesa %d de %s"}, {"es-ES", "Mesa %s de %d"}}),
        Entry("Till %d\aroom", {{"pt-PT", "Caixa %d"}, {"es-ES", "Caja %s"}}),
        Entry("%ld items at 100%%", {{"pt-PT", "%ld artigos a 100%%"},
                                     {"es-ES",
                                      "%d art\xC3\xAD"
                                      "culos"}}),
    });
    ASSERT_TRUE(SetLanguage("pt-PT", false));
    EXPECT_EQ(TranslateFormat("Table %d of %s", 4, "Bar"), "Mesa 4 de Bar");
    EXPECT_EQ(TranslateFormat("Till %d\aroom", 2), "Caixa 2");
    EXPECT_EQ(TranslateFormat("%ld items at 100%%", 5L), "5 artigos a 100%");
    ASSERT_TRUE(SetLanguage("es-ES", false));
    // With the es-ES text, %s would take the number 4 for a pointer.
    EXPECT_EQ(TranslateFormat("Table %d of %s", 4, "Bar"), "Table 4 of Bar");
    // The fallback still loses its context before it is filled in.
    EXPECT_EQ(TranslateFormat("Till %d\aroom", 2), "Till 2");
    EXPECT_EQ(TranslateFormat("%ld items at 100%%", 5L), "5 items at 100%");
    SetLanguageChangeListener(nullptr);
    // The dictionary outlives the test, so these entries would otherwise be found by later ones.
    GlobalDictionary().Clear();
}

}  // namespace

#include <cstdlib>

#include "foundation/codepage/code_pages.h"
#include "foundation/trees/xml_node.h"

namespace {

TEST(DictionaryFile, ReadsEntriesContextsEscapesAndConvertsToTheProgramPage) {
    // The element names inside trans are the language codes. The entry without a native text is
    // passed over, and the empty pt-PT element counts as no translation.
    const char* text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<dic>"
        "<e><native>Close</native><context>door</context><trans><pt-PT>Fecho</pt-PT></trans></e>"
        "<e><native>Close</native><trans><pt-PT>Fechar</pt-PT><es-ES>Cerrar</es-ES></trans></e>"
        "<e><native>a\\tb</native><trans><es-ES>x\\ny</es-ES><pt-PT></pt-PT></trans></e>"
        "<e><native>Without translations</native></e>"
        "<e><trans><pt-PT>No native</pt-PT></trans></e>"
        "<e><native>Language</native><trans><pt-PT>L\xC3\xADngua</pt-PT></trans></e>"
        "</dic>";
    std::optional<XmlNode> tree = XmlNode::Parse(text);
    // Reading *tree is undefined when parsing has failed, so the test must end here in that case.
    ASSERT_TRUE(tree.has_value());
    Dictionary dictionary;
    dictionary.LoadXml(*tree);
    EXPECT_EQ(dictionary.LanguageCodes(), (std::vector<String>{"pt-PT", "es-ES"}));
    EXPECT_EQ(dictionary.NativeCount(), 4u);
    EXPECT_STREQ(dictionary.TranslateTo("Close\adoor", "pt-pt"), "Fecho");
    EXPECT_STREQ(dictionary.TranslateTo("a\tb", "es-ES"), "x\ny");
    EXPECT_STREQ(dictionary.TranslateTo("a\tb", "pt-PT"), "a\tb");
    // The expected text goes through the same conversion, so the check does not depend on which
    // code page the program uses.
    EXPECT_EQ(String(dictionary.TranslateTo("Language", "pt-PT")), Utf8ToProgram("L\xC3\xADngua"));
}

TEST(DictionaryFile, TheInstalledDictionaryHasEveryLanguageItNames) {
    const char* config = std::getenv("ORVANTO_CONFIG_DIR");
    // The variable must be set for this test; building a std::string from a null pointer is
    // undefined.
    ASSERT_NE(config, nullptr);
    Dictionary dictionary;
    ASSERT_TRUE(dictionary.LoadFile((std::string(config) + "/orvtsc00.dic").c_str()));
    std::vector<String> codes = dictionary.LanguageCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], "en-GB");
    // Getting the key itself back would mean that the language has no entry for its own name.
    for (const String& code : codes)
        EXPECT_STRNE(dictionary.TranslateTo("[native name]", code.View()), "[native name]") << code.CStr();
    EXPECT_FALSE(dictionary.LoadFile("/nonexistent/orvtsc00.dic"));
    // A failed load leaves the dictionary empty and does not keep the entries loaded before.
    EXPECT_EQ(dictionary.NativeCount(), 0u);
}

}  // namespace
