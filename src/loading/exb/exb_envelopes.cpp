/*
 * Converts the bank's normalised parameters to physical units by piecewise-linear lookup, and
 * folds a six-stage envelope into attack, hold, decay, sustain and release. reduce_envelope first
 * scales each stage's time by how far its level moves. shape_of then decides, from how the first
 * four levels compare, which of the four rate stages feed attack, hold and decay. The release is
 * the two release stages added together.
 */
#include "loading/exb/exb_envelopes.h"

#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace tk::exb {

namespace {

struct Point {
    double X, Y;
};

// The table must be non-empty with ascending X; values below the first X or at and above the last
// X take the end Y values.
double lookup(std::span<const Point> table, double u)
{
    if (u < table.front().X) return table.front().Y;
    for (std::size_t i = 0; i + 1 < table.size(); ++i) {
        const Point& a = table[i];
        const Point& b = table[i + 1];
        if (u >= a.X && u < b.X) return a.Y + (u - a.X) * (b.Y - a.Y) / (b.X - a.X);
    }
    return table.back().Y;
}

// Points are log-spaced between 57 Hz at 0 and 20000 Hz at 1: 1000 Hz sits at
// log(1000/57)/log(20000/57), about 0.489, and lookup interpolates linearly in Hz between points.
std::vector<Point> cutoff_table()
{
    std::vector<double> hz = {57, 58};
    for (int f = 60; f <= 200; f += 10) hz.push_back(f);
    for (int f = 300; f <= 1000; f += 100) hz.push_back(f);
    for (int f : {1200, 1500, 1800, 2000}) hz.push_back(f);
    for (int f = 2500; f <= 10000; f += 500) hz.push_back(f);
    for (int f = 11000; f <= 20000; f += 1000) hz.push_back(f);
    std::vector<Point> table;
    for (double y : hz) table.push_back({std::log(y / 57.0) / std::log(20000.0 / 57.0), y});
    return table;
}

constexpr Point kStageTimes[] = {
    {0, 0},           {0.04532, 0.1},  {0.08279, 0.2},  {0.10686, 0.3},  {0.12418, 0.4},  {0.13908, 0.5},
    {0.15098, 0.6},   {0.16116, 0.7},  {0.16977, 0.8},  {0.17821, 0.9},  {0.18536, 1},    {0.19190, 1.1},
    {0.19786, 1.2},   {0.20322, 1.3},  {0.20825, 1.4},  {0.21307, 1.5},  {0.21743, 1.6},  {0.22179, 1.7},
    {0.22584, 1.8},   {0.22956, 1.9},  {0.23309, 2},    {0.24864, 2.5},  {0.26134, 3},    {0.27217, 3.5},
    {0.28158, 4},     {0.28990, 4.5},  {0.29730, 5},    {0.30529, 5.5},  {0.31014, 6},    {0.31574, 6.5},
    {0.32100, 7},     {0.32582, 7.5},  {0.33032, 8},    {0.33459, 8.5},  {0.33859, 9},    {0.34238, 9.5},
    {0.34598, 10},    {0.35257, 11},   {0.35858, 12},   {0.36411, 13},   {0.36921, 14},   {0.37393, 15},
    {0.37831, 16},    {0.38240, 17},   {0.38624, 18},   {0.38986, 19},   {0.39328, 20},   {0.39652, 21},
    {0.39959, 22},    {0.40247, 23},   {0.40524, 24},   {0.40791, 25},   {0.41041, 26},   {0.41282, 27},
    {0.41513, 28},    {0.41732, 29},   {0.41948, 30},   {0.42891, 35},   {0.43684, 40},   {0.44362, 45},
    {0.44943, 50},    {0.45456, 55},   {0.45907, 60},   {0.46664, 70},   {0.47269, 80},   {0.47775, 90},
    {0.48199, 100},   {0.48554, 110},  {0.48856, 120},  {0.49122, 130},  {0.49356, 140},  {0.49553, 150},
    {0.49737, 160},   {0.51165, 200},  {0.52680, 250},  {0.57386, 500},  {0.62092, 1000}, {0.66798, 2000},
    {0.73019, 5000},  {0.77725, 10000}, {0.82431, 20000}, {0.88653, 50000}, {0.93359, 100000}, {0.96112, 150000},
};
static_assert(std::size(kStageTimes) == 84);

// The four rate stages before the sustain, as bits of a sum.
enum Term { A1 = 1, A2 = 2, D1 = 4, D2 = 8 };
constexpr int kAll = A1 | A2 | D1 | D2;

struct Shape {
    int Attack = 0, Hold = 0, Decay = 0;
};

// Less, equal or greater become 0, 1 or 2, the indices into kCells.
int order(double a, double b) { return a < b ? 0 : a == b ? 1 : 2; }

// Where each rate stage's time goes, by the levels it moves between.
Shape shape_of(double v, double w, double x, double y)
{
    const int vw = order(v, w), wx = order(w, x), xy = order(x, y);
    // Rows: V vs W, then W vs X; columns: X < Y, X = Y, X > Y. Cells with a
    // further comparison are resolved below and hold zero here.
    static constexpr Shape kCells[3][3][3] = {
        {{{kAll}, {A1 | A2 | D1, D2}, {A1 | A2 | D1, 0, D2}},
         {{kAll}, {A1 | A2, D1, D2}, {A1 | A2, D1, D2}},
         {{}, {A1 | A2, 0, D1}, {A1 | A2, 0, D1 | D2}}},
        {{{kAll}, {A1 | A2 | D1, D2}, {A1 | A2 | D1, 0, D2}},
         {{kAll}, {A1, A2 | D1, D2}, {A1, A2 | D1, D2}},
         {{}, {A1, A2, D1}, {A1, A2, D1 | D2}}},
        {{{A1}, {A1, 0, A2}, {A1 | A2 | D1, 0, D2}},
         {{}, {A1, 0, A2}, {A1, 0, A2 | D1 | D2}},
         {{}, {A1, 0, A2 | D1}, {A1, 0, A2 | D1 | D2}}},
    };
    // The table settles every case except X < Y with W >= X where V > W or W > X. Levels 100, 100,
    // 50, 80 give V = W, W > X, X < Y; the next lines decide it.
    if (xy != 0 || wx == 0 || (vw != 2 && wx != 2)) return kCells[vw][wx][xy];
    if (vw == 0) return w < y ? Shape{kAll} : w == y ? Shape{A1 | A2, D2} : Shape{A1 | A2, 0, D1};
    // For 100, 100, 50, 80 W exceeds Y, so A1 is the attack, A2 the hold, and D1 and D2 the decay.
    if (vw == 1) return w < y ? Shape{kAll} : w == y ? Shape{A1, A2 | D1, D2} : Shape{A1, A2, D1 | D2};
    // Here V > W = X < Y: a first level above 50 splits the stages, otherwise all four go to the
    // attack.
    if (wx == 1) return v > 50 ? Shape{A1, A2 | D1, D2} : Shape{kAll};
    return v <= y ? Shape{A1, A2 | D1, D2} : Shape{A1, 0, A2 | D1 | D2};
}

}  // namespace

double cutoff_hz(double normalised)
{
    static const std::vector<Point> table = cutoff_table();
    return lookup(table, normalised);
}

double stage_seconds(double normalised) { return lookup(kStageTimes, normalised); }

ReducedEnvelope reduce_envelope(const SixStageEnvelope& e)
{
    double l[6], t[6];
    for (std::size_t k = 0; k < 6; ++k) {
        l[k] = static_cast<double>(e.Levels[k]);
        // Times go through stage_seconds before they are scaled by distance.
        t[k] = stage_seconds(static_cast<double>(e.Times[k]));
    }
    // Rate-based stages take longer the further they travel.
    const double distance[6] = {std::fabs(l[0]), std::fabs(l[1] - l[0]), std::fabs(l[2] - l[1]),
                                std::fabs(l[3] - l[2]), 0, std::fabs(l[5] - l[4])};
    for (int k = 0; k < 6; ++k)
        if (distance[k] > 0) t[k] *= distance[k] * 0.01;
    double terms[4] = {t[0], t[1], t[2], t[3]};
    // Starting at level 0, attack 1 adds nothing, and attack 2 adds nothing too if it also stays
    // at 0.
    if (l[0] == 0) {
        terms[0] = 0;
        if (l[1] == 0) terms[1] = 0;
    }
    // Release 2 is dropped when release 1 already ends at 0, and release 1 when it ends at 100.
    if (l[4] == 0) t[5] = 0;
    if (l[4] == 100) t[4] = 0;

    ReducedEnvelope r;
    r.Release = t[4] + t[5];
    r.Sustain = l[3];
    const Shape shape = shape_of(l[0], l[1], l[2], l[3]);
    auto sum = [&](int mask) {
        double s = 0;
        for (int k = 0; k < 4; ++k)
            if (mask & (1 << k)) s += terms[k];
        return s;
    };
    r.Attack = sum(shape.Attack);
    r.Hold = sum(shape.Hold);
    r.Decay = sum(shape.Decay);
    // With no decay and a zero sustain level, the sustain is set to 100 percent rather than 0.
    if (r.Decay == 0 && r.Sustain == 0) r.Sustain = 100;
    return r;
}

}  // namespace tk::exb
