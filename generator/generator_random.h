#pragma once
// The generator's random numbers: a seedable engine handed to the generator. The program seeds
// it from the clock at the start of every generation pass; tests and `valmora generate --seed`
// give a fixed seed, so a run is reproducible. UI thread (one generator at a time).
#include <cstdint>
#include <optional>
#include <random>

class GeneratorRandom {
 public:
  // Seeded from the clock at every pass.
  GeneratorRandom() = default;
  // Seeded from `seed` (and the pass number) at every pass: the same run gives the same playlist.
  explicit GeneratorRandom(uint32_t seed) : seed_(seed) {}

  // Called at the start of each pass; `pass` is 0 for the first pass of a run, 1 for the second.
  void SeedForPass(int pass);
  // A whole number 0..n-1, uniformly drawn; 0 when n <= 0.
  int Below(int n) {
    if (n <= 0) return 0;
    // Multiply-shift on a 32-bit draw: the same numbers on every platform, unlike the
    // standard distributions, which the library is free to implement differently.
    return static_cast<int>((static_cast<uint64_t>(engine_()) * static_cast<uint64_t>(n)) >> 32);
  }

 private:
  std::optional<uint32_t> seed_;
  std::mt19937 engine_;
};
