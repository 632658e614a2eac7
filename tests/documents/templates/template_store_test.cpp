#include <gtest/gtest.h>

#include "documents/templates/template_fixture.h"
#include "documents/templates/template_store.h"
#include "documents/templates/template_xml.h"

namespace {
using TemplateLoading = TemplateSite;

// A template file with the given templates, written as the program writes it.
void WriteSet(const std::vector<DocTemplate>& docs, const char* path = "config\\orvtsc00.799") {
    TemplateList list;
    for (const DocTemplate& doc : docs) list.Add(doc);
    ASSERT_TRUE(SaveTemplateFile(list, path));
}

DocTemplate Doc(int type, int index, std::vector<String> header, std::vector<String> footer = {}) {
    DocTemplate doc;
    doc.key = TemplateKey(type, index);
    doc.header = std::move(header);
    doc.footer = std::move(footer);
    return doc;
}

void Load(TemplateListRole role = TemplateListRole::Loaded, const char* path = "config\\orvtsc00.799") {
    LoadTemplateFile(role == TemplateListRole::Loaded ? LoadedTemplates() : DefaultTemplates(), path, role,
                     "en-GB");
}

TEST_F(TemplateLoading, UnreadableFileIsLeftByteForByte) {
    std::string shipped = Shipped("orvtsc00.799");
    for (const std::string& damaged :
         {shipped.substr(0, shipped.size() / 2), std::string("\x01\x02 not a template\r\n[FIM]\r\n"),
          std::string("; only a comment\r\nline without end\r\n")}) {
        TempFolder::Write("config/orvtsc00.799", damaged);
        Load();
        EXPECT_EQ(TempFolder::Read("config/orvtsc00.799"), damaged);
        EXPECT_EQ(LoadedTemplates().Count(), 0);
    }
}

TEST_F(TemplateLoading, LegacyFileBecomesXmlWithItsKeys) {
    TempFolder::Write("config/orvtsc00.799",
                      "; check\r\n"
                      " +Check \\nd\r\n[FIM]\r\n +\\vt\r\n[FIM]\r\n"
                      "[FIM]\r\n[FIM]\r\n"  // position 0x100 without lines
                      " -Invoice\r\n[FIM]\r\n[FIM]\r\n"
                      "[END-OF-FILE]\r\n");
    Load();
    ASSERT_NE(LoadedTemplates().Find(0x000), nullptr);
    EXPECT_EQ(LoadedTemplates().Find(0x000)->header, std::vector<String>{"Check \\nd"});
    EXPECT_EQ(LoadedTemplates().Find(0x000)->footer, std::vector<String>{"\\vt"});
    EXPECT_EQ(LoadedTemplates().Find(0x100), nullptr);
    ASSERT_NE(LoadedTemplates().Find(0x200), nullptr);
    EXPECT_EQ(LoadedTemplates().Find(0x200)->header, std::vector<String>{"Invoice"});
    std::optional<XmlNode> saved = XmlNode::LoadFile("config\\orvtsc00.799");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->Find("doc"));
}

TEST_F(TemplateLoading, MigrationAddsWhatOlderSetsLack) {
    WriteSet({Doc(kTemplateReceipt, 0, {"\\no", "Client \\ol", "\\mc", "Receipt \\nd"}),
              Doc(kTemplateInvoice, 0, {"Invoice \\nd \\dt"})});
    Load();
    const TemplateList& list = LoadedTemplates();
    ASSERT_NE(list.Find(0x0B00), nullptr);  // the built-in refund
    ASSERT_NE(list.Find(0x0D00), nullptr);
    EXPECT_EQ(list.Find(0x0D00)->header, (std::vector<String>{"\\no", "\\dc \\nd"}));
    ASSERT_NE(list.Find(0x0E00), nullptr);  // a cancellation copied from the refund
    EXPECT_EQ(list.Find(0x0E00)->header.back(), "Talao de Devolucao \\nd  \\dt");
    EXPECT_EQ(list.Find(0x0B00)->header.back(), "\\dc \\nd  \\dt");
    EXPECT_EQ(list.Find(0x0200)->header[0], "\\dc \\nd \\dt");
    EXPECT_EQ(list.Find(0x0100)->header.back(), "Receipt \\nd");

    // What was saved loads again without change.
    std::string saved = TempFolder::Read("config/orvtsc00.799");
    Load();
    EXPECT_EQ(TempFolder::Read("config/orvtsc00.799"), saved);
}

TEST_F(TemplateLoading, SetWithSimpleInvoiceKeepsItsLinesAndDefaultsAreNeverWritten) {
    std::vector<DocTemplate> set = {Doc(kTemplateReceipt, 0, {"Receipt \\nd"}),
                                    Doc(kTemplateSimpleInvoice, 0, {"Simple \\nd"}),
                                    Doc(kTemplateAuthorization, 0, {"Authorised"})};
    WriteSet(set, "config\\deforvtsc00.799");
    std::string defaults = TempFolder::Read("config/deforvtsc00.799");
    Load(TemplateListRole::Defaults, "config\\deforvtsc00.799");
    EXPECT_EQ(TempFolder::Read("config/deforvtsc00.799"), defaults);
    EXPECT_NE(DefaultTemplates().Find(0x0B00), nullptr);

    WriteSet({set[0], set[1]});
    Load();
    EXPECT_EQ(LoadedTemplates().Find(0x0100)->header[0], "Receipt \\nd");
    EXPECT_EQ(LoadedTemplates().Find(0x0D00)->header[0], "Simple \\nd");
    EXPECT_EQ(LoadedTemplates().Find(0x0E00), nullptr);
    ASSERT_NE(LoadedTemplates().Find(0x1300), nullptr);  // taken from the defaults
    EXPECT_EQ(LoadedTemplates().Find(0x1300)->header[0], "Authorised");
}

TEST_F(TemplateLoading, CertifiedSitesReplaceOldPaymentReceipts) {
    CountryFlags = kCountryCertifiedDocuments;
    WriteSet({Doc(kTemplateConfirmation, 0, {"Recibo \\nd"}), Doc(kTemplateConfirmation, 1, {"Recibo 2"}),
              Doc(kTemplateSimpleInvoice, 0, {})});
    Load();
    EXPECT_EQ(LoadedTemplates().Find(0x0501), nullptr);
    ASSERT_NE(LoadedTemplates().Find(0x0500), nullptr);
    EXPECT_EQ(LoadedTemplates().Find(0x0500)->header[0], "\\b0");
}

TEST_F(TemplateLoading, CopiesAndCodesFallBackToIndexZero) {
    DocTemplate invoice = Doc(kTemplateInvoice, 0, {"\\nd"}, {"\\vd"});
    invoice.copies = 2;
    LoadedTemplates().Add(invoice);
    LoadedTemplates().Sort();
    EXPECT_EQ(TemplateCopies(0x0203), 2);
    EXPECT_TRUE(TemplateSectionHasCode("vd", 0x0203, true));
    EXPECT_FALSE(TemplateSectionHasCode("vd", 0x0203, false));
    EXPECT_FALSE(TemplateSectionHasCode("nd", 0x0300, false));
    LoadedTemplates().Find(0x0200)->copies = 0;
    EXPECT_EQ(TemplateCopies(0x0203), 1);
    EXPECT_EQ(TemplateCopies(0x0400), 1);
}

TEST_F(TemplateLoading, ReceivedSetIsLoadedAndSaved) {
    XmlNode tree(kTemplateRootName);
    AppendTemplateDoc(tree, Doc(kTemplateRefund, 0, {"Refund"}), TemplateDocParts::Full);
    AppendTemplateDoc(tree, Doc(kTemplateSimpleInvoice, 0, {"Simple"}), TemplateDocParts::Full);
    AppendTemplateDoc(tree, Doc(kTemplateAuthorization, 0, {"Authorised"}), TemplateDocParts::Full);
    tree.AddText("language", "en-GB");
    String bml = tree.ToString(XmlForm::Bml);
    std::vector<uint8_t> message = {65};
    message.insert(message.end(), bml.Data(), bml.Data() + bml.Length());
    HandleNewDocTemplates(message);
    EXPECT_EQ(LoadedTemplates().Count(), 3);
    EXPECT_EQ(CurrentTemplateLanguage(), "en-GB");
    EXPECT_FALSE(TempFolder::Exists("config/orvtsc00.799")) << "a set that needs no migration is not written";
}
}  // namespace

namespace {
TEST_F(TemplateLoading, SetWithoutReceiptsIsMigratedOnce) {
    WriteSet({Doc(kTemplateRefund, 0, {"Refund \\nd"}), Doc(kTemplateAuthorization, 0, {"Authorised"})});
    Load();
    std::string first = TempFolder::Read("config/orvtsc00.799");
    Load();
    EXPECT_EQ(TempFolder::Read("config/orvtsc00.799"), first);
    int cancellations = 0;
    for (const DocTemplate& doc : LoadedTemplates().Items())
        cancellations += doc.Type() == kTemplateCancellation;
    EXPECT_EQ(cancellations, 1);
}
}  // namespace
