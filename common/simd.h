// The one place that decides which vector instructions the fast paths use.
//
// Every fast path (the builder's line skipping, the index block scan, the reader's line-end
// search) has a plain variant that every target builds and runs. The vector variants are built
// only where the target has the instructions:
//   - 16-byte SSE2 on x86 with __SSE2__ (every x86-64 processor has it);
//   - 32-byte AVX2 on x86-64, built with a function attribute and chosen at run time, when the
//     processor has it (cpu_has_avx2);
//   - nothing else: on aarch64, s390x and the rest the plain variants run. glibc's memchr,
//     which the plain line-end search calls, has vector code of its own there.
// Configuring with -DVAREK_NO_SIMD=ON defines VAREK_NO_SIMD and builds the plain variants alone,
// so that the tests reach them on x86-64 too. No other file tests the target's macros, and no
// intrinsic header is included where VAREK_SIMD_SSE2 is not set.
#pragma once

#if !defined(VAREK_NO_SIMD) && defined(__SSE2__)
#define VAREK_SIMD_SSE2 1
#endif
#if defined(VAREK_SIMD_SSE2) && defined(__x86_64__)
#define VAREK_SIMD_AVX2 1
#endif

/// The variants of a fast path, by the bytes they look at in one instruction.
enum class VectorWidth {
  kPlain,  // no vector instructions: every target
  k16,     // SSE2
  k32,     // AVX2
};

/// Whether this build has the variant of |width| and this processor can run it.
bool can_run(VectorWidth width);

/// The widest variant that can_run; found once, on the first call.
VectorWidth widest_vector_width();
