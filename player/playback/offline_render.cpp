#include "player/playback/offline_render.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <memory>

#include "common/audio/air_tap.h"
#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"
#include "common/engine/deck_sound.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/settings/ini_file.h"
#include "player/playback/air_outputs.h"
#include "player/playback/play_report.h"
#include "player/playback/playback_profile.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"
#include "player/playback/silence_detector.h"
#include "player/sound/dsp_plugin_host.h"
#include "player/sound/sound_controls.h"

namespace {

QString JsonString(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

const char* EventName(SequencerEvent event) {
  switch (event) {
    case SequencerEvent::Start: return "start";
    case SequencerEvent::Report: return "report";
    case SequencerEvent::Cue1: return "cue1";
    case SequencerEvent::Cue2: return "cue2";
    case SequencerEvent::Ended: return "ended";
    case SequencerEvent::Error: return "error";
    case SequencerEvent::Idle: return "idle";
  }
  return "";
}

int OfflineRateOrDefault() { return audio::OfflineRate() > 0 ? audio::OfflineRate() : 44100; }

class JsonEventHooks : public SequencerHooks {
 public:
  JsonEventHooks(const std::function<void(const QString&)>& line, int64_t startFrames)
      : line_(line), startFrames_(startFrames) {}
  bool reportOn = true;
  bool ReportOn() override { return reportOn; }
  // The station's daily report, as the player writes it.
  PlayReport* report = nullptr;
  void WriteReport(const QString& text) override {
    if (report) report->WriteReport(text);
  }
  // Called at each start of a row on air with its air time (the streams' title, the now-playing
  // file).
  std::function<void(int row, qint64 ms)> rowStarted;
  void Event(SequencerEvent event, int row, const QString& text) override {
    // Inside a deck's notification the event stands for its point's sample (the segue's start
    // or fade lands there); otherwise for the air rendered so far.
    const int64_t segue = SegueSample();
    const int64_t sample = (segue >= 0 ? segue : audio::RenderedFrames()) - startFrames_;
    const qint64 ms = sample * 1000 / OfflineRateOrDefault();
    if (event == SequencerEvent::Start && rowStarted) rowStarted(row, ms);
    const QString exact = segue >= 0 ? QStringLiteral("\"sample\":%1,").arg(sample) : QString();
    line_(QStringLiteral("{\"t_ms\":%1,%2\"event\":\"%3\",\"row\":%4,\"text\":%5}")
              .arg(ms)
              .arg(exact)
              .arg(QString::fromLatin1(EventName(event)))
              .arg(row)
              .arg(JsonString(text)));
  }
  void SetStart(int64_t frames) { startFrames_ = frames; }
  // The profile's equalizer and effects, as the player applies them at every track.
  SoundControls* sound = nullptr;
  void ChooseEqualizerByGenre(const QString& path) override {
    if (sound) sound->ChooseByGenreOfFile(path);
  }
  void ApplyEffects(TAudioEngine&, TAudioEngine&) override {
    if (sound) sound->ApplyEffects();
  }
  // The profile's DSP plug-in on deck A, as on air (when "AllowWinampPlugins" is on).
  DspPluginHost* plugin = nullptr;
  void MovePlugin(TAudioEngine& current) override {
    QString why;
    if (plugin && !plugin->FollowOutput(current.GetOutputHandle(), &why)) WriteReport(why);
  }

 private:
  const std::function<void(const QString&)>& line_;
  int64_t startFrames_;
};

}  // namespace

QString ProfilePathForName(const QString& name) {
  QString file = name.isEmpty() ? QStringLiteral("Default.prf") : name;
  if (!file.endsWith(QStringLiteral(".prf"), Qt::CaseInsensitive)) file += QStringLiteral(".prf");
  return ProgramFolder() + QStringLiteral("Profile/") + file;
}

int RenderPlaylistOffline(const OfflineRenderOptions& options, const std::function<void(const QString&)>& eventLine,
                          QString* error) {
  const int allocationFailures = AllocationFailures();
  bool opened = false;
  const QList<TVirtualItem> rows = RowsFromM3u(QFileInfo(options.playlist).absoluteFilePath(), kImagePlain, &opened);
  if (!opened) {
    if (error) *error = QStringLiteral("cannot open playlist \"%1\"").arg(options.playlist);
    return 1;
  }

  audio::SetOfflineRendering(true);
  LoadAudioSettings();
  const IniFile playerIni(ProgramFolder() + QStringLiteral("player.ini"));
  const IniFile profile(ProfilePathForName(options.profileName));
  QuietDetectionSettings quiet;
  LoadQuietDetectionSection(profile, quiet);
  // With the silence detector on, the air never ends by itself: such a render needs a limit.
  if (quiet.on && !(options.seconds > 0)) {
    if (error) *error = QStringLiteral("the profile's silence detector is on: give --seconds");
    return 1;
  }
  if (options.extension && !(options.seconds > 0)) {
    if (error) *error = QStringLiteral("a schedule fires at any time: give --seconds");
    return 1;
  }

  PlaylistModel main(PlaylistModel::Kind::Main);
  main.InsertRows(0, rows);
  main.Renumber(QStringLiteral("Треков"));
  JsonEventHooks hooks(eventLine, 0);
  // Both decks carry the equalizer and the effect slots, as on air.
  DeckSound::Install();
  PlaybackSequencer sequencer(main, &hooks);
  SoundControls sound(sequencer.Deck(0), sequencer.Deck(1));
  hooks.sound = &sound;
  // What a profile gives the air, at the start and when the schedule loads another one.
  auto applyProfile = [&](const IniFile& values) {
    hooks.reportOn = values.ReadBool(QStringLiteral("Options"), QStringLiteral("Report"), true);
    SoundSettings soundSettings;
    ReadSoundSections(values, soundSettings);
    sound.ApplySettings(soundSettings);
    sequencer.SetCutSilence(values.ReadBool(QStringLiteral("Options"), QStringLiteral("CutSilence"), true));
    CrossfadeTable table;
    QString lastPreset;
    LoadCrossfadeSection(values, table, lastPreset);
    sequencer.Crossfade().TakeEditableEntries(table);  // as the player applies a profile
    CrossfadeOptions crossfade;
    LoadCrossfadeOptions(values, crossfade);
    sequencer.KindRule().advertisementId = crossfade.advertisementId.toLower();
    sequencer.KindRule().jingleId = crossfade.jingleId.toLower();
    sequencer.Settings().advertisementAmp = crossfade.advertisementAmp;
    sequencer.Settings().jingleAmp = crossfade.jingleAmp;
    // The profile's output gain; the gain control's position is its negation.
    sequencer.SetGain(-values.ReadInteger(QStringLiteral("Compressor"), QStringLiteral("Gain"), 0));
  };
  applyProfile(profile);
  sequencer.InitDevices(ModuleAudioSettings().mainDev,
                        profile.ReadBool(QStringLiteral("Options"), QStringLiteral("CutSilence"), true),
                        SilenceThresholdFromSetting(
                            playerIni.ReadInteger(QStringLiteral("Options"), QStringLiteral("Threshold"), 50)));
  sequencer.KindRule().fadeSign = ReadFadeSign(playerIni);

  if (!audio::StartWavCapture(options.out)) {
    if (error) *error = QStringLiteral("cannot write \"%1\"").arg(options.out);
    return 1;
  }
  const int64_t startFrames = audio::RenderedFrames();
  hooks.SetStart(startFrames);
  const int rate = OfflineRateOrDefault();
  const int tickFrames = rate / 20;  // the watchers' 50 ms
  const int64_t limitFrames = options.seconds > 0 ? static_cast<int64_t>(options.seconds * rate) : -1;
  // The report's times are those of the rendered air, as if it went on air now.
  const QDateTime airStart = options.start.isValid() ? options.start : QDateTime::currentDateTime();
  PlayReport report(ProgramFolder());
  report.SetClock([&] { return airStart.addMSecs((audio::RenderedFrames() - startFrames) * 1000 / rate); });
  hooks.report = &report;
  // The plug-in of the profile, tried and loaded as the player does at its start.
  std::unique_ptr<DspPluginHost> plugin;
  if (IniFile(ProgramFolder() + QStringLiteral("system.ini"))
          .ReadBool(QStringLiteral("Options"), QStringLiteral("AllowWinampPlugins"), false)) {
    plugin = std::make_unique<DspPluginHost>();
    plugin->Scan(ProgramFolder() + QStringLiteral("Plugins/LADSPA"));
    const QString name = profile.ReadString(QStringLiteral("WinampPlugins"), QStringLiteral("ActivePluginName"), "-");
    QString why;
    if (!plugin->StartByProfileName(name, &why)) report.WriteReport(why);
    hooks.plugin = plugin.get();
  }
  SilenceDetector detector(sequencer, &hooks);
  detector.SetSettings(quiet);
  if (options.extension) {
    // A "profile" event: the named profile's values for the rest of the air (a name that would
    // leave the "Profile" folder is refused).
    options.extension->Start(sequencer, hooks, [&](const QString& name) {
      if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
          name.contains(QLatin1String("..")))
        return QString();
      const QString path = ProfilePathForName(name);
      const IniFile values(path);
      applyProfile(values);
      QuietDetectionSettings settings;
      LoadQuietDetectionSection(values, settings);
      detector.SetSettings(settings);
      return path;
    });
  }
  // The air beyond the WAV file: streams and recording read the tap of the offline device, the
  // recording's hours following the rendered air's clock.
  std::unique_ptr<AirOutputs> air;
  if (!options.airConfig.isEmpty() || !options.recordFolder.isEmpty()) {
    AirOutputSettings airSettings;
    airSettings.nowPlaying.on = false;
    if (!options.airConfig.isEmpty()) {
      IniFile config;
      if (!config.Load(options.airConfig)) {
        audio::StopWavCapture();
        if (error) *error = QStringLiteral("cannot read \"%1\"").arg(options.airConfig);
        return 1;
      }
      airSettings = ReadAirOutputSettings(config);
      airSettings.nowPlaying.on = config.HasSection(QStringLiteral("NowPlaying")) && airSettings.nowPlaying.on;
    }
    if (!options.recordFolder.isEmpty()) {
      airSettings.record.on = true;
      airSettings.record.folder = QFileInfo(options.recordFolder).absoluteFilePath();
    }
    audio::SetAirTapDevice(audio::kOfflineDevice);
    const uint64_t tapStart = audio::MainAirTap().Written();
    air = std::make_unique<AirOutputs>(ProgramFolder());
    air->clock = [airStart, tapStart, rate](uint64_t frame) {
      return airStart.addMSecs(static_cast<qint64>((frame - tapStart) * 1000 / static_cast<uint64_t>(rate)));
    };
    air->Apply(airSettings);
    // The stream's first connection takes a few ms; the air waits for it only here, where
    // nothing is heard in real time.
    air->WaitForStreams(3000);
    hooks.rowStarted = [&](int row, qint64 ms) {
      const QDateTime started = airStart.addMSecs(ms);
      const QString path = row >= 0 && row < main.Count() ? main.Row(row).Path() : QString();
      air->RowStarted(NowPlayingFromSequencer(sequencer, row, hooks.ReadTrackInfo(path), started));
    };
  }
  main.SelectOnly(main.IsEmpty() ? -1 : 0);
  sequencer.PlaySelected();
  while (quiet.on || options.extension || !sequencer.Idle()) {
    int frames = tickFrames;
    if (limitFrames >= 0) {
      const int64_t left = limitFrames - (audio::RenderedFrames() - startFrames);
      if (left <= 0) break;
      frames = static_cast<int>(std::min<int64_t>(frames, left));
    }
    if (audio::Render(frames) <= 0) break;
    if (air) air->KeepUp();
    sequencer.TickDecks();
    detector.Tick();  // the main timer's tick
    if (options.extension) {
      const int64_t airMs = (audio::RenderedFrames() - startFrames) * 1000 / rate;
      options.extension->Tick(airStart.addMSecs(airMs), airMs);
    }
  }
  if (options.extension) options.extension->Finish();
  detector.Finish();
  hooks.report = nullptr;
  if (sequencer.Idle()) hooks.Event(SequencerEvent::Idle, -1, QString());
  sequencer.StopDecks();
  if (air) {
    air->Drain();
    air.reset();
    audio::SetAirTapDevice(-1);
  }
  hooks.rowStarted = nullptr;
  hooks.plugin = nullptr;
  plugin.reset();
  hooks.sound = nullptr;
  sequencer.SetHooks(nullptr);
  if (!audio::StopWavCapture()) {
    if (error) *error = QStringLiteral("cannot finish \"%1\"").arg(options.out);
    return 1;
  }
  // The sequencer reports a failure and goes on, as on air; the render did not succeed.
  if (AllocationFailures() != allocationFailures) {
    if (error) *error = QStringLiteral("out of memory while rendering \"%1\"").arg(options.playlist);
    return 1;
  }
  return 0;
}
