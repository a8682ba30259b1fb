#include "common/audio/wav_writer.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace audio {
namespace {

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

QByteArray Header(int rate, int channels, bool asFloat, uint32_t dataBytes) {
  const int bits = asFloat ? 32 : 16;
  QByteArray h;
  h.append("RIFF");
  Put32(h, 36 + dataBytes);
  h.append("WAVEfmt ");
  Put32(h, 16);
  Put16(h, asFloat ? 3 : 1);
  Put16(h, static_cast<uint16_t>(channels));
  Put32(h, static_cast<uint32_t>(rate));
  Put32(h, static_cast<uint32_t>(rate * channels * bits / 8));
  Put16(h, static_cast<uint16_t>(channels * bits / 8));
  Put16(h, static_cast<uint16_t>(bits));
  h.append("data");
  Put32(h, dataBytes);
  return h;
}

}  // namespace

bool WavWriter::Open(const QString& path, int rate, int channels, bool asFloat) {
  Close();
  file_.setFileName(path);
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  channels_ = channels;
  float_ = asFloat;
  failed_ = false;
  dataBytes_ = 0;
  const QByteArray header = Header(rate, channels, asFloat, 0);
  // The rate is kept in the header written now; Close rewrites only the sizes.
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
  const uint32_t data = static_cast<uint32_t>(std::min<int64_t>(dataBytes_, 0xFFFFFFFF - 36));
  char bytes[4];
  qToLittleEndian<uint32_t>(36 + data, bytes);
  if (!file_.seek(4) || file_.write(bytes, 4) != 4) failed_ = true;
  qToLittleEndian<uint32_t>(data, bytes);
  if (!file_.seek(40) || file_.write(bytes, 4) != 4) failed_ = true;
  file_.close();
  return !failed_;
}

}  // namespace audio
