#include "ui/components/chart.h"

#include <cstdlib>
#include <vector>

#include "ui/components/editor_fixture.h"

namespace {

class ChartTest : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        window_.Init(2, 2, 60, 40, "Sales");
        window_.show(false);
        PaintAll();
    }
    Window window_;
};

TEST_F(ChartTest, LabelsFollowTheSeriesFlagsAndIds) {
    Chart chart(&window_, 1, 1, 55, 35);
    ChartSeries& sales = chart.AddSeries();
    sales.type = kChartBevelBars;
    sales.AddValue("Mon", 1, 3);
    sales.AddValue("Tue", 0, 7);
    sales.AddValue("Wed", 3, 12);
    EXPECT_EQ(chart.ColumnCount(), 3);
    ChartScale scale = chart.ComputeScale();
    EXPECT_DOUBLE_EQ(scale.step, 2);

    (void)RefreshScreen();
    EXPECT_TRUE(Drew("Mon"));
    EXPECT_FALSE(Drew("Tue"));  // id 0: no column name
    EXPECT_TRUE(Drew("7.00"));
    EXPECT_TRUE(Drew("20.00"));  // the top mark of the axis

    Forget();
    sales.flags = kChartNoLabels;
    sales.formatter = ChartWholeLabel;
    chart.Repaint();
    (void)RefreshScreen();
    EXPECT_FALSE(Drew("7"));  // no value labels; the axis labels every second mark
    EXPECT_TRUE(Drew("20"));
}

TEST_F(ChartTest, AShortChartLeavesOutAxisLabelsThatWouldOverlap) {
    const char* const marks[] = {"0.00", "4.00", "8.00", "12.00", "16.00", "20.00"};
    auto labels_drawn = [&](int height) {
        Forget();
        Chart chart(&window_, 1, 1, 30, height);
        ChartSeries& sales = chart.AddSeries();
        sales.flags = kChartNoLabels;
        sales.AddValue("Mon", 1, 3);
        sales.AddValue("Wed", 3, 12);
        (void)RefreshScreen();
        std::vector<int> rows;
        for (const char* mark : marks)
            for (const DrawnText& text : drawn)
                if (text.text == mark) rows.push_back(text.y);
        return rows;
    };
    EXPECT_EQ(labels_drawn(35).size(), 6u);
    std::vector<int> rows = labels_drawn(12);
    EXPECT_GE(rows.size(), 2u);
    EXPECT_LT(rows.size(), 6u);
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_GE(std::abs(rows[i] - rows[i - 1]), CellHeight * 3 / 2);
}

TEST_F(ChartTest, HiddenSeriesAreNeitherScaledNorDrawn) {
    Chart chart(&window_, 1, 1, 55, 35);
    ChartSeries& hidden = chart.AddSeries();
    hidden.AddValue("A", 1, 500);
    hidden.SetVisible(false);
    EXPECT_EQ(chart.ColumnCount(), 0);
    EXPECT_NEAR(chart.ComputeScale().Minimum(), -0.05, 1e-12);
    for (int type : {kChartFlatBars, kChartGradientBars, kChartLine}) {
        ChartSeries& shown = chart.AddSeries();
        shown.type = type;
        shown.AddValue("B", 1, -4);
        shown.AddValue("C", 1, 9);
    }
    (void)RefreshScreen();
    EXPECT_FALSE(Drew("500.00"));
    EXPECT_EQ(ChartMoneyLabel(1).Length() <= 31, true);
    EXPECT_EQ(ChartPercentLabel(12.5), "12.50%");
    EXPECT_FALSE(FullRepaintChangesScreen());
}

}  // namespace
