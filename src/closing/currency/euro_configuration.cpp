/*
 * Reads and writes the changeover's settings as an editable configuration, and checks the document
 * file it names. The settings live in the general parameter records, the same codes that the
 * changeover reads when it runs. Some are read back as integers and others as text, so each must
 * be stored in the form its reader takes. FromParameters fills the object, and Store or StorePrice
 * writes it back in a single table edit.
 */
#include "closing/currency/euro_configuration.h"

#include <cstdlib>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "documents/templates/template_files.h"
#include "documents/templates/template_store.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_replacement.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"

namespace {

String Code(const char* format, int a) { return String::Format(format, a); }
String Code(const char* format, int a, int b) { return String::Format(format, a, b); }

// The fallback is for a code with no record. A record stored blank comes back as an empty text, so
// a setting that was cleared on purpose does not return to its default.
String StoredText(const String& code, const char* fallback) {
    const Table* params = ParamTable();
    const bool stored = params && params->ExistsWhere({{"codigo", 0}, {"tipo", code}});
    return stored ? GetParamText(code.View()).Trim() : String(fallback);
}

// The general record of code with its text and integer.
void Put(Table& working, const String& code, const String& text, int value) {
    ParamRecord record{};
    // Starts from the stored record so that fields not set below keep their values; a new code
    // starts from zeros.
    if (const auto stored = working.GetWhere<ParamRecord>({{"codigo", 0}, {"tipo", code}})) record = *stored;
    record.codigo = 0;
    SetFixedText(record.tipo, code.View());
    SetFixedText(record.dscr, text.View());
    record.valor = value;
    (void)working.Put(&record, true);
}

// An integer parameter: the integer is what its readers take; the text says the same.
void PutInt(Table& working, const String& code, int value) {
    Put(working, code, String::FromInt(value), value);
}

// Everything that write puts is committed together. Without a parameter table write is not called
// and nothing is stored.
template <typename Write>
void EditParameters(Write write) {
    Table* params = ParamTable();
    if (!params) return;
    params->BeginEdit();
    write(params->Working());
    params->Commit();
}

void PutPrice(Table& working, const EuroConfiguration& configuration, int level) {
    PutInt(working, Code("EURPV%d", level), configuration.price_source[level]);
    PutInt(working, Code("EURPT%d", level), configuration.price_converted[level] ? 1 : 0);
}

}  // namespace

EuroConfiguration EuroConfiguration::FromParameters() {
    EuroConfiguration configuration;
    // A missing date and one that cannot be parsed both give the default day.
    configuration.execution_day =
        ParseDateSlashed(StoredText("EURDAT", "01/01/2002").View()).value_or(DateToDay(2002, 1, 1));
    configuration.base_currency = GetParamInt("BASCUR", 0);
    configuration.base_only = GetParamInt("EURACT", 0) != 0;
    configuration.document_file = StoredText("EURFCD", "");
    configuration.default_unit = std::atof(StoredText("EURRV0", "0.01").CStr());
    configuration.method = GetParamInt("EURRND", 0);
    for (int i = 0; i < static_cast<int>(configuration.ranges.size()); ++i) {
        Range& range = configuration.ranges[i];
        // Bounds and unit stay as text, so a range that was never filled in shows as blank and not
        // as 0.
        range.lower = StoredText(Code("EURP%d%d", i, 0), "");
        range.upper = StoredText(Code("EURP%d%d", i, 1), "");
        range.unit = StoredText(Code("EURP%d%d", i, 2), "");
    }
    for (int n = 1; n <= kEuroPriceLevels; ++n) {
        const int source = GetParamInt(Code("EURPV%d", n).View(), n);
        // The same rule as at the changeover: a source outside 1..5 means the level itself, so the
        // screen shows what the conversion will use.
        configuration.price_source[n] = source >= 1 && source <= kEuroPriceLevels ? source : n;
        configuration.price_converted[n] = GetParamInt(Code("EURPT%d", n).View(), 1) == 1;
    }
    return configuration;
}

void EuroConfiguration::Store() const {
    EditParameters([this](Table& working) {
        PutInt(working, "EURRND", method);
        PutInt(working, "BASCUR", base_currency);
        PutInt(working, "EURACT", base_only ? 1 : 0);
        // Kept as text because the conversion reads it as a decimal number; the integer stays 0.
        // Two decimals are enough, as the conversion never uses a unit finer than 0.01.
        Put(working, "EURRV0", String::Format("%.2f", default_unit), 0);
        Put(working, "EURFCD", document_file, 0);
        const PackedDate date = DayToDate(execution_day);
        // Day first, with leading zeros, in the slashed form that is parsed again when the
        // changeover tests its date.
        Put(working, "EURDAT", String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year()), 0);
        for (int i = 0; i < static_cast<int>(ranges.size()); ++i) {
            const Range& range = ranges[i];
            // A range that is not complete is not written, so its three records keep what they
            // held before.
            if (!range.Complete()) continue;
            Put(working, Code("EURP%d%d", i, 0), range.lower, 0);
            Put(working, Code("EURP%d%d", i, 1), range.upper, 0);
            Put(working, Code("EURP%d%d", i, 2), range.unit, 0);
        }
        for (int n = 1; n <= kEuroPriceLevels; ++n) PutPrice(working, *this, n);
    });
}

void EuroConfiguration::StorePrice(int level) const {
    // Levels count from 1; any other value is ignored before it can index the price arrays.
    if (level < 1 || level > kEuroPriceLevels) return;
    // Writes only this level's source and conversion flag; other changes held in the object stay
    // unsaved until Store.
    EditParameters([&](Table& working) { PutPrice(working, *this, level); });
}

DocumentFileCheck CheckDocumentConfigurationFile(const String& name,
                                                 const std::function<bool(const char* question)>& ask) {
    if (name.IsEmpty()) return DocumentFileCheck::NoFile;
    // Tested before the name becomes part of a path under config\.
    if (!IsPlainTemplateFileName(name)) return DocumentFileCheck::Invalid;
    const String path = String::Format("config\\%s", name.CStr());
    // An existing file is accepted as it is: the question is not asked and nothing is copied over
    // it.
    if (FileExists(path.CStr())) return DocumentFileCheck::Exists;
    const String question = TranslateFormat(
        "The file %s does not exist. Do you want to create a new one with that name with the current "
        "configuration?",
        name.CStr());
    // ask must hold a function, since calling an empty one throws.
    if (!ask(question.CStr())) return DocumentFileCheck::Declined;
    // The new file starts as a copy of the current language's templates, to be adapted before the
    // changeover installs it. A failed copy is reported as Invalid, like a bad name.
    return CopyFile(TemplateFilePath(CurrentTemplateLanguage()).CStr(), path.CStr())
               ? DocumentFileCheck::Created
               : DocumentFileCheck::Invalid;
}
