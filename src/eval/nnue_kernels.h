// The inner loops of the network, one set per processor path: the portable one and,
// on x86-64, the SSE2 and AVX2 ones. Every set computes the same numbers: int16
// lanes that wrap, and 32-bit sums that wrap.
#pragma once

#include <cstdint>

struct NetKernels {
    // out[i] = in[i] + the sum of adds[j][i] - the sum of subs[j][i], for i < count
    // (a multiple of 16); in and out may be the same.
    void (*addSub)(const int16_t* in, int16_t* out, const int16_t* const* adds, int addCount,
                   const int16_t* const* subs, int subCount, int count);
    // The sum over i < count of clamp(values[i], 0, QA) * weights[i].
    int32_t (*activatedDot)(const int16_t* values, const int16_t* weights, int count);
};

extern const NetKernels portableNetKernels;
#if defined(__x86_64__)
extern const NetKernels sse2NetKernels;
extern const NetKernels avx2NetKernels;
#endif
