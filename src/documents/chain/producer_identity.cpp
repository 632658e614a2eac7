/*
 * Reads the producer's identity from the settings, with a fixed default for each value that is
 * empty.
 */
#include "documents/chain/producer_identity.h"

#include <algorithm>

#include "foundation/settings/program_settings.h"

namespace {

String SettingOr(const char* key, const char* fallback) {
    String value = ProgramSettings.GetText("%s", key);
    return value.IsEmpty() ? String(fallback) : value;
}

}  // namespace

String ProducerTaxNumber() { return SettingOr("ProductCompanyTaxID", "999999990"); }

String SoftwareCertificateNumber() { return SettingOr("SoftwareCertificateNumber", "0"); }

String ProductId() {
    String value = SettingOr("ProductID", "Orvanto/Orvanto developers");
    const std::string_view text = value.View();
    // A text such as "A/B/C" has two separators, so the whole setting is replaced by the default,
    // not cut.
    if (std::count(text.begin(), text.end(), '/') != 1) return String("Orvanto/Orvanto developers");
    return value;
}
