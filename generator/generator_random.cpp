#include "generator/generator_random.h"

#include <chrono>

void GeneratorRandom::SeedForPass(int pass) {
  if (seed_) {
    // Each pass of a run draws its own sequence, so the two halves of a run across midnight differ.
    engine_.seed(*seed_ + static_cast<uint32_t>(pass) * 0x9E3779B9u);
    return;
  }
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  engine_.seed(static_cast<uint32_t>(now) ^ static_cast<uint32_t>(static_cast<uint64_t>(now) >> 32));
}
