#include "common/audio/wav_writer.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace audio {
namespace {

// The header of a file: "RIFF" and "fmt " at their usual places, then a "JUNK" chunk that keeps
// room for a "ds64" chunk. A file whose data passes what 32-bit sizes can tell becomes RF64:
// "ds64" (with the 64-bit sizes) first, then "fmt ", so the data starts at the same offset either
// way (80 bytes for 16-bit PCM). Float samples are not PCM: their "fmt " carries the extension
// size (0) and a "fact" chunk the sample count follows it (94 bytes in all). A stream that cannot
// be rewound gets the header without "JUNK", its sizes unknown.
constexpr int kDs64Bytes = 28;  // RIFF size, data size, sample count (64 bits each), table length
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void Put32(QByteArray& b, uint32_t v) {
  char bytes[4];
  qToLittleEndian(v, bytes);
  b.append(bytes, 4);
}
void Put16(QByteArray& b, uint16_t v) {
  char bytes[2];
  qToLittleEndian(v, bytes);
  b.append(bytes, 2);
}
void Put64(QByteArray& b, uint64_t v) {
  char bytes[8];
  qToLittleEndian(v, bytes);
  b.append(bytes, 8);
}

QByteArray Format(int rate, int channels, bool asFloat) {
  const int bits = asFloat ? 32 : 16;
  QByteArray f("fmt ");
  Put32(f, asFloat ? 18 : 16);
  Put16(f, asFloat ? 3 : 1);  // WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM
  Put16(f, static_cast<uint16_t>(channels));
  Put32(f, static_cast<uint32_t>(rate));
  Put32(f, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(f, static_cast<uint16_t>(channels * bits / 8));
  Put16(f, static_cast<uint16_t>(bits));
  if (asFloat) Put16(f, 0);  // no format extension
  return f;
}

// The "fact" chunk of a float file: its length in sample frames (unknown: 0xFFFFFFFF).
QByteArray Fact(uint32_t frames) {
  QByteArray f("fact");
  Put32(f, 4);
  Put32(f, frames);
  return f;
}

}  // namespace

bool WavWriter::Open(const QString& path, int rate, int channels, bool asFloat, int64_t riffLimit) {
  Close();
  const bool toStdout = path == QStringLiteral("-");
  if (toStdout) {
    if (!file_.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
  } else {
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  }
  channels_ = channels;
  float_ = asFloat;
  failed_ = false;
  dataBytes_ = 0;
  riffLimit_ = riffLimit;
  // A pipe or a device (standard output, /dev/null) cannot be rewound to fill in the sizes.
  streaming_ = file_.isSequential();
  format_ = Format(rate, channels, asFloat);
  QByteArray header("RIFF");
  Put32(header, streaming_ ? kUnknownSize : 0);
  header.append("WAVE");
  header.append(format_);
  if (float_) header.append(Fact(streaming_ ? kUnknownSize : 0));
  if (!streaming_) {
    header.append("JUNK");
    Put32(header, kDs64Bytes);
    header.append(kDs64Bytes, '\0');
  }
  header.append("data");
  Put32(header, streaming_ ? kUnknownSize : 0);
  headerBytes_ = header.size();
  failed_ = file_.write(header) != header.size();
  return !failed_;
}

bool WavWriter::Write(const float* samples, int frames) {
  if (!file_.isOpen() || frames <= 0) return !failed_;
  const size_t count = static_cast<size_t>(frames) * channels_;
  qint64 bytes;
  if (float_) {
    bytes = static_cast<qint64>(count * sizeof(float));
    if (file_.write(reinterpret_cast<const char*>(samples), bytes) != bytes) failed_ = true;
  } else {
    pcm_.resize(count);
    for (size_t i = 0; i < count; ++i)
      pcm_[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    bytes = static_cast<qint64>(count * sizeof(int16_t));
    if (file_.write(reinterpret_cast<const char*>(pcm_.data()), bytes) != bytes) failed_ = true;
  }
  dataBytes_ += bytes;
  return !failed_;
}

bool WavWriter::Close() {
  if (!file_.isOpen()) return !failed_;
  if (!streaming_) {
    const int64_t riffBytes = headerBytes_ - 8 + dataBytes_;
    const int64_t frames = dataBytes_ / (channels_ * (float_ ? 4 : 2));
    QByteArray header;
    if (riffBytes <= riffLimit_) {
      header.append("RIFF");
      Put32(header, static_cast<uint32_t>(riffBytes));
      header.append("WAVE");
      header.append(format_);
      if (float_) header.append(Fact(static_cast<uint32_t>(std::min<int64_t>(frames, kUnknownSize))));
      header.append("JUNK");
      Put32(header, kDs64Bytes);
      header.append(kDs64Bytes, '\0');
      header.append("data");
      Put32(header, static_cast<uint32_t>(dataBytes_));
    } else {
      header.append("RF64");
      Put32(header, kUnknownSize);
      header.append("WAVE");
      header.append("ds64");
      Put32(header, kDs64Bytes);
      Put64(header, static_cast<uint64_t>(riffBytes));
      Put64(header, static_cast<uint64_t>(dataBytes_));
      Put64(header, static_cast<uint64_t>(frames));
      Put32(header, 0);  // no table of further chunk sizes
      header.append(format_);
      if (float_) header.append(Fact(kUnknownSize));  // the count is the one in "ds64"
      header.append("data");
      Put32(header, kUnknownSize);
    }
    if (!file_.seek(0) || file_.write(header) != header.size()) failed_ = true;
  }
  if (!file_.flush()) failed_ = true;
  file_.close();
  return !failed_;
}

}  // namespace audio
