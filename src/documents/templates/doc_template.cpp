/*
 * Decides whether a template may be printed on a certified site, and gives template types their
 * displayed names. One check recomputes an HMAC over a normalised XML form of the template and
 * compares it with the stored signature; the other searches the header and footer lines for
 * required and forbidden field codes. Both ask ChecksApply first, so a site without the certified
 * flag, or a type outside the certified list, passes at once. The rules are fixed tables, and the
 * only changing state is a counter of field checks.
 */
#include "documents/templates/doc_template.h"

#include <array>

#include "documents/templates/integrity_key.h"
#include "documents/templates/template_tags.h"
#include "documents/templates/template_xml.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/crypto/hmac.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"

namespace {
// Indexed by the type number, so the order must follow TemplateType. A new type needs its entry
// here, since a missing one would leave a null pointer at the end of the array.
constexpr std::array<const char*, kTemplateTypeCount> kTypeNames = {
    "Check",
    "Receipt\adoc",
    "Invoice",
    "Client Validation",
    "Request",
    "Confirmation\adoc",
    "Daily Report",
    "Points",
    "External Sale",
    "Ticket\aMeal reservation",
    "Report\aheader",
    "Refund",
    "Transfer",
    "Simple Invoice",
    "Document Cancellation",
    "Withdrawal",
    "Cashbox Difference",
    "Table Totals",
    "Open Tables",
    "Entity's Authorization",
};

// These types are the ones with a row in kFieldRules. A type listed here without a row would still
// need a signature but would pass the field check untested.
bool IsCertifiedType(int type) {
    switch (type) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 5:
        case 11:
        case 13:
        case 14:
            return true;
        default:
            return false;
    }
}

bool ChecksApply(int type) { return (CountryFlags & kCountryCertifiedDocuments) && IsCertifiedType(type); }

// One row of the field tables: the codes, separated by blanks, and their section.
struct FieldRule {
    int type;
    const char* header;
    const char* footer;
    const char* forbidden_header;
};
// At most one row per type is used, because the check returns after the first match. Type 13 is
// the one that forbids codes: the customer's tax id "cl" must be in its header, while name "ol"
// and address "mc" must not.
constexpr FieldRule kFieldRules[] = {
    {0, "no ds mo lo cp tf cv nr cs nc dc nd dt ho", "vt", ""},
    {1, "no ds mo lo cp tf cv nr cs nc cl ol mc dc nd dt ho", "vt ti", ""},
    {2, "no ds mo lo cp tf cv nr cs nc cl ol mc dc nd dt ho dn", "vt ti or", ""},
    {3, "no ds mo lo cp tf cv nr cs nc ol dc nd dt ho", "vt", ""},
    {5, "no ds mo lo cp tf cv nr cs nc cl ol dc nd dt ho", "vt", ""},
    {11, "no ds mo lo cp tf cv nr cs nc cl ol mc dc nd dt ho dn", "vt ti", ""},
    {13, "no ds mo lo cp tf cv nr cs nc cl dc nd dt ho dn", "vt ti or", "ol mc"},
    {14, "no ds mo lo cp tf cv nr cs nc cl ol mc dc nd dt ho dn", "vt ti", ""},
};

struct FieldDescription {
    const char* code;
    const char* key;
};
constexpr FieldDescription kFieldDescriptions[] = {
    {"no", "fld_license_name"},
    {"ds", "fld_license_fiscal_name"},
    {"mo", "fld_license_address"},
    {"cp", "fld_license_postal_code"},
    {"lo", "fld_license_city"},
    {"pa", "fld_license_country"},
    {"tf", "fld_license_phone"},
    {"em", "fld_license_email"},
    {"cv", "fld_license_registry_office"},
    {"nr", "fld_license_registry_office_number"},
    {"cs", "fld_license_share_capital"},
    {"nc", "fld_license_tax_id"},
    {"cl", "fld_customer_tax_id"},
    {"ol", "fld_customer_name"},
    {"mc", "fld_customer_address"},
    {"dc", "fld_document_name"},
    {"nd", "fld_document_number"},
    {"dt", "fld_document_date"},
    {"ho", "fld_document_hour"},
    {"dn", "fld_document_copy_number"},
    {"vt", "fld_total_value"},
    {"ti", "fld_tax_table"},
    {"or", "fld_order_references"},
};

// An unknown code gives "", so a code added to kFieldRules also needs a description, or its
// message shows no field name.
const char* FieldDescriptionKey(std::string_view code) {
    for (const FieldDescription& description : kFieldDescriptions)
        if (code == description.code) return description.key;
    return "";
}

uint64_t field_check_count = 0;

// Checks each blank-separated code of codes; a failure adds its message or, without messages,
// stops the check. present_fails: the codes are forbidden rather than required.
bool CheckCodes(const DocTemplate& doc_template, const char* codes, bool footer_section, bool present_fails,
                StringList* messages) {
    bool passed = true;
    for (const String& code : StringList::Split(codes, " ")) {
        // An empty code, as from an empty rule, would be searched as a lone backslash and be found
        // in any line that holds a field code.
        if (code.IsEmpty()) continue;
        bool present = TemplateHasField(doc_template, code.CStr(), footer_section);
        // One comparison serves both directions: a required code fails when present is false, a
        // forbidden one when present is true.
        if (present != present_fails) continue;
        passed = false;
        if (!messages) return false;
        const char* section = Translate(footer_section ? "Footer" : "Header");
        const char* description = Translate(FieldDescriptionKey(code.View()));
        if (present_fails)
            messages->Add(String::Format("%s:  %s  (\\%s) - %s", section, description, code.CStr(),
                                         Translate("Field not allowed. Please remove it.")));
        else
            messages->Add(String::Format("%s:  %s  (\\%s)", section, description, code.CStr()));
    }
    return passed;
}
}  // namespace

// The target must be another object, because it is emptied before the values are read from this
// one. The signature can travel unchanged, since the key and the lines it covers travel with it.
void DocTemplate::MoveInto(DocTemplate& target) {
    target = DocTemplate{};
    target.key = key;
    target.copies = copies;
    target.signature = signature;
    target.revision = 1;
    target.header = std::move(header);
    target.footer = std::move(footer);
    *this = DocTemplate{};
}

String DocTemplate::SignedText(bool with_index) const {
    XmlNode root(kTemplateRootName);
    // A fresh template keeps its default copies and revision and has no signature, so changing the
    // number of copies does not invalidate a signature. Key 0x0201 is signed as 0x0201 with the
    // index and as 0x0200 without.
    DocTemplate signed_form;
    signed_form.key = TemplateKey(Type(), with_index ? Index() : 0);
    signed_form.header = header;
    signed_form.footer = footer;
    AppendTemplateDoc(root, signed_form, TemplateDocParts::Signed);
    return ToUtf8(root.ToString(XmlForm::Xml).View());
}

String DocTemplate::ComputeSignature(bool with_index) const {
    DigestBytes<20> code = HmacSha1(SignedText(with_index).View(), TemplateIntegrityKey().View());
    // The digest is raw bytes that may include zeros, hence the explicit length. Its 20 bytes
    // become 28 Base64 characters.
    return String(code.data(), static_cast<int>(code.size())).Base64Encode();
}

// An unsigned template is refused before any HMAC is computed.
bool DocTemplate::IsSignatureValid(bool with_index) const {
    return !signature.IsEmpty() && ComputeSignature(with_index) == signature;
}

const char* TemplateTypeName(int type) {
    return type >= 0 && type < kTemplateTypeCount ? kTypeNames[type] : "";
}

String TemplateName(int key) {
    // Key 0x0201 splits into type 2 and index 1, and the index is shown counted from 1, so the
    // second invoice template reads "Invoice 2".
    int type = (key >> 8) & 0xFF;
    int index = key & 0xFF;
    String name = Translate(TemplateTypeName(type));
    if (index != 0) name.AppendFormat(" %d", index + 1);
    return name;
}

bool CheckTemplateSignature(const DocTemplate& doc_template) {
    if (!ChecksApply(doc_template.Type())) return true;
    if (doc_template.IsSignatureValid(true)) return true;
    // A signature made for index 0 also serves the type's other indexes. The type stays in the
    // signed key, so a signature cannot be carried over to another type. For index 0 both texts
    // are the same, and a second try would be pointless.
    return doc_template.Index() != 0 && doc_template.IsSignatureValid(false);
}

bool TemplateHasField(const DocTemplate& doc_template, const char* code, bool footer_section) {
    String written = String("\\") + code;
    if (written.Length() > 15) written = written.Mid(0, 15);
    for (const String& line : doc_template.Section(footer_section)) {
        if (line.Find(written.View()) >= 0) return true;
        std::string_view text = line.View();
        int at = 0;
        while (std::optional<TagSpan> tag = FindTemplateTag(text, at)) {
            // Drops the two delimiter characters at each end of the tag, leaving its attributes.
            std::string_view inside = text.substr(tag->begin + 2, tag->end - tag->begin - 4);
            std::optional<String> type = TemplateAttribute(inside, "TYPE");
            std::optional<String> id = TemplateAttribute(inside, "ID");
            if (type && id && type->EqualsNoCase("FLAG") && id->Equals(code)) return true;
            at = tag->end;
        }
    }
    return false;
}

bool CheckTemplateFields(const DocTemplate& doc_template, StringList* messages) {
    // Counted before the early return, so calls for types without checks are included.
    ++field_check_count;
    if (messages) messages->Clear();
    if (!ChecksApply(doc_template.Type())) return true;
    for (const FieldRule& rule : kFieldRules) {
        if (rule.type != doc_template.Type()) continue;
        bool passed = CheckCodes(doc_template, rule.header, false, false, messages);
        if (!passed && !messages) return false;
        // The call stands before "&& passed" so that it runs even after a header failure; the
        // other way round, the footer's messages would be lost.
        passed = CheckCodes(doc_template, rule.footer, true, false, messages) && passed;
        if (!passed && !messages) return false;
        passed = CheckCodes(doc_template, rule.forbidden_header, false, true, messages) && passed;
        return passed;
    }
    return true;
}

uint64_t TemplateFieldCheckCount() { return field_check_count; }
