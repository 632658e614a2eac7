#pragma once
// The program-wide values that parameters set, and their refresh. ApplyParameters is the change
// listener of the parameter table: it runs after the table is loaded and after every change, reads
// the general records and those of this terminal, and leaves each value that has no record as the
// previous application left it (unless the value has a default of its own, below).
#include <functional>
#include <vector>

#include "foundation/text/string.h"

// A colour, screen or currency value changed by an application reaches the screen through
// ParameterHooks.
struct AppliedParameters {
    static constexpr int kMaxCardFormats = 100;

    bool remembered_values = true;    // "SMARTC", default on
    bool focus_animation = false;     // "CFOCUS"
    int bar_code_request_value = 0;   // "RESPAU", text as number
    int import_interval_seconds = 0;  // "TIMIMP", text as number; 0 every 5 s, scheduled files only
    String language = "en-GB";        // "MAINLG"
    int base_currency = 0;            // "BASCUR"
    int euro_flag = 0;                // "EURACT": 1 when its value is 0
    double euro_factor = 200.482;     // "FCEURO", text as floating number
    bool four_decimals = false;       // "RND4DG"
    int data_integration_option = 0;  // "DISYNC", text as number
    int button_colour = -1;           // this terminal's "CORBOT"; -1 is no override
    int button_colour2 = -1;          // "CORBT2"
    int window_colour = -1;           // "CORJAN"
    int background_colour = -1;       // "CORFND"
    int screen_number = 1;            // "SCRNUM"
    bool maintenance_mode = false;    // "MANUTC" (the access checks read it)
    int resolution_option = -1;       // "RES860"
    int upside_down = 0;              // "UPDNMD", unchanged when missing
    int tilt90 = 0;                   // "TILT90", unchanged when missing
    int screen_saver_seconds = 0;     // "SCRSVR" in minutes, kept in seconds
    bool video_screen_saver = false;  // "VDSCRS"
    std::vector<int> card_formats;    // this terminal's "CARD<n>", n 0..99, at most 100, table order
    bool currency_chosen = false;     // set once a currency is in use
};

// The values as last applied.
AppliedParameters& CurrentParameters();

// What an application asks of the layers above: the screen (calibration, reconfiguration, assets,
// redraw, toolbar buttons) is given the values before and after; the document templates are loaded
// for the language. The ui and document modules connect them; graphics_up says whether the screen
// is running, which also makes the language switch redraw.
struct ParameterHooks {
    std::function<bool()> graphics_up;
    std::function<void(const AppliedParameters& before, const AppliedParameters& after)> screen;
    std::function<void(const String& language)> templates;
};
void SetParameterHooks(ParameterHooks hooks);

// Re-reads every parameter into CurrentParameters (and the money settings), then the screen and
// the language, as described above.
void ApplyParameters();

// The change listener of the key-function table: stores KeyForFunction(13) as the drawer key and
// asks the key map to be rebuilt (the ui connects the rebuild).
void ApplyKeyFunctions();
// Key code of the function-13 (drawer) key, 0 for none; the global key handler reads it.
int DrawerKey();
void SetKeyMapRebuild(std::function<void()> rebuild);
