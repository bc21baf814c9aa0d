#pragma once

// SFZ_AVX2_CLONE builds a hot function twice on x86-64 Linux: once for any processor and once for
// those with AVX2 and fused multiply-add (nearly all of the last decade), chosen when the library
// loads. Not under ThreadSanitizer: the loader resolves the choice before the sanitizer's runtime is
// up, and the process would die before any code of ours runs.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SFZ_CLONES_UNDER_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SFZ_CLONES_UNDER_THREAD_SANITIZER 1
#endif

// GCC only: clang names the clones of a function differently, so that a call from another file
// (which sees a plain declaration) finds no definition; the fuzzers' clang builds go without.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__) &&                 \
    !defined(SFZ_CLONES_UNDER_THREAD_SANITIZER)
#define SFZ_AVX2_CLONE __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define SFZ_AVX2_CLONE
#endif
