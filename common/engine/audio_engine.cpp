// TAudioEngine: the playback deck over the audio layer.
#include "common/engine/audio_engine.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/audio/decoders.h"
#include "common/engine/track_measure.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/settings/ini_file.h"

namespace {

LineInputFactory g_lineInputFactory = nullptr;
std::unique_ptr<LineInputSource>& LineInputSlot() {
  static std::unique_ptr<LineInputSource> lineInput;
  return lineInput;
}
DeckProcessingFactory g_processingFactory = nullptr;
int64_t g_segueSample = -1;

const char kFileFilter[] =
    "wav/mp3/ogg/wma/wmv/cda/spx/aac/mp4/ac3/alac/mpc/ofr/tta/wv/line.in|*.wav;*.mp3;*.ogg;*.wma;*.wmv;*.cda;"
    "*.spx;*.aac;*.mp4;*.ac3;*.alac;*.mpc;*.ofr;*.tta;*.wv;line.in|";

// The amplification DSP: every sample times the table's gain for the deck's amplification and
// the music level's factor. The factor moves towards its target by at most one ramp step per
// frame, so a level change is a short linear ramp inside the block, never a step.
void AmplificationDsp(audio::Dsp, audio::Stream, float* samples, int frames, int channels, int sampleRate,
                      void* user) {
  auto* deck = static_cast<TAudioEngine*>(user);
  const float gain = static_cast<float>(AmplificationGain(deck->amplificationDb.load(std::memory_order_relaxed)));
  const float target = static_cast<float>(std::clamp(deck->musicLevel.load(std::memory_order_relaxed), 0, 100)) / 100.0f;
  float music = deck->musicGainNow;
  if (music == target) {
    const float total = gain * music;
    if (total == 1.0f) return;
    const int count = frames * channels;
    for (int i = 0; i < count; ++i) samples[i] *= total;
    return;
  }
  const float step = 1000.0f / (static_cast<float>(kMusicLevelRampMs) * static_cast<float>(std::max(sampleRate, 1)));
  for (int f = 0; f < frames; ++f) {
    if (music < target)
      music = std::min(target, music + step);
    else if (music > target)
      music = std::max(target, music - step);
    const float total = gain * music;
    float* frame = samples + static_cast<ptrdiff_t>(f) * channels;
    for (int c = 0; c < channels; ++c) frame[c] *= total;
  }
  deck->musicGainNow = music;
}

// The file name without its folder, for either kind of separator (playlists made on Windows).
QString NamePart(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(slash + 1);
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX));
}

}  // namespace

// ---- Module-level settings ----

AudioSettings& ModuleAudioSettings() {
  static AudioSettings settings;
  return settings;
}

const std::array<double, 61>& AmpTable() {
  static const std::array<double, 61> table = [] {
    std::array<double, 61> t{};
    for (int i = 0; i <= 60; ++i) t[static_cast<size_t>(i)] = std::pow(10.0, (i - 30) / 20.0);
    return t;
  }();
  return table;
}

double AmplificationGain(int db) { return AmpTable()[static_cast<size_t>(std::clamp(db, -30, 30) + 30)]; }

float SilenceThresholdFromSetting(int threshold) { return static_cast<float>(threshold) / 1000.0f + 0.0001f; }

void LoadAudioSettings() {
  QString folder = ProgramFolder();
  if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  const QString path = QStringLiteral("%1/system.ini").arg(folder);
  IniFile ini;
  // Only a missing file is created: one that exists but cannot be read now is left as it is
  // rather than replaced by an empty one.
  const bool existed = QFileInfo::exists(path);
  ini.Load(path);
  AudioSettings& s = ModuleAudioSettings();
  s.lg = ini.ReadBool("Options", "Lg", false);
  s.fxTempo = ini.ReadBool("Options", "FXTempo", false);
  s.useLineIn = ini.ReadBool("Options", "UseLineIn", false);
  s.bufferLength = ini.ReadInteger("Options", "BufferLength", 500);
  s.noLineFx = ini.ReadBool("Options", "NoLineFx", false);
  s.mainDev = ini.ReadInteger("Device", "MainDev", 1);
  s.secondDev = ini.ReadInteger("Device", "SecondDev", 2);
  s.recDev = ini.ReadInteger("Device", "RecDev", 0);
  s.recSrc = ini.ReadInteger("Device", "RecSrc", -2);
  s.bandsNum = ini.ReadInteger("Equalizer", "BandsNum", 12);
  // The gain array has twelve slots: a larger BandsNum is outside the data model and is limited.
  // BandsNum 0 (or less) leaves no band in use (last index -1).
  s.lastBand = std::clamp(s.bandsNum - 1, -1, kMaxEqualizerBands - 1);
  for (int i = 0; i < kMaxEqualizerBands; ++i)
    s.freq[static_cast<size_t>(i)] = ini.ReadInteger("Equalizer", QStringLiteral("Freq%1").arg(i), 0);
  // The settings reader writes the file back after reading, so that a missing one is created.
  if (!existed) ini.Save();
  audio::SetVolumeCurve(s.lg);
  AmpTable();
}

QStringList LoadDecoderPlugins(const QString& folder) {
  (void)folder;
  return audio::AvailableDecoders();
}

void SetLineInputFactory(LineInputFactory factory) { g_lineInputFactory = factory; }
LineInputSource* TheLineInput() { return LineInputSlot().get(); }
void SetLineInput(std::unique_ptr<LineInputSource> lineInput) { LineInputSlot() = std::move(lineInput); }
void SetDeckProcessingFactory(DeckProcessingFactory factory) { g_processingFactory = factory; }

// ---- Segues ----

int64_t SegueSample() { return g_segueSample; }

SegueScope::SegueScope(int64_t sample) : saved_(g_segueSample) { g_segueSample = sample; }
SegueScope::~SegueScope() { g_segueSample = saved_; }

// ---- The deck ----

TAudioEngine::TAudioEngine(AudioEngineOwner* ownerWindow) : owner(ownerWindow) {
  // The amplification DSP reads the table on the mixing thread: it is built here, so that its
  // first use there never runs (and locks) the one-time initialisation.
  AmpTable();
  audio::SetBufferLength(ModuleAudioSettings().bufferLength);
  audio::SetFloatDsp(true);
  if (g_processingFactory) processing_ = g_processingFactory(*this);
}

TAudioEngine::~TAudioEngine() {
  watcherEnabled_ = false;
  watcherTimer_.reset();
  const bool selected = audio::SetDevice(device);
  Stop();
  // Only the deck's own device: when it was never initialised another one is selected.
  if (!released_ && selected) {
    audio::DeviceStop();
    audio::DeviceFree();
  }
}

void TAudioEngine::SetProcessing(std::unique_ptr<DeckProcessing> processing) { processing_ = std::move(processing); }

bool TAudioEngine::IsBypassingLineInput() const {
  const LineInputSource* lineInput = TheLineInput();
  return isLineInput && lineInput && !lineInput->UseEffects();
}

int TAudioEngine::Pause() {
  bool result;
  if (IsBypassingLineInput()) {
    TheLineInput()->Stop();
    result = true;
  } else {
    result = audio::Pause(outputChannel);
  }
  state = outputChannel != audio::Stream::None ? kStatePause : kStateStop;
  return result ? 1 : 0;
}

int TAudioEngine::Resume() {
  bool result;
  if (IsBypassingLineInput()) {
    TheLineInput()->Start();
    result = true;
  } else if (SegueSample() >= 0) {
    result = audio::PlayAt(outputChannel, SegueSample());
  } else {
    result = audio::Play(outputChannel, false);
  }
  state = outputChannel != audio::Stream::None ? kStatePlay : kStateStop;
  return result ? 1 : 0;
}

void TAudioEngine::Stop() {
  // Inside this deck's own scheduled notification (its fade cue after a Stop press) the deck
  // stops on the notification's sample, not before the fade has reached it.
  if (notifyingSample_ >= 0 && !inPlay_) {
    stopAtSample_ = notifyingSample_;
    return;
  }
  StopNow();
}

void TAudioEngine::StopNow() {
  stopAtSample_ = -1;
  DropMeasurement();
  try {
    audio::SetDevice(device);
    if (processing_) processing_->ClearEffectFlags(*this);
    state = kStateStop;
    fadingOut = false;
    const bool placeholder = outputChannel == kLineInputPlaceholder;
    if (outputChannel != audio::Stream::None && !placeholder) {
      audio::Stop(outputChannel);
      if (processing_) processing_->OutputClosing(*this, outputChannel);
      audio::StreamFree(outputChannel);
    }
    if (sourceChannel != audio::Stream::None && sourceChannel != outputChannel && sourceChannel != kLineInputPlaceholder) {
      audio::Stop(sourceChannel);
      audio::StreamFree(sourceChannel);
    }
    if (IsBypassingLineInput()) TheLineInput()->Stop();
    outputChannel = audio::Stream::None;
    sourceChannel = audio::Stream::None;
    amplificationDsp = audio::Dsp::None;
  } catch (const std::exception& e) {
    NoteException(e);
    ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                  QStringLiteral("ERROR: AudioEngine.Stop (") + QString::fromLocal8Bit(e.what()) + QStringLiteral(")"));
  }
}

int TAudioEngine::GetPosition() {
  if (isLineInput || state == kStateStop || state == kStateEnd) return 0;
  const int64_t bytes = audio::GetPosition(sourceChannel);
  if (bytes <= 0) return 0;
  const double ms = audio::BytesToSeconds(sourceChannel, bytes) * 1000.0;
  return ms <= 0 ? 0 : static_cast<int>(std::min(ms, static_cast<double>(INT32_MAX)));
}

int TAudioEngine::GetPan() { return audio::GetPan(outputChannel); }

void TAudioEngine::GetFileFilter(QString& text) { text = QString::fromLatin1(kFileFilter); }

void TAudioEngine::GetSpectrum(float* buffer) {
  if (state == kStatePlay && audio::IsActive(outputChannel) == audio::Activity::Playing &&
      audio::GetFft512(outputChannel, buffer)) {
    buffer[256] = 0.0f;
    return;
  }
  std::copy(idleSpectrum.begin(), idleSpectrum.end(), buffer);
}

void TAudioEngine::SetPosition(int ms) {
  if (isLineInput) return;
  const int64_t bytes = audio::SecondsToBytes(sourceChannel, ms / 1000.0);
  audio::SetPosition(sourceChannel, std::max<int64_t>(0, bytes));
}

void TAudioEngine::SetMusicLevel(int level) { musicLevel.store(std::clamp(level, 0, 100), std::memory_order_relaxed); }

void TAudioEngine::SetStreamVolume(int volume) { audio::SetGlobalStreamVolume(volume); }

void TAudioEngine::SetVolume(int volume) {
  // A slide of length 0 to the same value stops a slide in progress.
  audio::SlideVolume(outputChannel, volume, 0);
  audio::SetVolume(outputChannel, volume);
}

void TAudioEngine::SetPan(int value) {
  pan = value;
  audio::SetPan(outputChannel, value);
}

void TAudioEngine::Play(const QString& name, bool startPaused) {
  inPlay_ = true;
  struct PlayDone {
    bool& flag;
    ~PlayDone() { flag = false; }
  } done{inPlay_};
  try {
    ++trackSerial_;
    // 1
    if (processing_) processing_->ClearEffectFlags(*this);
    Stop();
    fadingOut = false;
    uint32_t flags = audio::kStreamFloat;
    // 2
    audio::SetDevice(device);
    fileName = name;
    // 3
    const AudioSettings& settings = ModuleAudioSettings();
    isLineInput = NamePart(name).toLower() == QLatin1String("line.in");
    if (isLineInput && !settings.useLineIn) return;
    // 4 (a file whose length only decoding tells opens with an estimate and is measured aside)
    if (settings.fxTempo) flags |= audio::kStreamDecodeOnly;
    flags |= static_cast<uint32_t>(speakerFlags) | audio::kStreamEstimateLength;
    sourceChannel = audio::Stream::None;
    outputChannel = audio::Stream::None;
    lengthExact_ = true;
    audio::Error openError = audio::Error::Ok;
    // 6 (before 5: the silence scan depends on whether the length is exact)
    if (isLineInput) {
      LineInputSource* lineInput = TheLineInput();
      const audio::Stream channel = lineInput ? lineInput->OpenChannel() : audio::Stream::None;
      sourceChannel = channel;
      outputChannel = channel;
      lengthMs = kLineInputLengthMs;
    } else {
      sourceChannel = audio::StreamCreateFile(name, flags);
      openError = audio::LastError();
      const int64_t length = audio::GetLength(sourceChannel);
      lengthMs = length > 0 ? ClampToInt32(static_cast<int64_t>(audio::BytesToSeconds(sourceChannel, length) * 1000.0)) : 0;
      // A file only decoding measures, or whose seeks decode it from its start, is scanned for its
      // silence end aside too (the scan seeks near the end), unless it was scanned ahead.
      audio::StreamInfo opened;
      if (sourceChannel != audio::Stream::None && audio::GetInfo(sourceChannel, &opened) &&
          (!opened.lengthExact ||
           (cutSilence && (opened.measuredByDecoding || opened.seeksByDecoding) &&
            !TrackMeasurer::Instance().CachedSilence(name, silenceThreshold)))) {
        lengthExact_ = false;
        measure_ = TrackMeasurer::Instance().Measure(name, cutSilence, silenceThreshold);
      }
    }
    // 5 (a file measured ahead has its silence measured with it; one on an estimate has only its
    // leading silence cut now, the end follows with the measurement)
    SilenceInfo silence;
    if (cutSilence && !isLineInput && sourceChannel != audio::Stream::None) {
      if (const std::optional<SilenceInfo> measured = TrackMeasurer::Instance().CachedSilence(name, silenceThreshold))
        silence = *measured;
      else if (lengthExact_)
        AnalyzeSilence(silence);
      else
        silence = ScanSilence(name, silenceThreshold, true);
    }
    silenceStartSeconds = silence.startSeconds;
    silenceTailSeconds = silence.tailSeconds;
    silenceStartBytes = silence.startBytes;
    silenceTailBytes = silence.tailBytes;
    // 7
    if (!isLineInput) {
      if (!settings.fxTempo) {
        outputChannel = sourceChannel;
      } else if (sourceChannel != audio::Stream::None) {
        audio::GetInfo(sourceChannel, &channelInfo);
        rate = channelInfo.sampleRate;
        audio::Stream tempoStream = audio::Stream::None;
        try {
          tempoStream = audio::TempoCreate(sourceChannel, static_cast<uint32_t>(speakerFlags));
        } catch (const std::exception& e) {
          NoteException(e);
          tempoStream = audio::Stream::None;
        } catch (...) {
          tempoStream = audio::Stream::None;
        }
        if (tempoStream != audio::Stream::None) {
          outputChannel = tempoStream;
        } else {
          // A failing tempo stream falls back to a plain stream of the same file (the decode-only
          // one is freed rather than left open).
          audio::StreamFree(sourceChannel);
          sourceChannel = audio::StreamCreateFile(name, (flags & ~audio::kStreamDecodeOnly));
          openError = audio::LastError();
          outputChannel = sourceChannel;
        }
      }
    }
    // 8
    if (outputChannel == audio::Stream::None) {
      lastError = static_cast<int32_t>(openError != audio::Error::Ok ? openError : audio::Error::Unknown);
      return;
    }
    const bool placeholder = outputChannel == kLineInputPlaceholder;
    // 9
    if (!placeholder) {
      if (processing_) processing_->OutputCreated(*this, outputChannel);
      amplificationDsp = audio::SetDsp(outputChannel, &AmplificationDsp, this, 50);
    }
    // 10
    if (!isLineInput) {
      SetTempo(tempo);
      SetRate(rate);
      SetPitch(pitch);
    }
    // 11
    if (!startPaused && !placeholder) audio::Play(outputChannel, false);
    // 12
    if (isLineInput && settings.useLineIn && TheLineInput()) TheLineInput()->Start();
    // 13
    if (!placeholder) {
      audio::StreamInfo info;
      if (audio::GetInfo(sourceChannel, &info)) {
        sampleRate = info.sampleRate;
        frameBytes_ = 4LL * std::max(1, info.channels);
      }
      if (processing_) processing_->OutputOpened(*this, outputChannel);
      audio::SetPosition(outputChannel, silenceStartBytes);
      lastError = static_cast<int32_t>(audio::LastError());
      // 14
      audio::SetVolume(outputChannel, 100);
      audio::SetPan(outputChannel, pan);
    }
    // 15
    state = startPaused ? kStatePause : kStatePlay;
    lastError = placeholder ? 0 : static_cast<int32_t>(audio::LastError());
    // 16
    endOrMixNotified = false;
    fadeNotified = false;
  } catch (const std::exception& e) {
    NoteException(e);
    ReportPlayException(QString::fromLocal8Bit(e.what()));
  }
}

void TAudioEngine::ReportPlayException(const QString& message) {
  ReportMessage(MessageKind::Error, QStringLiteral("Exception"),
                QStringLiteral("Exception: ") + message + QStringLiteral("\r\nFunc: AudioEnginePlay"));
}

void TAudioEngine::InitDevice(int number) {
  Stop();
  audio::DeviceInit(number, 44100, audio::kDeviceSpeakers);
  const AudioSettings& settings = ModuleAudioSettings();
  if (settings.useLineIn) {
    if (!TheLineInput() && g_lineInputFactory) SetLineInput(g_lineInputFactory());
    if (LineInputSource* lineInput = TheLineInput()) {
      lineInput->SetUseEffects(!settings.noLineFx);
      if (!lineInput->RecordingStarted()) lineInput->Init();
    }
  }
}

void TAudioEngine::FadeIn(int ms) {
  if (SegueSample() >= 0) audio::SlideVolumeAt(outputChannel, 100, ms, SegueSample());
  else audio::SlideVolume(outputChannel, 100, ms);
}

void TAudioEngine::FadeOut() {
  fadingOut = true;
  if (SegueSample() >= 0) audio::SlideVolumeAt(outputChannel, 0, fadeOutMs, SegueSample());
  else audio::SlideVolume(outputChannel, 0, fadeOutMs);
  if (IsBypassingLineInput()) TheLineInput()->Stop();
}

bool TAudioEngine::IsFadingVolume() { return audio::IsSliding(outputChannel) == audio::kSlideVolume; }

int TAudioEngine::GetVolume() { return audio::GetVolume(outputChannel); }

int TAudioEngine::GetStreamVolume() { return audio::GlobalStreamVolume(); }

void TAudioEngine::GetLevels(int& left, int& right) {
  const uint32_t level = audio::GetLevel(outputChannel);
  if (level == 0xFFFFFFFFu) {
    left = 0;
    right = 0;
    return;
  }
  left = static_cast<int>(level & 0xFFFF);
  right = static_cast<int>(level >> 16);
}

void TAudioEngine::SetSpeakerFlags(int32_t flags) {
  speakerFlags = flags;
  if (outputChannel == audio::Stream::None || outputChannel == kLineInputPlaceholder) return;
  audio::SetFlags(outputChannel, static_cast<uint32_t>(flags), audio::kSpeakerMask | static_cast<uint32_t>(flags));
}

void TAudioEngine::SetTempo(int percent) {
  tempo = percent;
  audio::SetTempoParameters(sourceChannel, static_cast<float>(percent), audio::kRateUnchanged, audio::kPitchUnchanged);
}

void TAudioEngine::SetRate(int hz) {
  rate = hz;
  audio::SetTempoParameters(sourceChannel, audio::kTempoUnchanged, hz, audio::kPitchUnchanged);
}

void TAudioEngine::SetPitch(int semitones) {
  pitch = semitones;
  audio::SetTempoParameters(sourceChannel, audio::kTempoUnchanged, audio::kRateUnchanged, static_cast<float>(semitones));
}

void TAudioEngine::AnalyzeSilence(SilenceInfo& info) { info = ScanSilence(fileName, silenceThreshold); }

void TAudioEngine::DropMeasurement() {
  if (!measure_) return;
  TrackMeasurer::Instance().Release(measure_);
  measure_.reset();
}

void TAudioEngine::ApplyMeasurement() {
  const TrackMeasurement measured = measure_->Result();
  const QString path = measure_->Path();
  DropMeasurement();
  lengthExact_ = true;
  if (path != fileName || sourceChannel == audio::Stream::None) return;
  if (measured.frames >= 0) {
    audio::SetLength(sourceChannel, measured.frames * frameBytes_);
    const int64_t length = audio::GetLength(sourceChannel);
    lengthMs = length > 0 ? ClampToInt32(static_cast<int64_t>(audio::BytesToSeconds(sourceChannel, length) * 1000.0)) : 0;
  }
  if (cutSilence && measured.silenceScanned) {
    silenceTailSeconds = measured.silence.tailSeconds;
    silenceTailBytes = measured.silence.tailBytes;
  }
  if (owner) owner->EngineLengthKnown(this);
}

void TAudioEngine::WaitForExactLength() {
  if (!measure_) return;
  measure_->Wait();
  ApplyMeasurement();
}

void TAudioEngine::Release() {
  watcherEnabled_ = false;
  watcherTimer_.reset();
  audio::SetDevice(device);
  Stop();
  released_ = true;
}

void TAudioEngine::Notify(int message, int cue, int64_t sample) {
  if (!owner) return;
  const SegueScope scope(sample);
  const int64_t outer = notifyingSample_;
  notifyingSample_ = sample;
  if (message == kEngineEndedMessage)
    owner->EngineEnded(this);
  else
    owner->EngineCue(this, cue);
  notifyingSample_ = outer;
}

int64_t TAudioEngine::PointSample(float thresholdMs, const audio::Timeline& timeline, bool fadeAtEnd) {
  const int64_t length = audio::GetLength(sourceChannel);
  if (length < 0) return -1;
  const int64_t end = std::max<int64_t>(0, length - silenceTailBytes);
  // The threshold in whole frames of the source, rounded (0.7 s is 30 870 frames, not 30 869).
  const int64_t before =
      thresholdMs > 0 ? std::llround(static_cast<double>(thresholdMs) * sampleRate / 1000.0) * frameBytes_ : 0;
  // A point before the track's start (a track shorter than its mix point) is its start.
  const int64_t point = std::max<int64_t>(end - std::max<int64_t>(before, 0), silenceStartBytes);
  int64_t sample = audio::TimelineSampleOf(sourceChannel, point);
  if (sample < 0) return -1;
  // A fade at the very end (fade point 0) waits for what the DSPs still hold of the track.
  if (fadeAtEnd && before == 0) sample += audio::kDspTailFrames;
  return std::max(sample, timeline.next);
}

void TAudioEngine::WatcherTick() {
  if (!watcherEnabled_) return;
  // A Stop deferred to a sample: done once the device has mixed up to it.
  if (stopAtSample_ >= 0) {
    audio::Timeline timeline;
    if (!audio::GetTimeline(outputChannel, &timeline) || timeline.next >= stopAtSample_) {
      StopNow();
      return;
    }
  }
  // The measurement of a file started on an estimate, once the worker has it.
  if (measure_ && measure_->Done()) ApplyMeasurement();
  // 1
  if (IsBypassingLineInput() || state != kStatePlay) return;
  // A Play of this deck from inside a notification starts a new track: the rest of this tick
  // belongs to the old one and is skipped.
  const uint64_t serial = trackSerial_;
  // 2
  const int position = GetPosition();
  // No point is taken from an estimate: when one comes near, the measurement is waited for.
  if (measure_ && lengthMs > 0) {
    const float points = std::max({mixThresholdMs, fadeThresholdMs, 0.0f});
    if (static_cast<double>(lengthMs) - position <= static_cast<double>(points) + kCueLookAheadMs + kMeasureWaitMarginMs) {
      WaitForExactLength();
      if (serial != trackSerial_) return;
    }
  }
  const int effectiveEnd = static_cast<int>(static_cast<double>(lengthMs) - static_cast<double>(silenceTailSeconds) * 1000.0);
  // 3 (on an estimate only the end of the data ends the track)
  if ((lengthExact_ && position >= effectiveEnd) || audio::IsActive(outputChannel) == audio::Activity::Stopped)
    state = kStateEnd;
  // 4
  if (state == kStateEnd && !endOrMixNotified) {
    endOrMixNotified = true;
    Notify(kEngineEndedMessage, 0, -1);
    if (serial != trackSerial_) return;
  }
  // The points ahead: each is due when it is mixed before the next tick (with the margin).
  audio::Timeline timeline;
  const bool ahead = scheduleCues && !isLineInput && state == kStatePlay && audio::GetTimeline(outputChannel, &timeline);
  const int64_t horizon = ahead ? timeline.next + static_cast<int64_t>(kCueLookAheadMs) * timeline.rate / 1000 : 0;
  const auto due = [&](float thresholdMs, int64_t* sample, bool fade) {
    *sample = ahead ? PointSample(thresholdMs, timeline, fade) : -1;
    return *sample >= 0 && *sample < horizon;
  };
  // 5 (with mix threshold 0 the point is the end, notified ahead as EngineEnded)
  // On an estimate the points are known only once the data has ended (the end is the point then).
  const bool pointsKnown = lengthExact_ || state == kStateEnd;
  const int remaining = lengthExact_ ? effectiveEnd - position : 0;
  if (!endOrMixNotified && pointsKnown) {
    int64_t sample = -1;
    const bool early = due(mixThresholdMs, &sample, false);
    if (remaining <= mixThresholdMs || early) {
      endOrMixNotified = true;
      if (mixThresholdMs > 0 || !early)
        Notify(kEngineCueMessage, kCueMixPoint, ahead ? sample : -1);
      else
        Notify(kEngineEndedMessage, 0, sample);
      if (serial != trackSerial_) return;
    }
  }
  // 6
  if (!fadeNotified && pointsKnown) {
    int64_t sample = -1;
    const bool early = due(fadeThresholdMs, &sample, true);
    if (remaining <= fadeThresholdMs || early) {
      fadeNotified = true;
      Notify(kEngineCueMessage, kCueFadePoint, ahead ? sample : -1);
      if (serial != trackSerial_) return;
    }
  }
  // 7
  if (fadingOut && !IsFadingVolume() && !IsBypassingLineInput()) Stop();
}

void TAudioEngine::StartWatcherTimer() {
  if (watcherTimer_) return;
  watcherTimer_ = std::make_unique<QTimer>();
  watcherTimer_->setInterval(50);
  watcherTimer_->callOnTimeout([this] { WatcherTick(); });
  watcherTimer_->start();
}

// ---- Texts ----

QString TAudioEngine::StateName(int32_t value) {
  switch (value) {
    case kStateStop: return QStringLiteral("stop");
    case kStatePlay: return QStringLiteral("play");
    case kStatePause: return QStringLiteral("pause");
    case kStateEnd: return QStringLiteral("end");
    default: return QString();
  }
}

QString TAudioEngine::VolumesStateText(TAudioEngine& a, TAudioEngine& b) {
  return QStringLiteral("Volumes: A: %1 B: %2. State: A: %3 B: %4")
      .arg(a.GetVolume())
      .arg(b.GetVolume())
      .arg(StateName(a.state), StateName(b.state));
}

QString TAudioEngine::FileNameText(const QString& deckName) const {
  return deckName + QStringLiteral(".FileName= ") + fileName;
}

QString TAudioEngine::DeviceInfoText() {
  audio::SetDevice(device);
  const audio::DeviceInfo info = audio::GetDeviceInfo(audio::EffectiveDevice(device));
  return QStringLiteral("MinRate: %1\r\nMaxRate: %2\r\nSpeakers: %3").arg(info.minRate).arg(info.maxRate).arg(info.speakers);
}

QString TAudioEngine::SilenceText(const SilenceInfo& info) {
  return QStringLiteral("start: %1 s,  end: %2 s")
      .arg(static_cast<double>(info.startSeconds), 0, 'f', 2)
      .arg(static_cast<double>(info.tailSeconds), 0, 'f', 2);
}
