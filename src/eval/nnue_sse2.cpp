// The network's inner loops eight lanes at a time, for every x86-64 processor.
#if defined(__x86_64__)
#include <emmintrin.h>

#include "eval/nnue.h"
#include "eval/nnue_kernels.h"

namespace {

// The lanes of in with the rows added and taken away; Adds and Subs fixed when a
// move's shape is known (a move, a capture, a castling), runtime counts otherwise.
template <int Adds, int Subs>
inline void addSubShaped(const int16_t* in, int16_t* out, const int16_t* const* adds, int addCount,
                         const int16_t* const* subs, int subCount, int count) {
    // A template argument of -1 keeps the runtime count; any other value replaces it with a
    // constant, so the compiler can unroll the row loops.
    if constexpr (Adds >= 0) addCount = Adds;
    if constexpr (Subs >= 0) subCount = Subs;
    // There is no tail loop: count must be a multiple of 8, or the last load and store run past
    // the rows.
    for (int i = 0; i < count; i += 8) {
        __m128i value = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // Lanes may wrap midway without harm: 32760 + 10 becomes -32766, and subtracting 10 gives
        // 32760 again.
        for (int j = 0; j < addCount; ++j)
            value = _mm_add_epi16(value,
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(adds[j] + i)));
        for (int j = 0; j < subCount; ++j)
            value = _mm_sub_epi16(value,
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(subs[j] + i)));
        // Stored only after its own eight lanes are read, so out may be in itself.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), value);
    }
}

void addSubSse2(const int16_t* in, int16_t* out, const int16_t* const* adds, int addCount,
                const int16_t* const* subs, int subCount, int count) {
    if (addCount == 1 && subCount == 1)
        addSubShaped<1, 1>(in, out, adds, addCount, subs, subCount, count);
    else if (addCount == 1 && subCount == 2)
        addSubShaped<1, 2>(in, out, adds, addCount, subs, subCount, count);
    else if (addCount == 2 && subCount == 2)
        addSubShaped<2, 2>(in, out, adds, addCount, subs, subCount, count);
    else
        addSubShaped<-1, -1>(in, out, adds, addCount, subs, subCount, count);
}

int32_t activatedDotSse2(const int16_t* values, const int16_t* weights, int count) {
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(int16_t(netQA));
    __m128i sum = _mm_setzero_si128();
    for (int i = 0; i < count; i += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        // Clamping first keeps each pair sum below within 32 bits: at most 2 * 255 * 32768 =
        // 16711680 in size.
        v = _mm_min_epi16(_mm_max_epi16(v, zero), top);
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
        sum = _mm_add_epi32(sum, _mm_madd_epi16(v, w));
    }
    // Lanes a, b, c, d become a+c, b+d in the low half, then the lowest lane holds all four;
    // wrapping addition makes the order irrelevant.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

}  // namespace

// The header's extern declaration gives this const object external linkage.
const NetKernels sse2NetKernels{addSubSse2, activatedDotSse2};
#endif
