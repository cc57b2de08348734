#pragma once

// A frame loop function built twice: for the x86-64 baseline and for AVX2,
// whose vectors are twice as wide; the loader picks one for the processor
// once, when the program starts. Only the marked function and what it inlines
// get AVX2 code; what it calls out of line stays baseline code, so none
// reaches a processor without AVX2. AVX2 without FMA rounds every product and
// sum as the baseline does, so both give the same samples. GCC only (clang
// cannot clone templates), and not under ThreadSanitizer: the loader makes
// the choice before the sanitizer is ready.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(TK_THREAD_CHECKED)
#define TK_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TK_WIDE_VECTORS
#endif
