// The public functions of the audio layer: the handle registry, devices and streams. Every call
// takes the registry lock, so control threads may call in from anywhere; the mixing threads never
// take it (they see streams through the devices' slots and the streams' atomics).
#include <QDebug>
#include <QFile>
#include <QSet>
#include <map>
#include <mutex>
#include <optional>

#include <portaudio.h>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include "common/audio/audio_device.h"
#include "common/audio/air_tap.h"
#include "common/audio/audio_stream.h"
#include "common/audio/file_decoder.h"
#include "common/audio/quiet_probe.h"
#include "common/audio/layer_state.h"
#include "common/audio/stream_core.h"
#include "common/audio/wav_writer.h"
#include "common/platform/report.h"

namespace audio {
namespace {

// Held per thread, so a failure on a worker thread does not show in LastError on the UI thread.
// Calls that use neither Fail nor Succeed, such as DeviceCount or Render, leave the earlier code
// standing.
thread_local Error g_lastError = Error::Ok;

// Stores the code and passes `value` through, so a failing call ends in a single return statement.
// T follows from the argument, which lets the same helper give back -1, Stream::None or an empty
// shared_ptr.
template <typename T>
T Fail(Error error, T value) {
  g_lastError = error;
  return value;
}
bool Fail(Error error) { return Fail(error, false); }
void Succeed() { g_lastError = Error::Ok; }

// The 512-point FFT of the spectrum (FFmpeg's real transform), made once.
class Fft512 {
 public:
  Fft512() {
    const float scale = 1.0f;
    // A failed init leaves the context null. The constructor reports nothing itself; Run checks
    // the context and both buffers on every call and returns false.
    if (av_tx_init(&context_, &transform_, AV_TX_FLOAT_RDFT, 0, 512, &scale, 0) < 0) context_ = nullptr;
    // av_malloc instead of new, because FFmpeg's transforms expect buffers with the alignment it
    // gives. Both must therefore go back through av_free.
    input_ = static_cast<float*>(av_malloc(sizeof(float) * 512));
    // A real transform of 512 samples yields 512 / 2 + 1 = 257 bins. Run reports bins 0 to 255 and
    // leaves out the last one, at half the sample rate.
    output_ = static_cast<AVComplexFloat*>(av_malloc(sizeof(AVComplexFloat) * 257));
    // Dividing by 512 and not 511 makes the window periodic: it is 0 at i = 0 and 1 at i = 256,
    // and the cosine terms cancel over the full turn, so the sum is exactly 512 × 0.5 = 256.
    for (int i = 0; i < 512; ++i) window_[i] = 0.5f - 0.5f * std::cos(2.0f * static_cast<float>(M_PI) * i / 512.0f);
  }
  ~Fft512() {
    av_tx_uninit(&context_);
    av_free(input_);
    av_free(output_);
  }
  // `samples` in time order; 256 magnitudes, a full-scale sine giving about 1.0 at its bin (the
  // Hann window's sum is 256, so |X| / 128).
  bool Run(const float* samples, float* magnitudes) {
    if (!context_ || !input_ || !output_) return false;
    for (int i = 0; i < 512; ++i) input_[i] = samples[i] * window_[i];
    transform_(context_, output_, input_, sizeof(float));
    // A sine of amplitude A centred on a bin gives |X| = A × 256 / 2. With A = 0.5 that is 64, and
    // 64 / 128 brings back 0.5. A change of window or size changes the divisor too.
    for (int k = 0; k < 256; ++k)
      magnitudes[k] = std::sqrt(output_[k].re * output_[k].re + output_[k].im * output_[k].im) / 128.0f;
    return true;
  }
 private:
  AVTXContext* context_ = nullptr;
  av_tx_fn transform_ = nullptr;
  float* input_ = nullptr;
  AVComplexFloat* output_ = nullptr;
  float window_[512];
};

// The one state behind all public functions. Every field is read and written under `mutex`; the
// helpers that take a Registry& do not lock and rely on their caller holding it. The mutex is
// recursive, so a thread that already holds it can enter a public function again.
struct Registry {
  std::recursive_mutex mutex;
  // Shared ownership lets a function that has looked a stream up keep it alive after its entry is
  // erased, which FreeStreamLocked depends on.
  std::map<uint32_t, std::shared_ptr<StreamCore>> streams;
  // Lets RemoveDsp refuse a DSP handle that belongs to another stream. Entries go away with
  // RemoveDsp or with the owning stream.
  std::map<uint32_t, uint32_t> dspOwners;  // DSP handle -> stream handle
  // A source appears here at most once, because TempoCreate refuses one that already has an owner.
  // The link back is the source's tempoOwner pointer, and both have to be changed together.
  std::map<uint32_t, uint32_t> tempoSources;  // tempo stream -> its decode-only source
  uint32_t nextStream = 0x10000;  // 0 and 1 are never handles
  uint32_t nextDsp = 1;
  std::map<int, std::unique_ptr<Device>> devices;
  // Means something only while haveCurrent is true; DeviceFree and FreeAll clear the flag and
  // leave the number.
  int current = kNoSoundDevice;
  bool haveCurrent = false;
  bool offlineRendering = false;
  // Device numbers whose fallback has been logged, plus one special key for a machine without a
  // card.
  QSet<int> fallbackLogged;
  bool portAudioReady = false;
  // Set when PortAudio fails to start and not cleared afterwards, so a failed start is not tried
  // again, even after FreeAll.
  bool portAudioFailed = false;
  std::vector<PaDeviceIndex> outputs;  // device 1 = outputs[0] (the default), 2.. the others
  WavWriter wav;
  std::unique_ptr<Fft512> fft;
  // Kept between Render calls so that rendering without a target buffer does not allocate each
  // time.
  std::vector<float> renderScratch;
  std::optional<int> airTapDevice;  // the device number chosen by SetAirTapDevice
};

Registry& R() {
  static Registry* registry = new Registry();  // outlives every static destructor that might call in
  return *registry;
}

using Lock = std::lock_guard<std::recursive_mutex>;

int MapNumber(const Registry& r, int device);

// Points the chosen device (if it is initialised) at the main tap and every other one away from it.
void ApplyAirTap(Registry& r) {
  // The number is mapped anew at each call, so switching offline rendering moves the tap without a
  // new choice. With number 2 chosen and offline rendering on, the key compared is kOfflineDevice.
  // No choice means no device matches and every tap is cleared.
  const std::optional<int> number = r.airTapDevice ? std::optional<int>(MapNumber(r, *r.airTapDevice)) : std::nullopt;
  for (auto& [key, device] : r.devices) {
    const bool tapped = number && *number == key;
    // The rate has to be in place before the release store publishes the tap pointer; otherwise a
    // mixing thread could use the tap with the rate of the previous device.
    if (tapped) MainAirTap().SetRate(device->rate);
    device->tap.store(tapped ? &MainAirTap() : nullptr, std::memory_order_release);
  }
}

// Starts PortAudio on first need and builds the device numbering. FreeAll clears portAudioReady,
// so a later call starts it again and reads a fresh list; numbers from before may then name other
// cards.
bool EnsurePortAudio(Registry& r) {
  if (r.portAudioReady) return true;
  if (r.portAudioFailed) return false;
  if (InitialisePortAudioQuietly() != paNoError) {
    r.portAudioFailed = true;
    return false;
  }
  r.portAudioReady = true;
  r.outputs.clear();
  const PaDeviceIndex defaultOutput = Pa_GetDefaultOutputDevice();
  if (defaultOutput != paNoDevice) r.outputs.push_back(defaultOutput);
  else r.outputs.push_back(paNoDevice);  // device 1 exists in the numbering but has no card
  const int count = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    // Skips input-only devices and indexes for which PortAudio gives no information.
    if (info && info->maxOutputChannels > 0) r.outputs.push_back(i);
  }
  return true;
}

// Gives null for a handle that was never given out or has been freed. The returned shared_ptr
// keeps the stream alive for the caller even if the registry drops it meanwhile.
std::shared_ptr<StreamCore> Find(Registry& r, Stream stream) {
  const auto it = r.streams.find(static_cast<uint32_t>(stream));
  return it == r.streams.end() ? nullptr : it->second;
}

// The pointer is borrowed from r.devices and is good only while the lock is held and the entry
// stays in the map.
Device* CurrentDevice(Registry& r) {
  if (!r.haveCurrent) return nullptr;
  const auto it = r.devices.find(r.current);
  return it == r.devices.end() ? nullptr : it->second.get();
}

// With offline rendering on, every number, say 0 or 3, becomes kOfflineDevice. Functions that take
// a device number from outside go through this before they look in r.devices, except
// GetDeviceInfo, which takes the number as it is.
int MapNumber(const Registry& r, int device) { return r.offlineRendering ? kOfflineDevice : device; }

// True when PortAudio found no output at all (or could not start): the machine has no sound card.
bool NoSoundCard(const Registry& r) {
  // A PortAudio that is not running counts as no card. The list alone would not tell, since it may
  // hold the paNoDevice placeholder for device 1.
  if (!r.portAudioReady) return true;
  for (PaDeviceIndex index : r.outputs)
    if (index != paNoDevice) return false;
  return true;
}

void LogFallbackOnce(Registry& r, int device, const QString& why) {
  // Without any card the device number says nothing: one line, once, tells what happens.
  constexpr int kNoCardKey = -1000;
  const bool noCard = NoSoundCard(r);
  // Without a card all numbers share one key: DeviceInit(2) followed by DeviceInit(5) logs a
  // single line. With a card each number has its own key and is reported once.
  const int key = noCard ? kNoCardKey : device;
  if (r.fallbackLogged.contains(key)) return;
  r.fallbackLogged.insert(key);
  if (noCard)
    qWarning().noquote() << QStringLiteral("no sound card found: playing on \"No sound\"");
  else
    qWarning().noquote() << QStringLiteral("audio: device %1 %2; playing on \"No sound\"").arg(device).arg(why);
}

// The last step of every stream creation: from here on other calls can find the stream. It also
// sets the core's own handle, which the tempo owner lookups use, and clears the thread's error.
Stream Register(Registry& r, std::shared_ptr<StreamCore> core) {
  const uint32_t handle = r.nextStream++;
  // Handles stay at 0x10000 or above even when the 32-bit counter wraps: after 0xFFFFFFFF the
  // increment gives 0, which is lifted back to 0x10000.
  if (r.nextStream < 0x10000) r.nextStream = 0x10000;
  core->handle = static_cast<Stream>(handle);
  r.streams[handle] = std::move(core);
  Succeed();
  return static_cast<Stream>(handle);
}

// Takes a stream out of everything that refers to it: registry, device, DSP owners and tempo
// links. An unknown handle is ignored. It erases from r.streams, so callers must not be iterating
// over that map.
void FreeStreamLocked(Registry& r, uint32_t handle) {
  const auto it = r.streams.find(handle);
  if (it == r.streams.end()) return;
  // This copy keeps the core alive past the erase. It is released on return, after Detach and
  // Barrier have run; without it the erase could destroy a stream that a mixing thread still sees
  // in the device's slots.
  std::shared_ptr<StreamCore> core = it->second;
  r.streams.erase(it);
  core->transport.store(Transport::Stopped);
  if (core->device) {
    core->device->Detach(core.get());
    core->device->Barrier();
  }
  // erase returns the next iterator, which replaces the increment for a removed entry; stepping
  // from an erased iterator would be invalid.
  for (auto d = r.dspOwners.begin(); d != r.dspOwners.end();)
    d = d->second == handle ? r.dspOwners.erase(d) : std::next(d);
  // A tempo stream lets go of its source; a source that is freed first stays inside the tempo
  // stream (which shares its decoder) until that is freed too.
  const auto source = r.tempoSources.find(handle);
  // Clearing tempoOwner gives the source its independence back: Read accepts it again and
  // TempoCreate may wrap it anew. Left in place, the pointer would refer to a destroyed stream.
  if (source != r.tempoSources.end()) {
    if (auto s = Find(r, static_cast<Stream>(source->second)))
      static_cast<DecodeStream*>(s.get())->tempoOwner = nullptr;
    r.tempoSources.erase(source);
  }
  // The opposite case, where the freed stream is a source. Its entry must go, or freeing the tempo
  // stream later would look for a source that no longer exists. One match is enough, as a source
  // has a single owner.
  for (auto t = r.tempoSources.begin(); t != r.tempoSources.end(); ++t)
    if (t->second == handle) {
      r.tempoSources.erase(t);
      break;
    }
}

// Positions and lengths in the public calls are bytes of interleaved 32-bit float samples,
// whatever the file holds. A stereo frame is 2 × 4 = 8 bytes, so one second at 44 100 Hz is 352
// 800 bytes.
int64_t BytesPerFrame(const StreamCore& s) { return static_cast<int64_t>(s.channels) * 4; }

// The stream that plays for `s`: a decode-only source in a tempo stream answers for its owner.
std::shared_ptr<StreamCore> Playing(Registry& r, const std::shared_ptr<StreamCore>& s) {
  // Streams of other kinds, a source without an owner and null come back unchanged, so callers
  // still have to test for null and for Kind::DecodeOnly.
  if (s && s->kind == StreamCore::Kind::DecodeOnly) {
    auto* source = static_cast<DecodeStream*>(s.get());
    if (source->tempoOwner) return Find(r, source->tempoOwner->handle);
  }
  return s;
}

int CountDevicesLocked(Registry& r) {
  // Without PortAudio only device 0, "No sound", is counted.
  if (!EnsurePortAudio(r)) return 1;
  return 1 + static_cast<int>(r.outputs.size());
}

}  // namespace

// ---- Errors ----

Error LastError() { return g_lastError; }

QString ErrorText(Error error) {
  switch (error) {
    case Error::Ok: return QStringLiteral("no error");
    case Error::Memory: return QStringLiteral("out of memory");
    case Error::FileOpen: return QStringLiteral("the file cannot be opened");
    case Error::FileFormat: return QStringLiteral("not an audio file that can be decoded");
    case Error::Codec: return QStringLiteral("no decoder for the file's codec");
    case Error::Decode: return QStringLiteral("the file's audio data cannot be decoded");
    case Error::Handle: return QStringLiteral("not a valid handle");
    case Error::NotDecodeOnly: return QStringLiteral("the stream is not decode-only");
    case Error::DecodeOnly: return QStringLiteral("not possible on a decode-only stream");
    case Error::Position: return QStringLiteral("position out of range");
    case Error::NotAvailable: return QStringLiteral("not available");
    case Error::Init: return QStringLiteral("the device is not initialised");
    case Error::Device: return QStringLiteral("no such device");
    case Error::Driver: return QStringLiteral("the sound device failed");
    case Error::Parameter: return QStringLiteral("illegal parameter");
    case Error::Tempo: return QStringLiteral("the tempo processor cannot be made");
    case Error::Ended: return QStringLiteral("the stream has ended");
    case Error::Unknown: break;
  }
  return QStringLiteral("unknown error");
}

// ---- Devices ----

int DeviceCount() {
  Registry& r = R();
  Lock lock(r.mutex);
  return CountDevicesLocked(r);
}

DeviceInfo GetDeviceInfo(int device) {
  Registry& r = R();
  Lock lock(r.mutex);
  DeviceInfo info;
  const auto it = r.devices.find(device);
  info.initialised = it != r.devices.end();
  // These two need no hardware, so they are answered before PortAudio is touched. The rates given
  // are the limits DeviceInit accepts.
  if (device == kOfflineDevice || device == kNoSoundDevice) {
    info.name = device == kOfflineDevice ? QStringLiteral("Offline") : QStringLiteral("No sound");
    info.exists = true;
    info.minRate = 8000;
    info.maxRate = 192000;
    info.speakers = 2;
    return info;
  }
  // The order matters: numbers below 1 are turned away without starting PortAudio, and the list is
  // complete before its size is compared. Device n is outputs[n - 1].
  if (device < 1 || !EnsurePortAudio(r) || device > static_cast<int>(r.outputs.size())) return info;
  const PaDeviceIndex index = r.outputs[static_cast<size_t>(device - 1)];
  const PaDeviceInfo* pa = index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
  if (!pa) return info;
  info.exists = true;
  info.isDefault = device == 1;
  info.name = device == 1 ? QStringLiteral("Default") : QString::fromUtf8(pa->name);
  info.speakers = pa->maxOutputChannels;
  static const int kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
  // The table rises, so the first supported rate becomes the minimum and each later one overwrites
  // the maximum. A card that takes 44 100, 48 000 and 96 000 reports 44 100 to 96 000; unsupported
  // rates in between are not shown.
  for (int rate : kRates) {
    PaStreamParameters parameters{};
    parameters.device = index;
    // Asks for stereo at most, as devices are opened without speaker assignment; a mono card is
    // asked for its one channel.
    parameters.channelCount = std::min(2, pa->maxOutputChannels);
    parameters.sampleFormat = paFloat32;
    parameters.suggestedLatency = pa->defaultHighOutputLatency;
    if (Pa_IsFormatSupported(nullptr, &parameters, rate) == paFormatIsSupported) {
      if (info.minRate == 0) info.minRate = rate;
      info.maxRate = rate;
    }
  }
  return info;
}

bool DeviceInit(int requested, int sampleRate, uint32_t flags) {
  Registry& r = R();
  Lock lock(r.mutex);
  const int number = MapNumber(r, requested);
  // An initialised device keeps its rate and channels: sampleRate and flags are not looked at
  // here. To change them, free the device first.
  if (r.devices.count(number)) {
    r.current = number;
    r.haveCurrent = true;
    Succeed();
    return true;
  }
  if (sampleRate < 8000 || sampleRate > 192000) return Fail(Error::Parameter);
  std::unique_ptr<Device> device;
  if (number == kOfflineDevice) {
    device = std::make_unique<Device>(number, Device::Backend::Offline, sampleRate, 2);
  } else if (number >= 1 && EnsurePortAudio(r) && number <= static_cast<int>(r.outputs.size()) &&
             r.outputs[static_cast<size_t>(number - 1)] != paNoDevice) {
    const PaDeviceIndex index = r.outputs[static_cast<size_t>(number - 1)];
    const PaDeviceInfo* pa = Pa_GetDeviceInfo(index);
    int channels = 2;
    // Only exactly 4, 6 or 8 channels count as a speaker layout. Any other card, for example one
    // with 10 channels, is opened in stereo even when the flag is given.
    if ((flags & kDeviceSpeakers) && pa &&
        (pa->maxOutputChannels == 4 || pa->maxOutputChannels == 6 || pa->maxOutputChannels == 8))
      channels = pa->maxOutputChannels;
    device = std::make_unique<Device>(number, Device::Backend::PortAudio, sampleRate, channels);
    // The longer of the card's own low latency and the buffer setting, in seconds. With the
    // setting at 500 ms and a card at 0.02 s the result is 0.5; with 10 ms and a card at 0.03 s it
    // is 0.03.
    const double latency = std::max(pa ? pa->defaultLowOutputLatency : 0.02, layer::bufferLengthMs.load() / 1000.0);
    if (!device->Start(reinterpret_cast<void*>(static_cast<intptr_t>(index)), latency)) {
      LogFallbackOnce(r, number, QStringLiteral("cannot be opened"));
      // The fallback stays registered under the requested number, so SetDevice with that number
      // keeps working. Only its backend tells the difference, and EffectiveDevice reads that.
      device = std::make_unique<Device>(number, Device::Backend::NoSound, sampleRate, 2);
      device->Start(nullptr, 0);
    }
  } else {
    if (number != kNoSoundDevice) LogFallbackOnce(r, number, QStringLiteral("does not exist"));
    device = std::make_unique<Device>(number, Device::Backend::NoSound, sampleRate, 2);
    device->Start(nullptr, 0);
  }
  // Stored only after the output has been started or replaced by the fallback. ApplyAirTap has to
  // follow, because it walks r.devices and the new device may be the one chosen for the tap.
  r.devices[number] = std::move(device);
  ApplyAirTap(r);
  r.current = number;
  r.haveCurrent = true;
  Succeed();
  return true;
}

bool SetDevice(int requested) {
  Registry& r = R();
  Lock lock(r.mutex);
  const int number = MapNumber(r, requested);
  // A failure leaves the earlier selection as it was.
  if (!r.devices.count(number)) return Fail(Error::Init);
  r.current = number;
  r.haveCurrent = true;
  Succeed();
  return true;
}

int GetDevice() {
  Registry& r = R();
  Lock lock(r.mutex);
  return r.haveCurrent ? r.current : -1;
}

int EffectiveDevice(int requested) {
  Registry& r = R();
  Lock lock(r.mutex);
  const int number = MapNumber(r, requested);
  if (number == kOfflineDevice) return kOfflineDevice;
  const auto it = r.devices.find(number);
  // For an initialised device the backend decides: a card that failed to open answers as
  // kNoSoundDevice.
  if (it != r.devices.end()) return it->second->backend == Device::Backend::NoSound ? kNoSoundDevice : number;
  // Not initialised yet, so this is a forecast from the device list. Nothing is opened, and a card
  // that would fail to open is still reported under its own number.
  if (number >= 1 && EnsurePortAudio(r) && number <= static_cast<int>(r.outputs.size()) &&
      r.outputs[static_cast<size_t>(number - 1)] != paNoDevice)
    return number;
  return kNoSoundDevice;
}

bool DeviceStop() {
  Registry& r = R();
  Lock lock(r.mutex);
  Device* device = CurrentDevice(r);
  if (!device) return Fail(Error::Init);
  // Only the transport changes; streams stay registered and attached and can be played again.
  // Decode-only streams are created without a device and are not affected.
  for (auto& [handle, core] : r.streams)
    if (core->device == device) core->transport.store(Transport::Stopped);
  Succeed();
  return true;
}

bool DeviceFree() {
  Registry& r = R();
  Lock lock(r.mutex);
  Device* device = CurrentDevice(r);
  if (!device) return Fail(Error::Init);
  // The handles are collected first because FreeStreamLocked erases from r.streams, which would
  // invalidate the iterator of a loop running over it.
  std::vector<uint32_t> handles;
  for (auto& [handle, core] : r.streams)
    if (core->device == device) handles.push_back(handle);
  // Streams go before the device: FreeStreamLocked calls Detach and Barrier through core->device,
  // which must still exist.
  for (uint32_t handle : handles) FreeStreamLocked(r, handle);
  if (device->backend == Device::Backend::Offline) r.wav.Close();
  device->StopOutput();
  r.devices.erase(r.current);
  // No other device is selected in its place. Until the next DeviceInit or SetDevice, creating a
  // stream that plays fails with Error::Init.
  r.haveCurrent = false;
  Succeed();
  return true;
}

void FreeAll() {
  Registry& r = R();
  Lock lock(r.mutex);
  std::vector<uint32_t> handles;
  for (auto& [handle, core] : r.streams) handles.push_back(handle);
  for (uint32_t handle : handles) FreeStreamLocked(r, handle);
  r.wav.Close();
  // Outputs are stopped and the devices destroyed before Pa_Terminate, since PortAudio's streams
  // must not be used after it. The registry itself stays and can be used again.
  for (auto& [number, device] : r.devices) device->StopOutput();
  r.devices.clear();
  r.haveCurrent = false;
  if (r.portAudioReady) {
    Pa_Terminate();
    r.portAudioReady = false;
  }
}

void SetOfflineRendering(bool on) {
  Registry& r = R();
  Lock lock(r.mutex);
  // Affects how numbers are mapped from now on. Devices already initialised stay, and so does the
  // current selection until the next DeviceInit or SetDevice.
  r.offlineRendering = on;
  ApplyAirTap(r);
}

void SetAirTapDevice(int device) {
  Registry& r = R();
  Lock lock(r.mutex);
  // -1 removes the choice. Any other number is remembered even when that device is not initialised
  // yet; DeviceInit applies it later.
  if (device == -1) r.airTapDevice.reset();
  else r.airTapDevice = device;
  ApplyAirTap(r);
}

bool OfflineRendering() {
  Registry& r = R();
  Lock lock(r.mutex);
  return r.offlineRendering;
}

int Render(int frames, float* out) {
  Registry& r = R();
  Lock lock(r.mutex);
  const auto it = r.devices.find(kOfflineDevice);
  // Returns 0 without touching the last error, both for a missing offline device and for a frame
  // count of 0 or less.
  if (it == r.devices.end() || frames <= 0) return 0;
  Device& device = *it->second;
  float* target = out;
  // Mixing needs a buffer even when the caller wants none, because slides and positions must
  // advance and a WAV capture may be running. 1024 stereo frames take 2048 floats.
  if (!target) {
    r.renderScratch.resize(static_cast<size_t>(frames) * device.channels);
    target = r.renderScratch.data();
  }
  device.Mix(target, frames);
  if (r.wav.IsOpen()) r.wav.Write(target, frames);
  return frames;
}

int64_t RenderedFrames() {
  Registry& r = R();
  Lock lock(r.mutex);
  const auto it = r.devices.find(kOfflineDevice);
  return it == r.devices.end() ? 0 : static_cast<int64_t>(it->second->framesMixed.load());
}

int OfflineChannels() { return 2; }

int OfflineRate() {
  Registry& r = R();
  Lock lock(r.mutex);
  const auto it = r.devices.find(kOfflineDevice);
  return it == r.devices.end() ? 44100 : it->second->rate;
}

bool StartWavCapture(const QString& path, bool asFloat) {
  Registry& r = R();
  Lock lock(r.mutex);
  // The running capture is closed first, so its header is complete even when the new file cannot
  // be created.
  r.wav.Close();
  const auto it = r.devices.find(kOfflineDevice);
  // The rate is written for the offline device as it is at this moment; without one the default of
  // 44 100 is used.
  const int rate = it == r.devices.end() ? 44100 : it->second->rate;
  if (!r.wav.Open(path, rate, 2, asFloat)) return Fail(Error::FileOpen);
  Succeed();
  return true;
}

bool StopWavCapture() {
  Registry& r = R();
  Lock lock(r.mutex);
  const bool ok = r.wav.Close();
  if (!ok) return Fail(Error::FileOpen);
  Succeed();
  return true;
}

// These settings live in atomics outside the registry, so they need no lock. The length is read
// when a device is initialised and when a file or tempo stream is created; what exists already
// keeps the value it was given.
void SetBufferLength(int ms) { layer::bufferLengthMs.store(std::clamp(ms, 10, 5000)); }
int BufferLength() { return layer::bufferLengthMs.load(); }
void SetGlobalStreamVolume(int volume) { layer::globalVolume.store(std::clamp(volume, 0, 100)); }
int GlobalStreamVolume() { return layer::globalVolume.load(); }
void SetVolumeCurve(bool logarithmic) { layer::logarithmicCurve.store(logarithmic); }
bool VolumeCurveLogarithmic() { return layer::logarithmicCurve.load(); }
void SetFloatDsp(bool) {}

DeviceCounters GetDeviceCounters(int requested) {
  Registry& r = R();
  Lock lock(r.mutex);
  DeviceCounters counters;
  const auto it = r.devices.find(MapNumber(r, requested));
  // An uninitialised device gives all zeros and no error.
  if (it == r.devices.end()) return counters;
  counters.framesMixed = it->second->framesMixed.load();
  counters.underruns = it->second->underruns.load();
  // The cast keeps the fraction: 22 050 frames at 44 100 Hz give 0.5 seconds.
  counters.latencySeconds = static_cast<double>(it->second->latencyFrames.load()) / it->second->rate;
  return counters;
}

// ---- Streams ----

Stream StreamCreateFile(const QString& path, uint32_t flags) {
  Registry& r = R();
  Lock lock(r.mutex);
  const bool decodeOnly = (flags & kStreamDecodeOnly) != 0;
  Device* device = CurrentDevice(r);
  // A decode-only stream is never mixed, so it can be created without a device; every other stream
  // needs a selected one.
  if (!decodeOnly && !device) return Fail(Error::Init, Stream::None);
  Error error = Error::Ok;
  const LengthMode mode = (flags & kStreamEstimateLength) != 0 ? LengthMode::kEstimated : LengthMode::kExact;
  std::unique_ptr<FileDecoder> decoder = FileDecoder::Open(path, mode, error);
  if (!decoder) return Fail(error, Stream::None);
  // Shared, because a tempo stream made later from a decode-only stream uses the same decoder and
  // may outlive that stream.
  std::shared_ptr<FileDecoder> shared(std::move(decoder));
  if (decodeOnly) {
    auto core = std::make_shared<DecodeStream>(shared, flags);
    core->fileName = path;
    return Register(r, core);
  }
  const bool offline = device->backend == Device::Backend::Offline;
  auto core = std::make_shared<RingStream>(StreamCore::Kind::File, shared, flags, offline, layer::bufferLengthMs.load());
  core->fileName = path;
  core->device = device;
  // Attach comes before StartWorker and Register, so a stream the device refuses starts no worker
  // and gets no handle; it is destroyed on return.
  if (!device->Attach(core.get())) return Fail(Error::Memory, Stream::None);
  core->StartWorker();
  return Register(r, core);
}

Stream StreamCreateUser(int sampleRate, int channels, uint32_t flags, UserStreamProc proc, void* user) {
  Registry& r = R();
  Lock lock(r.mutex);
  Device* device = CurrentDevice(r);
  if (!device) return Fail(Error::Init, Stream::None);
  if (!proc || sampleRate < 1000 || sampleRate > 384000 || channels < 1 || channels > 2)
    return Fail(Error::Parameter, Stream::None);
  // The decode-only flag is dropped: a user stream is filled by its callback and always plays on
  // the device.
  auto core = std::make_shared<UserStream>(sampleRate, channels, flags & ~kStreamDecodeOnly, proc, user);
  core->device = device;
  if (!device->Attach(core.get())) return Fail(Error::Memory, Stream::None);
  return Register(r, core);
}

Stream TempoCreate(Stream source, uint32_t flags) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto found = Find(r, source);
  if (!found) return Fail(Error::Handle, Stream::None);
  if (found->kind != StreamCore::Kind::DecodeOnly) return Fail(Error::NotDecodeOnly, Stream::None);
  auto* decodeSource = static_cast<DecodeStream*>(found.get());
  // One decoder has one read position, so it can feed only one tempo stream at a time. Freeing the
  // tempo stream lifts this.
  if (decodeSource->tempoOwner) return Fail(Error::Parameter, Stream::None);
  Device* device = CurrentDevice(r);
  if (!device) return Fail(Error::Init, Stream::None);
  std::shared_ptr<RingStream> core;
  // Building the tempo stream may throw. The exception ends here as Error::Tempo, before anything
  // has been attached or linked.
  try {
    const bool offline = device->backend == Device::Backend::Offline;
    core = std::make_shared<RingStream>(StreamCore::Kind::Tempo, decodeSource->decoder, flags & ~kStreamDecodeOnly,
                                        offline, layer::bufferLengthMs.load());
  } catch (const std::exception& e) {
    NoteException(e);
    return Fail(Error::Tempo, Stream::None);
  } catch (...) {
    return Fail(Error::Tempo, Stream::None);
  }
  // The tempo stream continues from where the source has been read to.
  const int64_t start = decodeSource->decoder->Position();
  // Stored before the stream is attached and its worker starts, so both begin with the right
  // position. A source read up to frame 10 000 hands over at 10 000, not at 0.
  core->seekTarget.store(start);
  core->fileName = found->fileName;
  core->device = device;
  if (!device->Attach(core.get())) return Fail(Error::Memory, Stream::None);
  core->StartWorker();
  const Stream handle = Register(r, core);
  // Linked after Register, because lookups go through tempoOwner->handle, which Register sets.
  // From here on calls on the source handle, such as SetVolume or SetPosition, act on the tempo
  // stream.
  decodeSource->tempoOwner = core.get();
  r.tempoSources[static_cast<uint32_t>(handle)] = static_cast<uint32_t>(source);
  return handle;
}

bool StreamFree(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  if (!Find(r, stream)) return Fail(Error::Handle);
  FreeStreamLocked(r, static_cast<uint32_t>(stream));
  Succeed();
  return true;
}

namespace {

// Common part of Play and PlayAt: an optional seek to the start, a wait for data, then the start
// sample and the transport. `sample` is counted like the device's framesMixed; -1 means no set
// start.
bool StartLocked(Registry& r, Stream stream, bool restart, int64_t sample) {
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle);
  if (core->kind == StreamCore::Kind::DecodeOnly) return Fail(Error::DecodeOnly);
  if (!core->device) return Fail(Error::Init);
  auto* ring = dynamic_cast<RingStream*>(core.get());
  if (restart && ring) {
    // The target is stored before the generation is raised: whoever sees the new generation must
    // find the new target. SetPosition follows the same order. Streams that are not a RingStream
    // skip this and the wait below.
    ring->seekTarget.store(0);
    ring->seekGeneration.fetch_add(1, std::memory_order_acq_rel);
    ring->Wake();
  }
  if (ring) ring->WaitForData(200);
  // A stream that plays already keeps going; otherwise it waits for its sample (one that has been
  // mixed already means the next block).
  if (core->transport.load() != Transport::Playing) core->startAtSample.store(sample, std::memory_order_release);
  // Stored last with release, so a mixing thread that sees Playing through an acquire load also
  // sees the start sample. The other way round, a block could begin the stream too early.
  core->transport.store(Transport::Playing, std::memory_order_release);
  Succeed();
  return true;
}

}  // namespace

bool Play(Stream stream, bool restart) {
  Registry& r = R();
  Lock lock(r.mutex);
  return StartLocked(r, stream, restart, -1);
}

bool PlayAt(Stream stream, int64_t sample) {
  Registry& r = R();
  Lock lock(r.mutex);
  // Never restarts from the beginning. All negative samples become -1, the value Play passes.
  return StartLocked(r, stream, false, std::max<int64_t>(sample, -1));
}

bool Pause(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle);
  if (core->kind == StreamCore::Kind::DecodeOnly) return Fail(Error::DecodeOnly);
  // Only a playing stream can be paused, while Stop accepts any state. Neither moves the position.
  if (core->transport.load() != Transport::Playing) return Fail(Error::NotAvailable);
  core->transport.store(Transport::Paused);
  Succeed();
  return true;
}

bool Stop(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle);
  if (core->kind == StreamCore::Kind::DecodeOnly) return Fail(Error::DecodeOnly);
  core->transport.store(Transport::Stopped);
  Succeed();
  return true;
}

Activity IsActive(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle, Activity::Stopped);
  Succeed();
  if (core->kind == StreamCore::Kind::DecodeOnly) return Activity::Stopped;
  switch (core->transport.load()) {
    // A stream that has run out keeps the transport at Playing; its `ended` flag makes it count as
    // stopped here.
    case Transport::Playing: return core->ended.load() ? Activity::Stopped : Activity::Playing;
    case Transport::Paused: return Activity::Paused;
    case Transport::Stopped: break;
  }
  return Activity::Stopped;
}

int64_t GetLength(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle, int64_t{-1});
  // A negative frame count stands for an unknown length.
  if (core->lengthFrames < 0) return Fail(Error::NotAvailable, int64_t{-1});
  Succeed();
  return core->lengthFrames * BytesPerFrame(*core);
}

bool SetLength(Stream stream, int64_t bytes) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle);
  if (core->kind == StreamCore::Kind::User) return Fail(Error::NotAvailable);
  if (bytes < 0) return Fail(Error::Parameter);
  // Rounds down to whole frames: 1004 bytes of stereo are 125 frames, the same as 1000 bytes.
  const int64_t frames = bytes / BytesPerFrame(*core);
  core->lengthFrames = frames;
  core->lengthExact = true;
  if (core->kind == StreamCore::Kind::DecodeOnly) {
    // The tempo stream has its own copy of the length, and SetPosition checks against that copy
    // when it is called through the source. Setting the length on the tempo stream does not change
    // the source's.
    if (StreamCore* tempo = static_cast<DecodeStream*>(core.get())->tempoOwner) {
      tempo->lengthFrames = frames;
      tempo->lengthExact = true;
    }
  }
  Succeed();
  return true;
}

int64_t GetPosition(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle, int64_t{-1});
  Succeed();
  if (core->kind == StreamCore::Kind::DecodeOnly) {
    auto* source = static_cast<DecodeStream*>(core.get());
    if (!source->tempoOwner) return source->decoder->Position() * BytesPerFrame(*core);
    core = Find(r, source->tempoOwner->handle);
    if (!core) return 0;
  }
  int64_t frame;
  // While the generations differ, a seek has been requested but is not heard yet. Reporting the
  // target then means that GetPosition right after SetPosition gives the new position and not the
  // old one.
  if (core->seekGeneration.load(std::memory_order_acquire) != core->heardGeneration.load(std::memory_order_acquire))
    frame = core->seekTarget.load();
  else
    frame = core->heardFrame.load();
  return std::max<int64_t>(0, frame) * BytesPerFrame(*core);
}

bool SetPosition(Stream stream, int64_t bytes) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle);
  if (bytes < 0) return Fail(Error::Position);
  const int64_t frame = bytes / BytesPerFrame(*core);
  if (core->kind == StreamCore::Kind::User) return Fail(Error::NotAvailable);
  if (core->kind == StreamCore::Kind::DecodeOnly) {
    auto* source = static_cast<DecodeStream*>(core.get());
    if (!source->tempoOwner) {
      if (core->lengthFrames > 0 && frame > core->lengthFrames) return Fail(Error::Position);
      if (!source->decoder->Seek(frame)) return Fail(Error::Position);
      Succeed();
      return true;
    }
    core = Find(r, source->tempoOwner->handle);
    if (!core) return Fail(Error::Handle);
  }
  // A length that is unknown or 0 sets no limit. A position exactly at the end is accepted, one
  // frame beyond it is refused.
  if (core->lengthFrames > 0 && frame > core->lengthFrames) return Fail(Error::Position);
  auto* ring = static_cast<RingStream*>(core.get());
  ring->seekTarget.store(frame, std::memory_order_release);
  ring->seekGeneration.fetch_add(1, std::memory_order_acq_rel);
  ring->Wake();
  // Waits only when the stream is playing and would need data at once. For a stopped or paused
  // stream StartLocked does the waiting.
  if (ring->transport.load() == Transport::Playing) ring->WaitForData(200);
  Succeed();
  return true;
}

double BytesToSeconds(Stream stream, int64_t bytes) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle, -1.0);
  Succeed();
  // Uses the stream's own sample rate and not rateHz, so the result is time in the file and does
  // not change with SetRate or tempo.
  return static_cast<double>(bytes) / (static_cast<double>(BytesPerFrame(*core)) * core->sampleRate);
}

int64_t SecondsToBytes(Stream stream, double seconds) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle, int64_t{-1});
  Succeed();
  // Cut to whole frames before the multiplication, so the result lies on a frame boundary: 0.5001
  // s at 44 100 Hz is 22 054.41, hence 22 054 frames or 176 432 bytes in stereo.
  return static_cast<int64_t>(seconds * core->sampleRate) * BytesPerFrame(*core);
}

bool GetInfo(Stream stream, StreamInfo* info) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core || !info) return Fail(core ? Error::Parameter : Error::Handle);
  info->sampleRate = core->sampleRate;
  info->channels = core->channels;
  info->fileChannels = core->fileChannels > 0 ? core->fileChannels : core->channels;
  info->flags = core->flags.load();
  info->decodeOnly = core->kind == StreamCore::Kind::DecodeOnly;
  info->tempo = core->kind == StreamCore::Kind::Tempo;
  info->user = core->kind == StreamCore::Kind::User;
  info->decoder = core->decoderName;
  info->fileName = core->fileName;
  info->lengthExact = core->lengthExact;
  info->measuredByDecoding = core->measuredByDecoding;
  info->seeksByDecoding = core->seeksByDecoding;
  Succeed();
  return true;
}

bool SetFlags(Stream stream, uint32_t flags, uint32_t mask) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle);
  // Decode-only is settled by the kind of object made at creation, so a caller cannot switch it
  // here; the request is dropped without an error.
  mask &= ~static_cast<uint32_t>(kStreamDecodeOnly);
  const uint32_t old = core->flags.load();
  // Bits outside the mask keep their value. Old 0101 with flags 0010 and mask 0011 gives 0100 |
  // 0010 = 0110. Load and store are two steps, so the registry lock is what keeps two callers from
  // losing a change.
  core->flags.store((old & ~mask) | (flags & mask));
  Succeed();
  return true;
}

// ---- Attributes ----

namespace {

// Resolves a handle for volume, pan and rate. A source inside a tempo stream leads to that stream;
// a source on its own is refused, as it has no output. On null the error is already set, so
// callers just return.
std::shared_ptr<StreamCore> PlayableForAttributes(Registry& r, Stream stream) {
  auto core = Playing(r, Find(r, stream));
  if (!core) return Fail(Error::Handle, std::shared_ptr<StreamCore>());
  if (core->kind == StreamCore::Kind::DecodeOnly) return Fail(Error::DecodeOnly, std::shared_ptr<StreamCore>());
  return core;
}

}  // namespace

namespace {

bool SlideVolumeLocked(Registry& r, Stream stream, int volume, int ms, int64_t sample) {
  auto core = PlayableForAttributes(r, stream);
  if (!core) return false;
  const int target = std::clamp(volume, 0, 100);
  // -1 means as soon as possible, any sample from 0 up a scheduled command.
  const bool scheduled = sample >= 0;
  core->volumeTarget.store(static_cast<float>(target));
  core->volumeSlideMs.store(std::max(0, ms));
  core->volumeScheduled.store(scheduled);
  if (scheduled) core->volumeCommandAt.store(sample, std::memory_order_release);
  LevelCommand::Request(core->volumeCommand, target, ms, scheduled);
  // The sequence is raised after all the values, because it marks the command as new. GetVolume
  // and IsSliding treat the command as pending for as long as this number differs from the
  // published applied one.
  core->volumeSequence.fetch_add(1, std::memory_order_seq_cst);
  Succeed();
  return true;
}

}  // namespace

bool SlideVolume(Stream stream, int volume, int ms) {
  Registry& r = R();
  Lock lock(r.mutex);
  return SlideVolumeLocked(r, stream, volume, ms, -1);
}

bool SlideVolumeAt(Stream stream, int volume, int ms, int64_t sample) {
  Registry& r = R();
  Lock lock(r.mutex);
  // Negative samples become 0, so this call always makes a scheduled command and never falls into
  // the immediate form that -1 selects.
  return SlideVolumeLocked(r, stream, volume, ms, std::max<int64_t>(sample, 0));
}

bool SetVolume(Stream stream, int volume) { return SlideVolume(stream, volume, 0); }

namespace {

// The stream that plays what `stream` names: a tempo stream's decode-only source stands for it.
std::shared_ptr<StreamCore> HeardStream(Registry& r, Stream stream) {
  auto core = Find(r, stream);
  if (core && core->kind == StreamCore::Kind::DecodeOnly) {
    auto* source = static_cast<DecodeStream*>(core.get());
    // Differs from Playing in one case: a source without an owner gives null here instead of
    // itself, so the timeline functions report it as a bad handle.
    core = source->tempoOwner ? Find(r, source->tempoOwner->handle) : nullptr;
  }
  return core;
}

}  // namespace

int64_t TimelineSampleOf(Stream stream, int64_t bytes) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = HeardStream(r, stream);
  if (!core) return Fail(Error::Handle, int64_t{-1});
  if (!core->device || core->kind == StreamCore::Kind::User) return Fail(Error::NotAvailable, int64_t{-1});
  if (core->transport.load() != Transport::Playing) return Fail(Error::NotAvailable, int64_t{-1});
  const int64_t frame = bytes / BytesPerFrame(*core);
  // Source frames per device frame: the playback rate against the device's, times the tempo.
  double ratio = static_cast<double>(std::max(1, core->rateHz.load())) / core->device->rate;
  // A tempo of +50 percent uses 1.5 source frames for each output frame. The floor of 0.05 matches
  // the lowest tempo of -95 percent and keeps the later division away from zero.
  if (core->kind == StreamCore::Kind::Tempo)
    ratio *= std::max(0.05, 1.0 + static_cast<RingStream*>(core.get())->tempoPercent.load() / 100.0);
  const int64_t next = static_cast<int64_t>(core->device->framesMixed.load());
  const int64_t startAt = core->startAtSample.load();
  int64_t baseSample = 0, baseSource = 0;
  uint32_t generation = 0;
  const bool mapped = core->ReadMapping(&baseSample, &baseSource, &generation);
  const bool waiting = startAt > next;
  // The mapping ties a device sample to a source frame and counts only for the seek generation it
  // was made in. After a seek not yet taken up it would still describe the old position.
  if (waiting || !mapped || generation != core->seekGeneration.load()) {
    // Not mixed yet (or a seek not taken up): it begins at its start sample from the seek target.
    baseSample = std::max(startAt, next);
    baseSource = core->seekTarget.load();
  }
  // Base sample 10 000 at source frame 44 100 with ratio 1.5: frame 88 200 lies 44 100 frames on,
  // 29 400 device samples, so the answer is 39 400. A frame before the base gives an earlier
  // sample, possibly one already mixed.
  int64_t sample = baseSample + static_cast<int64_t>(std::llround(static_cast<double>(frame - baseSource) / ratio));
  // A stream still waiting plays nothing before its start sample, so frames ahead of its seek
  // target are placed at the start.
  if (waiting) sample = std::max(sample, startAt);
  Succeed();
  return sample;
}

bool GetTimeline(Stream stream, Timeline* timeline) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = HeardStream(r, stream);
  if (!core || !timeline) return Fail(core ? Error::Parameter : Error::Handle);
  if (!core->device) return Fail(Error::NotAvailable);
  timeline->next = static_cast<int64_t>(core->device->framesMixed.load());
  timeline->rate = core->device->rate;
  // Offline output goes straight to the caller of Render, so nothing lies between mixing and
  // hearing.
  timeline->latency = core->device->backend == Device::Backend::Offline ? 0 : core->device->latencyFrames.load();
  Succeed();
  return true;
}

int GetVolume(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = PlayableForAttributes(r, stream);
  if (!core) return -1;
  Succeed();
  const bool pending = core->volumeSequence.load() != core->appliedVolumeSequencePublished.load();
  // An immediate set that the mixer has not taken yet already reads back as its target, so
  // GetVolume after SetVolume agrees. Slides and scheduled commands do not, as the volume has not
  // got there yet.
  if (pending && core->volumeSlideMs.load() == 0 && !core->volumeScheduled.load())
    return static_cast<int>(std::lround(core->volumeTarget.load()));
  if (pending) {
    // A slide not taken yet that starts from a set made before it: the volume is that set's.
    const LevelCommand c = LevelCommand::Unpack(core->volumeCommand.load());
    if (c.present && c.hasStart) return c.start;
  }
  return static_cast<int>(std::lround(core->currentVolume.load()));
}

bool SlidePan(Stream stream, int pan, int ms) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = PlayableForAttributes(r, stream);
  if (!core) return false;
  const int target = std::clamp(pan, -100, 100);
  core->panTarget.store(static_cast<float>(target));
  core->panSlideMs.store(std::max(0, ms));
  LevelCommand::Request(core->panCommand, target, ms);
  // Same order as for the volume: values first, sequence last. Pan commands have no scheduled
  // form.
  core->panSequence.fetch_add(1, std::memory_order_seq_cst);
  Succeed();
  return true;
}

bool SetPan(Stream stream, int pan) { return SlidePan(stream, pan, 0); }

int GetPan(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = PlayableForAttributes(r, stream);
  // Outside the range -100..100, because -1 is a valid pan.
  if (!core) return -101;
  Succeed();
  const bool pending = core->panSequence.load() != core->appliedPanSequencePublished.load();
  if (pending && core->panSlideMs.load() == 0) return static_cast<int>(std::lround(core->panTarget.load()));
  if (pending) {
    const LevelCommand c = LevelCommand::Unpack(core->panCommand.load());
    if (c.present && c.hasStart) return c.start;
  }
  return static_cast<int>(std::lround(core->currentPan.load()));
}

uint32_t IsSliding(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = PlayableForAttributes(r, stream);
  if (!core) return 0;
  Succeed();
  uint32_t bits = 0;
  // The applied sequences are read before the sliding bits. In the other order a command taken up
  // between the loads could pair old bits with a new sequence, and a slide that has just begun
  // would be missed.
  const uint32_t appliedVolume = core->appliedVolumeSequencePublished.load(std::memory_order_seq_cst);
  const uint32_t appliedPan = core->appliedPanSequencePublished.load(std::memory_order_seq_cst);
  const uint32_t sliding = core->slidingBits.load(std::memory_order_seq_cst);
  // While the command is pending, the sliding bits still belong to the one before it, so the
  // answer comes from the request itself: a duration or a scheduled start counts as sliding.
  if (core->volumeSequence.load() != appliedVolume) {
    if (core->volumeSlideMs.load() > 0 || core->volumeScheduled.load()) bits |= kSlideVolume;
  } else {
    bits |= sliding & kSlideVolume;
  }
  if (core->panSequence.load() != appliedPan) {
    if (core->panSlideMs.load() > 0) bits |= kSlidePan;
  } else {
    bits |= sliding & kSlidePan;
  }
  return bits;
}

bool SetRate(Stream stream, int hz) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = PlayableForAttributes(r, stream);
  if (!core) return false;
  // From a quarter to four times the stream's rate: 11 025 to 176 400 for 44 100 Hz. Values
  // outside are refused here, whereas SetTempoParameters limits them.
  if (hz < core->sampleRate / 4 || hz > core->sampleRate * 4) return Fail(Error::Parameter);
  core->rateHz.store(hz);
  Succeed();
  return true;
}

int GetRate(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = PlayableForAttributes(r, stream);
  if (!core) return 0;
  Succeed();
  return core->rateHz.load();
}

bool SetTempoParameters(Stream stream, float tempoPercent, int rateHz, float pitchSemitones) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Playing(r, Find(r, stream));
  if (!core || core->kind != StreamCore::Kind::Tempo) return Fail(Error::Handle);
  auto* ring = static_cast<RingStream*>(core.get());
  bool changed = false;
  // The marker values are compared before limiting, so a caller can change one parameter and leave
  // the others alone.
  if (tempoPercent != kTempoUnchanged) {
    ring->tempoPercent.store(std::clamp(tempoPercent, -95.0f, 5000.0f));
    changed = true;
  }
  if (pitchSemitones != kPitchUnchanged) {
    ring->pitchSemitones.store(std::clamp(pitchSemitones, -60.0f, 60.0f));
    changed = true;
  }
  // Tempo and pitch are announced together by one step of the sequence, after both are stored. The
  // rate below is a plain atomic store and needs neither the sequence nor a wake.
  if (changed) {
    ring->tempoSequence.fetch_add(1, std::memory_order_acq_rel);
    ring->Wake();
  }
  if (rateHz != kRateUnchanged && rateHz > 0)
    ring->rateHz.store(std::clamp(rateHz, ring->sampleRate / 4, ring->sampleRate * 4));
  Succeed();
  return true;
}

uint32_t GetLevel(Stream stream) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Playing(r, Find(r, stream));
  if (!core) return Fail(Error::Handle, 0xFFFFFFFFu);
  // A level exists only for a stream that is playing, has not ended and has produced output. The
  // all-ones result marks the failure, since 0 is an ordinary level for silence.
  if (core->kind == StreamCore::Kind::DecodeOnly || core->transport.load() != Transport::Playing ||
      core->ended.load() || !core->hasOutput.load())
    return Fail(Error::NotAvailable, 0xFFFFFFFFu);
  Succeed();
  return core->levelWord.load();
}

bool GetFft512(Stream stream, float out[256]) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Playing(r, Find(r, stream));
  if (!core) return Fail(Error::Handle);
  if (core->kind == StreamCore::Kind::DecodeOnly || core->transport.load() != Transport::Playing ||
      core->ended.load() || !core->hasOutput.load())
    return Fail(Error::NotAvailable);
  float samples[512];
  // The samples are copied from the ring into a plain array, beginning at the write position and
  // wrapping, because Run needs them in time order. Beginning at slot 0 would put a jump in the
  // middle of the window.
  const uint32_t write = core->captureWrite.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < 512; ++i)
    samples[i] = core->capture[(write + i) % StreamCore::kCaptureFrames].load(std::memory_order_relaxed);
  // Made on first use and shared by all streams. Run writes into the object's own buffers, so it
  // may only be called under the registry lock.
  if (!r.fft) r.fft = std::make_unique<Fft512>();
  if (!r.fft->Run(samples, out)) return Fail(Error::Unknown);
  Succeed();
  return true;
}

int Read(Stream stream, float* samples, int count) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Find(r, stream);
  if (!core) return Fail(Error::Handle, -1);
  if (core->kind != StreamCore::Kind::DecodeOnly) return Fail(Error::NotDecodeOnly, -1);
  auto* source = static_cast<DecodeStream*>(core.get());
  // The tempo stream reads from the same decoder; reading here as well would take audio away from
  // it.
  if (source->tempoOwner) return Fail(Error::NotAvailable, -1);
  if (!samples || count < 0) return Fail(Error::Parameter, -1);
  // `count` is in samples, not frames. A request for 1001 samples of stereo reads 500 frames and
  // returns 1000 at most.
  const int frames = count / core->channels;
  const int got = source->decoder->Read(samples, frames);
  if (got == 0 && frames > 0) {
    // Nothing read while still at position 0 after a failure means the file could not be decoded
    // at all: -1. Any other empty read, also a failure further in, counts as the end: 0 with
    // Error::Ended.
    if (source->decoder->Failed() && source->decoder->Position() == 0) return Fail(Error::Decode, -1);
    return Fail(Error::Ended, 0);
  }
  Succeed();
  return got * core->channels;
}

Dsp SetDsp(Stream stream, DspProc proc, void* user, int priority) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Playing(r, Find(r, stream));
  if (!core) return Fail(Error::Handle, Dsp::None);
  if (core->kind == StreamCore::Kind::DecodeOnly) return Fail(Error::DecodeOnly, Dsp::None);
  if (!proc) return Fail(Error::Parameter, Dsp::None);
  const DspChain* old = core->dspChain.load();
  // The installed chain is never edited, because a mixing thread may be walking it. A copy is
  // changed and then swapped in whole; RemoveDsp works the same way.
  auto chain = std::make_unique<DspChain>();
  if (old) *chain = *old;
  if (chain->count >= DspChain::kMaxEntries) return Fail(Error::Memory, Dsp::None);
  const uint32_t handle = r.nextDsp++;
  // Higher priority first; among equal priorities the earlier installed runs first.
  int at = chain->count;
  // The strict comparison puts a new entry behind those of equal priority. With 10, 5, 5, 0
  // installed, a new 5 stops at the 0 and goes to index 3; if no entry is lower, it goes to the
  // end.
  for (int i = 0; i < chain->count; ++i)
    if (chain->entries[static_cast<size_t>(i)].priority < priority) {
      at = i;
      break;
    }
  // Shifts from the back, so no entry is overwritten before it has been copied.
  for (int i = chain->count; i > at; --i) chain->entries[static_cast<size_t>(i)] = chain->entries[static_cast<size_t>(i - 1)];
  chain->entries[static_cast<size_t>(at)] = {static_cast<Dsp>(handle), proc, user, priority};
  ++chain->count;
  // A mixing thread may have loaded the old pointer just before the exchange, so the old chain is
  // deleted only after Barrier.
  DspChain* previous = core->dspChain.exchange(chain.release(), std::memory_order_seq_cst);
  if (core->device) core->device->Barrier();
  delete previous;
  // Recorded under the stream that really plays. For a DSP set through a tempo source that is the
  // tempo stream, so freeing the tempo stream drops the handle.
  r.dspOwners[handle] = static_cast<uint32_t>(core->handle);
  Succeed();
  return static_cast<Dsp>(handle);
}

bool RemoveDsp(Stream stream, Dsp dsp) {
  Registry& r = R();
  Lock lock(r.mutex);
  auto core = Playing(r, Find(r, stream));
  if (!core) return Fail(Error::Handle);
  const auto owner = r.dspOwners.find(static_cast<uint32_t>(dsp));
  // The handle must belong to this stream. Without the check, a DSP of another stream would lose
  // its owner entry while it went on running.
  if (owner == r.dspOwners.end() || owner->second != static_cast<uint32_t>(core->handle)) return Fail(Error::Handle);
  const DspChain* old = core->dspChain.load();
  auto chain = std::make_unique<DspChain>();
  // The remaining entries are copied in their order, so the priority order holds without sorting.
  // Removing the last DSP leaves an empty chain installed, not a null pointer.
  if (old)
    for (int i = 0; i < old->count; ++i)
      if (old->entries[static_cast<size_t>(i)].handle != dsp) chain->entries[static_cast<size_t>(chain->count++)] = old->entries[static_cast<size_t>(i)];
  DspChain* previous = core->dspChain.exchange(chain.release(), std::memory_order_seq_cst);
  if (core->device) core->device->Barrier();
  delete previous;
  r.dspOwners.erase(owner);
  Succeed();
  return true;
}

}  // namespace audio
