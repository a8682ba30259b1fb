// Which FFmpeg decoders serve the suite's file types.
#include "common/audio/decoders.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace audio {
namespace {

// One file extension, lower case with its dot, and the codecs looked up for it.
struct ExtensionCodecs {
  const char* extension;
  std::vector<AVCodecID> codecs;
};

// Built on the first call and kept for the life of the program; C++ makes that initialisation safe
// when several threads arrive together. Row order decides the order of AvailableDecoders.
const std::vector<ExtensionCodecs>& Table() {
  static const std::vector<ExtensionCodecs> table = {
      {".wav", {AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_U8,
                AV_CODEC_ID_ADPCM_MS, AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_ALAW}},
      {".mp3", {AV_CODEC_ID_MP3}},
      {".ogg", {AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS, AV_CODEC_ID_FLAC}},
      {".wma", {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO, AV_CODEC_ID_WMALOSSLESS}},
      {".wmv", {AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO}},
      {".spx", {AV_CODEC_ID_SPEEX}},
      {".aac", {AV_CODEC_ID_AAC}},
      {".mp4", {AV_CODEC_ID_AAC, AV_CODEC_ID_ALAC}},
      {".ac3", {AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3}},
      {".alac", {AV_CODEC_ID_ALAC}},
      {".mpc", {AV_CODEC_ID_MUSEPACK7, AV_CODEC_ID_MUSEPACK8}},
      {".tta", {AV_CODEC_ID_TTA}},
      {".wv", {AV_CODEC_ID_WAVPACK}},
      {".flac", {AV_CODEC_ID_FLAC}},
  };
  return table;
}

}  // namespace

QStringList AvailableDecoders() {
  QStringList names;
  for (const ExtensionCodecs& entry : Table())
    for (AVCodecID id : entry.codecs)
      if (const AVCodec* codec = avcodec_find_decoder(id)) {
        const QString name = QString::fromLatin1(codec->name);
        // Codecs recur between rows, so the first occurrence wins: FLAC stands under both .ogg and
        // .flac and keeps its place among the .ogg decoders.
        if (!names.contains(name)) names << name;
      }
  return names;
}

bool CanDecodeExtension(const QString& extension) {
  // The table is lower case, so ".MP3" matches only after this.
  const QString lower = extension.toLower();
  for (const ExtensionCodecs& entry : Table())
    if (lower == QLatin1String(entry.extension))
      for (AVCodecID id : entry.codecs)
        if (avcodec_find_decoder(id)) return true;
  return false;
}

}  // namespace audio
