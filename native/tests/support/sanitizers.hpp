#pragma once
// Whether this test program runs under AddressSanitizer or ThreadSanitizer, as
// GCC and Clang each tell it.

#if defined(__SANITIZE_ADDRESS__)
#define VELLOSCAPE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLOSCAPE_ASAN 1
#endif
#endif
#ifndef VELLOSCAPE_ASAN
#define VELLOSCAPE_ASAN 0
#endif

#if defined(__SANITIZE_THREAD__)
#define VELLOSCAPE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLOSCAPE_TSAN 1
#endif
#endif
#ifndef VELLOSCAPE_TSAN
#define VELLOSCAPE_TSAN 0
#endif

#include <gtest/gtest.h>

// For a test that takes every descriptor the process may have: a sanitizer's
// run time needs descriptors of its own (a pipe to check that memory can be
// read, /proc files for a thread's stack), fails without them, and so the
// test skips itself under one.
#define VELLOSCAPE_SKIP_UNDER_SANITIZER_WITHOUT_DESCRIPTORS()                                  \
  do {                                                                                       \
    if (VELLOSCAPE_ASAN || VELLOSCAPE_TSAN)                                                  \
      GTEST_SKIP() << "takes every descriptor, which the sanitizer's run time needs as well"; \
  } while (false)
