#pragma once
// Chart: bar and line charts of named values for the statistics screens. One or more series share
// a row of named columns; the value axis takes whole steps chosen to fit (chart_scale.h); bars are
// flat, graded or bevelled, with value labels above them. It does not react to presses. The chart
// owns its series and their values.
#include <memory>
#include <vector>

#include "foundation/text/string.h"
#include "ui/components/chart_scale.h"
#include "ui/components/component.h"

class Chart;

// A value label's text.
using ChartFormatter = String (*)(double value);
String ChartFixedLabel(double value);    // "%.2f"
String ChartMoneyLabel(double value);    // money, at most 31 characters
String ChartWholeLabel(double value);    // "%d" of the rounded value
String ChartPercentLabel(double value);  // "%.2f%%"

struct ChartValue {
    static constexpr int kNameSize = 32;
    String name;  // at most 31 characters
    int id = 0;   // 0: the column's name is not shown
    double value = 0;
};

enum ChartSeriesType : int {
    kChartFlatBars = 0,
    kChartGradientBars = 1,
    kChartBevelBars = 2,
    kChartLine = 3
};
enum ChartSeriesFlags : int { kChartNoLabels = 1, kChartFullWidthBars = 2 };

class ChartSeries {
  public:
    explicit ChartSeries(Chart& chart) : chart_(chart) {}

    void AddValue(const char* name, int id, double value);
    void SetVisible(bool visible);
    // Drops every value.
    void Clear();

    bool visible = true;
    std::vector<ChartValue> values;
    int type = kChartLine;
    int colour1 = 4;
    int colour2 = 215;
    int flags = 0;
    ChartFormatter formatter = ChartFixedLabel;

  private:
    Chart& chart_;
};

class Chart : public Component {
  public:
    Chart(Window* window, int left, int top, int width, int height);

    int Press(int, int, int) override { return kNoCode; }
    void Draw() override;

    // A new series with the defaults, drawn after the others.
    ChartSeries& AddSeries();
    void SetAxes(int axes, int line_colour);
    void SetTextStyle(int colour, bool shadow);
    void SetBackColor(int colour);
    void SetGrid(int column_grid, int value_grid);

    // The number of columns: the most values a visible series holds.
    int ColumnCount() const;
    // The scale over the first ColumnCount() values of the visible series.
    ChartScale ComputeScale() const;
    void Repaint() { Invalidate(); }

    // A bar between two rows: flat, graded from colour1 (top) to colour2, or bevelled.
    static void PaintBar(int x1, int y1, int x2, int y2, int colour1, int colour2, int type);

    enum Axes : int { kColumnAxis = 1, kValueAxis = 2 };
    std::vector<std::unique_ptr<ChartSeries>> series;
    int axes = kColumnAxis | kValueAxis;
    int line_colour = 172;
    int text_colour = 0;
    bool text_shadow = true;
    int back_colour = -1;
    int column_grid = 0;
    int value_grid = 0;

  private:
    void DrawLabel(int x, int y, int size, int align, int colour, const char* text, bool shadow) const;
};
