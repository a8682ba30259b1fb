#include "player/app/settings_wiring.h"

#include <QCoreApplication>
#include <QMenu>

#include "common/audio/alsa_mixer.h"
#include "common/audio/audio_device.h"
#include "common/audio/capture.h"
#include "common/engine/audio_engine.h"
#include "common/engine/line_in.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "player/app/encoder_wiring.h"
#include "player/app/language_wiring.h"
#include "player/app/main_window.h"
#include "player/app/settings_dialog.h"
#include "player/frame/player_frame.h"
#include "player/sound/encoder_settings.h"

namespace {

// The MIC group: the mixer of the main device, its first destination of the speaker type and
// that destination's controls.
void FillMicrophoneGroup(SettingsDialogSources& sources) {
  std::unique_ptr<audio::SoundCardMixer> mixer = audio::OpenOutputDeviceMixer(ModuleAudioSettings().mainDev);
  if (!mixer) return;
  sources.micDevice = mixer->ProductName();
  for (int d = 0; d < mixer->DestinationCount(); ++d) {
    if (mixer->DestinationType(d) != audio::kMixerDestinationSpeakers) continue;
    sources.micType = mixer->DestinationName(d);
    for (int s = 0; s < mixer->SourceCount(d); ++s) sources.micControls << mixer->SourceName(d, s);
    break;
  }
}

// The mixer of a recording device and its recording destination (-1 when it has none).
std::unique_ptr<audio::SoundCardMixer> RecordingMixer(int recordingDevice, int* destination) {
  *destination = -1;
  const QStringList devices = audio::RecordingDeviceNames();
  if (recordingDevice < 0 || recordingDevice >= devices.size()) return nullptr;
  std::unique_ptr<audio::SoundCardMixer> mixer = audio::OpenAlsaMixer(audio::AlsaCardOfDeviceName(devices[recordingDevice]));
  for (int d = 0; mixer && d < mixer->DestinationCount(); ++d)
    if (mixer->DestinationType(d) == audio::kMixerDestinationRecording) {
      *destination = d;
      break;
    }
  return mixer;
}

QStringList InputsOf(int recordingDevice) {
  QStringList inputs;
  int destination = -1;
  std::unique_ptr<audio::SoundCardMixer> mixer = RecordingMixer(recordingDevice, &destination);
  for (int s = 0; mixer && destination >= 0 && s < mixer->SourceCount(destination); ++s)
    inputs << mixer->SourceName(destination, s);
  return inputs;
}

// The input is switched at once: every input of the recording device off, then the chosen one
// on (a card without a recording selector does nothing).
void SelectRecordingInput(int recordingDevice, int input) {
  int destination = -1;
  std::unique_ptr<audio::SoundCardMixer> mixer = RecordingMixer(recordingDevice, &destination);
  if (!mixer || destination < 0 || input < 0 || input >= mixer->SourceCount(destination)) return;
  for (int s = 0; s < mixer->SourceCount(destination); ++s) mixer->WriteLine(destination, s, -1, -1, 0);
  mixer->WriteLine(destination, input, -1, -1, 1);
}

}  // namespace

TSettingsWiring::TSettingsWiring(TForm1& window, PlayerFrame* frame) : QObject(&window), window_(window), frame_(frame) {}

void TSettingsWiring::FillSettingsMenu(QMenu* menu) {
  QAction* settings = menu->addAction(QStringLiteral("Настройки..."));
  settings->setObjectName(QStringLiteral("Settings2"));
  connect(settings, &QAction::triggered, this, &TSettingsWiring::ShowSettings);
}

bool TSettingsWiring::ShowSettings() {
  if (!frame_) return false;
  ProfileData data = frame_->Profile();
  ProfileLiveState live;
  window_.GatherProfile(data, live);
  const PreferencesFiles files = PreferencesFiles::OfStation(ProgramFolder(), QCoreApplication::applicationFilePath());
  const Preferences before = ReadPreferences(data, ModuleAudioSettings(), frame_->System(), frame_->Startup(), files);

  SettingsDialogSources sources;
  sources.outputDevices = OutputDeviceNames();
  sources.recordingDevices = audio::RecordingDeviceNames();
  sources.inputsOf = InputsOf;
  FillMicrophoneGroup(sources);
  sources.presetFile = ProgramFolder() + QStringLiteral("Presets/Encoder.prs");
  sources.databaseFolder = ProgramFolder() + QStringLiteral("Database");
  const PlayerKeyedTexts& keyed = frame_->Language().Keyed();
  // "Settings.Other": a language without the keys shows "-", as the other keyed lists.
  if (frame_->Language().File().Found()) {
    sources.closeChoices = keyed.closeChoices;
    sources.volumeChoices = keyed.volumeChoices;
  }
  sources.webSite = ProductWebSite();
  sources.help = [this] { window_.Language().OpenHelp(QStringLiteral("settings.htm")); };

  TfrmSettings dialog(before, sources, &window_);
  if (!dialog.EncoderPresetsRead())
    ReportMessage(MessageKind::Error, QStringLiteral("Error: Settings.Show"), QStringLiteral("ERROR: Cannot load encoder presets!"));
  const bool ok = runner_ ? runner_(dialog) : dialog.exec() == QDialog::Accepted;
  if (!ok) return false;
  dialog.FieldsToEncoder();
  Apply(before, dialog.Values(), dialog);
  return true;
}

void TSettingsWiring::Apply(const Preferences& before, const Preferences& afterDialog, TfrmSettings& dialog) {
  Preferences after = afterDialog;
  // The encoder's preset file is rewritten only when it was read.
  EncoderSettings encoder;
  QString error;
  if (!dialog.Encoder().Confirm(&encoder, &error))
    ReportMessage(MessageKind::Error, QStringLiteral("Error: Settings"), error);
  after.encoderOutDir = encoder.outDir;
  after.encoderExt = encoder.ext;
  after.encoderCommand = encoder.command;
  after.encoderPresetIndex = encoder.presetIndex;
  after.encoderPresetName = encoder.presetName;
  after.encoderShowParam = encoder.showParam;

  // The profile's values, applied to the window at once (identifiers, amplifications, colours,
  // report, sorting, detector, silence cutting, speakers, close box, mute level, controls).
  ProfileData data = frame_->Profile();
  ProfileLiveState live;
  window_.GatherProfile(data, live);
  PreferencesToProfile(after, data);
  frame_->SetProfileValues(data);
  window_.ApplyProfileOptions(data);
  window_.encoder_->SetSettings(encoder);

  // The settings of the files that act at once.
  AudioSettings& audio = ModuleAudioSettings();
  audio.lg = after.lg;
  audio::SetVolumeCurve(after.lg);
  SetMicrophoneLine(MixerLine{data.recDestination, after.recControl});
  audio.noLineFx = after.noLineFx;
  audio.recSrc = after.recSrc;
  if (after.recSrc != before.recSrc) SelectRecordingInput(before.recDev, after.recSrc);
  ApplyProcessPriority(after.priority);
  frame_->SetPriority(after.priority);
  // Used by the sound device from its next start (the devices themselves stay until then).
  audio.bufferLength = after.bufferLength;
  audio::SetBufferLength(after.bufferLength);
  frame_->SetStartupSwitches(after.noCopy, after.shellExt);

  QStringList errors;
  StorePreferencesFiles(before, after, PreferencesFiles::OfStation(ProgramFolder(), QCoreApplication::applicationFilePath()),
                        &errors);
  for (const QString& e : errors) ReportMessage(MessageKind::Error, QStringLiteral("Error: Settings"), e);

  window_.UpdateFramePanels();
  window_.update();
  window_.RestartSearchDatabase(after.defBase);
  if (PreferencesNeedRestart(before, after))
    ReportMessage(MessageKind::Warning, QString(), frame_->Language().String(kStrRestartNeeded));
}
