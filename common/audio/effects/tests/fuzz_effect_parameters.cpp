// Parameter records arrive as raw profile and preset bytes: any bytes must give finite output.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/audio/effects/auto_amp.h"
#include "common/audio/effects/distortion.h"
#include "common/audio/effects/echo.h"
#include "common/audio/effects/equalizer.h"
#include "common/audio/effects/reverb.h"

namespace {
template <typename Record>
Record FromBytes(const uint8_t*& data, size_t& size) {
  Record record{};
  const size_t n = size < sizeof(Record) ? size : sizeof(Record);
  std::memcpy(&record, data, n);
  data += n;
  size -= n;
  return record;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReverbEffect reverb;
  reverb.SetParameters(FromBytes<ReverbParameters>(data, size));
  EchoEffect echo;
  echo.SetParameters(FromBytes<EchoParameters>(data, size));
  Echo2Effect echo2;
  echo2.SetParameters(FromBytes<Echo2Parameters>(data, size));
  DistortionEffect distortion;
  distortion.SetParameters(FromBytes<DistortionParameters>(data, size));
  PeakingEqualizer eq;
  const int32_t gain = FromBytes<int32_t>(data, size);
  const int32_t centre = FromBytes<int32_t>(data, size);
  eq.SetBand(0, {float(centre), 2.5f, float(gain % 31)});
  AutoAmpState amp;
  AutoAmpReset(amp, FromBytes<AutoAmpParameters>(data, size));
  amp.W.store(FromBytes<int32_t>(data, size));

  std::vector<float> samples(2 * 512);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(std::sin(double(i) * 0.05)) * 0.8f;
  AudioEffect* effects[] = {&reverb, &echo, &echo2, &distortion, &eq};
  for (AudioEffect* effect : effects) {
    effect->Prepare(8000, 2);  // a low rate keeps the delay lines small, for speed
    effect->Process(samples.data(), samples.size() / 2);
  }
  for (float v : samples)
    if (!std::isfinite(v)) std::abort();
  // AutoAmp limits every overshoot of its target (at most full scale) to full scale.
  AutoAmpProcess(amp, samples.data(), samples.size());
  for (float v : samples)
    if (!(std::fabs(v) <= 1.0f)) std::abort();
  return 0;
}
