#pragma once
// DM_ASAN is defined in a build under the address sanitizer (GCC says so by a macro of its own,
// Clang by a feature test).
#if defined(__SANITIZE_ADDRESS__)
#define DM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DM_ASAN 1
#endif
#endif

// DM_TSAN likewise under the thread sanitizer (scripts/tsan).
#if defined(__SANITIZE_THREAD__)
#define DM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DM_TSAN 1
#endif
#endif
