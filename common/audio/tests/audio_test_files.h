#pragma once
// Fixtures of the audio layer's and the deck's tests: tone files written as WAV and encoded with
// the command-line encoders, plus small measurements of rendered audio.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <cmath>
#include <vector>

#include "common/testsupport/testsupport.h"

namespace audiotest {

constexpr int kRate = 44100;

enum class Format { Wav, Mp3Cbr, Mp3VbrXing, Mp3VbrNoXing, Ogg, Wma };

inline const char* FormatName(Format format) {
  switch (format) {
    case Format::Wav: return "wav";
    case Format::Mp3Cbr: return "mp3-cbr";
    case Format::Mp3VbrXing: return "mp3-vbr-xing";
    case Format::Mp3VbrNoXing: return "mp3-vbr-no-xing";
    case Format::Ogg: return "ogg";
    case Format::Wma: return "wma";
  }
  return "";
}

// Writes the segments as a 16-bit WAV in `dir` and encodes it to `format`. Empty (with the test
// skipped by the caller) when the encoder is missing.
inline QString MakeFile(const QString& dir, const QString& base, const std::vector<testsupport::ToneSegment>& segments,
                        Format format, int channels = 2, int rate = kRate) {
  const QString wav = dir + "/" + base + ".wav";
  if (!testsupport::WriteWav(wav, testsupport::MakeTone(segments, rate, channels), rate, channels, false)) return {};
  switch (format) {
    case Format::Wav: return wav;
    case Format::Mp3Cbr: {
      const QString out = dir + "/" + base + "-cbr.mp3";
      return testsupport::RunTool("lame", {"--quiet", "-b", "128", wav, out}) ? out : QString();
    }
    case Format::Mp3VbrXing: {
      const QString out = dir + "/" + base + "-vbr.mp3";
      return testsupport::RunTool("lame", {"--quiet", "-V", "4", wav, out}) ? out : QString();
    }
    case Format::Mp3VbrNoXing: {
      const QString out = dir + "/" + base + "-nx.mp3";
      return testsupport::FfmpegEncode(wav, out, {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}) ? out : QString();
    }
    case Format::Ogg: {
      const QString out = dir + "/" + base + ".ogg";
      return testsupport::RunTool("oggenc", {"--quiet", "-q", "3", wav, "-o", out}) ? out : QString();
    }
    case Format::Wma: {
      const QString out = dir + "/" + base + ".wma";
      return testsupport::FfmpegEncode(wav, out, {"-c:a", "wmav2", "-b:a", "128k"}) ? out : QString();
    }
  }
  return {};
}

inline const char* ToolFor(Format format) {
  switch (format) {
    case Format::Mp3Cbr:
    case Format::Mp3VbrXing: return "lame";
    case Format::Ogg: return "oggenc";
    case Format::Mp3VbrNoXing:
    case Format::Wma: return "ffmpeg";
    case Format::Wav: return "";
  }
  return "";
}

// Peak of |x| over channel `channel` of interleaved stereo between two frame indices.
inline float Peak(const std::vector<float>& stereo, size_t from, size_t to, int channel = 0) {
  float peak = 0;
  for (size_t f = from; f < to && 2 * f + 1 < stereo.size(); ++f)
    peak = std::max(peak, std::fabs(stereo[2 * f + static_cast<size_t>(channel)]));
  return peak;
}

// Amplitude of a sine of `hz` in channel `channel` between two frames (projection on sin / cos).
inline double ToneAmplitude(const std::vector<float>& stereo, double hz, size_t from, size_t to, int channel = 0,
                            int rate = kRate) {
  double s = 0, c = 0;
  size_t n = 0;
  for (size_t f = from; f < to && 2 * f + 1 < stereo.size(); ++f, ++n) {
    const double phase = 2 * M_PI * hz * static_cast<double>(f) / rate;
    s += stereo[2 * f + static_cast<size_t>(channel)] * std::sin(phase);
    c += stereo[2 * f + static_cast<size_t>(channel)] * std::cos(phase);
  }
  return n ? 2 * std::sqrt(s * s + c * c) / static_cast<double>(n) : 0;
}

// Frequency of the strongest tone between two frames, by counting upward zero crossings.
inline double ZeroCrossingHz(const std::vector<float>& stereo, size_t from, size_t to, int rate = kRate) {
  int crossings = 0;
  for (size_t f = from + 1; f < to && 2 * f < stereo.size(); ++f)
    if (stereo[2 * (f - 1)] < 0 && stereo[2 * f] >= 0) ++crossings;
  return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

// The first frame whose |x| in channel 0 exceeds `level` (npos when none).
inline size_t Onset(const std::vector<float>& stereo, float level, size_t from = 0) {
  for (size_t f = from; 2 * f < stereo.size(); ++f)
    if (std::fabs(stereo[2 * f]) > level) return f;
  return std::string::npos;
}

}  // namespace audiotest
