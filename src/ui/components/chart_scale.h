#pragma once
// The value axis of a Chart: whole steps of 1, 2 or 5 times a power of ten, ten of them, placed so
// that every value fits.
#include <span>

struct ChartScale {
    static constexpr int kSteps = 10;
    static constexpr int kMarks = 2 * kSteps + 1;

    double step = 0.01;  // the labelled step o; marks lie every step / 2
    double start = 0;    // the lowest mark, the scale's minimum
    double Mark(int i) const { return start + i * step / 2; }
    double Minimum() const { return start; }
    double Maximum() const { return start + kSteps * step; }
};

// The scale of the values of every series (each span is one visible series, its first n values).
// Without values the scale runs from -5 to 5 hundredths; a positive minimum counts as 0.
ChartScale ComputeChartScale(std::span<const std::span<const double>> series);
