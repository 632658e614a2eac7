#pragma once
// DocTemplate: the header and footer lines of one printed document type, as the installer wrote them
// in the template language. Certified sites print only templates whose signature is valid and whose
// fields are all present; the checks below decide that.
#include <cstdint>
#include <vector>

#include "foundation/text/string.h"
#include "foundation/text/string_list.h"

// CountryFlags bit of the sites whose documents are certified: signed templates, required fields.
inline constexpr uint32_t kCountryCertifiedDocuments = 0x400;

// Template document types (the type byte of a template key).
enum TemplateType : int {
    kTemplateCheck = 0,
    kTemplateReceipt = 1,
    kTemplateInvoice = 2,
    kTemplateClientValidation = 3,
    kTemplateRequest = 4,
    kTemplateConfirmation = 5,
    kTemplateDailyReport = 6,
    kTemplatePoints = 7,
    kTemplateExternalSale = 8,
    kTemplateMealTicket = 9,
    kTemplateReportHeader = 10,
    kTemplateRefund = 11,
    kTemplateTransfer = 12,
    kTemplateSimpleInvoice = 13,
    kTemplateCancellation = 14,
    kTemplateWithdrawal = 15,
    kTemplateCashboxDifference = 16,
    kTemplateTableTotals = 17,
    kTemplateOpenTables = 18,
    kTemplateAuthorization = 19,
};
inline constexpr int kTemplateTypeCount = 20;

// A template key: type << 8 | index (index 0-255).
constexpr int TemplateKey(int type, int index) { return (type << 8) | (index & 0xFF); }

struct DocTemplate {
    // Base64 of the HMAC of the signed text: at most 28 characters, empty when unsigned.
    String signature;
    int32_t key = 0;
    std::vector<String> header;
    std::vector<String> footer;
    int32_t copies = 1;
    // 0 as delivered; imported and edited templates count up.
    int32_t revision = 0;

    int Type() const { return (key >> 8) & 0xFF; }
    int Index() const { return key & 0xFF; }
    const std::vector<String>& Section(bool footer_section) const { return footer_section ? footer : header; }

    // Hands key, copies, signature and the lines to target (which is emptied first and gets revision
    // 1); this template is left empty.
    void MoveInto(DocTemplate& target);

    // The text that the signature covers (UTF-8): the template as a single "doc" with its index, or
    // index 0 when with_index is false, and copies 1.
    String SignedText(bool with_index) const;
    // Base64 of the HMAC-SHA-1 of SignedText under the template integrity key.
    String ComputeSignature(bool with_index) const;
    bool IsSignatureValid(bool with_index) const;
};

// The name shown to the user: the translated type name, with " %d" of index + 1 when the index is
// not 0 ("Invoice 2").
String TemplateName(int key);
// The untranslated name of a type ("" for a type without name).
const char* TemplateTypeName(int type);

// True when the template may be printed as it stands: always on a site without certified documents
// and for types that need no signature; else a valid signature under its index, or under index 0.
bool CheckTemplateSignature(const DocTemplate& doc_template);

// Whether the header (or footer) holds the field code as "\" + code, or a FLAG tag with that ID.
bool TemplateHasField(const DocTemplate& doc_template, const char* code, bool footer_section);

// The required and forbidden field check of certified types. True when it passes. With messages,
// the list is cleared and gets one line per failure; without, the check stops at the first failure.
bool CheckTemplateFields(const DocTemplate& doc_template, StringList* messages = nullptr);

// How many times the field check has run (a figure for tests and benchmarks).
uint64_t TemplateFieldCheckCount();
