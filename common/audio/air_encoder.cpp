/*
 * Turns interleaved stereo float audio into a compressed byte stream handed to a callback. Open
 * builds an encoder, a muxer where the format needs one, a resampler and a FIFO inside one State
 * object. Encode then passes samples through Convert into the FIFO, Drain cuts them into
 * encoder-sized frames, Send collects the packets and WritePacket passes them on to the sink.
 * Finish runs the same path once more to empty each stage, then releases the State. A non-null
 * state_ marks the stream as open, so a failed Open or Encode clears it.
 */
#include "common/audio/air_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace audio {

// Surrounding spaces and case are dropped first, so " OGG " gives Vorbis. Accepting "ogg" beside
// "vorbis" means that the results of both AirFormatName and AirFormatExtension read back to the
// same format.
AirFormat AirFormatFromName(const QString& name, AirFormat fallback) {
  const QString n = name.trimmed().toLower();
  if (n == QLatin1String("mp3")) return AirFormat::Mp3;
  if (n == QLatin1String("vorbis") || n == QLatin1String("ogg")) return AirFormat::Vorbis;
  if (n == QLatin1String("opus")) return AirFormat::Opus;
  if (n == QLatin1String("flac")) return AirFormat::Flac;
  return fallback;
}

QString AirFormatName(AirFormat format) {
  switch (format) {
    case AirFormat::Mp3: return QStringLiteral("mp3");
    case AirFormat::Vorbis: return QStringLiteral("vorbis");
    case AirFormat::Opus: return QStringLiteral("opus");
    case AirFormat::Flac: return QStringLiteral("flac");
  }
  // Reached only by a value outside the enum, such as a bad cast.
  return QString();
}

QString AirFormatExtension(AirFormat format) {
  switch (format) {
    case AirFormat::Mp3: return QStringLiteral("mp3");
    case AirFormat::Vorbis: return QStringLiteral("ogg");
    case AirFormat::Opus: return QStringLiteral("opus");
    case AirFormat::Flac: return QStringLiteral("flac");
  }
  return QString();
}

// The FFmpeg objects of one open stream, freed together.
struct AirEncoder::State {
  AVCodecContext* codec = nullptr;
  AVFormatContext* format = nullptr;  // nullptr for MP3: its packets are the stream
  AVIOContext* io = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // Counted in samples per channel, which works as a timestamp because Open sets the codec's time
  // base to 1/rate.
  int64_t pts = 0;
  std::vector<uint8_t*> planes;
  // Points at the encoder's sink_ member; Open sets it before the header is written, since the
  // header already goes through it.
  Sink* sink = nullptr;

  // Open may fail at any step and reset a half-built State, so each release here has to cope with
  // members that are still null. Nothing is drained or written: audio still buffered is dropped
  // unless Finish ran first.
  ~State() {
    if (format) {
      format->pb = nullptr;
      avformat_free_context(format);
    }
    if (io) {
      // Freed through the context rather than through the pointer Open allocated, because FFmpeg
      // may have replaced the buffer in the meantime.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    avcodec_free_context(&codec);
    swr_free(&resampler);
    if (fifo) av_audio_fifo_free(fifo);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  // FFmpeg's write callback; `opaque` is the State given to avio_alloc_context. The sink returns
  // nothing, so the whole size is reported as written.
  static int WriteBytes(void* opaque, uint8_t* data, int size) {
    auto* self = static_cast<State*>(opaque);
    if (size > 0) (*self->sink)(data, static_cast<size_t>(size));
    return size;
  }

  bool WritePacket() {
    if (!format) {
      (*sink)(packet->data, static_cast<size_t>(packet->size));
      return true;
    }
    // The encoder stamps packets in 1/rate units, but the muxer may have picked another time base
    // for the stream while writing the header.
    av_packet_rescale_ts(packet, codec->time_base, format->streams[0]->time_base);
    packet->stream_index = 0;
    if (av_write_frame(format, packet) < 0) return false;
    avio_flush(io);
    return true;
  }

  // Sends one frame (nullptr: the end) and writes every packet that comes out.
  bool Send(AVFrame* input) {
    // Taking packets until EAGAIN after each frame leaves the encoder ready for input, so the next
    // send is not turned away for a full output queue.
    if (avcodec_send_frame(codec, input) < 0) return false;
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants more input, EOF that it has been flushed after a null
      // frame; both end this round normally.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      const bool ok = WritePacket();
      // Released before the result is tested, so a failed write does not keep the packet's data.
      av_packet_unref(packet);
      if (!ok) return false;
    }
  }

  // Encodes whole frames from the FIFO; with `all`, the last short one too.
  bool Drain(bool all) {
    // A frame size of 0 means the encoder takes frames of any length; 4096 samples is then the
    // unit.
    const int size = codec->frame_size > 0 ? codec->frame_size : 4096;
    // With a size of 1152 and 3000 samples waiting, two frames go out and 696 samples stay for the
    // next call. With `all` set, a third round takes those 696, either as a short frame or padded
    // with 456 samples of silence.
    while (av_audio_fifo_size(fifo) >= size || (all && av_audio_fifo_size(fifo) > 0)) {
      int count = std::min(size, av_audio_fifo_size(fifo));
      frame->nb_samples = size;
      // A new buffer for each frame, since the encoder may still hold a reference to the previous
      // one.
      if (av_frame_get_buffer(frame, 0) < 0) return false;
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count);
      if (count < size) {
        // A codec without small last frames gets silence after the air's last sample.
        if (codec->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) {
          frame->nb_samples = count;
        } else {
          av_samples_set_silence(frame->data, count, size - count, codec->ch_layout.nb_channels, codec->sample_fmt);
        }
      }
      frame->pts = pts;
      pts += frame->nb_samples;
      const bool ok = Send(frame);
      av_frame_unref(frame);
      // av_frame_unref also clears the format, layout and rate, which av_frame_get_buffer needs in
      // the next round.
      frame->format = codec->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
      frame->sample_rate = codec->sample_rate;
      if (!ok) return false;
    }
    return true;
  }

  // Resamples into a temporary buffer and appends the result to the FIFO. Null `samples` flushes
  // what the resampler still holds.
  bool Convert(const float* samples, int frames) {
    // An upper bound that includes samples delayed inside the resampler, so the real count,
    // `converted`, may be smaller.
    const int capacity = swr_get_out_samples(resampler, frames);
    if (capacity <= 0) return true;
    if (av_audio_fifo_space(fifo) < capacity && av_audio_fifo_realloc(fifo, av_audio_fifo_size(fifo) + capacity) < 0)
      return false;
    uint8_t** out = nullptr;
    if (av_samples_alloc_array_and_samples(&out, nullptr, codec->ch_layout.nb_channels, capacity, codec->sample_fmt, 0) < 0)
      return false;
    // One pointer is enough because the input is interleaved: both channels share a single plane.
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int converted = swr_convert(resampler, out, capacity, samples ? in : nullptr, samples ? frames : 0);
    bool ok = converted >= 0;
    if (converted > 0) ok = av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), converted) == converted;
    // The samples of all planes are one block starting at out[0]; the array of plane pointers is a
    // second allocation.
    av_freep(&out[0]);
    av_freep(&out);
    return ok;
  }
};

AirEncoder::AirEncoder() = default;
AirEncoder::~AirEncoder() = default;

bool AirEncoder::IsOpen() const { return state_ != nullptr; }
int AirEncoder::OutputRate() const { return state_ ? state_->codec->sample_rate : 0; }
int AirEncoder::FrameSize() const { return state_ ? state_->codec->frame_size : 0; }

// Each failure goes through `fail`, which drops the partial State so that IsOpen stays false.
// `sink` is taken by value, which lets Retitle pass sink_ itself: the move below then takes from a
// copy.
bool AirEncoder::Open(const AirEncoderSettings& settings, int inputRate, Sink sink, QString* error) {
  // A stream still open is dropped here without being finished; call Finish first to keep its
  // tail.
  state_.reset();
  settings_ = settings;
  settings_.channels = std::clamp(settings.channels, 1, 2);
  inputRate_ = inputRate > 0 ? inputRate : 44100;
  sink_ = std::move(sink);
  auto fail = [&](const QString& what) {
    state_.reset();
    if (error) *error = what;
    return false;
  };
  const char* encoderName = "libmp3lame";
  // Stays null for MP3, whose packets go to the sink without a container.
  const char* muxerName = nullptr;
  switch (settings_.format) {
    case AirFormat::Mp3: break;
    case AirFormat::Vorbis: encoderName = "libvorbis"; muxerName = "ogg"; break;
    case AirFormat::Opus: encoderName = "libopus"; muxerName = "ogg"; break;
    case AirFormat::Flac: encoderName = "flac"; muxerName = "flac"; break;
  }
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (!encoder) return fail(QStringLiteral("no %1 encoder").arg(QString::fromLatin1(encoderName)));
  auto state = std::make_unique<State>();
  state->sink = &sink_;
  state_ = std::move(state);
  State& s = *state_;
  s.codec = avcodec_alloc_context3(encoder);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.codec || !s.frame || !s.packet) return fail(QStringLiteral("out of memory"));
  int rate = settings_.format == AirFormat::Opus ? 48000 : std::clamp(settings_.sampleRate, 8000, 48000);
  if (encoder->supported_samplerates) {
    // The nearest rate the encoder takes (LAME: 8 000 to 48 000 in its steps).
    int best = encoder->supported_samplerates[0];
    // The list ends with a 0. A request for 46000 with 44100 and 48000 on offer gives 44100 (1900
    // away against 2000); on a tie the rate listed first wins.
    for (const int* r = encoder->supported_samplerates; *r; ++r)
      if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
    rate = best;
  }
  s.codec->sample_rate = rate;
  s.codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  if (settings_.format == AirFormat::Flac) s.codec->sample_fmt = AV_SAMPLE_FMT_S16;
  if (settings_.format == AirFormat::Opus) s.codec->sample_fmt = AV_SAMPLE_FMT_FLT;  // the tap's own format
  av_channel_layout_default(&s.codec->ch_layout, settings_.channels);
  // In bits per second: 128 becomes 128000, and requests outside 8 to 320 are pulled to the nearer
  // end.
  if (settings_.format != AirFormat::Flac) s.codec->bit_rate = static_cast<int64_t>(std::clamp(settings_.bitrateKbps, 8, 320)) * 1000;
  s.codec->time_base = AVRational{1, rate};
  // Measured with bench_broadcast: LAME's quality 5 and Opus's complexity 5 take about half the
  // CPU of their defaults (3 and 10), which an always-running encoder beside the air should not
  // spend; both are still transparent at the usual stream rates.
  if (settings_.format == AirFormat::Mp3 || settings_.format == AirFormat::Opus) s.codec->compression_level = 5;
  if (muxerName) {
    if (avformat_alloc_output_context2(&s.format, nullptr, muxerName, nullptr) < 0 || !s.format)
      return fail(QStringLiteral("no %1 muxer").arg(QString::fromLatin1(muxerName)));
    // Must be set before avcodec_open2: the encoder then puts its headers in extradata, which the
    // muxer needs for the stream header.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (avcodec_open2(s.codec, encoder, nullptr) < 0) return fail(QStringLiteral("the %1 encoder refused the settings").arg(QString::fromLatin1(encoderName)));
  if (s.format) {
    AVStream* stream = avformat_new_stream(s.format, nullptr);
    // Copied after the codec is open, because only then are the extradata and final parameters
    // there.
    if (!stream || avcodec_parameters_from_context(stream->codecpar, s.codec) < 0) return fail(QStringLiteral("out of memory"));
    stream->time_base = s.codec->time_base;
    if (!settings_.title.isEmpty()) av_dict_set(&stream->metadata, "title", settings_.title.toUtf8().constData(), 0);
    // Small buffer: every packet reaches the sink at once (the muxer flushes after each).
    constexpr int kIoBuffer = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    // The State's address is kept as the callback's argument; it stays valid because the State
    // lives on the heap under state_.
    s.io = buffer ? avio_alloc_context(buffer, kIoBuffer, 1, &s, nullptr, &State::WriteBytes, nullptr) : nullptr;
    if (!s.io) {
      // When no context was made, the buffer still belongs to this function.
      av_free(buffer);
      return fail(QStringLiteral("out of memory"));
    }
    // Tells the muxer it cannot go back, so it does not try to patch the header at the end.
    s.io->seekable = 0;
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    // Ogg pages of at most half a second: a file cut off anywhere loses less than a second.
    AVDictionary* options = nullptr;
    if (std::strcmp(muxerName, "ogg") == 0) av_dict_set(&options, "page_duration", "200000", 0);
    const int written = avformat_write_header(s.format, &options);
    // The muxer leaves behind the options it did not use, so the dictionary is freed whatever the
    // result.
    av_dict_free(&options);
    if (written < 0) return fail(QStringLiteral("the %1 header cannot be written").arg(QString::fromLatin1(muxerName)));
    avio_flush(s.io);
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // The input is always stereo float at the tap's rate; the resampler also does the mix to mono
  // when one channel was asked for.
  if (swr_alloc_set_opts2(&s.resampler, &s.codec->ch_layout, s.codec->sample_fmt, rate, &stereo, AV_SAMPLE_FMT_FLT,
                          inputRate_, 0, nullptr) < 0 ||
      swr_init(s.resampler) < 0)
    return fail(QStringLiteral("the converter cannot be made"));
  // Made after avcodec_open2, which sets frame_size. For MP3 (1152) this starts at 8192 samples;
  // Convert enlarges it when needed.
  s.fifo = av_audio_fifo_alloc(s.codec->sample_fmt, s.codec->ch_layout.nb_channels, std::max(s.codec->frame_size, 4096) * 2);
  if (!s.fifo) return fail(QStringLiteral("out of memory"));
  s.frame->format = s.codec->sample_fmt;
  av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout);
  s.frame->sample_rate = rate;
  return true;
}

// Zero frames on an open stream is a success that does nothing. After a failure the State is gone,
// so further calls return false until Open is called again.
bool AirEncoder::Encode(const float* samples, size_t frames) {
  if (!state_) return false;
  while (frames > 0) {
    // Working in pieces bounds the temporary buffers and keeps the count within an int: 20000
    // frames go as 8192, 8192 and 3616.
    const int piece = static_cast<int>(std::min<size_t>(frames, 8192));
    if (!state_->Convert(samples, piece) || !state_->Drain(false)) {
      state_.reset();
      return false;
    }
    samples += static_cast<size_t>(piece) * 2;
    frames -= static_cast<size_t>(piece);
  }
  return true;
}

// A failure at any stage skips the remaining ones, but the State is released either way.
// settings_, inputRate_ and sink_ survive, which Retitle relies on.
void AirEncoder::Finish() {
  if (!state_) return;
  State& s = *state_;
  // What the converter holds back, then the short last frame, then the encoder's own delay.
  if (s.Convert(nullptr, 0) && s.Drain(true) && s.Send(nullptr) && s.format) {
    av_write_trailer(s.format);
    avio_flush(s.io);
  }
  state_.reset();
}

// An Ogg title sits in the stream's header, so changing it takes a new header and thus a new
// stream, with timestamps from 0 again. If nothing is open, or the format is MP3 or FLAC, the
// title is just stored and the result is true.
bool AirEncoder::Retitle(const QString& title) {
  settings_.title = title;
  if (!state_ || !state_->format || settings_.format == AirFormat::Flac) return true;
  Finish();
  return Open(settings_, inputRate_, sink_);
}

}  // namespace audio
