// The per-stream signal path on the mixing thread, and the producers that decode ahead.
#include "common/audio/stream_core.h"

#include <SoundTouch.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstring>
#include <type_traits>

#include "common/audio/file_decoder.h"
#include "common/audio/layer_state.h"

namespace audio {

void Semaphore::WaitMs(int ms) {
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += static_cast<long>(ms) * 1000000L;
  deadline.tv_sec += deadline.tv_nsec / 1000000000L;
  deadline.tv_nsec %= 1000000000L;
  while (sem_timedwait(&semaphore_, &deadline) != 0 && errno == EINTR) {
  }
}

// ---- StreamCore ----

StreamCore::StreamCore(Kind k, int rate, int channelCount, uint32_t openFlags)
    : kind(k), sampleRate(rate), channels(channelCount), flags(openFlags), rateHz(rate) {
  if (k != Kind::DecodeOnly) {
    resampler_.Prepare(channels, kInputBlock);
    input_.assign(static_cast<size_t>(kInputBlock) * channels, 0.0f);
    output_.assign(static_cast<size_t>(kMixBlock) * channels, 0.0f);
  }
}

StreamCore::~StreamCore() { delete dspChain.load(); }

double StreamCore::CurveGain(float volume) const {
  if (volume <= 0.0f) return 0.0;
  if (volume >= 100.0f) return 1.0;
  if (layer::logarithmicCurve.load(std::memory_order_relaxed)) {
    // 100 is 0 dB and every 10 below it 6 dB less.
    return std::pow(10.0, (volume - 100.0) * 0.6 / 20.0);
  }
  return volume / 100.0;
}

// ---- LevelCommand ----

namespace {
constexpr uint64_t kCommandPresent = 1ull << 63;
constexpr uint64_t kCommandHasStart = 1ull << 62;
constexpr uint64_t kCommandScheduled = 1ull << 61;
uint64_t PackLevel(int value) { return static_cast<uint64_t>(static_cast<uint8_t>(static_cast<int8_t>(value))); }
int UnpackLevel(uint64_t bits) { return static_cast<int8_t>(static_cast<uint8_t>(bits & 0xFF)); }
}  // namespace

uint64_t LevelCommand::Pack() const {
  if (!present) return 0;
  return kCommandPresent | (hasStart ? kCommandHasStart : 0) | (scheduled ? kCommandScheduled : 0) | (PackLevel(start) << 40) | (PackLevel(target) << 32) |
         static_cast<uint32_t>(std::max(0, ms));
}

LevelCommand LevelCommand::Unpack(uint64_t word) {
  LevelCommand c;
  c.present = (word & kCommandPresent) != 0;
  c.hasStart = (word & kCommandHasStart) != 0;
  c.scheduled = (word & kCommandScheduled) != 0;
  c.start = UnpackLevel(word >> 40);
  c.target = UnpackLevel(word >> 32);
  c.ms = static_cast<int>(word & 0x7FFFFFFFu);
  return c;
}

void LevelCommand::Request(std::atomic<uint64_t>& word, int target, int ms, bool scheduled) {
  uint64_t old = word.load(std::memory_order_seq_cst);
  LevelCommand next;
  do {
    next = LevelCommand{true, false, scheduled, 0, target, std::max(0, ms)};
    const LevelCommand pending = Unpack(old);
    // A slide starts where the requests not yet taken leave the value: an instant set's value,
    // or the start a pending slide would have begun from (it has not moved yet). A request that
    // waits for its sample keeps the same start, which then applies at once.
    const bool keepsStart = next.ms > 0 || next.scheduled;
    if (keepsStart && pending.present) {
      if (pending.ms == 0 && !pending.scheduled) {
        next.hasStart = true;
        next.start = pending.target;
      } else if (pending.hasStart) {
        next.hasStart = true;
        next.start = pending.start;
      }
    }
  } while (!word.compare_exchange_weak(old, next.Pack(), std::memory_order_seq_cst));
}

// Volume and pan requests, taken at the start of each block.
void StreamCore::StartVolumeSlide(float target, int ms, int deviceRate) {
  volumeFramesLeft_ = ms > 0 ? static_cast<int64_t>(ms) * deviceRate / 1000 : 0;
  if (volumeFramesLeft_ <= 0) {
    volume_ = target;
    volumeFramesLeft_ = 0;
  } else {
    volumeStep_ = (target - volume_) / static_cast<float>(volumeFramesLeft_);
  }
  volumeTargetApplied_ = target;
}

void StreamCore::ApplyCommands(int deviceRate, uint64_t deviceFrame) {
  // The sequence is read before the command is taken: every request counted in it has stored
  // its command already, so a published sequence never runs ahead of what was applied.
  const uint32_t volumeSeq = volumeSequence.load(std::memory_order_acquire);
  if (volumeSeq != appliedVolumeSequence_) {
    appliedVolumeSequence_ = volumeSeq;
    const LevelCommand c = LevelCommand::Unpack(volumeCommand.exchange(0, std::memory_order_acq_rel));
    if (c.present) {
      if (c.hasStart) volume_ = std::clamp(static_cast<float>(c.start), 0.0f, 100.0f);
      const float target = std::clamp(static_cast<float>(c.target), 0.0f, 100.0f);
      // Every new request replaces one still waiting for its sample; a slide in progress goes
      // on until a scheduled one begins.
      volumeWaiting_ = false;
      const int64_t at = c.scheduled ? volumeCommandAt.load(std::memory_order_acquire) : -1;
      if (at > static_cast<int64_t>(deviceFrame)) {
        volumeWaiting_ = true;
        volumeWaitingAt_ = at;
        volumeWaitingTarget_ = target;
        volumeWaitingMs_ = c.ms;
      } else {
        StartVolumeSlide(target, c.ms, deviceRate);
      }
    }
  }
  const uint32_t panSeq = panSequence.load(std::memory_order_acquire);
  if (panSeq != appliedPanSequence_) {
    appliedPanSequence_ = panSeq;
    const LevelCommand c = LevelCommand::Unpack(panCommand.exchange(0, std::memory_order_acq_rel));
    if (c.present) {
      if (c.hasStart) pan_ = std::clamp(static_cast<float>(c.start), -100.0f, 100.0f);
      const float target = std::clamp(static_cast<float>(c.target), -100.0f, 100.0f);
      panFramesLeft_ = c.ms > 0 ? static_cast<int64_t>(c.ms) * deviceRate / 1000 : 0;
      if (panFramesLeft_ <= 0) {
        pan_ = target;
        panFramesLeft_ = 0;
      } else {
        panStep_ = (target - pan_) / static_cast<float>(panFramesLeft_);
      }
      panTargetApplied_ = target;
    }
  }
}

void StreamCore::PublishMapping(int64_t sample, int64_t source) {
  const uint32_t sequence = mapSequence.load(std::memory_order_relaxed);
  mapSequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  mappedSample.store(sample, std::memory_order_relaxed);
  mappedSource.store(source, std::memory_order_relaxed);
  mappedGeneration.store(mixGeneration_, std::memory_order_relaxed);
  mapped.store(true, std::memory_order_relaxed);
  mapSequence.store(sequence + 2, std::memory_order_release);
}

bool StreamCore::ReadMapping(int64_t* sample, int64_t* source, uint32_t* generation) const {
  for (;;) {
    const uint32_t before = mapSequence.load(std::memory_order_acquire);
    if (before & 1u) continue;
    const bool have = mapped.load(std::memory_order_relaxed);
    *sample = mappedSample.load(std::memory_order_relaxed);
    *source = mappedSource.load(std::memory_order_relaxed);
    *generation = mappedGeneration.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (mapSequence.load(std::memory_order_relaxed) == before) return have;
  }
}

void StreamCore::AddAnchor(int64_t input, int64_t source, double perFrame) {
  if (anchorCount_ > 0) {
    const Anchor& last = anchors_[static_cast<size_t>((anchorNext_ + kAnchors - 1) % kAnchors)];
    // A pull that continues the mapping of the one before needs no anchor of its own.
    if (last.perFrame == perFrame &&
        last.source + static_cast<int64_t>(std::llround(static_cast<double>(input - last.input) * perFrame)) == source)
      return;
  }
  anchors_[static_cast<size_t>(anchorNext_)] = {input, source, perFrame};
  anchorNext_ = (anchorNext_ + 1) % kAnchors;
  anchorCount_ = std::min(anchorCount_ + 1, kAnchors);
}

int64_t StreamCore::SourceOf(int64_t input) const {
  if (anchorCount_ == 0) return input;
  for (int n = 0; n < anchorCount_; ++n) {
    const Anchor& a = anchors_[static_cast<size_t>((anchorNext_ + kAnchors - 1 - n) % kAnchors)];
    if (a.input <= input || n == anchorCount_ - 1)
      return a.source + static_cast<int64_t>(std::llround(static_cast<double>(input - a.input) * a.perFrame));
  }
  return input;
}

void StreamCore::RunDsp(float* samples, int frames) {
  const DspChain* chain = dspChain.load(std::memory_order_seq_cst);
  if (!chain) return;
  for (int i = 0; i < chain->count; ++i) {
    const DspChain::Entry& e = chain->entries[static_cast<size_t>(i)];
    e.proc(e.handle, handle, samples, frames, channels, sampleRate, e.user);
  }
  // A stage that produced a value that is not a number (an effect or plug-in gone wrong) silences
  // this block of its stream instead of reaching the mix as a burst.
  const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  uint32_t notFinite = 0;
  for (size_t i = 0; i < values; ++i) {
    uint32_t bits;
    std::memcpy(&bits, samples + i, sizeof bits);
    notFinite |= (bits & 0x7f800000u) == 0x7f800000u;  // an all-ones exponent: infinite or not a number
  }
  if (notFinite) std::fill(samples, samples + values, 0.0f);
}

void StreamCore::MixInto(float* mix, int frames, int deviceChannels, int deviceRate, uint64_t deviceFrame,
                         int64_t latencyFrames, bool offline) {
  // A scheduled start: nothing of the stream before its sample, then its first frame there.
  const int64_t startAt = startAtSample.load(std::memory_order_acquire);
  if (startAt > static_cast<int64_t>(deviceFrame)) {
    const int64_t offset = startAt - static_cast<int64_t>(deviceFrame);
    if (offset >= frames) return;
    mix += offset * deviceChannels;
    frames -= static_cast<int>(offset);
    deviceFrame += static_cast<uint64_t>(offset);
  }
  ApplyCommands(deviceRate, deviceFrame);
  const int rate = rateHz.load(std::memory_order_relaxed);
  const double ratio = static_cast<double>(rate > 0 ? rate : sampleRate) / deviceRate;

  int produced = 0;
  bool underrun = false;
  // At the device's rate the frames go straight from the source to the output; the resampler
  // takes over for good the first time the rate differs.
  if (!resampling_ && ratio != 1.0) {
    resampling_ = true;
    resampler_.Reset(inputAppended_);
    sourceEnded_ = false;
  }
  while (produced < frames) {
    const bool seekPending = SeekPending();
    float* const out = output_.data() + static_cast<size_t>(produced) * channels;
    if (resampling_ && !seekPending) {
      // A seek waiting to be taken up goes first: nothing decoded before it may still be heard.
      produced += resampler_.Produce(out, frames - produced, ratio);
      if (produced >= frames || resampler_.Ended()) break;
    }
    if (!resampling_ && sourceEnded_ && !seekPending) break;
    float* const target = resampling_ ? input_.data() : out;
    const Pull pull = PullSource(target, resampling_ ? kInputBlock : frames - produced, offline);
    if (pull.discontinuity) {
      resampler_.Reset(0);
      inputAppended_ = 0;
      anchorCount_ = 0;
      history_[0] = {deviceFrame + static_cast<uint64_t>(produced), pull.sourceFrame};
      historyCount_ = 1;
      historyNext_ = 1;
      drained_ = false;
      sourceEnded_ = false;
      dspTailLeft_ = kDspTailFrames;
      ended.store(false, std::memory_order_relaxed);
      mixGeneration_ = pull.generation;
      started_ = true;
      AddAnchor(0, pull.sourceFrame, pull.sourcePerFrame);
    }
    if (pull.frames > 0) {
      AddAnchor(inputAppended_, pull.sourceFrame, pull.sourcePerFrame);
      RunDsp(target, pull.frames);
      if (resampling_) resampler_.Append(target, pull.frames);
      else produced += pull.frames;
      inputAppended_ += pull.frames;
    }
    if (pull.ended) {
      if (resampling_) {
        resampler_.AppendEnd();
        continue;
      }
      sourceEnded_ = true;
      break;
    }
    if (pull.frames == 0) {
      // Waiting for the worker to take up a seek is not an underrun: nothing was due yet.
      underrun = !pull.discontinuity && !seekPending && !pull.startingUp;
      break;
    }
  }
  if (underrun && !offline && started_) underruns.fetch_add(1, std::memory_order_relaxed);
  const bool drainedNow = resampling_ ? produced < frames && resampler_.Drained() : sourceEnded_;
  if (drainedNow && !drained_ && started_) {
    drained_ = true;
    drainedAtDeviceFrame_ = deviceFrame + static_cast<uint64_t>(produced);
  }
  // After the source's last frame the DSPs run a little longer on silence, so that what a DSP
  // holds back (the equalizer's pipeline delays by 11 frames) comes out instead of being lost: a
  // stream that ends and the one that starts on the next sample then meet without a gap.
  int audible = produced;
  if (!resampling_ && sourceEnded_ && started_ && dspTailLeft_ > 0 && produced < frames &&
      dspChain.load(std::memory_order_relaxed)) {
    const int tail = std::min(frames - produced, dspTailLeft_);
    float* const silence = output_.data() + static_cast<size_t>(produced) * channels;
    std::fill(silence, silence + static_cast<size_t>(tail) * channels, 0.0f);
    RunDsp(silence, tail);
    dspTailLeft_ -= tail;
    audible += tail;
  }

  // Volume (with its slide), pan and the global volume, in steps of 64 frames.
  const uint32_t flagBits = flags.load(std::memory_order_relaxed) & kSpeakerMask;
  int pair = static_cast<int>(flagBits >> 24);
  pair = pair <= 1 ? 0 : pair - 1;
  // Channel pairs in ALSA's order: FL FR, RL RR, FC LFE, then SL SR on a 7.1 device. There the
  // rear bits (0x2000000) mean the side speakers and the rear 7.1 bits (0x4000000) the rear ones.
  if (deviceChannels >= 8 && (pair == 1 || pair == 3)) pair = 4 - pair;
  if (2 * pair + 1 >= deviceChannels) pair = 0;
  float* const target = mix + 2 * pair;
  const double global = CurveGain(static_cast<float>(layer::globalVolume.load(std::memory_order_relaxed)));
  // The peaks as the bits of the magnitudes: of two magnitudes the larger has the larger bits, and
  // integers give a maximum the compiler makes vector code of. A value that is not a number
  // counts as 0 (it never raises a peak).
  const auto PeakBits = [](float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7fffffffu;
    return static_cast<int32_t>(bits > 0x7f800000u ? 0u : bits);
  };
  int32_t peakLeftBits = 0, peakRightBits = 0;
  uint32_t write = captureWrite.load(std::memory_order_relaxed);
  for (int start = 0, count = 0; start < frames; start += count) {
    count = std::min(64, frames - start);
    if (volumeWaiting_) {
      // A scheduled volume command begins on its own sample: the step ends there.
      const int64_t here = static_cast<int64_t>(deviceFrame) + start;
      if (volumeWaitingAt_ <= here) {
        volumeWaiting_ = false;
        StartVolumeSlide(volumeWaitingTarget_, volumeWaitingMs_, deviceRate);
      } else if (volumeWaitingAt_ < here + count) {
        count = static_cast<int>(volumeWaitingAt_ - here);
      }
    }
    const float gainStart = static_cast<float>(CurveGain(volume_) * global);
    if (volumeFramesLeft_ > 0) {
      const int64_t step = std::min<int64_t>(count, volumeFramesLeft_);
      volume_ += volumeStep_ * static_cast<float>(step);
      volumeFramesLeft_ -= step;
      if (volumeFramesLeft_ == 0) volume_ = volumeTargetApplied_;
    }
    const float gainEnd = static_cast<float>(CurveGain(volume_) * global);
    const float panStart = pan_;
    if (panFramesLeft_ > 0) {
      const int64_t step = std::min<int64_t>(count, panFramesLeft_);
      pan_ += panStep_ * static_cast<float>(step);
      panFramesLeft_ -= step;
      if (panFramesLeft_ == 0) pan_ = panTargetApplied_;
    }
    const float panNow = 0.5f * (panStart + pan_);
    const float left = panNow > 0 ? (100.0f - panNow) / 100.0f : 1.0f;
    const float right = panNow < 0 ? (100.0f + panNow) / 100.0f : 1.0f;
    const float gainStep = (gainEnd - gainStart) / static_cast<float>(count);
    // Frames past the audible ones add nothing (0 times a gain) and leave the peaks as they are;
    // only the capture ring takes their zeros. Of the capture only the last kCaptureFrames frames
    // of the block survive in the ring, so the frames before them are not stored.
    const int live = std::clamp(audible - start, 0, count);
    const int captureFrom = frames - kCaptureFrames;
    const int rightOffset = channels > 1 ? 1 : 0;
    const float* const in = output_.data() + static_cast<size_t>(start) * channels;
    float* const out = target + static_cast<size_t>(start) * deviceChannels;
    // Stereo into stereo (nearly every stream) with the strides known, so that it becomes vector
    // code; anything else with the strides of the stream and the device.
    // The capture values are gathered here first (a plain store keeps the loop vector code).
    float captured[64];
    const auto mixFrames = [&](int from, int to, auto capturing, auto inStride, auto outStride, auto rightAt) {
      for (int i = from; i < to; ++i) {
        const float gain = gainStart + gainStep * static_cast<float>(i);
        const float l = in[static_cast<size_t>(i) * inStride] * (gain * left);
        const float r = in[static_cast<size_t>(i) * inStride + rightAt] * (gain * right);
        out[static_cast<size_t>(i) * outStride] += l;
        out[static_cast<size_t>(i) * outStride + 1] += r;
        peakLeftBits = std::max(peakLeftBits, PeakBits(l));
        peakRightBits = std::max(peakRightBits, PeakBits(r));
        if constexpr (decltype(capturing)::value) captured[i - from] = 0.5f * (l + r);
      }
    };
    const int split = std::clamp(captureFrom - start, 0, live);
    if (channels == 2 && deviceChannels == 2) {
      using Two = std::integral_constant<int, 2>;
      using One = std::integral_constant<int, 1>;
      mixFrames(0, split, std::false_type{}, Two{}, Two{}, One{});
      mixFrames(split, live, std::true_type{}, Two{}, Two{}, One{});
    } else {
      mixFrames(0, split, std::false_type{}, channels, deviceChannels, rightOffset);
      mixFrames(split, live, std::true_type{}, channels, deviceChannels, rightOffset);
    }
    for (int i = split; i < live; ++i)
      capture[(write + static_cast<uint32_t>(i)) % kCaptureFrames].store(captured[i - split], std::memory_order_relaxed);
    for (int i = std::max(live, captureFrom - start); i < count; ++i)
      capture[(write + static_cast<uint32_t>(i)) % kCaptureFrames].store(0.0f, std::memory_order_relaxed);
    write += static_cast<uint32_t>(count);
  }
  captureWrite.store(write, std::memory_order_release);
  float peakLeft, peakRight;
  std::memcpy(&peakLeft, &peakLeftBits, sizeof peakLeft);
  std::memcpy(&peakRight, &peakRightBits, sizeof peakRight);
  const auto toLevel = [](float peak) { return static_cast<uint32_t>(std::min(32768.0f, peak * 32768.0f + 0.5f)); };
  levelWord.store(toLevel(peakLeft) | (toLevel(peakRight) << 16), std::memory_order_relaxed);
  hasOutput.store(true, std::memory_order_relaxed);
  currentVolume.store(volume_, std::memory_order_relaxed);
  currentPan.store(pan_, std::memory_order_relaxed);
  slidingBits.store((volumeFramesLeft_ > 0 || volumeWaiting_ ? kSlideVolume : 0u) | (panFramesLeft_ > 0 ? kSlidePan : 0u),
                    std::memory_order_seq_cst);
  appliedVolumeSequencePublished.store(appliedVolumeSequence_, std::memory_order_seq_cst);
  appliedPanSequencePublished.store(appliedPanSequence_, std::memory_order_seq_cst);

  if (!started_) return;
  // Heard position: the source frame of what leaves the device now.
  const uint64_t blockEnd = deviceFrame + static_cast<uint64_t>(frames);
  history_[static_cast<size_t>(historyNext_)] = {blockEnd, SourceOf(resampling_ ? resampler_.SourcePosition() : inputAppended_)};
  historyNext_ = (historyNext_ + 1) % kHistory;
  historyCount_ = std::min(historyCount_ + 1, kHistory);
  const int64_t heardDevice = static_cast<int64_t>(blockEnd) - latencyFrames;
  const int oldest = (historyNext_ - historyCount_ + kHistory) % kHistory;
  int64_t heard = history_[static_cast<size_t>(oldest)].sourceFrame;
  for (int n = 0; n < historyCount_; ++n) {
    const HistoryEntry& e = history_[static_cast<size_t>((oldest + n) % kHistory)];
    if (static_cast<int64_t>(e.deviceFrame) > heardDevice) {
      if (n > 0) {
        const HistoryEntry& p = history_[static_cast<size_t>((oldest + n - 1) % kHistory)];
        const double span = static_cast<double>(e.deviceFrame - p.deviceFrame);
        const double t = span > 0 ? (heardDevice - static_cast<int64_t>(p.deviceFrame)) / span : 0.0;
        heard = p.sourceFrame + static_cast<int64_t>(std::floor(t * static_cast<double>(e.sourceFrame - p.sourceFrame)));
      }
      break;
    }
    heard = e.sourceFrame;
  }
  PublishMapping(static_cast<int64_t>(blockEnd), history_[static_cast<size_t>((historyNext_ + kHistory - 1) % kHistory)].sourceFrame);
  heardFrame.store(heard, std::memory_order_relaxed);
  heardGeneration.store(mixGeneration_, std::memory_order_release);
  if (drained_ && heardDevice >= static_cast<int64_t>(drainedAtDeviceFrame_))
    ended.store(true, std::memory_order_release);
}

// ---- RingStream ----

namespace {
constexpr int kProduceChunk = 4096;   // frames decoded per step
constexpr int kTempoChunk = 2048;     // frames fed to the tempo processor per step
}  // namespace

RingStream::RingStream(Kind k, std::shared_ptr<FileDecoder> sharedDecoder, uint32_t openFlags, bool offline,
                       int bufferMs)
    : StreamCore(k, sharedDecoder->SampleRate(), sharedDecoder->Channels(), openFlags),
      decoder(std::move(sharedDecoder)),
      offline_(offline) {
  lengthFrames = decoder->LengthFrames();
  lengthExact = decoder->LengthExact();
  measuredByDecoding = decoder->MeasuredByDecoding();
  seeksByDecoding = decoder->SeeksByDecoding();
  decoderName = decoder->DecoderName();
  fileChannels = decoder->FileChannels();
  const int seconds = std::max(2, 2 * bufferMs / 1000 + 1);
  ring_.Reserve(static_cast<size_t>(sampleRate) * seconds * channels);
  markers_.Reserve(256);
  chunk_.assign(static_cast<size_t>(kProduceChunk) * channels, 0.0f);
  if (k == Kind::Tempo) {
    tempo_ = std::make_unique<soundtouch::SoundTouch>();
    tempo_->setSampleRate(static_cast<uint>(sampleRate));
    tempo_->setChannels(static_cast<uint>(channels));
    tempo_->setTempoChange(0);
    tempo_->setPitchSemiTones(0);
    stretched_.assign(static_cast<size_t>(kProduceChunk) * 4 * channels, 0.0f);
    // Tempo changes apply to what is decoded after them: keep the decode-ahead short.
    targetFillFrames_ = sampleRate * 3 / 10 + kTempoChunk;
  }
}

RingStream::~RingStream() {
  quit_.store(true);
  wake_.Post();
  if (worker_.joinable()) worker_.join();
}

void RingStream::StartWorker() {
  if (offline_ || worker_.joinable()) return;
  worker_ = std::thread([this] { WorkerLoop(); });
}

void RingStream::WorkerLoop() {
  // The mixing thread wakes the worker whenever it has taken an eighth of the ring (and the
  // control thread on seeks and changes); the timeout is only a safety net.
  while (!quit_.load(std::memory_order_relaxed)) {
    if (!ProduceStep()) wake_.WaitMs(200);
  }
}

void RingStream::WaitForData(int ms) {
  if (offline_) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const uint32_t gen = seekGeneration.load();
    if (producedGenerationPublished_.load() == gen &&
        (endedGeneration_.load() == static_cast<int64_t>(gen) ||
         ring_.TotalWritten() / static_cast<uint64_t>(channels) >= generationRingPublished_.load() + kProduceChunk))
      return;
    wake_.Post();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void RingStream::PushMarker(int64_t sourceFrame, double perFrame, uint32_t generation) {
  const PositionMarker marker{ringFramesWritten_, sourceFrame, perFrame, generation};
  markers_.Write(&marker, 1);
}

bool RingStream::ProduceStep() {
  const uint32_t gen = seekGeneration.load(std::memory_order_acquire);
  if (gen != producedGeneration_) {
    if (markers_.FreeSpace() == 0) return false;
    const int64_t target = seekTarget.load(std::memory_order_acquire);
    const bool ok = decoder->Position() == target || decoder->Seek(target);
    if (tempo_) tempo_->clear();
    producedGeneration_ = gen;
    producerEnded_ = !ok;
    tempoFlushed_ = false;
    generationSource_ = target;
    generationRing_ = ringFramesWritten_;
    PushMarker(target, tempoRatio_, gen);
    generationRingPublished_.store(ringFramesWritten_);
    producedGenerationPublished_.store(gen);
    if (!ok) endedGeneration_.store(gen, std::memory_order_release);
    return true;
  }
  if (tempo_) {
    const uint32_t tempoSeq = tempoSequence.load(std::memory_order_acquire);
    if (tempoSeq != appliedTempoSequence_ && markers_.FreeSpace() > 0) {
      appliedTempoSequence_ = tempoSeq;
      const float percent = std::clamp(tempoPercent.load(), -95.0f, 5000.0f);
      const float pitch = std::clamp(pitchSemitones.load(), -60.0f, 60.0f);
      tempo_->setTempoChange(percent);
      tempo_->setPitchSemiTones(pitch);
      const int64_t here = generationSource_ +
                           static_cast<int64_t>(static_cast<double>(ringFramesWritten_ - generationRing_) * tempoRatio_);
      tempoRatio_ = 1.0 + percent / 100.0;
      generationSource_ = here;
      generationRing_ = ringFramesWritten_;
      PushMarker(here, tempoRatio_, gen);
    }
  }
  if (producerEnded_) return false;
  const size_t freeFrames = ring_.FreeSpace() / static_cast<size_t>(channels);
  if (targetFillFrames_ > 0 && !offline_) {
    const size_t filled = (ring_.Capacity() - ring_.FreeSpace()) / static_cast<size_t>(channels);
    if (filled >= static_cast<size_t>(targetFillFrames_)) return false;
  }
  if (freeFrames < static_cast<size_t>(kProduceChunk)) return false;

  if (!tempo_) {
    const int got = decoder->Read(chunk_.data(), kProduceChunk);
    if (got > 0) {
      ring_.Write(chunk_.data(), static_cast<size_t>(got) * channels);
      ringFramesWritten_ += static_cast<uint64_t>(got);
    }
    if (got == 0) {
      producerEnded_ = true;
      endedGeneration_.store(gen, std::memory_order_release);
    }
    return true;
  }
  const int got = decoder->Read(chunk_.data(), kTempoChunk);
  if (got > 0) {
    tempo_->putSamples(chunk_.data(), static_cast<uint>(got));
  } else if (!tempoFlushed_) {
    tempo_->flush();
    tempoFlushed_ = true;
  }
  const uint maxOut = static_cast<uint>(std::min(freeFrames, stretched_.size() / static_cast<size_t>(channels)));
  uint received;
  while (maxOut > 0 && (received = tempo_->receiveSamples(stretched_.data(), maxOut)) > 0) {
    ring_.Write(stretched_.data(), static_cast<size_t>(received) * channels);
    ringFramesWritten_ += received;
    if (ring_.FreeSpace() / static_cast<size_t>(channels) < maxOut) break;
  }
  if (got == 0 && tempo_->numSamples() == 0) {
    producerEnded_ = true;
    endedGeneration_.store(gen, std::memory_order_release);
  }
  return true;
}

bool RingStream::SyncTo(uint32_t gen) {
  while (markers_.Available() > 0) {
    const PositionMarker marker = markers_.Peek();
    markers_.Skip(1);
    if (marker.generation != gen) continue;
    const uint64_t readFrame = ring_.TotalRead() / static_cast<uint64_t>(channels);
    if (marker.ringFrame > readFrame)
      ring_.Skip(static_cast<size_t>(marker.ringFrame - readFrame) * channels);
    current_ = marker;
    return true;
  }
  return false;
}

StreamCore::Pull RingStream::PullSource(float* out, int count, bool offline) {
  Pull result;
  const uint32_t gen = seekGeneration.load(std::memory_order_acquire);
  if (current_.generation != gen) {
    bool synced = SyncTo(gen);
    while (!synced && offline && ProduceStep()) synced = SyncTo(gen);
    if (!synced) return result;  // the seek is still being done by the worker
    result.discontinuity = true;
    if (!offline) wake_.Post();  // the stale audio is gone: room for the worker
  }
  result.generation = gen;
  result.sourcePerFrame = current_.sourcePerFrame;
  if (offline) {
    while (ring_.Available() / static_cast<size_t>(channels) < static_cast<size_t>(count) && ProduceStep()) {
    }
  }
  uint64_t readFrame = ring_.TotalRead() / static_cast<uint64_t>(channels);
  // A marker of this generation further on changes the mapping there (a tempo change); a marker
  // of a newer one ends what may be read now.
  size_t limit = static_cast<size_t>(count);
  while (markers_.Available() > 0) {
    const PositionMarker next = markers_.Peek();
    if (next.ringFrame > readFrame) {
      limit = std::min<size_t>(limit, static_cast<size_t>(next.ringFrame - readFrame));
      break;
    }
    if (next.generation != gen) {
      limit = 0;
      break;
    }
    current_ = next;
    markers_.Skip(1);
  }
  const int64_t endedGen = endedGeneration_.load(std::memory_order_acquire);
  const size_t available = ring_.Available() / static_cast<size_t>(channels);
  const size_t take = std::min(limit, available);
  result.sourceFrame = current_.sourceFrame +
                       static_cast<int64_t>(std::llround(static_cast<double>(readFrame - current_.ringFrame) * current_.sourcePerFrame));
  result.sourcePerFrame = current_.sourcePerFrame;
  if (take > 0) ring_.Read(out, take * static_cast<size_t>(channels));
  result.frames = static_cast<int>(take);
  if (take == 0 && available == 0 && endedGen == static_cast<int64_t>(gen)) result.ended = true;
  // Nothing of this generation written yet: the worker is still decoding its first chunk.
  result.startingUp = take == 0 && ring_.TotalWritten() / static_cast<uint64_t>(channels) <= current_.ringFrame;
  if (!offline) {
    consumedSinceWake_ += take;
    if (take < static_cast<size_t>(count) || consumedSinceWake_ >= ring_.Capacity() / static_cast<size_t>(channels) / 8 ||
        (targetFillFrames_ > 0 && consumedSinceWake_ >= static_cast<uint64_t>(kTempoChunk))) {
      consumedSinceWake_ = 0;
      wake_.Post();
    }
  }
  return result;
}

// ---- DecodeStream ----

DecodeStream::DecodeStream(std::shared_ptr<FileDecoder> sharedDecoder, uint32_t openFlags)
    : StreamCore(Kind::DecodeOnly, sharedDecoder->SampleRate(), sharedDecoder->Channels(), openFlags),
      decoder(std::move(sharedDecoder)) {
  lengthFrames = decoder->LengthFrames();
  lengthExact = decoder->LengthExact();
  measuredByDecoding = decoder->MeasuredByDecoding();
  seeksByDecoding = decoder->SeeksByDecoding();
  decoderName = decoder->DecoderName();
  fileChannels = decoder->FileChannels();
}

// ---- UserStream ----

UserStream::UserStream(int rate, int channelCount, uint32_t openFlags, UserStreamProc proc, void* user)
    : StreamCore(Kind::User, rate, channelCount, openFlags), proc_(proc), user_(user) {}

StreamCore::Pull UserStream::PullSource(float* out, int count, bool) {
  Pull result;
  result.sourceFrame = produced_;
  result.discontinuity = first_;
  first_ = false;
  if (ended_) {
    result.ended = true;
    return result;
  }
  const int got = std::clamp(proc_(handle, out, count, user_), 0, count);
  produced_ += got;
  result.frames = got;
  if (got < count) {
    ended_ = true;
    result.ended = true;
  }
  return result;
}

}  // namespace audio
