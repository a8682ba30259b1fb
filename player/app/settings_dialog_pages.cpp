// The last five tabs of the settings dialog, and the values in and out of every control.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "player/app/settings_dialog.h"
#include "player/playback/playback_profile.h"
#include "player/sound/encoder_settings.h"

namespace {

// Repeated from settings_dialog.cpp, whose copy has internal linkage and cannot be reached from
// here.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QComboBox* SpeakerBox(QWidget* parent, const char* name) {
  auto* box = Named(new QComboBox(parent), name);
  // The position of an entry is its meaning: Values uses it as an index into SpeakerValues(), and
  // ShowValues gets it from SpeakerIndex. An entry added or moved here needs the matching change
  // there.
  box->addItems({QStringLiteral("Default"), QStringLiteral("Front speakers"), QStringLiteral("Rear (5.1) / Side speakers (7.1)"),
                 QStringLiteral("Rear speakers (7.1)"), QStringLiteral("Center/LFE")});
  return box;
}

// A device index is selected only when it is within the list.
void SelectIndex(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

}  // namespace

// --- Recodring ----------------------------------------------------------------------------------

QWidget* TfrmSettings::BuildRecording() {
  auto* page = Named(new QWidget, "tsRecording");
  auto* layout = new QVBoxLayout(page);
  lineInGroup_ = Named(new QGroupBox(QStringLiteral(" LINE.IN "), page), "gbLineIn");
  auto* grid = new QGridLayout(lineInGroup_);
  recDev_ = Named(new QComboBox(lineInGroup_), "cbRecDev");
  // The position in this list is the device number that recDev stores and FillInputs passes on.
  recDev_->addItems(sources_.recordingDevices);
  // Left empty here; FillInputs fills it for the device shown or chosen.
  recSrc_ = Named(new QComboBox(lineInGroup_), "cbRecSrc");
  grid->addWidget(Named(new QLabel(QStringLiteral("Device:"), lineInGroup_), "lbRecDev"), 0, 0);
  grid->addWidget(recDev_, 0, 1);
  grid->addWidget(Named(new QLabel(QStringLiteral("Source:"), lineInGroup_), "lbRecSrc"), 1, 0);
  grid->addWidget(recSrc_, 1, 1);
  // activated does not answer setCurrentIndex, so ShowValues has to call FillInputs itself.
  connect(recDev_, &QComboBox::activated, this, [this](int device) { FillInputs(device); });
  layout->addWidget(lineInGroup_);
  noLineFx_ = Named(new QCheckBox(QStringLiteral("Do not apply FX to line input"), page), "cbNoLineFx");
  connect(noLineFx_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  layout->addWidget(noLineFx_);

  auto* mic = Named(new QGroupBox(QStringLiteral(" MIC "), page), "gbMic");
  auto* micGrid = new QGridLayout(mic);
  micGrid->addWidget(Named(new QLabel(QStringLiteral("Device:"), mic), "lbMicDevice"), 0, 0);
  micGrid->addWidget(Named(new QLabel(sources_.micDevice, mic), "lbMicDeviceName"), 0, 1);
  micGrid->addWidget(Named(new QLabel(QStringLiteral("Type:"), mic), "lbMicType"), 1, 0);
  micGrid->addWidget(Named(new QLabel(sources_.micType, mic), "lbMicTypeName"), 1, 1);
  micControl_ = Named(new QComboBox(mic), "cbMicControl");
  micControl_->addItems(sources_.micControls);
  micGrid->addWidget(Named(new QLabel(QStringLiteral("Control:"), mic), "lbMicControl"), 2, 0);
  micGrid->addWidget(micControl_, 2, 1);
  layout->addWidget(mic);
  layout->addStretch();
  return page;
}

// Clearing first keeps the previous device's inputs out of the list. Filling an empty box selects
// its first entry, so a newly chosen device starts at its first input. Without inputsOf the box
// stays empty with index -1, and Values keeps the stored source.
void TfrmSettings::FillInputs(int recordingDevice) {
  recSrc_->clear();
  if (sources_.inputsOf) recSrc_->addItems(sources_.inputsOf(recordingDevice));
}

// --- Winamp Plugins -----------------------------------------------------------------------------

QWidget* TfrmSettings::BuildWinamp() {
  auto* page = Named(new QWidget, "tsWinamp");
  auto* layout = new QVBoxLayout(page);
  winamp_ = Named(new QCheckBox(QStringLiteral("Allow to use Winamp plugins"), page), "cbAllowWinampPlugins");
  layout->addWidget(winamp_);
  auto* note = Named(new QLabel(QStringLiteral("Copy the plug-ins (LADSPA \".so\" files) into the folder \"Plugins/LADSPA\" "
                                               "of the program folder."),
                                page),
                     "lbWinampNote");
  // Without wrapping, the note would be one long line and would set the minimum width of the page.
  note->setWordWrap(true);
  layout->addWidget(note);
  layout->addStretch();
  return page;
}

// --- Playback -----------------------------------------------------------------------------------

QWidget* TfrmSettings::BuildPlayback() {
  auto* page = Named(new QWidget, "tsPlayback");
  auto* layout = new QVBoxLayout(page);
  cutSilence_ = Named(new QCheckBox(QStringLiteral("Обрезать тишину в начале и конце файла"), page), "cbCutSilence");
  layout->addWidget(cutSilence_);
  auto* main = Named(new QGroupBox(QStringLiteral("Main Output"), page), "gbMainOutput");
  auto* mainGrid = new QGridLayout(main);
  mainDev_ = Named(new QComboBox(main), "cbMainDev");
  // Both device boxes on this page take the same list, so an index means the same device in each.
  mainDev_->addItems(sources_.outputDevices);
  mainSpeakers_ = SpeakerBox(main, "cbMainSpeakers");
  mainGrid->addWidget(Named(new QLabel(QStringLiteral("Device:"), main), "lbMainDev"), 0, 0);
  mainGrid->addWidget(mainDev_, 0, 1);
  mainGrid->addWidget(Named(new QLabel(QStringLiteral("Speakers:"), main), "lbMainSpeakers"), 1, 0);
  mainGrid->addWidget(mainSpeakers_, 1, 1);
  layout->addWidget(main);
  auto* second = Named(new QGroupBox(QStringLiteral("Pre-listen Output"), page), "gbSecondaryOutput");
  auto* secondGrid = new QGridLayout(second);
  stereoSplit_ = Named(new QCheckBox(QStringLiteral("Stereo Split"), second), "cbStereoSplit");
  secondDev_ = Named(new QComboBox(second), "cbSecondDev");
  secondDev_->addItems(sources_.outputDevices);
  secondSpeakers_ = SpeakerBox(second, "cbSecondSpeakers");
  // Spans both columns, since it governs the two rows below it.
  secondGrid->addWidget(stereoSplit_, 0, 0, 1, 2);
  secondGrid->addWidget(Named(new QLabel(QStringLiteral("Device:"), second), "lbSecondDev"), 1, 0);
  secondGrid->addWidget(secondDev_, 1, 1);
  secondGrid->addWidget(Named(new QLabel(QStringLiteral("Speakers:"), second), "lbSecondSpeakers"), 2, 0);
  secondGrid->addWidget(secondSpeakers_, 2, 1);
  connect(stereoSplit_, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  layout->addWidget(second);
  layout->addWidget(Named(new QLabel(QStringLiteral("A device change is used from the next start of the program."), page),
                          "lbDeviceNote"));
  layout->addStretch();
  return page;
}

// --- Program ------------------------------------------------------------------------------------

QWidget* TfrmSettings::BuildProgram() {
  auto* page = Named(new QWidget, "tsProgram");
  auto* layout = new QVBoxLayout(page);
  autostart_ = Named(new QCheckBox(QStringLiteral("Запуск с Windows"), page), "cbAutostart");
  noCopy_ = Named(new QCheckBox(QStringLiteral("Предотвращать повторный запуск"), page), "cbNoCopy");
  shellExt_ = Named(new QCheckBox(QStringLiteral("Регистрировать расширение оболочки"), page), "cbShellExt");
  for (QCheckBox* box : {autostart_, noCopy_, shellExt_}) layout->addWidget(box);
  auto* start = Named(new QGroupBox(QStringLiteral("При загрузке программы:"), page), "gbOnStart");
  auto* startLayout = new QVBoxLayout(start);
  startPlaylist_ = Named(new QCheckBox(QStringLiteral("Запускать плейлист"), start), "cbStartPlaylist");
  resume_ = Named(new QCheckBox(QStringLiteral("Возобновлять проигрывание"), start), "cbResume");
  resume_->setEnabled(false);
  startLayout->addWidget(startPlaylist_);
  startLayout->addWidget(resume_);
  layout->addWidget(start);

  auto* row = new QHBoxLayout;
  auto* priority = Named(new QGroupBox(QStringLiteral(" Приоритет "), page), "rgPriority");
  auto* priorityLayout = new QVBoxLayout(priority);
  priority_ = new QButtonGroup(page);
  const char* priorities[] = {"Idle", "Normal", "High", "Realtime"};
  for (int i = 0; i < 4; ++i) {
    auto* choice = new QRadioButton(QString::fromLatin1(priorities[i]), priority);
    choice->setObjectName(QStringLiteral("rbPriority%1").arg(i));
    // The ids 0 to 3 are the stored priority, so reordering the captions would change what a saved
    // number means.
    priority_->addButton(choice, i);
    priorityLayout->addWidget(choice);
  }
  row->addWidget(priority);
  closeGroup_ = Named(new QGroupBox(QStringLiteral("X"), page), "rgClose");
  auto* closeLayout = new QVBoxLayout(closeGroup_);
  close_ = new QButtonGroup(page);
  for (int i = 0; i < 2; ++i) {
    auto* choice = new QRadioButton(sources_.closeChoices.value(i), closeGroup_);
    choice->setObjectName(QStringLiteral("rbClose%1").arg(i));
    // The ids follow the order of closeChoices: 0 is its first text and 1 its second.
    close_->addButton(choice, i);
    closeLayout->addWidget(choice);
  }
  row->addWidget(closeGroup_);
  layout->addLayout(row);
  layout->addStretch();
  return page;
}

// --- View ---------------------------------------------------------------------------------------

QWidget* TfrmSettings::BuildView() {
  auto* page = Named(new QWidget, "tsView");
  auto* layout = new QVBoxLayout(page);
  auto* colours = new QGridLayout;
  playlistBack_ = MakeColourBox(page, "clPlaylistBack");
  playlistText_ = MakeColourBox(page, "clPlaylistText");
  colours->addWidget(Named(new QLabel(QStringLiteral("Playlist background:"), page), "lbPlaylistBack"), 0, 0);
  colours->addWidget(playlistBack_, 0, 1);
  colours->addWidget(Named(new QLabel(QStringLiteral("Playlist text:"), page), "lbPlaylistText"), 1, 0);
  colours->addWidget(playlistText_, 1, 1);
  // The empty third column takes the spare width, which keeps the colour boxes next to their
  // labels.
  colours->setColumnStretch(2, 1);
  layout->addLayout(colours);
  auto* controls = Named(new QGroupBox(QStringLiteral("Элементы управления:"), page), "gbControls");
  auto* controlsLayout = new QVBoxLayout(controls);
  trackPos_ = Named(new QCheckBox(QStringLiteral("Перемещение по треку"), controls), "cbCanChangeTrackPos");
  ctrVolume_ = Named(new QCheckBox(QStringLiteral("Управление громкостью"), controls), "cbCtrVolume");
  btnBreak_ = Named(new QCheckBox(QStringLiteral("Стоп после трека"), controls), "cbBtnBreak");
  btnShuffle_ = Named(new QCheckBox(QStringLiteral("RND"), controls), "cbBtnShuffle");
  btnRepeat_ = Named(new QCheckBox(QStringLiteral("Повтор трека"), controls), "cbBtnRepeat");
  for (QCheckBox* box : {trackPos_, ctrVolume_, btnBreak_, btnShuffle_, btnRepeat_}) controlsLayout->addWidget(box);
  layout->addWidget(controls);
  layout->addStretch();
  return page;
}

// --- values in and out --------------------------------------------------------------------------

void TfrmSettings::ShowValues(const Preferences& v) {
  // Sliders and the spin box pull a number outside their range to the nearest limit, and Values
  // then returns the adjusted number. A mute level of -50 is shown as -30 dB and comes back as
  // -30.
  idA_->setText(v.crossfade.advertisementId);
  idJ_->setText(v.crossfade.jingleId);
  // A colour box holds a Windows colour number, so the crossfade colours are converted here and
  // converted back in Values. The playlist colours further down are such numbers already and pass
  // unchanged.
  SetColourBox(colourA_, ColourToWindows(v.crossfade.advertisementColour));
  SetColourBox(colourJ_, ColourToWindows(v.crossfade.jingleColour));
  ampA_->setValue(v.crossfade.advertisementAmp);
  ampJ_->setValue(v.crossfade.jingleAmp);
  defBase_->setText(v.defBase);
  report_->setChecked(v.report);
  allowSort_->setChecked(v.allowSort);
  volumeCurve_->button(v.lg ? 1 : 0)->setChecked(true);

  quietOn_->setChecked(v.quietOn);
  interval_->setValue(v.quietInterval);
  // setValue emits valueChanged only when the value changes. A stored interval of 1 equals the
  // slider's initial 1, so without this line the label would stay empty.
  intervalLabel_->setText(QString::asprintf("%.2d m %.2d s", v.quietInterval / 60, v.quietInterval % 60));
  // button() returns null for an id it does not know, so the number is first brought into range: 0
  // becomes 1 and 7 becomes 3.
  quietAction_->button(std::clamp(v.quietAction, 1, 3))->setChecked(true);
  quietList_->setText(v.quietList);

  outDir_->setText(v.encoderOutDir);
  showParam_->setChecked(v.encoderShowParam);
  // Name, command and extension are taken from encoder_, which the constructor built from the same
  // values.
  EncoderToFields();

  buffer_->setValue(v.bufferLength);
  // Set directly for the same reason as the interval label: a stored length of 1 would emit no
  // signal.
  bufferLabel_->setText(QString::asprintf("%.2f s", v.bufferLength / 1000.0));
  fxTempo_->setChecked(v.fxTempo);
  muteLevel_->setValue(v.muteLevel);

  // A number outside the list selects nothing, and Values then keeps the stored one, so a device
  // that is not listed at the moment is not forgotten.
  SelectIndex(recDev_, v.recDev);
  // Must come before the source is selected, because it clears recSrc_ and any selection with it.
  FillInputs(v.recDev);
  SelectIndex(recSrc_, v.recSrc);
  noLineFx_->setChecked(v.noLineFx);
  SelectIndex(micControl_, v.recControl);

  winamp_->setChecked(v.allowWinampPlugins);

  cutSilence_->setChecked(v.cutSilence);
  SelectIndex(mainDev_, v.mainDev);
  mainSpeakers_->setCurrentIndex(SpeakerIndex(v.mainOutput));
  // secondaryOutput holds either a speaker value or 1, which stands for stereo split.
  stereoSplit_->setChecked(v.secondaryOutput == 1);
  SelectIndex(secondDev_, v.secondDev);
  // Under stereo split the 1 is not looked up as a speaker value; the box rests on entry 0,
  // "Default". That entry is what gets stored if the user unticks the split and picks nothing
  // else.
  secondSpeakers_->setCurrentIndex(v.secondaryOutput == 1 ? 0 : SpeakerIndex(v.secondaryOutput));

  autostart_->setChecked(v.autostart);
  noCopy_->setChecked(v.noCopy);
  shellExt_->setChecked(v.shellExt);
  startPlaylist_->setChecked(v.startPlaylist);
  // The same guard as for quietAction, with ids from 0: -1 becomes 0 and 9 becomes 3.
  priority_->button(std::clamp(v.priority, 0, 3))->setChecked(true);
  // Any number other than 0 selects the second choice, so a stored 5 comes back from Values as 1.
  close_->button(v.close == 0 ? 0 : 1)->setChecked(true);

  SetColourBox(playlistBack_, v.colorPlback);
  SetColourBox(playlistText_, v.fontColor);
  trackPos_->setChecked(v.canChangeTrackPos);
  ctrVolume_->setChecked(v.ctrVolume);
  btnBreak_->setChecked(v.btnBreak);
  btnShuffle_->setChecked(v.btnShuffle);
  btnRepeat_->setChecked(v.btnRepeat);
  // toggled is emitted only when a check state changes. With stereo split off, the box is unticked
  // already and no signal comes, so the enabled states are worked out once here, after the
  // controls have their values.
  UpdateEnabled();
}

// Starts from start_ and replaces what the controls hold, so a setting without a control comes
// through unchanged. It alters nothing in the dialog, so RestartNeeded can call it at any time,
// before or after "ОК".
Preferences TfrmSettings::Values() const {
  Preferences v = start_;
  v.crossfade.advertisementId = idA_->text();
  v.crossfade.jingleId = idJ_->text();
  v.crossfade.advertisementColour = ColourFromWindows(ColourOfBox(colourA_));
  v.crossfade.jingleColour = ColourFromWindows(ColourOfBox(colourJ_));
  v.crossfade.advertisementAmp = ampA_->value();
  v.crossfade.jingleAmp = ampJ_->value();
  v.defBase = defBase_->text();
  v.report = report_->isChecked();
  v.allowSort = allowSort_->isChecked();
  v.lg = volumeCurve_->checkedId() == 1;

  v.quietOn = quietOn_->isChecked();
  v.quietInterval = interval_->value();
  // ShowValues has checked one button, and an exclusive group does not let the user release the
  // last one, so there is an id to read.
  v.quietAction = quietAction_->checkedId();
  v.quietList = quietList_->text();

  v.encoderOutDir = outDir_->text();
  v.encoderShowParam = showParam_->isChecked();
  // A negative Selected() is stored as 0, which keeps the saved index usable as a list position.
  v.encoderPresetIndex = std::max(0, encoder_->Selected());
  // Read from the line edits and not from encoder_->fields, so text that FieldsToEncoder has not
  // copied yet is included.
  v.encoderPresetName = presetName_->text();
  v.encoderCommand = presetCommand_->text();
  v.encoderExt = presetExt_->text();

  v.bufferLength = buffer_->value();
  v.fxTempo = fxTempo_->isChecked();
  v.muteLevel = muteLevel_->value();

  // Index -1 means that nothing is selected, and v keeps the number from start_. With two devices
  // listed and a stored recDev of 3, the box is blank and 3 is returned unless the user picks a
  // device.
  if (recDev_->currentIndex() >= 0) v.recDev = recDev_->currentIndex();
  if (recSrc_->currentIndex() >= 0) v.recSrc = recSrc_->currentIndex();
  v.noLineFx = noLineFx_->isChecked();
  if (micControl_->currentIndex() >= 0) v.recControl = micControl_->currentIndex();

  v.allowWinampPlugins = winamp_->isChecked();

  v.cutSilence = cutSilence_->isChecked();
  if (mainDev_->currentIndex() >= 0) v.mainDev = mainDev_->currentIndex();
  // Turns the list position back into the stored value, the reverse of SpeakerIndex. The position
  // must not be negative, as the cast to size_t would make it a huge index.
  v.mainOutput = SpeakerValues()[static_cast<size_t>(mainSpeakers_->currentIndex())];
  // Also read while stereo split has the box disabled, so the chosen device is kept for when the
  // split is turned off.
  if (secondDev_->currentIndex() >= 0) v.secondDev = secondDev_->currentIndex();
  // The split wins over the speaker box: when ticked, 1 is stored and the speaker selection is
  // dropped. ShowValues reads that 1 back as a ticked box.
  v.secondaryOutput = stereoSplit_->isChecked() ? 1 : SpeakerValues()[static_cast<size_t>(secondSpeakers_->currentIndex())];

  v.autostart = autostart_->isChecked();
  v.noCopy = noCopy_->isChecked();
  v.shellExt = shellExt_->isChecked();
  v.startPlaylist = startPlaylist_->isChecked();
  // The checked id is the stored number itself, from 0 for "Idle" to 3 for "Realtime".
  v.priority = priority_->checkedId();
  v.close = close_->checkedId();

  v.colorPlback = ColourOfBox(playlistBack_);
  v.fontColor = ColourOfBox(playlistText_);
  v.canChangeTrackPos = trackPos_->isChecked();
  v.ctrVolume = ctrVolume_->isChecked();
  v.btnBreak = btnBreak_->isChecked();
  v.btnShuffle = btnShuffle_->isChecked();
  v.btnRepeat = btnRepeat_->isChecked();
  return v;
}
