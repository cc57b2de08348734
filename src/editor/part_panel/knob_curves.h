#pragma once

// The piecewise-linear curves between a knob's value and its position 0..1: times in
// seconds (or rates in Hz) and filter cutoffs in Hz. The knob turns evenly where the ear
// hears evenly, so short times and low cutoffs get most of the travel.
namespace tk::editor {

double time_position(double seconds);
double time_value(double position);
double cutoff_position(double hz);
double cutoff_value(double position);

}  // namespace tk::editor
