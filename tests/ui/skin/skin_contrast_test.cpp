// Every text and glyph that the shipped skin and the sample restaurant's colours put on the screen
// stands out from its face by at least 4.5 : 1 (relative luminance, as the accessibility guidelines
// measure it). The faces are read from the painted screen, the text colours from what was drawn, and
// the colours from the sample's own tables, so that a new colour in either fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../components/component_fixture.h"
#include "support/source_tree.h"
#include "ui/components/button.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/graphics/glyphs.h"
#include "ui/graphics/palette.h"
#include "ui/skin/skin.h"
#include "ui/window/toolbar_state.h"

namespace {

constexpr double kLeast = 4.5;

double Channel(int value) {
    double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(Rgb c) {
    return 0.2126 * Channel(c.red) + 0.7152 * Channel(c.green) + 0.0722 * Channel(c.blue);
}

double Contrast(Rgb a, Rgb b) {
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

std::string Hex(Rgb c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
    return text;
}

// The values of one column of a sample table file ("fields a:I | b:S40 | ...", then rows).
std::set<int> SampleColumn(const std::string& file, const std::string& field) {
    std::ifstream in(SourceTreePath("demo/" + file));
    std::set<int> values;
    std::string line;
    int column = -1;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream parts(line);
        for (std::string cell; std::getline(parts, cell, '|');) cells.push_back(cell);
        if (line.rfind("fields ", 0) == 0) {
            for (size_t i = 0; i < cells.size(); ++i)
                if (cells[i].find(" " + field + ":") != std::string::npos ||
                    cells[i].find("fields " + field + ":") != std::string::npos)
                    column = static_cast<int>(i);
        } else if (column >= 0 && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
                   column < static_cast<int>(cells.size())) {
            values.insert(std::atoi(cells[static_cast<size_t>(column)].c_str()));
        }
    }
    return values;
}

class ShippedColours : public ComponentFixture {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
        std::string prefix = std::string(dir != nullptr ? dir : "config") + "/orvtsc00.301@";
        ASSERT_TRUE(skin.Load(prefix.c_str(), ThemeColours{}, 0));
        SetWindowSkin(&skin);
        SetComponentSkin(&skin);
    }
    void TearDown() override {
        SetWindowSkin(nullptr);
        SetComponentSkin(nullptr);
        ComponentFixture::TearDown();
    }
    Rgb At(int x, int y) const { return ScreenBitmap.GetRGB(x, y); }

    // The text drawn as text, in colour against the face at (x, y).
    void ExpectReadable(const std::string& what, const std::string& text, int x, int y) {
        const DrawnText* drawn_text = Find(text);
        ASSERT_NE(drawn_text, nullptr) << what << ": \"" << text << "\" is drawn";
        Rgb ink = PaletteRgb(drawn_text->colour), face = At(x, y);
        EXPECT_GE(Contrast(ink, face), kLeast) << what << ": " << Hex(ink) << " on " << Hex(face);
    }
    // A button of that colour word, up and pressed, its caption against its face.
    void ExpectButtonReadable(const std::string& what, int colour, int type = 0) {
        Window window(2, 2, 40, 20, "Colours");
        Button button(&window, 4, 4, 12, 8, "Aa\\Bb", 5, colour, 0);
        button.SetType(type);
        window.show(false);
        for (int state : {0, 1}) {
            button.SetState(state);
            Paint();
            int x = (button.x1 + button.x2) / 2, y = (button.y1 + button.y2) / 2;
            ExpectReadable(what + (state != 0 ? " down" : " up"), "Aa", x, y);
        }
        window.hide();
    }

    Skin skin;
};

TEST_F(ShippedColours, TheSampleMenuReadsOnItsButtons) {
    // Families and sub-families: their colour is the face, through the colour cube, with black text.
    for (int colour : SampleColumn("families.table", "button_color"))
        ExpectButtonReadable("family colour " + std::to_string(colour),
                             PlainButtonWord(CubeColorIndex(colour), 0));
    // Products and employees: their colour is the caption's on the skin's face (0 is white).
    for (const char* file : {"products.table", "employees.table"})
        for (int colour : SampleColumn(file, "button_color"))
            ExpectButtonReadable(std::string(file) + " colour " + std::to_string(colour),
                                 colour != 0 ? colour : 255);
    // The skin's own buttons: icons and white captions.
    ExpectButtonReadable("glyph button", ButtonGlyphWord(50));
    ExpectButtonReadable("plain skinned button", 0xFF);
}

TEST_F(ShippedColours, TablesReadInEveryState) {
    // 1 free, 2 free and unused today, 3 bill printed, 4 in use, 5 reserved.
    for (int word : {1, 2, 3, 4, 5}) {
        Window window(2, 2, 40, 20, "Tables");
        Button table(&window, 4, 4, 10, 6, "Aa\\12.50", 5, word, 0);
        table.SetType(kButtonTwoPart);
        window.show(false);
        Paint();
        ExpectReadable("table word " + std::to_string(word), "Aa", (table.x1 + table.x2) / 2,
                       table.y1 + CellHeight);
        // A printed bill is red here as on the table map, whose marker is palette colour 180.
        if (word == 3) {
            const Rgb face = At(table.x1 + 4, table.y1 + 4), map = PaletteRgb(180);
            EXPECT_TRUE(map.red > 2 * map.green && face.red > 2 * face.green && face.red > 2 * face.blue)
                << Hex(face);
        }
        window.hide();
    }
}

TEST_F(ShippedColours, WindowTitlesAndLabelsRead) {
    Window window(10, 10, 40, 20, "Title");
    Label label(&window, 2, 6, "Openings", 2, -1, 0, 0);
    window.show(false);
    Paint();
    const int title_y = CellY(window.top) + CellHeight * 3 / 2;
    ExpectReadable("window title", "Title", CellX(window.left + 20), title_y);
    ExpectReadable("label", "Openings", label.x1 - 2, label.y1 + 2);
}

TEST_F(ShippedColours, TheToolbarTheConsoleAndTheBackControlRead) {
    for (int n = 0; n < 7; ++n) SetToolbarButtonState(n, false, true, true);
    Bitmap& screen = ScreenBitmap;
    screen.ResetClip();
    drawn.clear();
    ASSERT_TRUE(skin.PaintToolbar(screen, 65, 0, 15, 60));
    const char* captions[] = {"Tables", "Plug-in", "Requests", "Files", "Cashier", "System", "Halvex"};
    for (int n = 0; n < 7; ++n)
        ExpectReadable(std::string("toolbar ") + captions[n], captions[n], CellX(65) + 3, CellY(7 * n + 1));
    ExpectReadable("console", "Network", CellX(65) + 3, CellY(53));
    ExpectReadable("logo", "2018.0", CellX(74), CellY(14));
    // The escape bar's back arrow, at the middle of its face from row 15 down.
    const int centre_x = CellX(73) + CellWidth * 7 / 2 - 1,
              centre_y = (CellY(16) + ScreenHeight - CellHeight / 2) / 2;
    EXPECT_GE(Contrast(At(centre_x, centre_y), At(CellX(73) + CellWidth, CellY(20))), kLeast)
        << "the back arrow " << Hex(At(centre_x, centre_y)) << " on "
        << Hex(At(CellX(73) + CellWidth, CellY(20)));
}

// The chevrons drawn inside a list, which tell that it scrolls, against the list's face.
TEST_F(ShippedColours, TheScrollChevronsOfAListRead) {
    const char* dir = std::getenv("ORVANTO_CONFIG_DIR");
    ASSERT_GT(LoadGlyphSets((std::string(dir != nullptr ? dir : "config") + "/orvtsc00.200").c_str()), 0);
    Window window(2, 2, 40, 40, "List");
    ListBox list(&window, 2, 4, 30, 30, "", -1);
    window.show(false);
    Paint();
    // Inside the frame, where nothing but the chevrons is drawn on an empty list.
    constexpr int kInside = 16;
    const Rgb face = At(list.x1 + kInside, list.y1 + kInside);
    double best = 0;
    Rgb ink = face;
    for (int y = list.y1 + kInside; y < list.y2 - kInside; ++y)
        for (int x = list.x1 + kInside; x < list.x2 - kInside; ++x)
            if (Contrast(At(x, y), face) > best) {
                best = Contrast(At(x, y), face);
                ink = At(x, y);
            }
    EXPECT_GE(best, kLeast) << "the chevrons " << Hex(ink) << " on " << Hex(face);
    window.hide();
}

}  // namespace
