/*
 * Converts between knob values and knob positions 0..1 through tables of points that rise in both
 * value and position. Inside a segment it interpolates linearly, and outside the table it pins to
 * the ends. Each public pair runs one table forwards and back.
 */
#include "editor/part_panel/knob_curves.h"

#include <span>

namespace tk::editor {

namespace {

struct CurvePoint {
    double Value;
    double Position;
};

constexpr CurvePoint kTimeCurve[] = {{0, 0},     {0.2, 0.125}, {1, 0.25},   {2, 0.375}, {3, 0.5},
                                     {6, 0.625}, {9, 0.75},    {21, 0.875}, {41, 0.98}, {50, 1}};
constexpr CurvePoint kCutoffCurve[] = {{50, 0}, {50, 0.0125}, {1000, 0.25}, {3500, 0.5}, {6000, 0.75}, {20000, 1}};

double lerp(double x, double x0, double x1, double y0, double y1)
{
    // Equal ends, such as the cutoff table's two 50 Hz points, return y1 instead of dividing by
    // zero.
    return x1 == x0 ? y1 : y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

double position_on(std::span<const CurvePoint> curve, double value)
{
    if (value <= curve.front().Value) return 0;
    if (value >= curve.back().Value) return 1;
    // Finds the first point at or above the value. time_position(1.5) falls between (1, 0.25) and
    // (2, 0.375) and gives 0.3125.
    for (std::size_t i = 1; i < curve.size(); ++i)
        if (value <= curve[i].Value)
            return lerp(value, curve[i - 1].Value, curve[i].Value, curve[i - 1].Position, curve[i].Position);
    return 1;
}

double value_on(std::span<const CurvePoint> curve, double position)
{
    if (position <= 0) return curve.front().Value;
    if (position >= 1) return curve.back().Value;
    for (std::size_t i = 1; i < curve.size(); ++i)
        if (position <= curve[i].Position)
            return lerp(position, curve[i - 1].Position, curve[i].Position, curve[i - 1].Value, curve[i].Value);
    return curve.back().Value;
}

}  // namespace

double time_position(double seconds) { return position_on(kTimeCurve, seconds); }
double time_value(double position) { return value_on(kTimeCurve, position); }
double cutoff_position(double hz) { return position_on(kCutoffCurve, hz); }
double cutoff_value(double position) { return value_on(kCutoffCurve, position); }

}  // namespace tk::editor
