#pragma once
// Internal to the audio layer: the stream objects behind the handles, and the devices that mix
// them. The public functions (audio_layer.cpp) run on control threads and talk to a stream only
// through its atomics; the mixing thread runs MixInto; a file stream's worker thread (real-time
// devices) or the Render call (offline device) runs its producer.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <semaphore.h>

#include "common/audio/audio_types.h"
#include "common/audio/resampler.h"
#include "common/audio/ring_buffer.h"

namespace soundtouch {
class SoundTouch;
}

namespace audio {

class FileDecoder;
class Device;
class AirTap;

// A POSIX semaphore: posting is async-signal-safe and never blocks, so the mixing thread may wake
// a worker with it.
class Semaphore {
 public:
  Semaphore() { sem_init(&semaphore_, 0, 0); }
  ~Semaphore() { sem_destroy(&semaphore_); }
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;
  void Post() { sem_post(&semaphore_); }
  void WaitMs(int ms);
 private:
  sem_t semaphore_;
};

// The installed DSPs of a stream, in calling order. Replaced whole (never edited) so that the
// mixing thread reads a consistent list through one atomic pointer.
struct DspChain {
  struct Entry {
    Dsp handle;
    DspProc proc;
    void* user;
    int priority;
  };
  static constexpr int kMaxEntries = 32;
  int count = 0;
  std::array<Entry, kMaxEntries> entries{};
};

enum class Transport : int32_t { Stopped = 0, Playing = 1, Paused = 2 };

// A volume or pan request packed into one word, so that a control thread can merge a new request
// into one the mixing thread has not taken yet (compare-and-swap) and the mixing thread takes
// it whole (exchange): the mixing thread then ends in the state the whole sequence of requests
// describes. A slide requested after a still-pending instant set starts from that set's value.
struct LevelCommand {
  bool present = false;
  bool hasStart = false;  // set the value to `start` before applying target and slide
  bool scheduled = false; // target and slide begin at the stream's volumeCommandAt sample
  int start = 0;
  int target = 0;         // -128..127 (volume 0..100, pan -100..100)
  int ms = 0;             // 0: set at once

  uint64_t Pack() const;
  static LevelCommand Unpack(uint64_t word);
  // Control thread: merges a set (ms 0) or a slide into `word`; `scheduled`: it begins at a
  // sample of the timeline stored beside the word.
  static void Request(std::atomic<uint64_t>& word, int target, int ms, bool scheduled = false);
};

// Where a stretch of the ring's frames came from: frame `ringFrame` of the ring is source frame
// `sourceFrame`, later ones advance by `sourcePerFrame` each, up to the next marker.
struct PositionMarker {
  uint64_t ringFrame = 0;
  int64_t sourceFrame = 0;
  double sourcePerFrame = 1.0;
  uint32_t generation = 0;
};

class StreamCore {
 public:
  enum class Kind { File, DecodeOnly, User, Tempo };

  StreamCore(Kind kind, int sampleRate, int channels, uint32_t flags);
  virtual ~StreamCore();
  StreamCore(const StreamCore&) = delete;
  StreamCore& operator=(const StreamCore&) = delete;

  Kind kind;
  Stream handle = Stream::None;
  const int sampleRate;
  const int channels;
  std::atomic<uint32_t> flags;
  Device* device = nullptr;     // playable streams: the device they play on
  QString fileName;
  QString decoderName;
  int fileChannels = 0;         // file streams: the channels of the file itself
  int64_t lengthFrames = -1;    // -1: none (user streams)
  bool lengthExact = true;      // false while lengthFrames is a file's estimate (kStreamEstimateLength)
  bool measuredByDecoding = false;  // a file whose length only decoding tells
  bool seeksByDecoding = false;     // a file whose seeks decode it from its start

  // ---- Control thread → mixing thread ----
  std::atomic<Transport> transport{Transport::Stopped};
  std::atomic<int32_t> rateHz;
  // Volume and pan requests (LevelCommand words, taken by the mixing thread). The sequence
  // numbers count requests, so that control threads can tell whether the mixing thread has taken
  // the latest one; target and slide time repeat the latest request for the control threads.
  std::atomic<uint64_t> volumeCommand{0};
  std::atomic<uint32_t> volumeSequence{0};
  std::atomic<float> volumeTarget{100.0f};
  std::atomic<int32_t> volumeSlideMs{0};
  std::atomic<uint64_t> panCommand{0};
  std::atomic<uint32_t> panSequence{0};
  std::atomic<float> panTarget{0.0f};
  std::atomic<int32_t> panSlideMs{0};
  std::atomic<DspChain*> dspChain{nullptr};
  // Scheduled start: the timeline sample of the first frame mixed (-1: as soon as it plays).
  std::atomic<int64_t> startAtSample{-1};
  // The timeline sample a scheduled volume command begins at (stored before the command word).
  std::atomic<int64_t> volumeCommandAt{-1};
  std::atomic<bool> volumeScheduled{false};  // the latest volume request is scheduled
  // Seeks (file and tempo streams): the producer and the mixing thread follow `seekGeneration`.
  std::atomic<uint32_t> seekGeneration{0};
  std::atomic<int64_t> seekTarget{0};

  // ---- Mixing thread → control thread ----
  std::atomic<float> currentVolume{100.0f};
  std::atomic<float> currentPan{0.0f};
  std::atomic<uint32_t> slidingBits{0};
  std::atomic<uint32_t> appliedVolumeSequencePublished{0};
  std::atomic<uint32_t> appliedPanSequencePublished{0};
  std::atomic<int64_t> heardFrame{0};
  // Where the mixing stands on the device's timeline: timeline sample `mappedSample` mixes source
  // frame `mappedSource` of seek generation `mappedGeneration` (a seqlock: odd while written).
  std::atomic<uint32_t> mapSequence{0};
  std::atomic<int64_t> mappedSample{0};
  std::atomic<int64_t> mappedSource{0};
  std::atomic<uint32_t> mappedGeneration{0};
  std::atomic<bool> mapped{false};
  // Control thread: reads the mapping above consistently; false before the first block.
  bool ReadMapping(int64_t* sample, int64_t* source, uint32_t* generation) const;
  std::atomic<uint32_t> heardGeneration{0};
  std::atomic<bool> ended{false};          // drained and heard: IsActive reports Stopped
  std::atomic<uint32_t> levelWord{0};
  std::atomic<bool> hasOutput{false};      // levels and spectrum hold data of this play
  static constexpr int kCaptureFrames = 512;
  std::array<std::atomic<float>, kCaptureFrames> capture{};  // latest mono output, a ring
  std::atomic<uint32_t> captureWrite{0};

  // Mixes `frames` device frames of this stream into `mix` (device channels). Mixing thread.
  void MixInto(float* mix, int frames, int deviceChannels, int deviceRate, uint64_t deviceFrame,
               int64_t latencyFrames, bool offline);

  // Source side, on the mixing thread. Writes up to `count` frames at the stream's rate.
  struct Pull {
    int frames = 0;
    int64_t sourceFrame = 0;     // of the first frame written
    bool discontinuity = false;  // not the continuation of the previous pull (a seek)
    bool ended = false;          // the source has nothing more in this generation
    uint32_t generation = 0;     // seek generation of the frames
    double sourcePerFrame = 1.0; // source frames each frame stands for (tempo streams)
    bool startingUp = false;     // nothing decoded yet since the start or the last seek
  };
  // True while a seek has not been taken up by PullSource yet.
  virtual bool SeekPending() const { return false; }
  virtual Pull PullSource(float* out, int count, bool offline) = 0;

  // Underruns counted by MixInto since the last read (the device sums them).
  std::atomic<uint64_t> underruns{0};

 protected:
  void RunDsp(float* samples, int frames);
  void AddAnchor(int64_t input, int64_t source, double perFrame);
  int64_t SourceOf(int64_t input) const;
  bool started_ = false;            // mixing thread: a first pull has placed the stream

 private:
  void ApplyCommands(int deviceRate, uint64_t deviceFrame);
  void StartVolumeSlide(float target, int ms, int deviceRate);
  void PublishMapping(int64_t sample, int64_t source);
  double CurveGain(float volume) const;

  // Mixing-thread state.
  Resampler resampler_;
  std::vector<float> input_;        // one pull, channels × kInputBlock
  std::vector<float> output_;       // one device block, channels × kMixBlock
  uint32_t appliedVolumeSequence_ = 0;
  uint32_t appliedPanSequence_ = 0;
  float volume_ = 100.0f, volumeStep_ = 0.0f, volumeTargetApplied_ = 100.0f;
  int64_t volumeFramesLeft_ = 0;
  // A scheduled volume command taken but not begun yet.
  bool volumeWaiting_ = false;
  int64_t volumeWaitingAt_ = 0;
  float volumeWaitingTarget_ = 0.0f;
  int volumeWaitingMs_ = 0;
  float pan_ = 0.0f, panStep_ = 0.0f, panTargetApplied_ = 0.0f;
  int64_t panFramesLeft_ = 0;
  bool sourceEnded_ = false;       // without the resampler: the source has ended
  // DSP output of silence still to mix after the source's end (see MixInto).
  int dspTailLeft_ = kDspTailFrames;
  bool drained_ = false;
  uint64_t drainedAtDeviceFrame_ = 0;
  struct HistoryEntry {
    uint64_t deviceFrame;
    int64_t sourceFrame;
  };
  static constexpr int kHistory = 64;
  std::array<HistoryEntry, kHistory> history_{};
  int historyCount_ = 0;
  int historyNext_ = 0;
  uint32_t mixGeneration_ = 0;
  // Which source frame the resampler's input frames stand for (a tempo stream's ring holds
  // stretched audio): the input frame count since the last seek, anchored at each pull.
  struct Anchor {
    int64_t input;
    int64_t source;
    double perFrame;
  };
  static constexpr int kAnchors = 16;
  std::array<Anchor, kAnchors> anchors_{};
  int anchorCount_ = 0;
  int anchorNext_ = 0;
  int64_t inputAppended_ = 0;
  bool resampling_ = false;   // the rate has differed from the device's: the resampler is in use

 public:
  static constexpr int kMixBlock = 1024;
  static constexpr int kInputBlock = 1024;
};

// ---- File and tempo streams: decoded ahead into a ring ----

class RingStream : public StreamCore {
 public:
  // `decoder` is shared with the decode-only source of a tempo stream.
  RingStream(Kind kind, std::shared_ptr<FileDecoder> decoder, uint32_t flags, bool offline, int bufferMs);
  ~RingStream() override;

  Pull PullSource(float* out, int count, bool offline) override;
  bool SeekPending() const override { return seekGeneration.load(std::memory_order_acquire) != current_.generation; }
  // Starts the worker (real-time devices). Control thread.
  void StartWorker();
  // Waits (control thread, real-time devices) until the ring holds audio of the current seek
  // generation, so that a start does not begin with an underrun. At most `ms`.
  void WaitForData(int ms);
  void Wake() { wake_.Post(); }

  // Tempo parameters (tempo streams): control thread writes, producer applies.
  std::atomic<float> tempoPercent{0.0f};
  std::atomic<float> pitchSemitones{0.0f};
  std::atomic<uint32_t> tempoSequence{0};

  // Source frames per output frame now (tempo), for the heard position of the source.
  std::shared_ptr<FileDecoder> decoder;

 private:
  bool ProduceStep();   // one chunk; false when there was nothing to do
  void WorkerLoop();
  void PushMarker(int64_t sourceFrame, double perFrame, uint32_t generation);
  bool SyncTo(uint32_t generation);  // consumer: skip to the marker of `generation`

  // Producer state (worker thread, or the Render thread offline).
  SpscRing<float> ring_;
  SpscRing<PositionMarker> markers_;
  std::vector<float> chunk_;
  std::vector<float> stretched_;
  std::unique_ptr<soundtouch::SoundTouch> tempo_;
  uint32_t producedGeneration_ = UINT32_MAX;
  uint32_t appliedTempoSequence_ = UINT32_MAX;
  bool producerEnded_ = false;
  bool tempoFlushed_ = false;
  double tempoRatio_ = 1.0;
  int64_t generationSource_ = 0;    // source frame where the generation started
  uint64_t generationRing_ = 0;     // ring frame where it started
  uint64_t ringFramesWritten_ = 0;
  int targetFillFrames_ = 0;
  std::atomic<int64_t> endedGeneration_{-1};
  std::atomic<uint32_t> producedGenerationPublished_{UINT32_MAX};
  std::atomic<uint64_t> generationRingPublished_{0};

  // Consumer state (mixing thread).
  PositionMarker current_{0, 0, 1.0, UINT32_MAX};
  uint64_t consumedSinceWake_ = 0;

  Semaphore wake_;
  std::thread worker_;
  std::atomic<bool> quit_{false};
  const bool offline_;
};

// ---- Decode-only streams ----

class DecodeStream : public StreamCore {
 public:
  DecodeStream(std::shared_ptr<FileDecoder> decoder, uint32_t flags);
  Pull PullSource(float*, int, bool) override { return {}; }
  std::shared_ptr<FileDecoder> decoder;
  // Set when a tempo stream plays this source: positions and seeks then go to it.
  StreamCore* tempoOwner = nullptr;
};

// ---- User streams ----

class UserStream : public StreamCore {
 public:
  UserStream(int sampleRate, int channels, uint32_t flags, UserStreamProc proc, void* user);
  Pull PullSource(float* out, int count, bool offline) override;
 private:
  UserStreamProc proc_;
  void* user_;
  int64_t produced_ = 0;
  bool first_ = true;
  bool ended_ = false;
};

// ---- Devices ----

class Device {
 public:
  enum class Backend { Offline, NoSound, PortAudio };

  Device(int number, Backend backend, int rate, int channels);
  ~Device();

  const int number;
  Backend backend;
  const int rate;
  int channels;

  // Control thread: makes a stream visible to the mixer / takes it out (then Barrier before
  // freeing it). False when the device is full.
  bool Attach(StreamCore* stream);
  void Detach(StreamCore* stream);
  // Control thread: returns once the mixing thread is not inside a cycle that began before the
  // call (immediately for the offline device and for a device that is not running).
  void Barrier();

  // Mixing thread (offline: the Render thread): mixes `frames` frames into `out` (channels).
  void Mix(float* out, int frames);

  // Backends. Control thread.
  bool Start(void* portAudioDevice, double suggestedLatency);  // PortAudio / No sound thread
  void StopOutput();

  std::atomic<uint64_t> framesMixed{0};
  std::atomic<int64_t> latencyFrames{0};
  std::atomic<uint64_t> underruns{0};
  std::atomic<bool> running{false};
  // The air tap this device's final mix is copied into (nullptr: none). Set by the control thread.
  std::atomic<AirTap*> tap{nullptr};

 private:
  void NoSoundLoop();

  static constexpr int kMaxStreams = 128;
  std::array<std::atomic<StreamCore*>, kMaxStreams> slots_{};
  std::atomic<uint64_t> cycle_{0};
  std::atomic<bool> inCycle_{false};
  std::vector<float> block_;
  void* paStream_ = nullptr;
  std::thread noSoundThread_;
  std::atomic<bool> quit_{false};

  friend int PortAudioCallback(const void*, void*, unsigned long, const void*, unsigned long, void*);
};

}  // namespace audio
