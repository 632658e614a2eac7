// The Cashlogy operator menu and the driver's small files and windows: the fund file, the help
// video archive and its test player, the configuration dialog and the registry row.
#include <memory>
#include <span>

#include "cashmachines/cashlogy/cashlogy_driver.h"
#include "cashmachines/cashlogy/cashlogy_menu.h"
#include "cashmachines/dialogs/cash_choosers.h"
#include "cashmachines/dialogs/cash_wait_box.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "devices/settings/settings_form.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/translation/translate.h"
#include "integrations/plugins/obrowser.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/video_view.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The path is relative, so it resolves against the working directory of the process. Reading,
// writing and the fund dialog share this one name.
constexpr const char* kFundFile = "files//cashlogy_fund.cfg";
constexpr const char* kNoAccess = "User has no access to execute this function!";
constexpr const char* kTestMember = "63_Stacker_Collect.mq";
constexpr const char* kDefaultVideoServer = "videos.orvanto.net";
constexpr int kPageButton = 5;

// One button of the operator menu. The code is what the window's event loop returns on a press and
// what PressCashlogyMenu switches on; page is the layer the button is shown on.
struct MenuButton {
    int code;
    const char* caption;
    int left, top;
    int page;
};

// Codes 1 and 2 are missing here because the two page buttons are built apart in
// CashlogyOperatorMenu. Rows may share a position, as Replenish and Maintenance do at 19, 2, since
// they sit on different layers. A new code also needs a case in PressCashlogyMenu, which otherwise
// returns false, and one in MenuAccess if it is to need a right.
constexpr MenuButton kMenuButtons[] = {
    {3, "Replenish", 19, 2, 1},   {4, "Collect All Coins \\&\\Notes", 33, 2, 1},
    {8, "Inventory", 47, 2, 1},   {10, "Withdrawal", 19, 10, 1},
    {11, "Exchange", 33, 10, 1},  {12, "Empty Stacker", 47, 10, 1},
    {13, "End Day", 19, 18, 1},   {14, "Fund", 33, 18, 1},
    {5, "Maintenance", 19, 2, 2}, {6, "Cancel", 33, 2, 2},
    {7, "Reset", 47, 2, 2},       {9, "Init", 19, 10, 2},
};

// The access code each menu code needs; 0 none.
int MenuAccess(int code) {
    switch (code) {
        case 1:
        case 2:
            return 810;
        case 3:
            return 803;
        case 4:
            return 804;
        case 8:
            return 802;
        case 10:
            return 805;
        case 11:
            return 808;
        case 12:
            return 806;
        case 13:
            return 807;
        case 14:
            return 809;
        // Codes 5, 6, 7 and 9, the buttons of page 2, end up here: the right is asked for when the
        // page itself is opened with code 2, which needs 810.
        default:
            return 0;
    }
}

// The numbers are cast to CashlogyInventoryMode by PressCashlogyMenu, so they must match that enum
// and stay within its check for 1 to 3.
constexpr CashChoice kInventoryModes[] = {
    {"Total Inventory", 1}, {"Dispensable Inventory", 2}, {"Cassette Inventory", 3}};

// Tells a group file by its leading bytes, read as a little-endian number. The shift drops the
// first byte, so the test is that bytes 1, 2 and 3 are CA, C2 and 3A, whatever byte 0 holds.
bool HasGroupHeader(const String& bytes) {
    if (bytes.Length() < 8) return false;
    // The fourth byte is widened to unsigned before its shift, so a value of 0x80 or more cannot
    // run into the sign bit of an int.
    const uint32_t magic =
        bytes.Byte(0) | bytes.Byte(1) << 8 | bytes.Byte(2) << 16 | uint32_t{bytes.Byte(3)} << 24;
    return magic >> 8 == 0x3AC2CA;
}

// --- the registry row and the configuration dialog ---

constexpr SettingRow kCashlogyRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "Cashlogy"},
    {"AUTO_REFUND", "Automatic Refund", SettingKind::Check, 1, "0"},
    {"SBC", "Use SBC (POS1500X only)", SettingKind::Check, 1, "0"},
    {"TIMEOUT", "Timeout (seconds)", SettingKind::Number, 6, "60"},
    {"POLL", "Poll Status Time (seconds)", SettingKind::Number, 6, "60"},
};
// The form supplies the defaults and is handed to the device type, while ConfigureCashlogy builds
// its own window and names the same keys by hand. A key renamed in the rows must be renamed there
// too.
constexpr SettingsForm kCashlogyForm("Cashlogy", kCashlogyRows);

std::unique_ptr<Device> CreateCashlogyMachine(uint32_t) { return std::make_unique<CashlogyMachine>(); }

void SetCashlogyDefaults(DeviceConfig& config) { kCashlogyForm.WriteDefaults(config); }

void DownloadWithWarning() {
    switch (DownloadCashlogyVideos()) {
        case VideoDownload::Saved:
            QueueWarning(Translate("Videos downloaded with success!"));
            break;
        case VideoDownload::NotSaved:
            QueueWarning(Translate(
                "Error trying to save the videos! Verify your disk space. 20MB are at least needed!"));
            break;
        case VideoDownload::Failed:
            QueueWarning(
                Translate("Error while trying to download videos! Verify your connection settings!"));
            break;
        case VideoDownload::Present:
            QueueWarning(Translate("Videos already downloaded!"));
            break;
    }
}

// Edits the settings in a window of its own. The config is written only on OK; Cancel or a toolbar
// command leaves it as it was.
void ConfigureCashlogy(DeviceConfig& config) {
    Window window(20, 5, 28, 46, "Cashlogy");
    Edit name(&window, 1, 1, 25, config.GetString("NAME").CStr(), 0, true, 0, Translate("Name"), 0, 30, false,
              0);
    CheckBox refund(&window, 1, 8, 25, Translate("Automatic Refund"), 0, 0);
    CheckBox sbc(&window, 1, 13, 25, Translate("Use SBC (POS1500X only)"), 0, 0);
    Edit timeout(&window, 1, 18, 25, String::FromInt(config.GetInt("TIMEOUT")).CStr(),
                 static_cast<int>(EditType::WholeNumber), true, 0, Translate("Timeout (seconds)"), 0, 6,
                 false, 0);
    Edit poll(&window, 1, 25, 25, String::FromInt(config.GetInt("POLL")).CStr(),
              static_cast<int>(EditType::WholeNumber), true, 0, Translate("Poll Status Time (seconds)"), 0, 6,
              false, 0);
    Button download(&window, 1, 32, 11, 6, Translate("Download\\Videos"), 3, -1, 0);
    Button test(&window, 15, 32, 11, 6, Translate("Test\\Video"), 4, -1, 0);
    Button cancel(&window, 1, 39, 11, 6, Translate("Cancel"), 2, 767, 1);
    Button ok(&window, 15, 39, 11, 6, Translate("OK"), 1, 511, 28);
    // Only a stored 1 ticks the box. Another number shows as unticked and is saved back as 0 on
    // OK.
    refund.SetState(config.GetInt("AUTO_REFUND") == 1);
    sbc.SetState(config.GetInt("SBC") == 1);
    window.Center(false);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        // Download and test do not leave the loop, so the dialog stays open after them and the
        // edits typed so far are kept.
        if (code == 3) DownloadWithWarning();
        if (code == 4) TestCashlogyVideo();
        // This comes before the OK branch, so a pending toolbar command closes the dialog without
        // saving even if OK was pressed in the same round.
        if (code == 2 || PendingToolbarCommand != kToolbarNone) break;
        if (code == 1) {
            config.SetString("NAME", name.GetText().View());
            config.SetInt("AUTO_REFUND", refund.GetState() ? 1 : 0);
            config.SetInt("SBC", sbc.GetState() ? 1 : 0);
            config.SetInt("TIMEOUT", timeout.GetInt());
            config.SetInt("POLL", poll.GetInt());
            break;
        }
    }
    window.hide();
}

}  // namespace

// Ties the type id to the functions that create, configure and preset the device.
const DeviceType kCashlogyType{CashlogyMachine::kTypeId,
                               "Cashlogy",
                               CreateCashlogyMachine,
                               ConfigureCashlogy,
                               SetCashlogyDefaults,
                               0,
                               1,
                               81,
                               99,
                               &kCashlogyForm};

// --- the fund ---

double ReadCashlogyFund() {
    FileStream file(kFundFile, FileMode::Read, 3);
    if (!file.IsOpen()) return 0;
    // Only the first line counts. A missing file and an empty one both give 0, so a caller can't
    // tell them from a fund of zero.
    const std::optional<String> line = file.ReadLine(31);
    return line ? line->ToDouble() : 0;
}

// Replaces the stored fund with one number of six decimals: 150.5 is written as 150.500000, which
// ReadCashlogyFund turns back into 150.5.
bool WriteCashlogyFund(double amount) {
    FileStream file(kFundFile, FileMode::Write, 3);
    if (!file.IsOpen()) return false;
    const bool written = file.Write(String::Format("%f", amount).View()) && file.Commit();
    // Close stands first so that it runs even when the write or the commit failed; a failed close
    // also makes the result false.
    return file.Close() && written;
}

// --- the help videos ---

String CashlogyVideoUrl() {
    // The setting holds the host alone, since the scheme and the path are added below. An empty
    // setting means the default host.
    String host = ProgramSettings.GetText("CashlogyVideoServer");
    if (host.IsEmpty()) host = kDefaultVideoServer;
    return String::Format("http://%s/videos/cashlogy_videos.otar", host.CStr());
}

// Fetches the archive once and tells the outcomes apart: Failed covers a bad status and a body
// that is no archive, NotSaved a good body that could not be written to disk.
VideoDownload DownloadCashlogyVideos() {
    if (FileExists(kCashlogyVideoArchive)) return VideoDownload::Present;
    OBrowser browser;
    browser.add_argument(PluginArgS());
    browser.add_argument(PluginArgSml());
    browser.add_argument(PluginArgIgnoreMime());
    browser.add_argument(PluginArgTimeout(10000));
    browser.add_argument(PluginArgValue(CashlogyVideoUrl()));
    // The arguments have to be complete before this call, and the response is read only after it.
    browser.perform();
    const int status = browser.get_response().get_http_status_code();
    // Any 2xx status passes, even one that comes without content, such as 204; the header check
    // below then turns the empty body away.
    if (status < 200 || status > 299) return VideoDownload::Failed;
    const String body = browser.get_response().get_response_content();
    // Only a group file is an archive: an empty or foreign body would stand in for the videos for
    // good, since a present archive is never fetched again.
    if (!HasGroupHeader(body)) {
        Log(LogCategory::Device, 1, "Cashlogy: the video download is not a video archive (%d bytes)",
            body.Length());
        return VideoDownload::Failed;
    }
    return body.SaveToFile(kCashlogyVideoArchive) ? VideoDownload::Saved : VideoDownload::NotSaved;
}

// Plays one fixed member of the archive, which shows both that the download is there and that the
// player works.
void TestCashlogyVideo() {
    Window window(0, 0, 50, 30, "Video");
    VideoView video(&window, 1, 1, 48, 28);
    window.Center(false);
    // The archive path, an '@' and the member's name: the same form that CashlogyVideoFile builds
    // for the error videos.
    const String member = String::Format("files/cashlogy_videos.otar@%s", kTestMember);
    video.Play(member.CStr(), 40);
    // Whether the video runs right after Play is the test for success; a missing archive shows up
    // here as not playing.
    if (video.IsPlaying()) {
        // Handling events in the loop keeps the window alive while the video runs. It ends with
        // the video or with a toolbar command; one other than Escape stays pending and closes the
        // configuration dialog too.
        while (video.IsPlaying() && PendingToolbarCommand == kToolbarNone)
            (void)Window::DoEvents(&window, 1, 0, 50);
        video.Stop();
        // Escape ends the video, not the configuration dialog under it.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    } else {
        QueueWarning(Translate("Failed to play a video! Verify if you did download the videos!"));
    }
    window.hide();
}

// --- the operator menu ---

bool PressCashlogyMenu(CashlogyMachine& machine, int code, const std::function<bool(int access)>& may_do,
                       const std::function<std::optional<int>()>& choose_mode, int& page) {
    // The right is checked before anything is touched, so a refused press leaves the machine as it
    // was. An empty may_do falls back to the rights of the current employee.
    const int access = MenuAccess(code);
    if (access != 0 && !(may_do ? may_do(access) : EmployeeMayDo(CurrentEmployee(), access))) {
        QueueWarning(Translate(kNoAccess));
        // A refused page button leads back to page 1, so an employee without 810 never stays on
        // page 2.
        if (code == 1 || code == 2) page = 1;
        return false;
    }
    switch (code) {
        case 1:
        case 2:
            page = code;
            break;
        case 3:
            machine.StartReplenish();
            break;
        case 4:
            machine.SetState(CashlogyState::CollectAll);
            break;
        case 5:
            // The counter is set before the state, so that maintenance begins from zero and not
            // from the count an earlier run left.
            machine.SetResetCounter(0);
            machine.SetState(CashlogyState::Maintenance);
            break;
        case 6:
            machine.CancelOperation();
            break;
        case 7:
            machine.SetState(CashlogyState::Reset);
            break;
        case 8: {
            // Done before the question, so a cancelled choice leaves the mode at None, in which
            // ReadCashlogyInventory reads nothing, and the state unchanged.
            machine.ClearInventory(CashlogyInventoryMode::None);
            const std::optional<int> mode = choose_mode ? choose_mode() : std::nullopt;
            // The range check guards the cast to the enum below.
            if (mode && *mode >= 1 && *mode <= 3) {
                machine.ClearInventory(static_cast<CashlogyInventoryMode>(*mode));
                machine.SetState(CashlogyState::Inventory);
            }
            break;
        }
        case 9:
            machine.SetState(CashlogyState::Init);
            break;
        case 10:
            // Withdrawal, exchange and end of day all set the inventory to the dispensable mode
            // first and change the state last, so the operation finds its mode ready when it
            // starts.
            machine.ClearInventory(CashlogyInventoryMode::Dispensable);
            machine.SetState(CashlogyState::DispenseByDenomination);
            break;
        case 11:
            machine.ClearInventory(CashlogyInventoryMode::Dispensable);
            machine.SetState(CashlogyState::Exchange);
            break;
        case 12:
            machine.SetState(CashlogyState::EmptyStacker);
            break;
        case 13:
            machine.ClearInventory(CashlogyInventoryMode::Dispensable);
            machine.SetEndDayPhase(1);
            machine.SetState(CashlogyState::EndDay);
            break;
        case 14:
            RunCashlogyFundDialog();
            break;
        default:
            return false;
    }
    // True means that the code was known and allowed, not that an operation began: a cancelled
    // inventory choice and a page change end here as well.
    return true;
}

void RunCashlogyFundDialog() {
    CashAmountPrompt prompt;
    prompt.title = "Set Fund";
    prompt.window = {0, 0, 23, 15};
    prompt.caption = "Fund";
    prompt.field = {1, 1, 21, 0};
    prompt.ok = {12, 8, 10, 6};
    prompt.cancel = {1, 8, 10, 6};
    prompt.value = FileExists(kFundFile) ? ReadCashlogyFund() : 0;
    // Zero is a valid fund; negative amounts are refused.
    prompt.allows = [](double value) { return value >= 0; };
    // Without a value, as after Cancel, the file is not touched.
    if (const std::optional<double> fund = RunCashAmountPrompt(prompt)) {
        if (!WriteCashlogyFund(*fund)) QueueWarning(Translate("The fund could not be saved."));
    }
}

// Runs the menu window until a toolbar command or the closing of the window. Each press goes
// through PressCashlogyMenu, and one that starts an operation is followed by the wait box before
// the next press is taken.
void CashlogyOperatorMenu(CashlogyMachine& machine) {
    // The menu's actions set the machine's state directly, so opening it during an operation would
    // overwrite the state that operation is in.
    if (machine.State() != CashlogyState::Idle) {
        QueueWarning(Translate("Cashlogy is busy with another operation!"));
        return;
    }
    // Right 801 opens the menu as such; the single buttons ask for their own rights on top.
    if (!EmployeeMayDo(CurrentEmployee(), 801)) {
        QueueWarning(Translate(kNoAccess));
        return;
    }
    Window window(0, 0, 62, 27, "Cashlogy");
    Bevel pages_frame(&window, 1, 1, 15, 25, 0, 1);
    Bevel buttons_frame(&window, 18, 1, 43, 25, 0, 1);
    Button management(&window, 2, 2, 13, 7, Translate("Management"), 1, 255, 0);
    Button technic(&window, 2, 10, 13, 7, Translate("Technic"), 2, 255, 0);
    management.SetType(kPageButton);
    technic.SetType(kPageButton);
    // Held by pointer, so each button keeps its address while the vector grows.
    std::vector<std::unique_ptr<Button>> buttons;
    for (const MenuButton& row : kMenuButtons) {
        buttons.push_back(std::make_unique<Button>(&window, row.left, row.top, 13, 7, Translate(row.caption),
                                                   row.code, 255, 0));
        buttons.back()->SetLayer(row.page);
    }
    int page = 1;
    auto show_page = [&] {
        management.SetState(page == 1 ? 1 : 0);
        technic.SetState(page == 2 ? 1 : 0);
        window.SetActiveLayer(page);
    };
    show_page();
    window.Center(false);
    auto choose_mode = [] {
        CashListChooser chooser;
        chooser.title = "Choose Inventory Mode";
        chooser.window = {5, 5, 38, 16};
        chooser.list = {1, 1, 35, 7};
        chooser.ok = {26, 9, 10, 6};
        chooser.cancel = {15, 9, 10, 6};
        chooser.choices = kInventoryModes;
        return RunCashListChooser(chooser);
    };
    for (;;) {
        const int code = Window::DoEvents(&window, 0, 0, 0);
        if (PendingToolbarCommand != kToolbarNone || code < -1) break;
        // 0 and -1 carry no press, so there is nothing to run or redraw.
        if (code <= 0) continue;
        (void)PressCashlogyMenu(machine, code, {}, choose_mode, page);
        // Needed after refused presses too, because a refused page button may have set the page
        // back to 1.
        show_page();
        // A state other than Idle is the sign that the press started something. The fund dialog
        // and the page buttons leave the machine idle and so skip the box.
        if (machine.State() != CashlogyState::Idle) RunCashlogyWaitBox(machine);
    }
    buttons.clear();
    window.hide();
}

void RunCashlogyWaitBox(CashlogyMachine& machine) {
    // Must come before the box opens: the box ends as soon as Waiting is false, so without it the
    // wait could be over at once.
    machine.SetWaiting(true);
    CashWaitBox box;
    box.text = "Please Wait...";
    box.allow_abort = true;
    if (!RunCashWaitBox(box, [&machine] { return !machine.Waiting(); }))
        machine.SetState(CashlogyState::Idle);
    // The menu loop leaves on any pending toolbar command, so an Escape meant for this box would
    // close the menu as well. Other commands stay pending and do close it.
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
}
