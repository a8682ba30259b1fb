// libFuzzer target of the encoder helper's WAV reader: any bytes as a file either are refused or
// give one or two channels, a rate, and a data chunk inside the file that reads out whole.
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/sound/encoder_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.path() + "/f.wav";
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  const std::unique_ptr<EncoderSource> source = OpenPcmWavSource(path);
  if (!source) return 0;
  if (source->Channels() < 1 || source->Channels() > 2 || source->Rate() <= 0) std::abort();
  if (source->Frames() < 0 || static_cast<size_t>(source->Frames()) * source->Channels() * 2 > size) std::abort();
  std::vector<int16_t> buffer(4096 * 2);
  int64_t total = 0;
  for (int n; (n = source->Read(buffer.data(), 4096)) > 0;) total += n;
  if (total != source->Frames()) std::abort();
  return 0;
}
