#include "common/engine/line_in.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/audio/audio_stream.h"

namespace {

constexpr int kLineRate = 44100;
constexpr int kLineChannels = 2;
// Recording and output run on different clocks, so the audio waiting slowly grows or shrinks.
// When more than half a second waits, the oldest is dropped down to a tenth of a second: a
// click about once an hour at 100 ppm of drift, instead of a delay that grows all day.
constexpr size_t kMostWaiting = size_t(kLineRate / 2) * kLineChannels;
constexpr size_t kWaitingAfterDrop = size_t(kLineRate / 10) * kLineChannels;

std::unique_ptr<audio::SoundCardMixer> stationMixer;
MixerLine microphoneLine;

std::unique_ptr<audio::Recorder> DefaultRecorder(int device) {
  return audio::StartRecording(device, kLineRate, kLineChannels);
}

std::unique_ptr<audio::SoundCardMixer> DefaultInputMixer(int device) {
  const QStringList names = audio::RecordingDeviceNames();
  const QString name = device >= 0 && device < names.size() ? names[device] : QString();
  return audio::OpenAlsaMixer(audio::AlsaCardOfDeviceName(name));
}

RecorderFactory& Recorders() {
  static RecorderFactory factory = DefaultRecorder;
  return factory;
}

InputMixerFactory& InputMixers() {
  static InputMixerFactory factory = DefaultInputMixer;
  return factory;
}

// The recording destination of a mixer, -1 when it has none.
int RecordingDestination(audio::SoundCardMixer& mixer) {
  for (int d = 0; d < mixer.DestinationCount(); ++d)
    if (mixer.DestinationType(d) == audio::kMixerDestinationRecording) return d;
  return -1;
}

}  // namespace

// ---- The program's mixer ----

audio::SoundCardMixer& StationMixer() {
  if (!stationMixer) stationMixer = audio::OpenOutputDeviceMixer(ModuleAudioSettings().mainDev);
  return *stationMixer;
}

void SetStationMixer(std::unique_ptr<audio::SoundCardMixer> mixer) { stationMixer = std::move(mixer); }

MixerLine MicrophoneLine() { return microphoneLine; }
void SetMicrophoneLine(MixerLine line) { microphoneLine = line; }

void SetMicrophoneAudible(bool audible) {
  audio::SoundCardMixer& mixer = StationMixer();
  audio::MixerLineState state;
  if (!mixer.ReadLine(microphoneLine.destination, microphoneLine.source, &state)) return;
  // A selector's value means "selected", so it is the inverse of a mute.
  const bool mute = !audible != state.selector;
  mixer.WriteLine(microphoneLine.destination, microphoneLine.source, -1, -1, mute ? 1 : 0);
}

void SetMixerVolume(int level) {
  const int volume = std::clamp(level, 0, 65535);
  StationMixer().WriteLine(microphoneLine.destination, microphoneLine.source, volume, volume, -1);
}

void SetLineInRecording(RecorderFactory recorders, InputMixerFactory inputMixers) {
  Recorders() = recorders ? std::move(recorders) : RecorderFactory(DefaultRecorder);
  InputMixers() = inputMixers ? std::move(inputMixers) : InputMixerFactory(DefaultInputMixer);
}

// ---- TVxLineIn ----

// What the user stream's callback sees: the recording, swapped in when Init succeeds later while
// the stream plays.
struct TVxLineIn::StreamContext {
  std::atomic<int32_t> bytesAvailable{0};
  std::atomic<audio::Recorder*> recording{nullptr};
};

TVxLineIn::TVxLineIn() : context_(std::make_unique<StreamContext>()) {}

TVxLineIn::~TVxLineIn() {
  FreeChannel();
  context_->recording.store(nullptr);
}

void TVxLineIn::Install() {
  SetLineInputFactory([]() -> std::unique_ptr<LineInputSource> { return std::make_unique<TVxLineIn>(); });
}

void TVxLineIn::Init() {
  // Once recording runs, the input has been chosen too: a second Init changes nothing.
  if (recordingStarted_) return;
  AudioSettings& settings = ModuleAudioSettings();
  recording_ = Recorders()(settings.recDev);
  recordingStarted_ = recording_ != nullptr;
  context_->recording.store(recording_.get(), std::memory_order_release);
  if (!recordingStarted_) return;

  std::unique_ptr<audio::SoundCardMixer> inputs = InputMixers()(settings.recDev);
  const int destination = inputs ? RecordingDestination(*inputs) : -1;
  if (destination < 0) return;
  const int count = inputs->SourceCount(destination);
  if (settings.recSrc == -2) {
    settings.recSrc = 0;
    for (int source = 0; source < count; ++source)
      if (inputs->SourceName(destination, source).contains(QLatin1String("line"), Qt::CaseInsensitive)) {
        settings.recSrc = source;
        break;
      }
  }
  for (int source = 0; source < count; ++source) inputs->WriteLine(destination, source, -1, -1, 0);
  audio::MixerLineState chosen;
  if (inputs->WriteLine(destination, settings.recSrc, -1, -1, 1) &&
      inputs->ReadLine(destination, settings.recSrc, &chosen))
    inputSetting_ = uint16_t(std::clamp(chosen.left, 0, 65535));
}

audio::Stream TVxLineIn::OpenChannel() {
  FreeChannel();
  if (!useEffects_) return channel_;
  if (recording_) {
    // What was recorded while nothing played is stale: the input goes on air live.
    const size_t waiting = recording_->Available();
    bytesAvailable_ = int32_t(std::min<size_t>(waiting * sizeof(float), INT32_MAX));
    recording_->Skip(waiting);
  }
  context_->bytesAvailable.store(bytesAvailable_, std::memory_order_relaxed);
  const audio::Stream stream = audio::StreamCreateUser(kLineRate, kLineChannels, audio::kStreamFloat | uint32_t(speakerFlags_),
                                                       &TVxLineIn::StreamProc, context_.get());
  if (stream == audio::Stream::None) return audio::Stream::None;
  channel_ = stream;
  channelVolume_ = audio::GetVolume(stream);
  return channel_;
}

int TVxLineIn::StreamProc(audio::Stream, float* samples, int frames, void* user) {
  auto* context = static_cast<StreamContext*>(user);
  const size_t wanted = size_t(std::max(frames, 0)) * kLineChannels;
  size_t got = 0;
  if (audio::Recorder* recording = context->recording.load(std::memory_order_acquire)) {
    const size_t waiting = recording->Available();
    if (waiting > kMostWaiting) recording->Skip(waiting - kWaitingAfterDrop);
    got = recording->Read(samples, wanted);
  }
  // A shortfall is silence; the stream never ends.
  std::memset(samples + got, 0, (wanted - got) * sizeof(float));
  return frames;
}

void TVxLineIn::Start() {
  if (useEffects_) {
    if (channel_ != kLineInputPlaceholder) audio::Play(channel_);
  } else {
    SetMicrophoneAudible(true);
  }
}

void TVxLineIn::Stop() {
  if (useEffects_) FreeChannel();
  else SetMicrophoneAudible(false);
}

void TVxLineIn::SetSpeakerFlags(int32_t flags) {
  speakerFlags_ = flags;
  if (channel_ != kLineInputPlaceholder)
    audio::SetFlags(channel_, uint32_t(flags) & audio::kSpeakerMask, audio::kSpeakerMask);
}

void TVxLineIn::FreeChannel() {
  if (channel_ == kLineInputPlaceholder) return;
  // The deck frees its output itself when it stops, and this handle may be that stream: only a
  // user stream (which only the line input makes) is freed here.
  audio::StreamInfo info;
  if (audio::GetInfo(channel_, &info) && info.user) audio::StreamFree(channel_);
  channel_ = kLineInputPlaceholder;
}
