#include "ui/components/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/format/money.h"
#include "foundation/format/numbers.h"
#include "ui/components/component_text.h"
#include "ui/fonts/text_drawing.h"
#include "ui/graphics/bitmap.h"
#include "ui/graphics/palette.h"
#include "ui/screen/screen.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/window.h"

namespace {

constexpr int kValueLabelColour = 86;
constexpr int kBrightShadeLevel = 15;
constexpr int kDarkShadeLevel = 4;
constexpr uint8_t kDottedPattern[8] = {0x88, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00};
constexpr int kTurnedUp = 3;

// Turns the text that follows by quarter turns (3 reads bottom to top).
void Rotate(int turns) { CurrentTextTransform().rotation = turns; }

int RoundAway(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

String ChartFixedLabel(double value) { return String::Format("%.2f", value); }
String ChartMoneyLabel(double value) { return FormatMoney(value).Mid(0, ChartValue::kNameSize - 1); }
String ChartWholeLabel(double value) { return String::Format("%d", RoundToInt(value)); }
String ChartPercentLabel(double value) { return String::Format("%.2f%%", value); }

void ChartSeries::AddValue(const char* name, int id, double value) {
    values.push_back({String(name != nullptr ? name : "").Mid(0, ChartValue::kNameSize - 1), id, value});
    chart_.Repaint();
}

void ChartSeries::SetVisible(bool state) {
    visible = state;
    chart_.Repaint();
}

void ChartSeries::Clear() {
    values.clear();
    chart_.Repaint();
}

Chart::Chart(Window* owner, int left_cell, int top_cell, int width_cells, int height_cells) {
    flags = 0;
    layer = 0;
    background = -1;
    kind = ComponentKind::Chart;
    left = left_cell;
    top = top_cell;
    width = width_cells;
    height = height_cells;
    window = owner;
    code = kNoCode;
    hotkey = 0;
    UpdatePixelRect();
    flags = kEnabled | kVisible;
    if (owner != nullptr) owner->AddComponent(this);
}

ChartSeries& Chart::AddSeries() {
    series.push_back(std::make_unique<ChartSeries>(*this));
    Repaint();
    return *series.back();
}

void Chart::SetAxes(int new_axes, int colour) {
    if (new_axes == axes && colour == line_colour) return;
    axes = new_axes;
    line_colour = colour;
    Repaint();
}

void Chart::SetTextStyle(int colour, bool shadow) {
    if (colour == text_colour && shadow == text_shadow) return;
    text_colour = colour;
    text_shadow = shadow;
    Repaint();
}

void Chart::SetBackColor(int colour) {
    if (colour == back_colour) return;
    back_colour = colour;
    Repaint();
}

void Chart::SetGrid(int columns, int values) {
    if (columns == column_grid && values == value_grid) return;
    column_grid = columns;
    value_grid = values;
    Repaint();
}

int Chart::ColumnCount() const {
    size_t n = 0;
    for (const auto& s : series) {
        if (s->visible) n = std::max(n, s->values.size());
    }
    return static_cast<int>(n);
}

ChartScale Chart::ComputeScale() const {
    // A series shorter than the others contributes the values it has.
    std::vector<std::vector<double>> numbers;
    for (const auto& s : series) {
        if (!s->visible) continue;
        std::vector<double>& list = numbers.emplace_back();
        for (const ChartValue& v : s->values) list.push_back(v.value);
    }
    std::vector<std::span<const double>> spans(numbers.begin(), numbers.end());
    return ComputeChartScale(spans);
}

void Chart::DrawLabel(int x, int y, int size, int align, int colour, const char* text, bool shadow) const {
    if (shadow)
        DrawShadowText(ScreenBitmap, x, y, size, align, colour, text);
    else
        DrawText(ScreenBitmap, x, y, size, align, colour, text);
}

void Chart::PaintBar(int bx1, int by1, int bx2, int by2, int colour1, int colour2, int type) {
    Bitmap& screen = ScreenBitmap;
    if (bx1 > bx2) std::swap(bx1, bx2);
    if (by1 > by2) std::swap(by1, by2);
    int cx1 = bx1, cy1 = by1, cx2 = bx2, cy2 = by2;
    if (!screen.ClipRect(cx1, cy1, cx2, cy2)) return;
    int c1 = CubeColorIndex(colour1), c2 = CubeColorIndex(colour2);
    if (type == kChartGradientBars) {
        Rgb top = PaletteRgb(c1), bottom = PaletteRgb(c2);
        int span = by2 - by1;
        if (span < 2) {
            auto level = [](int a, int b) { return a + b > 509 ? 5 : ((a + b) / 2 + 24) / 51; };
            int mean = 36 * level(top.red, bottom.red) + 6 * level(top.green, bottom.green) +
                       level(top.blue, bottom.blue);
            screen.Rect(bx1, by1, bx2, by2, mean);
            return;
        }
        int w = cx2 - bx1 + 1, h = cy2 - by1 + 1;
        Bitmap bar(w, h, std::max(2, ScreenDepth()));
        for (int r = 0; r < h; ++r) {
            auto mix = [&](int a, int b) { return ((span - r) * a + r * b) / span; };
            Rgb c{static_cast<uint8_t>(mix(top.red, bottom.red)),
                  static_cast<uint8_t>(mix(top.green, bottom.green)),
                  static_cast<uint8_t>(mix(top.blue, bottom.blue))};
            for (int x = 0; x < w; ++x) bar.PlotRGB(x, r, c);
        }
        if (bar.Depth() != screen.Depth()) bar.ConvertDepth(screen.Depth(), kConvertDiffuse);
        screen.Blit(bx1, by1, bar, 0, 0, w, h);
        return;
    }
    if (type == kChartBevelBars) {
        if (bx2 - bx1 < 2 || by2 - by1 < 2) {
            screen.Rect(bx1, by1, bx2, by2, c1);
            return;
        }
        int bright = ShadeTable(kBrightShadeLevel, c1), dark = ShadeTable(kDarkShadeLevel, c1);
        screen.FillRect(bx1 + 1, by1 + 1, bx2 - 1, by2 - 1, c1);
        screen.LineH(bx1, bx2, by1, bright);
        screen.LineV(bx1, by1, by2, bright);
        screen.LineH(bx1 + 1, bx2, by2, dark);
        screen.LineV(bx2, by1 + 1, by2, dark);
        return;
    }
    screen.FillRect(bx1, by1, bx2, by2, c1);
}

void Chart::Draw() {
    if (window == nullptr || !IsVisible()) return;
    Bitmap& screen = ScreenBitmap;
    if (back_colour >= 0) screen.FillRect(x1 + 4, y1 + 4, x2 - 4, y2 - 4, CubeColorIndex(back_colour));
    screen.Bevel(x1, y1, x2, y2, kBevelRaised, 1, true, 0, 0);
    screen.Bevel(x1 + 3, y1 + 3, x2 - 3, y2 - 3, kBevelSunken, 1, true, 0, 0);

    bool has_caption = caption[0] != '\0';
    int plot_left = x1 + CellWidth + ((axes & kValueAxis) ? 8 : 2) * CellWidth;
    int plot_top = y1 + 3 * CellHeight + (has_caption ? 3 * CellHeight : 0);
    int plot_right = x2 - 7 - CellWidth;
    int plot_bottom = y1 + (y2 - y1 + 1) - 7 - ((axes & kColumnAxis) ? 5 : 2) * CellHeight;

    ChartScale scale = ComputeScale();
    int text = CubeColorIndex(text_colour);
    if (has_caption)
        DrawShadowText(screen, x1 + 3 * CellWidth / 2, y1 + 3 * CellHeight / 2, 2, kAlignLeftTop, text,
                       caption);

    double range = scale.Minimum() - scale.Maximum();
    auto y_of = [&](double v) {
        return RoundAway(plot_bottom + (v - scale.Minimum()) * (plot_bottom - plot_top) / range);
    };
    int y0 = y_of(0);
    int n = ColumnCount();
    const ChartSeries* first = nullptr;
    for (const auto& s : series) {
        if (s->visible) {
            first = s.get();
            break;
        }
    }
    auto column_span = [&](int j, const ChartSeries& s, int& xa, int& xb) {
        xa = plot_left + j * (plot_right - plot_left) / n;
        xb = plot_left + (j + 1) * (plot_right - plot_left) / n - 1 -
             ((s.flags & kChartFullWidthBars) ? 0 : 1);
    };

    if ((axes & kColumnAxis) && first != nullptr && n > 0) {
        for (int j = 0; j < static_cast<int>(first->values.size()) && j < n; ++j) {
            if (first->values[j].id == 0) continue;
            int xa, xb;
            column_span(j, *first, xa, xb);
            if (xb < xa) continue;
            int xc = (xa + xb) / 2;
            if (column_grid == 2)
                screen.PatternRect(xc, plot_top, xc, plot_bottom, kDottedPattern, line_colour, -1);
            else if (column_grid == 1)
                screen.LineV(xc, y0 - 6, y0 + 6, line_colour);
        }
    }
    if (axes & kValueAxis) {
        ChartFormatter label = first != nullptr ? first->formatter : ChartFixedLabel;
        // On a short chart a label that would overlap the one before it is left out.
        const int label_spacing = CellHeight * 3 / 2;
        int last_label_y = y_of(scale.Mark(0)) - label_spacing;
        for (int i = 0; i < ChartScale::kMarks; ++i) {
            int y = y_of(scale.Mark(i));
            bool even = i % 2 == 0;
            if (even && std::abs(y - last_label_y) >= label_spacing) {
                last_label_y = y;
                DrawLabel(plot_left - 3 * CellWidth / 4, y, 1, kAlignRight | kAlignCentreY, text,
                          label(scale.Mark(i)).CStr(), text_shadow);
            }
            if (value_grid == 2) {
                if (even)
                    screen.LineH(plot_left, plot_right, y, line_colour);
                else
                    screen.PatternRect(plot_left, y, plot_right, y, kDottedPattern, line_colour, -1);
            } else if (value_grid == 1 && even) {
                screen.LineH(plot_left, plot_left + 6, y, line_colour);
            }
        }
    }

    Rotate(kTurnedUp);
    for (const auto& s : series) {
        if (!s->visible) continue;
        int previous_x = 0, previous_y = 0;
        for (int j = 0; j < n && j < static_cast<int>(s->values.size()); ++j) {
            int xa, xb;
            column_span(j, *s, xa, xb);
            int y = y_of(s->values[j].value);
            int xc = (xa + xb) / 2;
            if (s->type == kChartLine) {
                if (j > 0) screen.Line(previous_x, previous_y, xc, y, CubeColorIndex(s->colour1));
                previous_x = xc;
                previous_y = y;
            } else {
                PaintBar(xa, y0, xb, y, s->colour1, s->colour2, s->type);
            }
            if ((s->flags & kChartNoLabels) == 0)
                DrawText(screen, xc, y - 6, 0, kAlignCentreX | kAlignBottom, kValueLabelColour,
                         s->formatter(s->values[j].value).CStr());
        }
    }
    if ((axes & kColumnAxis) && first != nullptr) {
        for (int j = 0; j < n && j < static_cast<int>(first->values.size()); ++j) {
            if (first->values[j].id == 0) continue;
            int xa, xb;
            column_span(j, *first, xa, xb);
            DrawLabel((xa + xb) / 2, y0 + 6, 1, kAlignCentreX, text, first->values[j].name.CStr(),
                      text_shadow);
        }
    }
    Rotate(0);
}
