#pragma once

namespace tk {

// out[k] = the value after k steps of `value += step` in single precision,
// k = 0 .. count - 1, bit for bit as the sequential loop gives it. One form
// takes step j from steps[j] (count - 1 of them are read), the other adds
// the same step every time.
//
// The sequential loop is one long chain of dependent additions. Where the
// steps are equal it is not needed: inside one binade [2^e, 2^(e+1)) every
// float is a multiple of the binade's spacing u, so the rounded sum of such
// a value and a step is the value plus the step rounded to a multiple of u,
// as long as the sum stays inside the binade and the step is not exactly
// half-way between two multiples (the rounding would then depend on the
// value). Within such a run the k-th sum is start + k x that rounded step,
// computed exactly four at a time. Varying steps, values at or below 0 and
// the steps across a binade edge go the sequential way.
void running_sum(float start, const float* steps, float* out, int count);
void running_sum(float start, float step, float* out, int count);

}  // namespace tk
