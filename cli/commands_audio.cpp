// valmora info / analyze / play: the audio layer and the deck from the command line.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "cli/command.h"
#include "common/audio/audio_device.h"
#include "common/audio/audio_stream.h"
#include "common/audio/file_length.h"
#include "common/engine/audio_engine.h"
#include "common/platform/program_folder.h"

namespace {

// Runs the audio commands and prints their results as compact JSON, one object per line. Info and
// Analyze look at a single file without opening a device. PlayFiles hands its list to a
// ListPlayer, which is driven either by a render loop or by a timer; the deck calls back into it
// during a tick, and the end of a track only sets a flag that the same Tick acts on afterwards.
// Exit codes are 2 for wrong usage, 1 for a failure and 0 otherwise.
QString Json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// The station's audio settings when it has a system.ini (a command never creates one).
void LoadStationSettings() {
  if (QFile::exists(ProgramFolder() + "system.ini")) LoadAudioSettings();
}

int Info(const QStringList& args) {
  if (args.size() != 1) {
    CliErr("usage: valmora info FILE");
    return 2;
  }
  const QString path = args.first();
  audio::StreamOwner stream(audio::StreamCreateFile(path, audio::kStreamDecodeOnly));
  if (!stream) {
    // The error is fetched at once, before another audio call can replace it.
    const audio::Error error = audio::LastError();
    CliErr(QStringLiteral("%1: %2 (error %3)").arg(path, audio::ErrorText(error)).arg(static_cast<int>(error)));
    return 1;
  }
  audio::StreamInfo info;
  audio::GetInfo(stream.Get(), &info);
  QJsonObject out;
  out["length_ms"] = static_cast<qint64>(FileLengthMs(path));
  out["sample_rate"] = info.sampleRate;
  out["channels"] = info.fileChannels;  // the file's own; the deck mixes more than two down to stereo
  out["decoder"] = info.decoder;
  CliOut(Json(out));
  return 0;
}

int Analyze(QStringList args) {
  bool given = false;
  const QString thresholdText = TakeOption(args, "--threshold", &given);
  bool ok = true;
  // ok stays true when the option is absent, so 50 applies; a value that is not a number, such as
  // "abc", clears it and leads to the usage line.
  const int threshold = given ? thresholdText.toInt(&ok) : 50;
  if (args.size() != 1 || !ok) {
    CliErr("usage: valmora analyze FILE [--threshold N]");
    return 2;
  }
  {
    // AnalyzeSilence is called below without any error being returned, so the file is opened here
    // first to report one that cannot be decoded. The block ends this stream's life before the
    // deck starts on the file.
    audio::StreamOwner check(audio::StreamCreateFile(args.first(), audio::kStreamDecodeOnly));
    if (!check) {
      const audio::Error error = audio::LastError();
      CliErr(QStringLiteral("%1: %2 (error %3)").arg(args.first(), audio::ErrorText(error)).arg(static_cast<int>(error)));
      return 1;
    }
  }
  // Without an owner the deck has nobody to notify, and the analysis needs no notifications.
  TAudioEngine deck(nullptr);
  deck.fileName = args.first();
  deck.silenceThreshold = SilenceThresholdFromSetting(threshold);
  SilenceInfo info;
  deck.AnalyzeSilence(info);
  deck.Release();  // the command opened no device, so it frees none
  QJsonObject out;
  out["start_seconds"] = static_cast<double>(info.startSeconds);
  out["tail_seconds"] = static_cast<double>(info.tailSeconds);
  out["start_bytes"] = info.startBytes;
  out["tail_bytes"] = info.tailBytes;
  out["total_bytes"] = info.totalBytes;
  CliOut(Json(out));
  return 0;
}

// Plays a list on one deck, the next file started when the deck reports its end, and prints one
// line per notification or failure.
class ListPlayer : public AudioEngineOwner {
 public:
  ListPlayer(QStringList files, std::function<qint64()> clock) : files_(std::move(files)), clock_(std::move(clock)) {
    // The deck is created in the body, when files_ and clock_ are already initialised, as it is
    // handed a pointer to this object.
    deck_ = std::make_unique<TAudioEngine>(this);
  }
  // Released in the destructor's body, while the members and overrides still exist, so a
  // notification sent during Release would still find a complete ListPlayer.
  ~ListPlayer() override { deck_->Release(); }
  TAudioEngine& Deck() { return *deck_; }
  bool Done() const { return done_; }
  bool HadError() const { return hadError_; }

  void Start() { PlayNext(); }
  // One watcher step; the next file starts after the tick in which the deck ended, so the
  // ended track's own notifications of that tick (its fade cue at the end) still come.
  void Tick() {
    deck_->WatcherTick();
    if (startNext_) {
      // Cleared before PlayNext, so that an end reported while the next file is being started is
      // kept for the following tick.
      startNext_ = false;
      PlayNext();
    }
  }

  // Called by the deck, so it does not start the next file itself. current_ still names the ended
  // file, which later events of the same tick rely on.
  void EngineEnded(TAudioEngine*) override {
    Print("ended");
    startNext_ = true;
  }
  void EngineCue(TAudioEngine*, int cue) override { Print(cue == kCueMixPoint ? "cue1" : "cue2"); }

 private:
  // Starts the next file that can be played. Play leaves the deck paused on success, so any other
  // state counts as a failure: it is printed, remembered for the exit code, and the loop goes on.
  // If the second of three files is unreadable, the third starts in the same call. When the list
  // is used up the deck is stopped and done_ is set.
  void PlayNext() {
    while (next_ < files_.size()) {
      current_ = files_.at(next_++);
      deck_->Play(current_, true);
      if (deck_->state == kStatePause) {
        deck_->Resume();
        return;
      }
      hadError_ = true;
      Print("error", deck_->lastError);
    }
    deck_->Stop();
    done_ = true;
  }
  void Print(const char* event, int code = 0) {
    QJsonObject line;
    line["t_ms"] = clock_();
    line["event"] = QString::fromLatin1(event);
    line["file"] = current_;
    // Events without an error code leave the field out.
    if (code) line["code"] = code;
    CliOut(Json(line));
  }

  QStringList files_;
  std::function<qint64()> clock_;
  std::unique_ptr<TAudioEngine> deck_;
  QString current_;
  qsizetype next_ = 0;
  bool done_ = false;
  bool hadError_ = false;
  bool startNext_ = false;
};

// Takes its own copy of the arguments, because TakeOption removes what it finds; what remains is
// the list of files.
int PlayFiles(QStringList args) {
  bool haveOut = false, haveDevice = false;
  const QString out = TakeOption(args, "--out", &haveOut);
  const QString deviceText = TakeOption(args, "--device", &haveDevice);
  bool ok = true;
  int device = haveDevice ? deviceText.toInt(&ok) : -1;
  if (args.isEmpty() || !ok || args.first().startsWith("--")) {
    CliErr("usage: valmora play FILE... [--out AIR.wav] [--device N]");
    return 2;
  }
  LoadStationSettings();
  // A device given on the command line wins over the station's setting.
  if (!haveDevice) device = ModuleAudioSettings().mainDev;

  if (haveOut) {
    // This has to come before the player prints anything: the event lines would otherwise end up
    // in the middle of the WAV data.
    if (out == QStringLiteral("-")) CliStdoutCarriesData();
    // As fast as the offline device renders, in the watcher's 50 ms steps.
    audio::SetOfflineRendering(true);
    audio::DeviceInit(audio::kOfflineDevice, 44100);
    if (!audio::StartWavCapture(out)) {
      CliErr(out + ": cannot be written");
      audio::FreeAll();
      return 1;
    }
    int64_t frames = 0;
    // Time follows the rendered audio, not the wall clock: 2205 frames give 2205 * 1000 / 44100 =
    // 50 ms. The lambda holds a reference, so it sees each step of the loop below.
    ListPlayer player(args, [&frames] { return static_cast<qint64>(frames * 1000 / 44100); });
    player.Deck().device = audio::kOfflineDevice;
    player.Start();
    while (!player.Done()) {
      // frames is advanced before the tick, so an event carries the time at the end of the block
      // in which it was noticed.
      frames += audio::Render(2205);
      player.Tick();
    }
    // The capture is closed before the devices are freed, and its result decides the exit code
    // along with the player's errors.
    const bool written = audio::StopWavCapture();
    audio::FreeAll();
    if (!written) CliErr(out + ": writing failed");
    return player.HadError() || !written ? 1 : 0;
  }

  audio::DeviceInit(device, 44100, audio::kDeviceSpeakers);
  QElapsedTimer clock;
  clock.start();
  ListPlayer player(args, [&clock] { return clock.elapsed(); });
  player.Deck().device = device;
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(50);
  timer.callOnTimeout([&] {
    player.Tick();
    if (player.Done()) loop.quit();
  });
  player.Start();
  // If no file could be started the list is already done. The loop is then skipped, since a quit
  // only works on a loop that is running.
  if (!player.Done()) {
    timer.start();
    loop.exec();
  }
  audio::FreeAll();
  return player.HadError() ? 1 : 0;
}

}  // namespace

void RegisterAudioCommands(CliCommands& commands) {
  commands.push_back({"info", "info FILE", "length, rate, channels and decoder of an audio file (JSON)", &Info});
  commands.push_back({"analyze", "analyze FILE [--threshold N]",
                      "leading and trailing silence as the deck cuts it (JSON; N as player.ini Threshold)",
                      [](const QStringList& a) { return Analyze(a); }});
  commands.push_back({"play", "play FILE... [--out AIR.wav] [--device N]",
                      "play files one after another on one deck; --out renders offline to a WAV file",
                      [](const QStringList& a) { return PlayFiles(a); }});
}
