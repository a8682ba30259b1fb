#pragma once
// Second-order filter sections (the RBJ audio-EQ cookbook forms) and their running state.
// Coefficients are normalised (a0 = 1) and kept in double precision: low bands at 44.1 kHz
// lose too much in single precision.
#include <cmath>

struct BiquadCoefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Peaking filter: `gainDb` at `centreHz`, half of it (in dB) `bandwidthOctaves` / 2 octaves to
// either side. A centre at or above the Nyquist frequency, or not above 0, gives a flat filter.
BiquadCoefficients PeakingCoefficients(double sampleRate, double centreHz, double bandwidthOctaves,
                                       double gainDb);
// Band-pass with 0 dB at `centreHz` and the given -3 dB width in Hz.
BiquadCoefficients BandPassCoefficients(double sampleRate, double centreHz, double bandwidthHz);
// Second-order low-pass (Q = 1/sqrt 2).
BiquadCoefficients LowPassCoefficients(double sampleRate, double cutoffHz);

// Transposed direct form II state of one channel.
struct BiquadState {
  double z1 = 0.0, z2 = 0.0;

  double Run(const BiquadCoefficients& c, double x) {
    const double y = c.b0 * x + z1;
    z1 = c.b1 * x - c.a1 * y + z2;
    z2 = c.b2 * x - c.a2 * y;
    return y;
  }
  void Clear() { z1 = z2 = 0.0; }
  // Called once per buffer: a state decaying in silence would otherwise reach denormal numbers,
  // which cost the processor many times the normal work.
  void FlushTiny() {
    if (std::fabs(z1) < 1e-30) z1 = 0.0;
    if (std::fabs(z2) < 1e-30) z2 = 0.0;
  }
};
