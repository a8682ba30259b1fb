#include "player/sound/encoder_source.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

uint32_t Le(const char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
  return v;
}

// The sub-format GUID of WAVE_FORMAT_EXTENSIBLE for PCM: 00000001-0000-0010-8000-00aa00389b71.
constexpr char kPcmSubFormat[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, char(0x80), 0, 0, char(0xAA), 0, 0x38, char(0x9B), 0x71};

class PcmWavSource : public EncoderSource {
 public:
  bool Open(const QString& path) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    const qint64 size = file_.size();
    char head[12];
    if (file_.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
      return false;
    bool haveFormat = false;
    qint64 at = 12;
    // Chunks up to "data"; "fmt " must come before it, as every writer puts it.
    for (int chunk = 0; chunk < 64 && at + 8 <= size; ++chunk) {
      char header[8];
      if (!file_.seek(at) || file_.read(header, 8) != 8) return false;
      const qint64 length = Le(header + 4, 4);
      const qint64 body = at + 8;
      if (std::memcmp(header, "fmt ", 4) == 0) {
        char fmt[40] = {};
        if (length < 16 || file_.read(fmt, std::min<qint64>(length, 40)) < 16) return false;
        const uint32_t tag = Le(fmt, 2);
        const bool pcm = tag == 1 || (tag == 0xFFFE && length >= 40 && std::memcmp(fmt + 24, kPcmSubFormat, 16) == 0);
        channels_ = static_cast<int>(Le(fmt + 2, 2));
        rate_ = static_cast<int>(Le(fmt + 4, 4));
        if (!pcm || Le(fmt + 14, 2) != 16 || channels_ < 1 || channels_ > 2 || rate_ <= 0 ||
            Le(fmt + 12, 2) != static_cast<uint32_t>(channels_) * 2)
          return false;
        haveFormat = true;
      } else if (std::memcmp(header, "data", 4) == 0) {
        // A size of 0 or 0xFFFFFFFF (a stream written without knowing its end) or one past the
        // end of the file is left to the audio layer, which reads such files as it plays them.
        if (!haveFormat || length == 0 || length == 0xFFFFFFFF || body + length > size || !file_.seek(body))
          return false;
        frames_ = length / (channels_ * 2);
        return true;
      }
      at = body + length + (length & 1);
    }
    return false;
  }

  int Read(int16_t* out, int frames) override {
    const int64_t wanted = std::min<int64_t>(frames, frames_ - position_);
    if (wanted <= 0) return 0;
    const qint64 got = file_.read(reinterpret_cast<char*>(out), wanted * channels_ * 2);
    if (got <= 0) return 0;
    const int whole = static_cast<int>(got / (channels_ * 2));
    position_ += whole;
    return whole;
  }

 private:
  QFile file_;
  int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<EncoderSource> OpenPcmWavSource(const QString& path) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "WAV data is handed on as it is in the file");
  auto source = std::make_unique<PcmWavSource>();
  if (!source->Open(path)) return nullptr;
  return source;
}

std::unique_ptr<EncoderSource> OpenDecodedSource(const QString& path, QString* error) {
  using Entry = EncoderSource* (*)(const char*);
  struct Module {
    Entry entry = nullptr;
    QString failure;
  };
  // Loaded once and kept to the end of the process: the sources it makes run its code.
  static const Module module = [] {
    Module m;
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/valmora-encoder-decoder.so");
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle) m.entry = reinterpret_cast<Entry>(dlsym(handle, "ValmoraOpenDecodedEncoderSource"));
    if (!m.entry) m.failure = QStringLiteral("the decoder module: %1").arg(QString::fromLocal8Bit(dlerror()));
    return m;
  }();
  if (!module.entry) {
    *error = module.failure;
    return nullptr;
  }
  std::unique_ptr<EncoderSource> source(module.entry(path.toUtf8().constData()));
  if (!source) *error = path;
  return source;
}
