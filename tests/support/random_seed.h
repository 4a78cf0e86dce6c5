// tests/support/random_seed.h: the seed of a random test. DUV_SEED replays a
// run; otherwise a fresh seed is drawn. The seed is printed either way so a
// failure can be repeated.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <random>

namespace test_support {

inline unsigned test_seed(const char* what) {
  const char* given = std::getenv("DUV_SEED");
  const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("%s random seed %u (set DUV_SEED to repeat)\n", what, seed);
  return seed;
}

}  // namespace test_support
