#pragma once
// TAudioEngine: one playback deck. It opens one audio file (or the line input), plays it on one
// output device through the audio layer (common/audio), and its watcher, ticked every 50 ms, tells
// the owner when the track reaches its mix point, its fade point and its end. The deck knows
// nothing of playlists: the sequencer writes the per-track cue values (mix and fade thresholds,
// fade-out time, amplification) into the public fields before starting a track.
//
// Threads: everything here is for the UI thread, except the amplification DSP, which the layer runs
// on its mixing thread and which reads `amplificationDb` and `musicLevel` (atomics) on every block. The owner's
// notifications are delivered synchronously inside WatcherTick, so the owner may call back into
// this deck or others (swap decks, start the other deck, fade this one) from its handler.
//
// Simulated time: on the offline device (audio::SetOfflineRendering / kOfflineDevice) a test
// renders 50 ms with audio::Render and then calls WatcherTick, exactly as the program's 50 ms
// timer does (StartWatcherTimer); positions are then what has been rendered.
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "common/audio/audio_stream.h"
#include "common/audio/audio_types.h"

class QTimer;
class TAudioEngine;
class MeasureJob;

// ---- Notifications ----

// Message numbers of the notifications (WM_USER + 110, WM_USER + 120), as the protocol and the
// debug output name them.
constexpr int kEngineEndedMessage = 1134;
constexpr int kEngineCueMessage = 1144;
// lParam of EngineCue.
constexpr int kCueMixPoint = 1;
constexpr int kCueFadePoint = 2;

// The owner of a deck (the window that owns it) implements this; both calls come synchronously
// from the deck's WatcherTick on the UI thread.
class AudioEngineOwner {
 public:
  virtual ~AudioEngineOwner() = default;
  // EngineEnded (1134), wParam `deck`, lParam 0: the deck reached state 1004 and neither this nor
  // EngineCue 1 was sent for the track.
  virtual void EngineEnded(TAudioEngine* deck) = 0;
  // EngineCue (1144), wParam `deck`, lParam `cue`: kCueMixPoint when the remaining time fell to
  // the mix threshold (once per track, sharing its once-flag with EngineEnded), kCueFadePoint when
  // it fell to the fade threshold (once per track).
  virtual void EngineCue(TAudioEngine* deck, int cue) = 0;
  // The deck's file, started with an estimated length, has been measured: lengthMs and the cut
  // silence at its end are now exact (see TAudioEngine::LengthExact). From WatcherTick or
  // WaitForExactLength.
  virtual void EngineLengthKnown(TAudioEngine* deck) { (void)deck; }
};

// ---- Segues on the exact sample ----

// A deck whose owner schedules (TAudioEngine::scheduleCues) raises its mix cue, fade cue and end
// at the watcher tick before the point: when the point falls before the next tick plus this
// look-ahead beyond the sample the device mixes next. 100 ms is the tick (50 ms) and a margin of
// one more tick for a UI thread that runs late.
constexpr int kCueLookAheadMs = 100;

// A deck playing on an estimated length waits for its measurement at the watcher tick where, by
// the estimate, its mix or fade point or its end is this close (an estimate is off by tens of ms;
// the measurement of a long track has long arrived by then, a short one's takes a few ms).
constexpr int kMeasureWaitMarginMs = 2000;

// The sample of the device's timeline (audio::PlayAt) that the notification being delivered
// stands for, -1 outside a scheduled notification. While it is set, Resume starts a deck on that
// sample and FadeIn / FadeOut begin their slides there, so that whatever the owner starts or fades
// inside the notification lands on the point instead of "now". UI thread only.
int64_t SegueSample();
// Sets SegueSample for its lifetime (nests; -1 makes actions immediate again, e.g. while pending
// window messages run inside a notification).
class SegueScope {
 public:
  explicit SegueScope(int64_t sample);
  ~SegueScope();
  SegueScope(const SegueScope&) = delete;
  SegueScope& operator=(const SegueScope&) = delete;
 private:
  int64_t saved_;
};

// ---- States ----

constexpr int32_t kStateStop = 1001;
constexpr int32_t kStatePlay = 1002;
constexpr int32_t kStatePause = 1003;
constexpr int32_t kStateEnd = 1004;

// Length reported for the line input, which never ends.
constexpr int32_t kLineInputLengthMs = 5999999;
// The line input's channel in bypass mode: a placeholder that is never a real stream.
constexpr audio::Stream kLineInputPlaceholder = audio::Stream{1};

// ---- Records ----

// Result of AnalyzeSilence (20 bytes). All zero: nothing is cut.
struct SilenceInfo {
  float startSeconds = 0;
  float tailSeconds = 0;
  int32_t startBytes = 0;
  int32_t tailBytes = 0;
  int32_t totalBytes = 0;
};
static_assert(sizeof(SilenceInfo) == 20);

// Parameter block of one peaking-equalizer band, as the equalizer code fills it.
struct EqualizerParameters {
  int32_t band = 0;
  int32_t sampleRate = 0;
  float bandwidth = 0;  // octaves
  float q = 0;
  float centre = 0;     // Hz
  float gain = 0;       // dB
};

constexpr int kMaxEqualizerBands = 12;

// How long a MusicLevel change takes to reach its new factor (a full 0..100 step; smaller steps
// take their share of it). 30 ms is short enough to follow a jingle's start and far too long
// for a step to be heard as a click.
constexpr int kMusicLevelRampMs = 30;

// ---- Module-level settings (one copy per program, "system.ini") ----

struct AudioSettings {
  bool lg = false;            // [Options] Lg: logarithmic volume curve
  bool fxTempo = false;       // [Options] FXTempo: play every file through a tempo stream
  bool useLineIn = false;     // [Options] UseLineIn: "line.in" may be played
  int bufferLength = 500;     // [Options] BufferLength, ms
  bool noLineFx = false;      // [Options] NoLineFx: the line input bypasses the layer
  int mainDev = 1;            // [Device] MainDev
  int secondDev = 2;          // [Device] SecondDev
  int recDev = 0;             // [Device] RecDev
  int recSrc = -2;            // [Device] RecSrc (-2: find the line input automatically)
  int bandsNum = 12;          // [Equalizer] BandsNum
  int lastBand = 11;          // BandsNum - 1, limited to -1..11 (-1: no band)
  std::array<int, kMaxEqualizerBands> freq{};  // [Equalizer] Freq0 .. Freq11, Hz
};

// The program's settings, filled by LoadAudioSettings before any deck is created.
AudioSettings& ModuleAudioSettings();
// Reads ProgramFolder() + "system.ini" (creating the file when missing), hands the volume curve to
// the layer and builds AmpTable().
void LoadAudioSettings();
// 61 linear gains, entry i = 10^((i - 30) / 20): -30 dB .. +30 dB in 1 dB steps.
const std::array<double, 61>& AmpTable();
// The amplification gain for `db`, clamped to the table's ends (-30 and +30 dB).
double AmplificationGain(int db);
// The silence threshold of player.ini [Options] Threshold: threshold / 1000 + 0.0001.
float SilenceThresholdFromSetting(int threshold);

// The FFmpeg decoders serving the supported extensions (shown under "Input plug-ins:"). The
// decoders are built into FFmpeg, so `folder` (where decoder plug-ins used to live) is not read.
QStringList LoadDecoderPlugins(const QString& folder);

// ---- The line input the deck drives ----

// What the deck asks of the program's single line-input source (TVxLineIn implements it).
class LineInputSource {
 public:
  virtual ~LineInputSource() = default;
  // Initialises recording on RecDev; RecordingStarted() tells whether it succeeded.
  virtual void Init() = 0;
  virtual bool RecordingStarted() const = 0;
  // Use-effects mode (= not NoLineFx): the input plays through a user stream of the layer.
  virtual void SetUseEffects(bool useEffects) = 0;
  virtual bool UseEffects() const = 0;
  // Opens the channel and returns it: a user stream with effects, kLineInputPlaceholder in bypass.
  virtual audio::Stream OpenChannel() = 0;
  virtual audio::Stream Channel() const = 0;
  // With effects: play / stop and free the channel. Bypass: unmute / mute the mixer control.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void SetSpeakerFlags(int32_t flags) = 0;
};

using LineInputFactory = std::unique_ptr<LineInputSource> (*)();
// How InitDevice creates the program's line input (the program installs TVxLineIn's factory at
// start-up; without a factory there is no line input and "line.in" rows stay stopped).
void SetLineInputFactory(LineInputFactory factory);
// The program's line input, nullptr until InitDevice (with UseLineIn) or SetLineInput created it.
LineInputSource* TheLineInput();
void SetLineInput(std::unique_ptr<LineInputSource> lineInput);

// ---- The sound processing a deck carries (equalizer, effect slots, AutoAmp) ----

// Implemented by the sound code (deck_sound): the deck calls it at fixed steps so that the
// equalizer and effects follow each new output stream that Play creates. Every call is on the UI
// thread. DSP user data must live in this object (it outlives the deck's streams): freeing a
// stream guarantees that none of its DSPs runs any more.
class DeckProcessing {
 public:
  virtual ~DeckProcessing() = default;
  // Play step 1 and Stop: clear all additional-effect flags; the effects stay off until they are
  // attached again (ApplyEffects). In Stop it comes before the output stream is freed.
  virtual void ClearEffectFlags(TAudioEngine& deck) = 0;
  // Play step 9: a new output stream (not started yet): install the equalizer on it and apply the
  // deck's stored gains (SetupEqualizer, ApplyEqualizerGains). Called for file and line-input
  // streams; the deck installs its amplification DSP (priority 50) right after.
  virtual void OutputCreated(TAudioEngine& deck, audio::Stream output) = 0;
  // Play step 13: the track is open and the deck's sampleRate is read: compute the auto-amp window
  // from the output's bytes per second.
  virtual void OutputOpened(TAudioEngine& deck, audio::Stream output) = 0;
  // Stop: the output stream is about to be freed (remove the equalizer from it).
  virtual void OutputClosing(TAudioEngine& deck, audio::Stream output) = 0;
};

using DeckProcessingFactory = std::unique_ptr<DeckProcessing> (*)(TAudioEngine& deck);
// Every deck created from now on gets its processing from `factory` (the player installs it once
// at start-up; nullptr: decks have none until SetProcessing).
void SetDeckProcessingFactory(DeckProcessingFactory factory);

// ---- The deck ----

class TAudioEngine {
 public:
  // Create(owner): pan, pitch, tempo and amplification 0; device 1; cut silence off; state 1001;
  // the layer's buffer length set to BufferLength and float DSP on; the watcher enabled (ticked by
  // the caller or by StartWatcherTimer). `owner` may be nullptr (no notifications).
  explicit TAudioEngine(AudioEngineOwner* owner);
  // Disables the watcher, selects the deck's device and stops the deck; unless Release() was
  // called, then stops all output of the layer and frees it (the two main decks at shutdown).
  virtual ~TAudioEngine();
  TAudioEngine(const TAudioEngine&) = delete;
  TAudioEngine& operator=(const TAudioEngine&) = delete;

  // Virtual operations in their fixed slot order.
  virtual int Pause();   // 1003 if a channel is open, else 1001; returns 1 on success, 0 otherwise
  virtual int Resume();  // 1002 if a channel is open, else 1001; returns 1 on success, 0 otherwise
  virtual void Stop();
  virtual int GetPosition();  // ms as heard; 0 in states 1001 and 1004 and for the line input
  virtual int GetPan();
  virtual void GetFileFilter(QString& text);
  // 257 floats: 256 FFT magnitudes of the output when playing, else the idle (zero) spectrum.
  virtual void GetSpectrum(float* buffer);
  virtual void SetPosition(int ms);
  virtual void SetStreamVolume(int volume);  // the layer's global stream volume, all decks
  virtual void SetVolume(int volume);        // cancels a slide, then sets 0..100
  virtual void SetPan(int pan);              // -100..100, stored and applied

  // Opens and starts a track (steps 1-16). A file that cannot be opened leaves state 1001 with the
  // layer's error code in lastError. The sequencer calls it with startPaused, sets the volume or
  // fades in, then calls Resume.
  // A file whose length only decoding tells (and that was not measured ahead) is not decoded
  // here: it starts with the container's estimate and the leading silence cut, and is measured on
  // a worker thread (TrackMeasurer); a watcher tick applies the result (lengthMs, the silence at
  // the end, the stream's length) and tells the owner (EngineLengthKnown). Until then no point is
  // taken from the estimate: the deck waits for the measurement at the tick where a point comes
  // near (kMeasureWaitMarginMs), and the file's own end of data still ends the track.
  virtual void Play(const QString& fileName, bool startPaused);
  // False while the deck plays on an estimated length (see Play).
  bool LengthExact() const { return lengthExact_; }
  // Blocks until the file being played on an estimate is measured, and applies the result (tests
  // wait for the worker so; the watcher near a point). Nothing when the length is exact.
  void WaitForExactLength();
  // Stops the deck, initialises `device` at 44 100 Hz with speaker assignment (falling back to
  // "No sound" when it does not exist) and, with UseLineIn, creates and initialises the line input.
  // The deck's own `device` field is not changed.
  virtual void InitDevice(int device);
  virtual void FadeIn(int ms);    // slides the volume to 100 over ms
  virtual void FadeOut();         // sets fadingOut and slides to 0 over fadeOutMs
  virtual bool IsFadingVolume();  // exactly the volume slides on the output
  virtual int GetVolume();        // -1 when not known
  virtual int GetStreamVolume();
  // Peak levels 0..32768 of the output; both 0 when not available.
  virtual void GetLevels(int& left, int& right);
  audio::Stream GetOutputHandle() const { return outputChannel; }
  // Stores the flags and rewrites the speaker bits (0x07000000) of the open output channel.
  virtual void SetSpeakerFlags(int32_t flags);
  // Store the value and hand it to the tempo stream (no effect without one).
  virtual void SetTempo(int percent);
  virtual void SetRate(int hz);
  virtual void SetPitch(int semitones);
  // Measures leading and trailing silence of the deck's file (fileName) with silenceThreshold.
  virtual void AnalyzeSilence(SilenceInfo& info);
  // Disables the watcher, selects the device and stops the deck without freeing the device.
  virtual void Release();

  // MusicLevel 0..100 (100 normal): a factor on the deck's output beside its volume and fades,
  // kept across Play of the next file. A change reaches the air as a ramp of kMusicLevelRampMs
  // applied per sample, so lowering or restoring the music never clicks. Any thread, non-blocking.
  void SetMusicLevel(int level);
  int MusicLevel() const { return musicLevel.load(std::memory_order_relaxed); }

  // The watcher's 50 ms tick (steps 1-7): end detection and the owner's notifications. With
  // scheduleCues, a point that falls before the next tick (kCueLookAheadMs) is notified at this
  // tick with its exact sample (SegueSample): EngineCue 1, EngineCue 2 and EngineEnded keep their
  // order and once-flags; an end notified ahead sets state 1004 only when the end is reached.
  // A Stop of this deck inside such a notification takes effect at the notification's sample.
  void WatcherTick();
  // Drives WatcherTick from a 50 ms Qt timer on the calling (UI) thread, as the programs do.
  void StartWatcherTimer();
  bool WatcherEnabled() const { return watcherEnabled_; }

  // True when the deck plays the line input in bypass mode (no stream of the layer).
  bool IsBypassingLineInput() const;

  // The sound processing of this deck (see DeckProcessing); may be nullptr.
  DeckProcessing* Processing() const { return processing_.get(); }
  void SetProcessing(std::unique_ptr<DeckProcessing> processing);

  // ---- Debug-window and status texts ----
  // "stop", "play", "pause", "end"; empty for another value.
  static QString StateName(int32_t state);
  // "Volumes: A: %d B: %d. State: A: %s B: %s" of GetVolume and the state names of both decks.
  static QString VolumesStateText(TAudioEngine& a, TAudioEngine& b);
  // `deckName` + ".FileName= " + fileName ("A.FileName= %s").
  QString FileNameText(const QString& deckName) const;
  // Selects the deck's device and gives "MinRate: %d\r\nMaxRate: %d\r\nSpeakers: %d".
  QString DeviceInfoText();
  // "start: %.2f s,  end: %.2f s" of the cut leading and trailing silence in seconds.
  static QString SilenceText(const SilenceInfo& info);

  // ---- Fields (the per-deck state, in its fixed order) ----
  audio::Stream outputChannel = audio::Stream::None;  // what is heard (tempo, plain or line input)
  audio::Stream sourceChannel = audio::Stream::None;  // the decoding stream
  AudioEngineOwner* owner = nullptr;
  EqualizerParameters equalizerParameters;
  audio::Dsp amplificationDsp = audio::Dsp::None;
  std::array<float, 257> idleSpectrum{};
  bool isLineInput = false;
  audio::StreamInfo channelInfo;  // of the source channel, read when a tempo stream is made
  bool endOrMixNotified = false;
  bool fadeNotified = false;
  int32_t sampleRate = 0;
  int32_t speakerFlags = 0;
  float silenceStartSeconds = 0;
  float silenceTailSeconds = 0;
  int32_t silenceStartBytes = 0;
  int32_t silenceTailBytes = 0;
  bool cutSilence = false;
  float silenceThreshold = 0.0501f;
  std::array<int32_t, kMaxEqualizerBands> equalizerGains{};
  int32_t lengthMs = 0;
  int32_t device = 1;
  int32_t state = kStateStop;
  int32_t lastError = 0;  // audio::Error of the last open / seek, as a number
  QString fileName;
  int32_t pan = 0;
  int32_t tempo = 0;
  int32_t rate = 0;
  int32_t pitch = 0;
  // Read by the amplification DSP on every block; -30..+30 (values outside are clamped there).
  std::atomic<int32_t> amplificationDb{0};
  // The music level asked for, 0..100 (SetMusicLevel); read by the amplification DSP.
  std::atomic<int32_t> musicLevel{100};
  // Mixing thread only: the factor the ramp has reached towards musicLevel / 100.
  float musicGainNow = 1.0f;
  int32_t kindAmplificationDb = 0;
  int32_t fadeOutMs = 0;
  bool fadingOut = false;
  float mixThresholdMs = 0;
  float fadeThresholdMs = 0;
  // The owner schedules what it does in the notifications at their sample (see WatcherTick); the
  // sequencer's two main decks do. Off: notifications come when the point has been heard.
  bool scheduleCues = false;

 private:
  void Notify(int message, int cue, int64_t sample);
  void StopNow();
  // The timeline sample at which the point `thresholdMs` before the effective end is mixed
  // (the end itself for 0; for the fade point, the end and the DSPs' tail), no earlier than the
  // next sample mixed; -1 when not known.
  int64_t PointSample(float thresholdMs, const audio::Timeline& timeline, bool fadeAtEnd);
  void ReportPlayException(const QString& message);
  void ApplyMeasurement();
  void DropMeasurement();

  std::unique_ptr<DeckProcessing> processing_;
  std::unique_ptr<QTimer> watcherTimer_;
  bool watcherEnabled_ = true;
  bool released_ = false;
  uint64_t trackSerial_ = 0;  // counts Play calls (see WatcherTick)
  int64_t notifyingSample_ = -1;  // the sample of this deck's notification being delivered
  int64_t stopAtSample_ = -1;     // a Stop deferred to this sample (see WatcherTick)
  bool inPlay_ = false;
  int64_t frameBytes_ = 8;        // of the source channel, read in Play
  bool lengthExact_ = true;
  std::shared_ptr<MeasureJob> measure_;  // the measurement of a file started on an estimate
};
