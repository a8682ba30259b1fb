#pragma once
// Streams: what a deck opens and plays.
//
// - File stream (StreamCreateFile without kStreamDecodeOnly): decoded ahead on a worker thread into
//   a lock-free ring buffer, so the mixing thread never waits on a file, a lock or an allocation.
//   A decoder error or a truncated file ends that stream only (IsActive becomes Stopped once the
//   audio decoded before it has been heard).
// - Decode-only stream (kStreamDecodeOnly): never played; the caller pulls samples with Read
//   (silence analysis) or hands it to TempoCreate as the source. Its length comes from demuxing.
// - User stream (StreamCreateUser): fed by a callback on the mixing thread (the line input).
// - Tempo stream (TempoCreate): plays a decode-only source through SoundTouch with tempo and pitch
//   changes; the source stream then reports the position of the source that is being heard and
//   seeking it seeks the tempo stream.
//
// Each playable stream passes, per block: its DSP chain (at the stream's rate) → resampling to the
// device rate (by the stream's playback rate) → volume (with slides), pan, global volume → the
// device's mix, on the channels its speaker bits name.
//
// Positions are what is heard: the position of a playing stream is that of the sample now leaving
// the device (the device's buffer and latency accounted); on the offline device it is what has
// been rendered. A seek takes effect at once for GetPosition.
//
// Threads: all functions are for the control (UI) thread unless noted; the layer serialises them,
// so worker threads may call them too (FileLengthMs does). Never call them from a DSP or user-stream
// callback. Functions that fail return the value given and set LastError().
#include <QString>
#include <cstdint>

#include "common/audio/audio_types.h"

namespace audio {

// ---- Creating and freeing ----

// Opens a file on the selected device. `flags`: kStreamDecodeOnly and speaker bits. Every format
// FFmpeg decodes is accepted; samples are 32-bit float at the file's own rate, mono or stereo
// (files with more channels are mixed down to stereo). None on failure (FileOpen, FileFormat, Codec).
Stream StreamCreateFile(const QString& path, uint32_t flags);
// A stream fed by `proc` (see UserStreamProc) at `sampleRate`, 1 or 2 `channels`.
Stream StreamCreateUser(int sampleRate, int channels, uint32_t flags, UserStreamProc proc, void* user);
// A tempo stream over the decode-only stream `source` (flags: speaker bits). The source stays
// valid and is freed with StreamFree of either handle's owner as usual; the tempo stream keeps
// what it needs of it alive. None on failure (NotDecodeOnly, Tempo), the source then unchanged.
Stream TempoCreate(Stream source, uint32_t flags);
// Frees a stream (stopping it first). After it returns no callback of the stream runs any more.
bool StreamFree(Stream stream);

// ---- Transport ----

// Starts or resumes a playable stream; `restart` plays it again from its start.
bool Play(Stream stream, bool restart = false);
bool Pause(Stream stream);
// Stops a stream (its position stays; Play continues from there).
bool Stop(Stream stream);
Activity IsActive(Stream stream);

// ---- Scheduling on the device's timeline ----
//
// Sample n of a device's timeline is the n-th frame the device mixes (on the offline device: frame
// n of what Render has produced, frame n of its WAV file). What is heard of sample n leaves the
// sound card the device's latency later, exactly as positions lag the mix; a start or a slide
// placed on a sample of the timeline is therefore heard together with whatever other stream mixes
// that sample, on the offline device and real devices alike.

// Starts a playable stream so that its first frame is mixed as timeline sample `sample` (a sample
// already mixed, or -1: with the next block, as Play). A stream that plays already goes on.
bool PlayAt(Stream stream, int64_t sample);
// As SlideVolume, but the slide (or, with ms 0, the set) begins at timeline sample `sample`; until
// then the volume stays where it is (a slide in progress goes on) and IsSliding reports the volume
// as sliding. A later SetVolume or SlideVolume replaces it.
bool SlideVolumeAt(Stream stream, int volume, int ms, int64_t sample);
// The timeline sample at which byte position `bytes` of a playing stream (or a tempo stream's
// source) is mixed: extrapolated from the latest block mixed at the present rate and tempo, or from
// the scheduled start of a stream that has not begun (a position before its start gives the start).
// -1 (NotAvailable) for a stream that is not playing and for user streams.
int64_t TimelineSampleOf(Stream stream, int64_t bytes);
struct Timeline {
  int64_t next = 0;     // the next sample the device mixes: the earliest one a start can be put on
  int rate = 0;         // the device's rate
  int64_t latency = 0;  // frames between mixing and hearing (0 offline)
};
// The timeline of the device a stream plays on.
bool GetTimeline(Stream stream, Timeline* timeline);

// ---- Length and position (bytes of float samples at the stream's rate) ----

// Length from demuxing (not decoding): matches the decoded samples within one codec frame.
// -1 on failure; user streams have no length (-1, NotAvailable).
int64_t GetLength(Stream stream);
// Gives a file or decode-only stream (and the tempo stream over it) the length measured for it,
// which GetLength reports from now on (lengthExact true). For kStreamEstimateLength streams.
bool SetLength(Stream stream, int64_t bytes);
// The position as heard (see above); -1 on failure.
int64_t GetPosition(Stream stream);
// Seeks to a byte position (rounded down to a whole frame). Position error beyond the end.
bool SetPosition(Stream stream, int64_t bytes);
double BytesToSeconds(Stream stream, int64_t bytes);
int64_t SecondsToBytes(Stream stream, double seconds);

struct StreamInfo {
  int sampleRate = 0;      // the stream's own rate in Hz
  int channels = 0;        // 1 or 2
  int fileChannels = 0;    // file streams: the file's own channels (more than two are mixed down); else = channels
  uint32_t flags = 0;      // the opening flags (speaker bits as set now)
  bool decodeOnly = false;
  bool tempo = false;      // a tempo stream
  bool user = false;       // a user stream
  QString decoder;         // FFmpeg decoder name ("mp3float", "vorbis", ...); empty for user streams
  QString fileName;
  bool lengthExact = true; // false while GetLength is an estimate (kStreamEstimateLength)
  bool measuredByDecoding = false;  // file streams: only decoding the file through tells its length
                                    // (AAC in MP4, a cut FLAC, a damaged MP3); seeks in it may decode too
  bool seeksByDecoding = false;     // file streams: a seek decodes the file again from its start
                                    // (a chained Ogg file, a damaged MP3)
};
bool GetInfo(Stream stream, StreamInfo* info);
// Replaces the bits of `mask` in the stream's flags by those of `flags` (speaker bits: the stream
// moves to those channels with the next block).
bool SetFlags(Stream stream, uint32_t flags, uint32_t mask);

// ---- Attributes (take effect with the next block; fades are ramped per sample) ----

// Volume 0..100 through the volume curve (default 100). Cancels a volume slide in progress.
bool SetVolume(Stream stream, int volume);
// The current volume (during a slide: where the slide is now); -1 on failure.
int GetVolume(Stream stream);
// Pan -100 (left) .. 100 (right), as a balance: the other side is attenuated (default 0).
bool SetPan(Stream stream, int pan);
int GetPan(Stream stream);  // -101 on failure
// Playback rate in Hz: the stream's samples are played as if they had this rate, changing speed
// and pitch (default: the stream's own rate). Accepted range: a quarter to four times the own rate.
bool SetRate(Stream stream, int hz);
int GetRate(Stream stream);  // 0 on failure
// Slides the volume to `volume` over `ms` (measured in frames mixed). A slide of 0 ms cancels the
// slide in progress and sets the volume at once.
bool SlideVolume(Stream stream, int volume, int ms);
bool SlidePan(Stream stream, int pan, int ms);
// SlideBit bits of the attributes sliding now (0 when none or the handle is not valid).
uint32_t IsSliding(Stream stream);

// Tempo stream (or its source): tempo change in percent (-95..5000), playback rate in Hz, pitch in
// semitones (-60..60); kTempoUnchanged, kRateUnchanged and kPitchUnchanged leave a value as it
// is. The rate is applied at once; tempo and pitch apply to what is decoded from now on (at most
// the decode-ahead of a tempo stream, about 0.3 s, later than the call on a real-time device; on
// the offline device from the next chunk of about 50 ms of the source). False (Error::Handle) on
// any other stream.
bool SetTempoParameters(Stream stream, float tempoPercent, int rateHz, float pitchSemitones);

// ---- Levels and spectrum (of the audio that leaves the stream: after DSPs, volume and pan) ----

// Peak levels of the last block mixed (about 20 ms): low 16 bits left, high 16 bits right, each
// 0..32768; a mono stream gives the same value to both. 0xFFFFFFFF when the stream is not playing.
uint32_t GetLevel(Stream stream);
// Magnitudes of a 512-sample FFT (Hann window, channels mixed to mono) of the stream's latest
// output: 256 values, bin k at k × rate / 512 Hz, a full-scale sine giving about 1.0 at its bin.
// False (NotAvailable) when the stream is not playing; `out` is then untouched.
bool GetFft512(Stream stream, float out[256]);

// ---- Decode-only streams: pulling samples ----

// Decodes up to `count` float values (count is rounded down to whole frames) into `samples` from
// the current position. Returns the number of values read: 0 at the end, -1 on failure (a decoder
// error after the first values ends the data like the end of the file).
int Read(Stream stream, float* samples, int count);

// ---- DSP chain ----

// Installs `proc` on a playable stream at `priority` (higher runs first). None on failure.
Dsp SetDsp(Stream stream, DspProc proc, void* user, int priority);
// Removes a DSP; when it returns the callback is no longer running and will not run again.
bool RemoveDsp(Stream stream, Dsp dsp);

// ---- Owning wrapper ----

// Frees its stream in the destructor. Move-only.
class StreamOwner {
 public:
  StreamOwner() = default;
  explicit StreamOwner(Stream stream) : stream_(stream) {}
  ~StreamOwner() { Reset(); }
  StreamOwner(StreamOwner&& other) noexcept : stream_(other.Release()) {}
  StreamOwner& operator=(StreamOwner&& other) noexcept {
    if (this != &other) { Reset(); stream_ = other.Release(); }
    return *this;
  }
  StreamOwner(const StreamOwner&) = delete;
  StreamOwner& operator=(const StreamOwner&) = delete;
  Stream Get() const { return stream_; }
  explicit operator bool() const { return stream_ != Stream::None; }
  Stream Release() { Stream s = stream_; stream_ = Stream::None; return s; }
  void Reset(Stream stream = Stream::None) {
    if (stream_ != Stream::None) StreamFree(stream_);
    stream_ = stream;
  }
 private:
  Stream stream_ = Stream::None;
};

}  // namespace audio
