/*
 * Turns the records of the parameter table into one set of program-wide values and passes them on
 * to the money settings, the screen, the language and the document templates. A refresh works on a
 * copy, fills it from the general records and this terminal's own, and stores it before the screen
 * and template hooks run, so that they find the new values in place. Hooks are connected from
 * outside, and an empty one is skipped. A second listener serves the key-function table: it stores
 * the drawer key, then calls the rebuild.
 */
#include "data/params/applied_parameters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"

namespace {

// A static inside the function exists from the first call on, so hooks can be connected even
// during another file's static initialisation.
ParameterHooks& Hooks() {
    static ParameterHooks hooks;
    return hooks;
}

std::function<void()>& KeyMapRebuild() {
    static std::function<void()> rebuild;
    return rebuild;
}

int drawer_key = 0;

// The field may be filled to its end without a closing zero, hence strnlen. The view points into
// record and must not outlive it.
std::string_view TextOf(const ParamRecord& record) {
    return {record.dscr, strnlen(record.dscr, sizeof record.dscr)};
}

// Takes the records with codigo 0. Some codes carry their value in valor, others as text in dscr;
// a code not listed here is ignored.
void ApplyGeneral(AppliedParameters& p, std::string_view code, const ParamRecord& record) {
    if (code == "SMARTC")
        p.remembered_values = record.valor != 0;
    else if (code == "CFOCUS")
        p.focus_animation = record.valor != 0;
    else if (code == "RESPAU")
        p.bar_code_request_value = TextAsNumber(TextOf(record));
    else if (code == "TIMIMP")
        p.import_interval_seconds = TextAsNumber(TextOf(record));
    else if (code == "MAINLG")
        p.language = String(TextOf(record));
    else if (code == "BASCUR")
        p.base_currency = record.valor;
    else if (code == "EURACT")
        p.euro_flag = record.valor == 0 ? 1 : 0;
    else if (code == "FCEURO")
        p.euro_factor = String(TextOf(record)).ToDouble();
    else if (code == "RND4DG")
        p.four_decimals = record.valor != 0;
    else if (code == "DISYNC")
        p.data_integration_option = TextAsNumber(TextOf(record));
}

void ApplyOwn(AppliedParameters& p, std::string_view code, const ParamRecord& record) {
    if (code == "CORBOT")
        p.button_colour = TextAsNumber(TextOf(record));
    else if (code == "CORBT2")
        p.button_colour2 = TextAsNumber(TextOf(record));
    else if (code == "CORJAN")
        p.window_colour = TextAsNumber(TextOf(record));
    else if (code == "CORFND")
        p.background_colour = TextAsNumber(TextOf(record));
    else if (code == "SCRNUM")
        p.screen_number = record.valor;
    else if (code == "MANUTC")
        p.maintenance_mode = record.valor != 0;
    else if (code == "RES860")
        p.resolution_option = record.valor;
    else if (code == "UPDNMD")
        p.upside_down = record.valor;
    else if (code == "TILT90")
        p.tilt90 = record.valor;
    else if (code == "SCRSVR")
        p.screen_saver_seconds = record.valor * 60;
    else if (code == "VDSCRS")
        p.video_screen_saver = record.valor != 0;
    else if (code.starts_with("CARD") && code.size() > 4) {
        // Only "CARD" and a number 0..99 names a card format.
        const std::string_view digits = code.substr(4);
        // "CARD7" gives 7 and "CARD12" gives 12, while "CARD1A" meets a letter and leaves the
        // function without adding anything.
        int n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return;
            n = n * 10 + (c - '0');
        }
        if (n <= 99 && p.card_formats.size() < AppliedParameters::kMaxCardFormats)
            p.card_formats.push_back(n);
    }
}

}  // namespace

AppliedParameters& CurrentParameters() {
    static AppliedParameters parameters;
    return parameters;
}

void SetParameterHooks(ParameterHooks hooks) { Hooks() = std::move(hooks); }

void ApplyParameters() {
    AppliedParameters& current = CurrentParameters();
    // Copied before anything changes, because the screen hook is given the old values beside the
    // new ones.
    const AppliedParameters before = current;
    AppliedParameters next = current;
    // The values set here return to a default at each refresh, so deleting their record takes
    // effect; the others, such as the button colour, keep their last value. The card formats must
    // be emptied because ApplyOwn appends to them, and each refresh would list them again.
    next.remembered_values = true;
    next.focus_animation = false;
    next.bar_code_request_value = 0;
    next.maintenance_mode = false;
    next.card_formats.clear();
    next.language = "en-GB";
    next.screen_number = 1;
    next.resolution_option = -1;

    if (const Table* table = ParamTable()) {
        for (const RecordRef& ref : table->Records()) {
            ParamRecord record;
            // Copying into a local record lets the fields be read whatever the alignment of the
            // table's bytes.
            std::memcpy(static_cast<void*>(&record), ref.Bytes(), sizeof record);
            const std::string_view code(record.tipo, strnlen(record.tipo, sizeof record.tipo));
            if (record.codigo == 0)
                ApplyGeneral(next, code, record);
            else if (record.codigo == ThisTerminal.number)
                ApplyOwn(next, code, record);
        }
    }

    MoneySettings& money = CurrentMoneySettings();
    money.four_decimals = next.four_decimals;
    money.exchange_rate = next.euro_factor;
    // The first application always sets the currency. Later ones do so only while euro_flag is 0,
    // which an EURACT value other than 0 gives; with flag 1 the currency in use survives the
    // refresh.
    if (!next.currency_chosen || next.euro_flag == 0) {
        money.current_currency = next.base_currency;
        next.currency_chosen = true;
    }
    current = next;

    const ParameterHooks& hooks = Hooks();
    // An unconnected graphics_up counts as a screen that is not running. The screen hook is then
    // left out, but the language and the templates are still applied.
    const bool graphics_up = hooks.graphics_up && hooks.graphics_up();
    if (graphics_up && hooks.screen) hooks.screen(before, current);
    // A language that the dictionary lacks leaves the interface in the one it has.
    SetLanguage(current.language.View(), graphics_up);
    if (hooks.templates) hooks.templates(current.language);
}

void ApplyKeyFunctions() {
    // Stored before the rebuild, so that the rebuild can already read the new drawer key.
    drawer_key = KeyForFunction(13);
    if (KeyMapRebuild()) KeyMapRebuild()();
}

int DrawerKey() { return drawer_key; }

void SetKeyMapRebuild(std::function<void()> rebuild) { KeyMapRebuild() = std::move(rebuild); }
