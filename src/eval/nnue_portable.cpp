// The network's inner loops in plain C++, for every processor: the reference that
// the SIMD paths must equal.
#include <algorithm>

#include "eval/nnue.h"
#include "eval/nnue_kernels.h"

namespace {

void addSubPortable(const int16_t* in, int16_t* out, const int16_t* const* adds, int addCount,
                    const int16_t* const* subs, int subCount, int count) {
    for (int i = 0; i < count; ++i) {
        int32_t value = in[i];
        for (int j = 0; j < addCount; ++j) value += adds[j][i];
        for (int j = 0; j < subCount; ++j) value -= subs[j][i];
        // The lanes wrap as the SIMD additions do (a net within its clipping never does).
        out[i] = int16_t(value);
    }
}

int32_t activatedDotPortable(const int16_t* values, const int16_t* weights, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t activated = std::clamp<int32_t>(values[i], 0, netQA);
        sum += uint32_t(activated * weights[i]);
    }
    return int32_t(sum);
}

}  // namespace

const NetKernels portableNetKernels{addSubPortable, activatedDotPortable};
