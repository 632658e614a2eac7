/*
 * Checks document templates through their life: signing, the check for required and forbidden
 * fields, loading, export, import and saving per language. Most tests run in a temporary site with
 * the certified-documents flag set, because signatures and field rules count only under that flag.
 * They share the global CountryFlags and the LoadedTemplates list, and several clear the flag at
 * the end to show that the same template then passes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "documents/templates/doc_template.h"
#include "documents/templates/invalid_layouts_dialog.h"
#include "documents/templates/template_editor_dialog.h"
#include "documents/templates/template_files.h"
#include "documents/templates/template_fixture.h"
#include "documents/templates/template_store.h"
#include "documents/templates/template_xml.h"
#include "foundation/translation/translate.h"

namespace {
// The template is unsigned and lacks many required fields, so under certification it fails until a
// test signs it.
DocTemplate Invoice(int index) {
    DocTemplate doc;
    doc.key = TemplateKey(kTemplateInvoice, index);
    doc.header = {"\\no", "   Invoice \\nd  \\dt"};
    doc.footer = {"Total \\vt", ""};
    return doc;
}

// Sets the flag after the base set-up and before each test, so a test that clears it does not
// affect the next one.
class Certified : public TemplateSite {
  protected:
    void SetUp() override {
        TemplateSite::SetUp();
        CountryFlags = kCountryCertifiedDocuments;
    }
};

TEST_F(Certified, SignatureFollowsLinesTypeAndIndexButNotCopies) {
    DocTemplate signed_as_first = Invoice(0);
    signed_as_first.signature = signed_as_first.ComputeSignature(true);
    EXPECT_EQ(signed_as_first.signature.Length(), 28);

    // A signature made at index 0 holds when the template moves to another index, and the number
    // of copies is not part of what is signed.
    DocTemplate moved = signed_as_first;
    moved.key = TemplateKey(kTemplateInvoice, 1);  // signed as index 0: valid under any index
    EXPECT_TRUE(CheckTemplateSignature(moved));
    moved.copies = 3;
    EXPECT_TRUE(CheckTemplateSignature(moved));

    // A signature made at index 1 is tied to that index: it passes there and fails at 2.
    DocTemplate second = Invoice(1);
    second.signature = second.ComputeSignature(true);
    EXPECT_TRUE(CheckTemplateSignature(second));
    second.key = TemplateKey(kTemplateInvoice, 2);
    EXPECT_FALSE(CheckTemplateSignature(second));

    DocTemplate edited = signed_as_first;
    // Changing an empty footer line to a single blank is enough to break the signature, so lines
    // must be stored exactly as they were signed.
    edited.footer[1] = " ";
    EXPECT_FALSE(CheckTemplateSignature(edited));
    DocTemplate retyped = signed_as_first;
    retyped.key = TemplateKey(kTemplateReceipt, 0);
    EXPECT_FALSE(CheckTemplateSignature(retyped));

    // Request templates need no signature, so an empty one passes.
    DocTemplate unsigned_request;
    unsigned_request.key = TemplateKey(kTemplateRequest, 0);
    EXPECT_TRUE(CheckTemplateSignature(unsigned_request));
    // Without the flag even the edited template passes, since signatures are not checked.
    CountryFlags = 0;
    EXPECT_TRUE(CheckTemplateSignature(edited));
}

TEST_F(Certified, FieldCheckListsMissingAndForbiddenCodes) {
    DocTemplate simple;
    simple.key = TemplateKey(kTemplateSimpleInvoice, 0);
    // The last header line names field ol by a tag instead of a backslash code. Both spellings
    // count as the same field, and the message shows the backslash form.
    simple.header = {"\\no \\ds \\mo \\lo \\cp \\tf \\cv \\nr \\cs \\nc", "\\cl \\dc \\nd \\dt \\ho \\dn",
                     "<!TYPE=\"FLAG\" ID=\"ol\"!>"};
    simple.footer = {"\\vt \\ti"};
    StringList messages;
    EXPECT_FALSE(CheckTemplateFields(simple, &messages));
    // The missing field is listed before the forbidden one, although the first belongs to the
    // footer and the second to the header.
    ASSERT_EQ(messages.Count(), 2);
    EXPECT_EQ(messages[0], "Footer:  fld_order_references  (\\or)");
    EXPECT_EQ(messages[1], "Header:  fld_customer_name  (\\ol) - Field not allowed. Please remove it.");

    simple.header.pop_back();
    // The required or field is now given as a tag, with ID before TYPE and the type in lower case,
    // so neither attribute order nor case matters.
    simple.footer[0] = "\\vt \\ti <!ID=\"or\" TYPE=\"flag\"!>";
    EXPECT_TRUE(CheckTemplateFields(simple, &messages));
    // The list still held two messages from the first call, so the check must empty it before it
    // adds its own.
    EXPECT_EQ(messages.Count(), 0);
    simple.header[0] = "\\no";
    // The message list is optional; a caller that needs just the verdict leaves it out.
    EXPECT_FALSE(CheckTemplateFields(simple));
    CountryFlags = 0;
    EXPECT_TRUE(CheckTemplateFields(simple));
}

TEST_F(Certified, ShippedTemplatesAreSignedCompleteAndNeedNoMigration) {
    for (const char* name : {"orvtsc00.799", "deforvtsc00.799"}) {
        SCOPED_TRACE(name);
        std::string shipped = Shipped(name);
        // Both shipped files are written under the same name, so the second pass loads over the
        // first and the count must still be one template per type.
        TempFolder::Write("config/orvtsc00.799", shipped);
        LoadTemplateFile(LoadedTemplates(), "config\\orvtsc00.799", TemplateListRole::Loaded, "en-GB");
        // Loading may migrate a file and write it back, so the bytes on disk are compared with
        // what was put there.
        EXPECT_EQ(TempFolder::Read("config/orvtsc00.799"), shipped) << "migration rewrote the file";
        EXPECT_EQ(LoadedTemplates().Count(), kTemplateTypeCount);
        for (const DocTemplate& doc : LoadedTemplates().Items()) {
            StringList messages;
            EXPECT_TRUE(CheckTemplateSignature(doc)) << TemplateName(doc.key).CStr();
            EXPECT_TRUE(CheckTemplateFields(doc, &messages))
                << TemplateName(doc.key).CStr() << ": " << messages.Join("; ").CStr();
            for (const std::vector<String>* lines : {&doc.header, &doc.footer})
                for (const String& line : *lines) {
                    // A line without a backslash has no such code to expand and prints at its
                    // stored length, so it has to fit 40 columns. Lines with codes are skipped
                    // because their printed length depends on the values.
                    if (line.Find("\\") < 0) {
                        EXPECT_LE(line.Length(), 40) << line.CStr();
                    }
                }
        }
    }
}

TEST_F(Certified, ExportAndImportKeepTheSignature) {
    DocTemplate second = Invoice(1);
    second.signature = second.ComputeSignature(true);
    // File names count templates from 1, so index 1 is exported as number 2.
    EXPECT_EQ(DefaultTemplateFileName(second.key), "template_Invoice_2.000");
    ASSERT_TRUE(WriteTemplateExport(second, DefaultTemplateFileName(second.key)));

    std::optional<DocTemplate> read = ReadTemplateFile("files\\documents\\template_Invoice_2.000");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->key, second.key);
    EXPECT_EQ(read->header, second.header);
    EXPECT_EQ(read->footer, second.footer);
    EXPECT_TRUE(CheckTemplateSignature(*read));

    std::string text = TempFolder::Read("files/documents/template_Invoice_2.000");
    // Cuts the file at the marker that introduces the signature. The rest still reads as a
    // template, but with an empty signature, which the check refuses.
    TempFolder::Write("files/documents/bare.000", text.substr(0, text.find("\r\n##HASH##")));
    read = ReadTemplateFile("files\\documents\\bare.000");
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->signature.IsEmpty());
    EXPECT_FALSE(CheckTemplateSignature(*read));
    // A file that does not exist and one whose XML is left unclosed both give no template, not an
    // empty one.
    EXPECT_FALSE(ReadTemplateFile("files\\documents\\missing.000"));
    TempFolder::Write("files/documents/broken.000", "<doc_templates><doc>");
    EXPECT_FALSE(ReadTemplateFile("files\\documents\\broken.000"));
}

// The first template of a type has no number in its name; the second is called 2.
TEST(TemplateNames, TypeAndIndex) {
    EXPECT_EQ(TemplateName(TemplateKey(kTemplateInvoice, 1)), "Invoice 2");
    EXPECT_EQ(TemplateName(TemplateKey(kTemplateReceipt, 0)), "Receipt");
    EXPECT_EQ(TemplateName(TemplateKey(kTemplateAuthorization, 0)), "Entity's Authorization");
}
}  // namespace

namespace {
TEST_F(Certified, FieldMessagesAreTranslatedByTheShippedDictionary) {
    // Without a dictionary the messages show raw names such as fld_customer_name. The file has to
    // be in place before LoadDictionary is called.
    TempFolder::Write("config/orvtsc00.dic", Shipped("orvtsc00.dic"));
    LoadDictionary();
    DocTemplate refund;
    refund.key = TemplateKey(kTemplateRefund, 0);
    StringList messages;
    EXPECT_FALSE(CheckTemplateFields(refund, &messages));
    // Header fields are listed before footer fields, so the first and last messages show both ends
    // of the list.
    EXPECT_EQ(messages.Get(0), "Header:  Company name  (\\no)");
    EXPECT_EQ(messages.Get(messages.Count() - 1), "Footer:  Tax table  (\\ti)");
    std::remove("config/orvtsc00.dic");
    LoadDictionary();  // back to no dictionary for the other tests
}
}  // namespace

namespace {
TEST_F(Certified, InvalidLayoutsListFailingTemplatesWithTheirFields) {
    TemplateList list;
    DocTemplate bad = Invoice(1);
    // This one lacks the same fields as the bad template but is signed, and it must not be listed.
    // The signature decides which templates appear, and the field check supplies the lines under
    // them.
    DocTemplate fine = Invoice(0);
    fine.signature = fine.ComputeSignature(true);
    DocTemplate request;
    request.key = TemplateKey(kTemplateRequest, 0);
    for (const DocTemplate& doc : {bad, fine, request}) list.Add(doc);
    list.Sort();
    std::vector<String> lines = InvalidLayoutLines(list);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Invoice 2");
    EXPECT_EQ(lines[1], "  Header:  fld_license_fiscal_name  (\\ds)");
    // Just the template names start without blanks, so this also proves that no second template
    // was listed.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(lines[i].StartsWith("  ")) << lines[i].CStr();
    CountryFlags = 0;
    EXPECT_TRUE(InvalidLayoutLines(list).empty());
}
}  // namespace

namespace {
// Type 19 has two indexes but is offered once; the index is a separate choice with its own count
// for each type.
TEST(TemplateEditor, NewTemplatesOfferTheirTypesAndIndexes) {
    std::vector<int> types = NewTemplateTypes();
    for (int excluded : {3, 5, 7, 8, 9}) EXPECT_EQ(std::count(types.begin(), types.end(), excluded), 0);
    EXPECT_EQ(std::count(types.begin(), types.end(), 19), 1);
    EXPECT_EQ(TemplateIndexCount(19), 2);
    EXPECT_EQ(TemplateIndexCount(2), 9);
    EXPECT_EQ(TemplateIndexCount(6), 1);
}
}  // namespace

namespace {
TEST_F(Certified, ExportNamesStayInsideTheTemplateFolder) {
    DocTemplate doc = Invoice(0);
    // A name must be a plain file name: either kind of slash or an empty name is refused. Exports
    // go to files/documents, so the first name would otherwise have landed in files/escape.000,
    // which is looked for below.
    for (const char* name : {"../escape.000", "..\\escape.000", "sub/x.000", ""})
        EXPECT_FALSE(WriteTemplateExport(doc, name)) << name;
    EXPECT_FALSE(TempFolder::Exists("files/escape.000"));
    EXPECT_TRUE(WriteTemplateExport(doc, "mine.000"));
}

TEST_F(Certified, AppliedTemplatesAreSavedInTheirLanguageFile) {
    DocTemplate doc = Invoice(0);
    doc.copies = 2;
    // The edited template is passed through a tree and loaded as defaults, then ApplyTemplates has
    // to write the list to the file of that language.
    XmlNode tree(kTemplateRootName);
    AppendTemplateDoc(tree, doc, TemplateDocParts::Full);
    LoadTemplateTree(LoadedTemplates(), tree, TemplateListRole::Defaults, "en-GB", "");
    ApplyTemplates("en-GB");
    // Reads into a separate list, so the comparison is with what reached the disk and not with the
    // list in memory.
    TemplateList reread;
    LoadTemplateFile(reread, "config\\orvtsc00.799", TemplateListRole::Defaults, "en-GB");
    // Ends the test if the template is absent, because the lines below use the pointer without a
    // check.
    ASSERT_NE(reread.Find(doc.key), nullptr);
    EXPECT_EQ(reread.Find(doc.key)->copies, 2);
    EXPECT_EQ(reread.Find(doc.key)->header, LoadedTemplates().Find(doc.key)->header);
    EXPECT_EQ(reread.Count(), LoadedTemplates().Count());
}
}  // namespace
