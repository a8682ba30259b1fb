#include "player/playback/silence_detector.h"

#include <QDir>
#include <algorithm>

#include "common/platform/program_folder.h"
#include "common/settings/ini_file.h"
#include "player/playback/playlist_files.h"
#include "player/playback/sequencer.h"

namespace {

const QString kSection = QStringLiteral("QuietDetection");

// Stands between the sequencer and the window while an action of the detector runs. An action
// that reaches unplayable rows (an emergency playlist that is missing or broken, a Main list of
// vanished files) is repeated on every tick, and each attempt would add a report line per row
// tried. The filter holds back the report lines of the attempt and lets through only the line of
// the row that actually started, so the report gets at most one line per attempt that put
// something on air; the detector itself writes what failed (see SilenceDetector::RunAction).
// Every other call goes straight through.
class ActionReportFilter : public SequencerHooks {
 public:
  explicit ActionReportFilter(SequencerHooks& to) : to_(to) {}

  // The line of the row the attempt started, when it started one.
  void Flush(bool started) {
    if (started && !pending_.isEmpty()) to_.WriteReport(pending_);
    pending_.clear();
  }
  // The error line of the last row of the attempt that could not be played ("" when none).
  const QString& LastError() const { return lastError_; }

  void WriteReport(const QString& text) override { pending_ = text; }
  void Event(SequencerEvent event, int row, const QString& text) override {
    // The error line comes right after the start line of the row that failed: both are dropped.
    if (event == SequencerEvent::Error) {
      pending_.clear();
      lastError_ = text;
    }
    to_.Event(event, row, text);
  }

  TrackFileInfo ReadTrackInfo(const QString& path) override { return to_.ReadTrackInfo(path); }
  bool ReportOn() override { return to_.ReportOn(); }
  void OnAirTextChanged(const QString& text) override { to_.OnAirTextChanged(text); }
  void SummaryChanged() override { to_.SummaryChanged(); }
  void RenumberMain() override { to_.RenumberMain(); }
  void CenterOn(int index) override { to_.CenterOn(index); }
  void TrackMarkers(int startPerMille, int endPerMille, const QString& silenceText) override {
    to_.TrackMarkers(startPerMille, endPerMille, silenceText);
  }
  void BreakReleased() override { to_.BreakReleased(); }
  void ProcessPendingEvents() override { to_.ProcessPendingEvents(); }
  void ChooseEqualizerByGenre(const QString& path) override { to_.ChooseEqualizerByGenre(path); }
  void ApplyEffects(TAudioEngine& current, TAudioEngine& other) override { to_.ApplyEffects(current, other); }
  void MovePlugin(TAudioEngine& current) override { to_.MovePlugin(current); }
  void AdjustRateRange(int sampleRate) override { to_.AdjustRateRange(sampleRate); }
  void ShowDescription(int row) override { to_.ShowDescription(row); }

 private:
  SequencerHooks& to_;
  QString pending_;
  QString lastError_;
};

// The emergency playlist's file: a relative "List" (a hand-edited profile, one brought from a
// Windows station with "\" in it) is taken from the program folder like every relative path,
// not from whatever folder the player was started in.
QString EmergencyListFile(const QString& list) { return StationFilePath(list); }

bool OnAir(const TAudioEngine& deck) { return deck.state == kStatePlay || deck.state == kStatePause; }

}  // namespace

void LoadQuietDetectionSection(const IniFile& profile, QuietDetectionSettings& settings) {
  const QuietDetectionSettings defaults;
  settings.on = profile.ReadBool(kSection, QStringLiteral("On"), defaults.on);
  settings.interval = std::clamp(profile.ReadInteger(kSection, QStringLiteral("Interval"), defaults.interval),
                                 QuietDetectionSettings::kMinInterval, QuietDetectionSettings::kMaxInterval);
  const int action = profile.ReadInteger(kSection, QStringLiteral("Action"), defaults.action);
  settings.action = action >= QuietDetectionSettings::kNextTrack && action <= QuietDetectionSettings::kEmergencyPlaylist
                        ? action
                        : QuietDetectionSettings::kNextTrack;
  settings.list = profile.ReadString(kSection, QStringLiteral("List"), defaults.list);
}

void SaveQuietDetectionSection(IniFile& profile, const QuietDetectionSettings& settings) {
  profile.WriteBool(kSection, QStringLiteral("On"), settings.on);
  profile.WriteInteger(kSection, QStringLiteral("Interval"), settings.interval);
  profile.WriteInteger(kSection, QStringLiteral("Action"), settings.action);
  profile.WriteString(kSection, QStringLiteral("List"), settings.list);
}

QString SilenceDetectorStatusText(const QString& word, const QString& onWord, const QString& offWord, bool on) {
  return word + QStringLiteral(": ") + (on ? onWord : offWord);
}

SilenceDetectorHost::~SilenceDetectorHost() = default;

SilenceDetector::SilenceDetector(PlaybackSequencer& sequencer, SequencerHooks* programHooks, SilenceDetectorHost* host)
    : sequencer_(sequencer), programHooks_(programHooks), host_(host) {}

void SilenceDetector::SetSettings(const QuietDetectionSettings& settings) {
  // Switched off while its action kept failing: the report learns how often it failed.
  if (settings_.on && !settings.on) EndFailures();
  // Switched on or off, the detector counts from 0 again.
  if (settings.on != settings_.on) silentMs_ = 0;
  settings_ = settings;
  settings_.interval =
      std::clamp(settings_.interval, QuietDetectionSettings::kMinInterval, QuietDetectionSettings::kMaxInterval);
}

bool SilenceDetector::Tick(int ms) {
  if (!settings_.on) return false;
  // While the sequencer walks over unplayable rows it lets the timers run; the walk is already
  // trying to put something on air, and an action now would start a second walk inside it.
  if (acting_ || sequencer_.Busy()) return false;
  if (OnAir(sequencer_.Current())) {
    silentMs_ = 0;
    EndFailures();  // playback resumed some other way (the operator, a schedule event)
    return false;
  }
  const int threshold = settings_.interval * 1000;
  // The silent time stops growing at the threshold: it is not reset by an action, and a station
  // left silent for weeks must not overflow it.
  silentMs_ = std::min(silentMs_ + std::max(ms, 0), threshold);
  if (silentMs_ < threshold) return false;
  RunAction();
  return true;
}

void SilenceDetector::StartFirstRow() {
  PlaylistModel& main = sequencer_.Main();
  if (main.IsEmpty()) return;
  main.SelectOnly(0);
  main.SetPlaying(0);
  sequencer_.Play();
}

void SilenceDetector::RunAction() {
  acting_ = true;
  SequencerHooks noProgram;
  ActionReportFilter filter(programHooks_ ? *programHooks_ : noProgram);
  sequencer_.SetHooks(&filter);

  PlaylistModel& main = sequencer_.Main();
  int emergencyRows = 0;
  switch (settings_.action) {
    case QuietDetectionSettings::kRestartPlaylist:
      StartFirstRow();
      break;
    case QuietDetectionSettings::kEmergencyPlaylist: {
      if (host_) host_->ShowMainList();
      main.Clear();
      const QString file = EmergencyListFile(settings_.list);
      const int rows = LoadPlaylistIntoList(main, file, 0, kImagePlain);
      emergencyRows = rows;
      if (host_) host_->EmergencyListLoaded(file, rows);
      StartFirstRow();
      break;
    }
    default: {  // 1: the track after the one that started last
      int index = sequencer_.LastStartedIndex();
      if (index < 0 || index >= main.Count()) index = -1;
      main.SetPlaying(index);
      if (!main.IsEmpty()) {
        if (index != -1 && index != main.Count() - 1)
          sequencer_.NextTrack();
        else
          StartFirstRow();
      }
      break;
    }
  }

  sequencer_.SetHooks(programHooks_);
  const bool started = main.PlayingIndex() != -1 && OnAir(sequencer_.Current());
  if (started) {
    EndFailures();
  } else if (failedAttempts_++ == 0) {
    // The first failure is written; the repeats on the following ticks are only counted.
    QString reason;
    if (settings_.action == QuietDetectionSettings::kEmergencyPlaylist && emergencyRows == -1)
      reason = QStringLiteral("the emergency playlist %1 cannot be opened").arg(EmergencyListFile(settings_.list));
    else if (main.IsEmpty())
      reason = settings_.action == QuietDetectionSettings::kEmergencyPlaylist
                   ? QStringLiteral("the emergency playlist %1 is empty").arg(EmergencyListFile(settings_.list))
                   : QStringLiteral("the playlist is empty");
    else
      reason = QStringLiteral("nothing could be played") +
               (filter.LastError().isEmpty() ? QString() : QStringLiteral(" (") + filter.LastError() + u')');
    WriteReport(QStringLiteral("Silence detector: action %1 failed: %2").arg(settings_.action).arg(reason));
  }
  filter.Flush(started);
  acting_ = false;
}

void SilenceDetector::EndFailures() {
  const int repeats = failedAttempts_ - 1;
  failedAttempts_ = 0;
  if (repeats > 0)
    WriteReport(QStringLiteral("Silence detector: action %1 failed %2 more times").arg(settings_.action).arg(repeats));
}

void SilenceDetector::WriteReport(const QString& text) {
  if (programHooks_) programHooks_->WriteReport(text);
}
