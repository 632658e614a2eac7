// The remote classes on a screen in memory: events of remote windows, objects deleted while others
// use them, and the calls that are refused because they would break the terminal.
#include "api/oserver/classes/remote_classes.h"
#include "../oserver_fixture.h"
#include "api/oserver/classes/remote_events.h"
#include "api/oserver/classes/remote_objects.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/components/paint_box.h"
#include "ui/input/card_data.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/toolbar_state.h"

namespace {

using Answer = std::pair<int, std::string>;

class RemoteClassesTest : public OServerFixture {
  protected:
    void SetUp() override {
        OServerFixture::SetUp();
        ClearOServerMethods();
        RegisterOServerCoreMethods();
        RegisterRemoteClasses();
        SetScreenGeometry(kDisplayModes[1], false);
        SetScreenDepth(4);
        ScreenBitmap.SetSize(ScreenWidth, ScreenHeight, 4);
        peer_ = &Connect();
    }
    void TearDown() override {
        while (!WindowList.IsEmpty()) WindowList.Get(WindowList.Count() - 1)->hide();
        PendingToolbarCommand = kToolbarNone;
        OServerFixture::TearDown();
    }

    Answer Do(int object, const char* method, const std::vector<std::string>& pars = {}) {
        return Ask(*peer_, object, method, pars);
    }
    int Create(const char* name) { return std::stoi(Do(0, "CreateObject", {name, "0"}).second); }
    // A window 30 x 12 at 5, 5 with a button of code 77 in it.
    void MakeWindowWithButton() {
        window_ = Create("OWindow");
        ASSERT_EQ(Do(window_, "Init", {"5", "5", "30", "12", "Remote"}).first, 0);
        button_ = Create("OButton");
        ASSERT_EQ(Do(button_, "Init", {Id(window_), "2", "2", "12", "4", "Press", "77", "255", "0"}).first,
                  0);
    }
    Window* WindowObject(int id) const { return WindowOf(*OServerFindObject(id, peer_->client->handle)); }
    static std::string Id(int id) { return std::to_string(id); }

    Peer* peer_ = nullptr;
    int window_ = 0;
    int button_ = 0;
};

TEST_F(RemoteClassesTest, EventsWaitInTheQueueUntilAskedAndAnswerAWaitingDoEventsLater) {
    MakeWindowWithButton();
    Window* window = WindowObject(window_);
    // A click of the program itself queues the code.
    EXPECT_EQ(Do(button_, "Click", {"0", "0", "1"}), Answer(0, "77"));
    EXPECT_EQ(Do(window_, "DoEvents", {"0", "0"}), Answer(0, "77"));
    EXPECT_EQ(Do(window_, "PollEvents"), Answer(0, "-1"));

    // Nothing queued: DoEvents shows the window and answers with the next event.
    ASSERT_TRUE(Feed(*peer_, Call(window_, "DoEvents", {"0", "0"})));
    EXPECT_TRUE(TextReplies(*peer_).empty());
    EXPECT_TRUE(window->shown);
    EXPECT_EQ(Do(window_, "DoEvents", {"0", "0"}), Answer(0, "-1")) << "a second DoEvents while one waits";
    OServerWindowEvent(window, 77);
    std::vector<XmlNode> replies = TextReplies(*peer_);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].GetInt("data.result", 0), 77);

    // Escape that pressed nothing reaches the client as -2, and the toolbar forgets it.
    PendingToolbarCommand = kToolbarEscape;
    OServerWindowEvent(window, -1);
    EXPECT_EQ(PendingToolbarCommand, kToolbarNone);
    EXPECT_EQ(Do(window_, "PollEvents"), Answer(0, "-2"));

    // Waiting on one window drops what the client's other windows queued.
    int other = Create("OWindow");
    ASSERT_EQ(Do(other, "Init", {"40", "5", "10", "10", "Other"}).first, 0);
    OServerWindowEvent(WindowObject(other), 5);
    EXPECT_EQ(Do(window_, "PollEvents"), Answer(0, "-1"));
    EXPECT_EQ(Do(other, "PollEvents"), Answer(0, "-1"));
}

TEST_F(RemoteClassesTest, ObjectsInUseCanBeDeletedAndNothingKeepsPointingAtThem) {
    MakeWindowWithButton();
    int bitmap = Create("OBitmap");
    ASSERT_EQ(Do(bitmap, "Init", {"8", "8"}).first, 0);
    ASSERT_EQ(Do(button_, "SetBitmap", {Id(bitmap)}).first, 0);
    int paint = Create("OPaintBox");
    ASSERT_EQ(Do(paint, "Init", {Id(window_), "16", "2", "8", "8", Id(bitmap)}).first, 0);
    int list = Create("OListBox");
    ASSERT_EQ(Do(list, "Init", {Id(window_), "2", "7", "12", "4", "L", "0"}).first, 0);
    ASSERT_EQ(Do(list, "MakeCheckList", {Id(button_)}).first, 0);
    int edit = Create("OEdit");
    ASSERT_EQ(
        Do(edit, "Init", {Id(window_), "16", "8", "8", "", "0", "1", "9", "E", "0", "10", "0", "0"}).first,
        0);
    ASSERT_EQ(Do(window_, "SetCardEdit", {Id(edit), "8"}).first, 0);
    const int handle = peer_->client->handle;
    auto* button = static_cast<Button*>(ComponentOf(*OServerFindObject(button_, handle)));
    auto* paint_body = OServerFindObject(paint, handle)->As<PaintBoxBody>();
    auto* list_box = static_cast<ListBox*>(ComponentOf(*OServerFindObject(list, handle)));
    WindowBody* window_body = WindowBodyOf(*OServerFindObject(window_, handle));
    ASSERT_NE(button->bitmap, nullptr);
    ASSERT_NE(paint_body->bitmap, nullptr);

    EXPECT_EQ(Do(0, "DeleteObject", {Id(bitmap)}).first, 0);
    EXPECT_EQ(button->bitmap, nullptr);
    EXPECT_EQ(paint_body->bitmap, nullptr);
    EXPECT_EQ(Do(0, "DeleteObject", {Id(button_)}).first, 0);
    EXPECT_EQ(list_box->bound_button, nullptr);
    EXPECT_EQ(Do(0, "DeleteObject", {Id(edit)}).first, 0);
    EXPECT_EQ(window_body->card_edit, nullptr);
    OServerRunDeferredDestructions();

    // The window goes while its DoEvents waits; its components then have no window to work in.
    ASSERT_TRUE(Feed(*peer_, Call(window_, "DoEvents", {"0", "0"})));
    EXPECT_EQ(Do(0, "DeleteObject", {Id(window_)}).first, 0);
    OServerRunDeferredDestructions();
    EXPECT_TRUE(WindowList.IsEmpty());
    EXPECT_EQ(Do(list, "Add", {"x", "1"}), Answer(-1, "Object not initialised"));
    EXPECT_EQ(Do(0, "GetVersion"), Answer(0, "325"));
}

TEST_F(RemoteClassesTest, CallsThatWouldBreakTheTerminalAreRefused) {
    MakeWindowWithButton();
    int bitmap = Create("OBitmap");
    int grid = Create("OGrid");
    int list = Create("OListBox");
    int label = Create("OLabel");
    int far_window = Create("OWindow");
    int far_button = Create("OButton");
    ASSERT_EQ(Do(far_window, "Init", {"50", "5", "10", "10", "Far"}).first, 0);
    ASSERT_EQ(Do(far_button, "Init", {Id(far_window), "1", "1", "4", "4", "F", "2", "255", "0"}).first, 0);
    ASSERT_EQ(Do(bitmap, "Init", {"16", "16"}).first, 0);
    struct Case {
        int object;
        const char* method;
        std::vector<std::string> pars;
        const char* refusal;
    };
    const std::vector<Case> cases = {
        {bitmap, "Init", {"100000", "100000"}, "Invalid bitmap size"},
        {bitmap, "ScaleUp", {"1000"}, "Value out of range"},
        {bitmap, "FillEllipse", {"1", "1", "2000000000", "3", "1"}, "Value out of range"},
        {bitmap, "ClipPop", {}, "Clip stack empty"},
        {bitmap, "Blit", {"0", "0", Id(window_), "0", "0", "1", "1", "0"}, "Invalid resource ID"},
        {label, "SetCaption", {"before its place"}, "Object not initialised"},
        {grid, "Init", {Id(bitmap), "0", "0", "10", "10", "G", "1"}, "Invalid resource ID"},
        {list, "Init", {Id(window_), "2", "7", "100000", "4", "L", "0"}, "Value out of range"},
        {window_, "SetFocusTo", {Id(far_button)}, "Invalid resource ID"},
        {window_, "Init", {"0", "0", "100000", "5", "Huge"}, "Value out of range"},
    };
    for (const Case& c : cases) EXPECT_EQ(Do(c.object, c.method, c.pars), Answer(-1, c.refusal)) << c.method;

    ASSERT_EQ(Do(grid, "Init", {Id(window_), "1", "7", "20", "4", "G", "1"}).first, 0);
    EXPECT_EQ(Do(grid, "SetSize", {"100000", "100000"}).first, -1);
    EXPECT_EQ(Do(grid, "GetRowCount"), Answer(0, "0"));
    ASSERT_EQ(Do(list, "Init", {Id(window_), "22", "2", "6", "8", "L", "0"}).first, 0);
    EXPECT_EQ(Do(list, "SetTabs", {"3", "0A14"}).first, -1) << "three stops from two bytes";
    EXPECT_EQ(Do(list, "SetTabs", {"2", "0A14"}).first, 0);

    // Clips saved by a client pair up on its own bitmap, within a bound.
    const PixelRect whole = BitmapOf(*OServerFindObject(bitmap, peer_->client->handle))->Clip();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Do(bitmap, "ClipPush", {"2", "2", "5", "5"}).first, 0);
    EXPECT_EQ(Do(bitmap, "ClipPush", {"2", "2", "5", "5"}), Answer(-1, "Clip stack full"));
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Do(bitmap, "ClipPop").first, 0);
    EXPECT_EQ(BitmapOf(*OServerFindObject(bitmap, peer_->client->handle))->Clip(), whole);
}

TEST_F(RemoteClassesTest, NumberFieldsAndPicturesTakeWhatTheyAreGiven) {
    MakeWindowWithButton();
    int edit = Create("OEdit");
    ASSERT_EQ(
        Do(edit, "Init", {Id(window_), "16", "8", "8", "", "4", "1", "9", "E", "0", "10", "0", "0"}).first,
        0);
    ASSERT_EQ(Do(edit, "SetText", {"12.5"}).first, 0);
    EXPECT_EQ(Do(edit, "GetText"), Answer(0, "12.500000"));

    int bitmap = Create("OBitmap");
    ASSERT_EQ(Do(bitmap, "Init", {"2", "1"}).first, 0);
    ASSERT_EQ(Do(bitmap, "Plot", {"0", "0", "7"}).first, 0);
    const std::string before = Do(bitmap, "Pixel", {"0", "0"}).second;
    ASSERT_TRUE(Feed(*peer_, Call(bitmap, "LoadFromData", {"\xff\xff\xff\xff\xff"})));  // one byte short
    (void)TextReplies(*peer_);
    EXPECT_EQ(Do(bitmap, "Pixel", {"0", "0"}).second, before);
}

TEST_F(RemoteClassesTest, APaintBoxShowsItsBitmapStretchedOrUnscaledInMaskMode) {
    MakeWindowWithButton();
    int bitmap = Create("OBitmap");
    ASSERT_EQ(Do(bitmap, "Init", {"2", "2"}).first, 0);
    ASSERT_EQ(Do(bitmap, "Clear", {"5"}).first, 0);
    int paint = Create("OPaintBox");
    ASSERT_EQ(Do(paint, "Init", {Id(window_), "16", "2", "4", "4", Id(bitmap)}).first, 0);
    auto& box = static_cast<PaintBox&>(*ComponentOf(*OServerFindObject(paint, peer_->client->handle)));
    const Bitmap& picture = *BitmapOf(*OServerFindObject(bitmap, peer_->client->handle));
    const int colour = picture.Pixel(0, 0);
    ScreenBitmap.Clear(0);
    ASSERT_NE(ScreenBitmap.Pixel(0, 0), colour);
    box.painter(box.x1, box.y1, box);
    EXPECT_EQ(ScreenBitmap.Pixel(box.x1, box.y1), colour);
    EXPECT_EQ(ScreenBitmap.Pixel(box.x2, box.y2), colour) << "stretched over the whole box";

    ScreenBitmap.Clear(0);
    ASSERT_EQ(Do(paint, "MaskMode", {"1"}).first, 0);
    box.painter(box.x1, box.y1, box);
    EXPECT_EQ(ScreenBitmap.Pixel(box.x1 + 1, box.y1 + 1), colour);
    EXPECT_EQ(ScreenBitmap.Pixel(box.x1 + 2, box.y1 + 2), ScreenBitmap.Pixel(0, 0)) << "unscaled";

    ASSERT_EQ(Do(paint, "ReleaseBitmap").first, 0);
    ScreenBitmap.Clear(0);
    box.painter(box.x1, box.y1, box);
    EXPECT_EQ(ScreenBitmap.Pixel(box.x1, box.y1), ScreenBitmap.Pixel(0, 0));
}

TEST_F(RemoteClassesTest, AnEmployeeCardArrivesAsTheEmployeeNumberAfterAMinus) {
    ClearCardData();
    ASSERT_EQ(Do(0, "InjectEmployeeCard", {"1234", "16"}).first, 0);
    EXPECT_TRUE(CardData().pending);
    EXPECT_EQ(CardDataText(), String("-1234"));
    EXPECT_EQ(CardData().type, 16);
    ASSERT_EQ(Do(0, "ClearCardData").first, 0);
    EXPECT_FALSE(CardData().pending);
}

}  // namespace
