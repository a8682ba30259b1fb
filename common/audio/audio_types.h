#pragma once
// Handles, error codes, flags and callback types of the audio layer. The layer is the only part of
// the suite that talks to FFmpeg, SoundTouch and PortAudio; everything above it (decks, line input,
// effects, the catalogue) uses these types and the functions of audio_device.h and audio_stream.h.
//
// Samples are always 32-bit float, interleaved. Positions and lengths of a stream are in bytes of
// such samples at the stream's own (source) rate: bytes = frames × channels × 4.
#include <cstdint>

namespace audio {

// A stream (a "channel" of the deck): file stream, decode-only stream, user stream or tempo stream.
// None (0) is never a stream; the value 1 is never one either, so a caller may use Stream{1} as a
// placeholder (the line input does in bypass mode).
enum class Stream : uint32_t { None = 0 };
// A DSP callback installed on a stream.
enum class Dsp : uint32_t { None = 0 };

// The layer's error codes, shown to the operator as numbers ("Unable to play! Error code =  %d.").
// LastError() keeps the code of the last failing call of the calling thread's layer functions.
enum class Error : int32_t {
  Ok = 0,
  Memory = 1,          // out of memory
  FileOpen = 2,        // the file does not exist or cannot be read
  FileFormat = 3,      // not an audio file the decoders recognise (or no audio track in it)
  Codec = 4,           // the file's codec has no decoder
  Decode = 5,          // the decoder failed on the file's data
  Handle = 6,          // not a valid stream or DSP handle (for example freed already)
  NotDecodeOnly = 7,   // the operation needs a decode-only stream (tempo source, Read)
  DecodeOnly = 8,      // the operation is not possible on a decode-only stream (Play, slides)
  Position = 9,        // the position is beyond the end of the stream or the seek failed
  NotAvailable = 10,   // the requested data is not available (stream not playing, nothing heard yet)
  Init = 11,           // the device has not been initialised
  Device = 12,         // no such device
  Driver = 13,         // the sound system refused the device (PortAudio error)
  Parameter = 14,      // an argument is out of range
  Tempo = 15,          // the tempo processor could not be created
  Ended = 16,          // the stream has ended
  Unknown = 99,
};

// Opening flags of streams. Samples are float whatever the flags say.
enum StreamFlag : uint32_t {
  kStreamFloat = 0x100,           // accepted for clarity; float is the only sample format
  kStreamDecodeOnly = 0x200000,   // not played: the caller pulls the samples (Read) or a tempo
                                  // stream uses it as its source
  kStreamEstimateLength = 0x400000,  // a file whose length only decoding tells opens at once with the
                                     // container's estimate (StreamInfo::lengthExact false) until
                                     // SetLength gives the measured one
  // Speaker assignment (the bits 0x07000000). 0 and front play on the first two channels; the
  // others go to the matching pair of a multichannel device, or to the first two channels when
  // the device has no such pair. Channels in ALSA's order (FL FR RL RR FC LFE SL SR).
  kSpeakerFront = 0x1000000,      // channels 1-2
  kSpeakerRear = 0x2000000,       // rear (5.1): channels 3-4; side (7.1): channels 7-8
  kSpeakerCentreLfe = 0x3000000,  // centre and LFE: channels 5-6
  kSpeakerRear2 = 0x4000000,      // rear (7.1): channels 3-4
  kSpeakerMask = 0x07000000,
};

// What IsActive reports.
enum class Activity : int32_t {
  Stopped = 0,   // not started, stopped, or ended by itself (decoder end or error, all of it heard)
  Playing = 1,
  Stalled = 2,   // playing but the decoder has fallen behind (real-time devices only)
  Paused = 3,
};

// Attribute bits reported by IsSliding.
enum SlideBit : uint32_t {
  kSlideVolume = 1,
  kSlidePan = 2,
};

// Leave-unchanged values of SetTempoParameters.
constexpr float kTempoUnchanged = -100.0f;  // tempo percent
constexpr int kRateUnchanged = -1;          // rate in Hz
constexpr float kPitchUnchanged = -100.0f;  // pitch in semitones

// A DSP callback. Runs on the mixing thread of the stream's device (on the offline device: on the
// thread that calls Render), once per block of the stream, in priority order (higher priority
// first; equal priorities in the order they were installed), before the stream is resampled to
// the device's rate and before volume and pan. `samples` holds `frames` × `channels` interleaved
// 32-bit floats at `sampleRate` Hz (the stream's own rate) and is processed in place. Blocks are at
// most kMaxBlockFrames frames. The callback must not allocate, lock, log, touch files or call the
// layer; it may read and write its own state through `user`. After RemoveDsp (or the stream's
// StreamFree) has returned, the callback is no longer running and is never called again.
using DspProc = void (*)(Dsp dsp, Stream stream, float* samples, int frames, int channels,
                         int sampleRate, void* user);

// The feeding callback of a user stream. Runs on the mixing thread (offline device: the Render
// thread); same restrictions as DspProc. It writes up to `frames` × channels floats into `samples`
// and returns the number of frames written; fewer than `frames` ends the stream after them (the
// rest of the block is silence).
using UserStreamProc = int (*)(Stream stream, float* samples, int frames, void* user);

// Largest block the mixing thread hands to a DSP or a user stream, in frames.
constexpr int kMaxBlockFrames = 4096;

// Device numbers. 0 is "No sound" (consumes audio at real-time pace and plays nothing); 1 is the
// system's default output; 2 upward are the other PortAudio output devices. kOfflineDevice is
// rendered on demand by Render (tests, benchmarks, valmora play --out).
constexpr int kNoSoundDevice = 0;
constexpr int kDefaultDevice = 1;
constexpr int kOfflineDevice = -10;

// After the last frame of a stream played at the device's rate its DSPs run this many frames
// longer on silence, so that what they hold back (the equalizer's pipeline) is heard. A volume
// set to 0 at the stream's end would silence that: put it this much later.
constexpr int kDspTailFrames = 256;

}  // namespace audio
