// The network's inner loops sixteen lanes at a time, for processors with AVX2. The
// functions carry the instruction set themselves, so that the rest of the program
// stays a portable build; they run only where the processor reports AVX2.
#if defined(__x86_64__)
#include <immintrin.h>

#include "eval/nnue.h"
#include "eval/nnue_kernels.h"

namespace {

// The lanes of in with the rows added and taken away; Adds and Subs fixed when a
// move's shape is known (a move, a capture, a castling), runtime counts otherwise.
template <int Adds, int Subs>
[[gnu::target("avx2")]] inline void addSubShaped(const int16_t* in, int16_t* out,
                                                 const int16_t* const* adds, int addCount,
                                                 const int16_t* const* subs, int subCount,
                                                 int count) {
    if constexpr (Adds >= 0) addCount = Adds;
    if constexpr (Subs >= 0) subCount = Subs;
    for (int i = 0; i < count; i += 16) {
        __m256i value = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        for (int j = 0; j < addCount; ++j)
            value = _mm256_add_epi16(
                value, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(adds[j] + i)));
        for (int j = 0; j < subCount; ++j)
            value = _mm256_sub_epi16(
                value, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(subs[j] + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), value);
    }
}

[[gnu::target("avx2")]] void addSubAvx2(const int16_t* in, int16_t* out, const int16_t* const* adds,
                                        int addCount, const int16_t* const* subs, int subCount,
                                        int count) {
    if (addCount == 1 && subCount == 1)
        addSubShaped<1, 1>(in, out, adds, addCount, subs, subCount, count);
    else if (addCount == 1 && subCount == 2)
        addSubShaped<1, 2>(in, out, adds, addCount, subs, subCount, count);
    else if (addCount == 2 && subCount == 2)
        addSubShaped<2, 2>(in, out, adds, addCount, subs, subCount, count);
    else
        addSubShaped<-1, -1>(in, out, adds, addCount, subs, subCount, count);
}

[[gnu::target("avx2")]] int32_t activatedDotAvx2(const int16_t* values, const int16_t* weights,
                                                 int count) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(int16_t(netQA));
    __m256i sum = _mm256_setzero_si256();
    for (int i = 0; i < count; i += 16) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        v = _mm256_min_epi16(_mm256_max_epi16(v, zero), top);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + i));
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, w));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

}  // namespace

const NetKernels avx2NetKernels{addSubAvx2, activatedDotAvx2};
#endif
