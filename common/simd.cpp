// Which vector variants this build holds and this processor runs.
#include "common/simd.h"

namespace {

bool processor_has_avx2() {
#if defined(VAREK_SIMD_AVX2)
  __builtin_cpu_init();  // may run before the runtime's own initialisation has
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

}  // namespace

bool can_run(VectorWidth width) {
  switch (width) {
    case VectorWidth::kPlain:
      return true;
    case VectorWidth::k16:
#if defined(VAREK_SIMD_SSE2)
      return true;
#else
      return false;
#endif
    case VectorWidth::k32: {
      static const bool avx2 = processor_has_avx2();
      return avx2;
    }
  }
  return false;
}

VectorWidth widest_vector_width() {
  static const VectorWidth widest = can_run(VectorWidth::k32)   ? VectorWidth::k32
                                    : can_run(VectorWidth::k16) ? VectorWidth::k16
                                                                : VectorWidth::kPlain;
  return widest;
}
