// libFuzzer target for one reader, chosen at build time by FUZZ_READER (the class name): the
// bytes are read as a file would be, and every result is asked for.
#include <cstddef>
#include <cstdint>

#include "common/tags/id3.h"
#include "common/tags/mpeg_audio.h"
#include "common/tags/ogg_vorbis.h"
#include "common/tags/wav_file.h"
#include "common/tags/wma_file.h"

namespace {

template <class Reader>
[[maybe_unused]] void Touch(const Reader&) {}
[[maybe_unused]] void Touch(const TMPEGaudio& r) {
  (void)r.BitRate();
  (void)r.SampleRate();
  (void)r.ChannelMode();
}
[[maybe_unused]] void Touch(const TOggVorbis& r) {
  (void)r.Valid();
  (void)r.Duration();
  (void)r.ChannelMode();
}
[[maybe_unused]] void Touch(const TWMA& r) {
  (void)r.BitRate();
  (void)r.ChannelMode();
}
[[maybe_unused]] void Touch(const TWAVfile& r) { (void)r.ChannelMode(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  FUZZ_READER reader;
  reader.ReadFromSource(source);
  Touch(reader);
  return 0;
}
