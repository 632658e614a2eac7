#include "ui/components/chart_scale.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTolerance = 1e-6;
constexpr double kStepBases[] = {1, 2, 5};
// Decades tried from 0.01 upwards; enough for every finite double.
constexpr int kMaxDecades = 320;
}  // namespace

ChartScale ComputeChartScale(std::span<const std::span<const double>> series) {
    double min = 1e32, max = -1e32;
    bool found = false;
    for (std::span<const double> values : series) {
        for (double v : values) {
            if (!std::isfinite(v)) continue;
            min = std::min(min, v);
            max = std::max(max, v);
            found = true;
        }
    }
    if (!found) min = max = 0;
    if (min > 0) min = 0;

    ChartScale scale;
    double lo = 0, hi = 0;
    for (int decade = 0; decade < kMaxDecades; ++decade) {
        bool fits = false;
        for (double base : kStepBases) {
            double o = base * std::pow(10.0, decade - 2);
            lo = std::floor(min / o);
            hi = std::ceil(max / o);
            if (hi - lo <= ChartScale::kSteps + kTolerance) {
                scale.step = o;
                fits = true;
                break;
            }
        }
        if (fits) break;
    }
    lo = std::floor(min / scale.step);
    hi = std::ceil(max / scale.step);
    auto spare = static_cast<long long>(ChartScale::kSteps - (hi - lo));
    if (std::fabs(lo) > kTolerance && std::fabs(hi) < kTolerance) {
        scale.start = scale.step * (lo - static_cast<double>(spare));
    } else if (std::fabs(lo) < kTolerance && std::fabs(hi) > kTolerance) {
        scale.start = 0;
    } else {
        scale.start = scale.step * (lo - static_cast<double>(spare / 2));
    }
    return scale;
}
