// TForm1's side of the application frame: the profile gathered from and applied to the window's
// controls, the playlists and playback requests of the command-line verbs, autoexec and closing,
// the profile menu and the status panels that come from the frame. The rules themselves (which
// file, which order, what a missing key means) are the frame's.
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "common/audio/audio_device.h"
#include "common/ipc/protocol.h"
#include "common/platform/program_folder.h"
#include "player/app/automation_wiring.h"
#include "player/app/plugins_wiring.h"
#include "player/app/encoder_wiring.h"
#include "player/app/debug_window.h"
#include "player/app/editing_wiring.h"
#include "player/app/find_tab.h"
#include "player/app/hot_keys_wiring.h"
#include "player/app/language_wiring.h"
#include "player/frame/tray_icon.h"
#include "player/app/notepad_window.h"
#include "player/app/main_window.h"

#include "player/app/effects_window.h"
#include "player/app/level_views.h"
#include "common/engine/line_in.h"
#include "player/app/sound_tab.h"
#include "player/sound/sound_controls.h"
#include "player/frame/player_frame.h"
#include "player/frame/player_settings.h"
#include "player/frame/temp_list.h"
#include "player/frame/status_line.h"
#include "player/playback/playlist_files.h"
#include "player/playback/row_factory.h"
#include "ui/file_browser_panel.h"
#include "ui/vx_list_view.h"
#include "ui/vx_track.h"

namespace {

// The on-air box the clock sits on (see BuildPlayerPanel).
const QColor kOnAirBackground(0x1d, 0x27, 0x33);

int StyleBits(const QFont& font) {
  int bits = 0;
  if (font.bold()) bits |= ProfileFont::kBold;
  if (font.italic()) bits |= ProfileFont::kItalic;
  if (font.underline()) bits |= ProfileFont::kUnderline;
  if (font.strikeOut()) bits |= ProfileFont::kStrikeOut;
  return bits;
}

// A profile font section from a font and its colour.
ProfileFont ProfileFontOf(const QFont& font, const QColor& colour, const ProfileFont& old) {
  ProfileFont f = old;
  f.name = font.family();
  if (font.pointSize() > 0) f.size = font.pointSize();
  f.color = ColourToWindows(colour);
  f.style = StyleBits(font);
  return f;
}

// A profile font section over `font`: the style bits that are set are added to the font's style;
// clear bits remove nothing.
QFont ApplyProfileFont(QFont font, const ProfileFont& f) {
  if (!f.name.isEmpty()) font.setFamily(f.name);
  if (f.size > 0) font.setPointSize(f.size);
  if (f.style & ProfileFont::kBold) font.setBold(true);
  if (f.style & ProfileFont::kItalic) font.setItalic(true);
  if (f.style & ProfileFont::kUnderline) font.setUnderline(true);
  if (f.style & ProfileFont::kStrikeOut) font.setStrikeOut(true);
  return font;
}

double RelativeLuminance(const QColor& colour) {
  auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// Playlist views draw their rows in the palette's text colour on its base colour.
void SetViewColours(TVxListView* view, const QColor& text, const QColor& base) {
  QPalette palette = view->palette();
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::Base, base);
  view->setPalette(palette);
}

}  // namespace

// --- menus and panels -------------------------------------------------------------------------

void TForm1::BuildProfileMenus(QMenu* file) {
  file->addSeparator();
  profileMenu_ = file->addMenu(QStringLiteral("Загрузить профиль"));
  profileMenu_->setObjectName(QStringLiteral("ProfileMenu"));
  profileMenu_->setEnabled(false);  // enabled once it lists a profile
  QAction* save = file->addAction(QStringLiteral("Сохранить профиль"));
  save->setObjectName(QStringLiteral("actSaveProfile"));
  connect(save, &QAction::triggered, this, [this] {
    if (frame_) frame_->SaveCurrentProfile();
  });
  QAction* saveAs = file->addAction(QStringLiteral("Сохранить профиль как..."));
  saveAs->setObjectName(QStringLiteral("actSaveProfileAs"));
  connect(saveAs, &QAction::triggered, this, [this] {
    if (frame_) frame_->SaveProfileAsCommand(this);
  });
}

void TForm1::ExitCommand() {
  // The frame sets the exit flag, so the close is not turned into a trip to the tray.
  if (frame_)
    frame_->ExitCommand();
  else
    close();
}

void TForm1::UpdateFramePanels() {
  const StatusTexts texts = frame_ ? frame_->Texts() : StatusTexts{};
  statusPriority_->setText(PriorityPanelText(texts, frame_ ? frame_->System().priority : kPriorityNormal));
}

bool TForm1::TransportButtonAllowed(const QToolButton* button) const {
  if (button == randomButton_) return shuffleAllowed_;
  if (button == repeatTrackButton_) return repeatAllowed_;
  if (button == breakButton_) return breakAllowed_;
  return true;
}

void TForm1::SetClockColour(const QColor& colour) {
  clockColour_ = colour;
  // The clock shows the operator's colour as it is. A colour too dark for the on-air box (black,
  // the colour a fresh profile gives) gets a light plate behind the digits, so the clock never
  // disappears into the box.
  const double contrast = (RelativeLuminance(colour) + 0.05) / (RelativeLuminance(kOnAirBackground) + 0.05);
  const QString plate = contrast < 3.0 ? QStringLiteral(" background: #e8eef4; border-radius: 3px; padding: 0 4px;") : QString();
  clockLabel_->setStyleSheet(
      QStringLiteral("color: %1; font-size: 15pt; font-weight: bold;%2").arg(colour.name(), plate));
}

// --- profiles ---------------------------------------------------------------------------------

void TForm1::GatherProfile(ProfileData& data, ProfileLiveState& live) {
  // Values the window shows but the operator cannot change here yet (output assignment, the
  // enabled buttons, seeking, cut silence, ...) stay as the profile set them.
  if (TFileBrowserPanel* browser = editing_->FileBrowser(); browser && !browser->Folder().isEmpty())
    data.explorerPath = browser->Folder();

  // "Font" from the active view (at exit always Main: the frame makes it active first).
  const TVxListView* view = ActiveView();
  data.font = ProfileFontOf(view->font(), view->palette().color(QPalette::Text), data.font);
  // "NotesFont", "HotKeys" and "NotesReadTag".
  const TNotesFrm* notes = hotKeys_->Notes();
  data.notesFont = ProfileFontOf(notes->MemoFont(), notes->MemoColour(), data.notesFont);
  data.hotKeys = hotKeys_->Table().ToValues();
  data.notesReadTag = notes->DontReadAction()->isChecked();

  // The gain shown beside the slider is the negated position; while muted the frame saves the
  // gain from before muting.
  data.compressorGain = -sequencer_->GainPosition();
  if (sequencer_->Muted()) live.gainBeforeMute = -sequencer_->GainForProfile();

  data.crossfade = sequencer_->Crossfade();
  data.crossfadeLastPreset = CrossfadePresetName();

  // [Equalizer] and the effect sections.
  const SoundSettings& sound = sound_->Settings();
  data.equalizerSettings = BytesOfGains(sound.gains);
  data.equalizerOn = sound.equalizerOn;
  data.equalizerLastPreset = sound.equalizerPreset;
  data.equalizerAuto = sound.equalizerAuto;
  auto gather = [](ProfileEffect& effect, const auto& setting) {
    effect.settings = BytesOfRecord(setting.parameters);
    effect.on = setting.on;
    effect.lastPreset = setting.lastPreset;
  };
  gather(data.reverb, sound.reverb);
  gather(data.echo, sound.echo);
  gather(data.distortion, sound.distortion);
  gather(data.autoAmp, sound.autoAmp);
  gather(data.echo2, sound.echo2);
  data.visualization = spectrumView_->Visualization();
  data.rearVolume = rearVolume_;

  const QuietDetectionSettings& quiet = editing_->Detector().Settings();
  data.quietOn = quiet.on;
  data.quietInterval = quiet.interval;
  data.quietAction = quiet.action;
  data.quietList = quiet.list;

  data.columns = CurrentColumnWidths();

  const SequencerSettings& settings = sequencer_->Settings();
  data.playlistCenter = settings.centreList;
  data.report = editing_->ReportOn();
  data.crossfadeOptions = crossfadeOptions_;
  data.timeShowType = settings.timeShowType;
  data.break1 = sequencer_->BreakOnlyOne();
  data.autoupdateTag = settings.followPlayingRow;
  // The control stops at 999; a profile's 1000 is kept while the control still shows it.
  if (volumeBar_->Position() != std::min(data.volume, 999)) data.volume = volumeBar_->Position();
  data.allowSort = editing_->Editor().AllowSort();
  data.colorPlback = ColourToWindows(mainView_->palette().color(QPalette::Base));
  data.showSecondTimeLabel = settings.showSecondTimeLabel;
  data.clockFontColor = ColourToWindows(clockColour_);

  // The normal size; a maximised window is written as maximised by the frame.
  automation_->GatherProfile(data);
  plugins_->GatherProfile(data);
  encoder_->GatherProfile(data);

  live.windowMaximised = isMaximized();
  const QRect normal = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
  if (!live.windowMaximised && normal.isValid()) {
    data.formWidth = normal.width();
    data.formHeight = normal.height();
  }
}

void TForm1::ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info) {
  // "Explorer": the folder or its parent; none leaves the panel as it is.
  if (TFileBrowserPanel* browser = editing_->FileBrowser(); browser && info.explorerFolder)
    browser->SetFolder(*info.explorerFolder);

  // "Font" to the main view and a copy to the second. Style bits that are set are added to the
  // font's style; clear bits remove nothing.
  const QFont font = ApplyProfileFont(mainView_->font(), data.font);
  mainView_->setFont(font);
  tempView_->setFont(font);

  // "Compressor": the gain slider and its handler. A Mute that is down stays down, over the
  // profile's gain.
  const int gain = std::clamp(-data.compressorGain, -PlaybackSequencer::kGainLimit, PlaybackSequencer::kGainLimit);
  const bool muted = sequencer_->Muted();
  if (muted) muteButton_->setChecked(false);
  SetGainPosition(gain);
  if (muted) muteButton_->setChecked(true);

  // "NotesFont" to the notepad.
  TNotesFrm* notes = hotKeys_->Notes();
  notes->SetMemoFont(ApplyProfileFont(notes->MemoFont(), data.notesFont), ColourFromWindows(data.notesFont.color));

  ApplyCrossfadeTable(data.crossfade, data.crossfadeLastPreset);

  // The equalizer and the effects: a value that is missing or unreadable keeps the current one.
  SoundSettings sound = sound_->Settings();
  if (!data.equalizerSettings.isEmpty()) GainsFromBytes(data.equalizerSettings, sound.gains);
  sound.equalizerOn = data.equalizerOn;
  sound.equalizerPreset = data.equalizerLastPreset;
  sound.equalizerAuto = data.equalizerAuto;
  auto apply = [](const ProfileEffect& effect, auto& setting) {
    if (!effect.settings.isEmpty()) RecordFromBytes(effect.settings, setting.parameters);
    setting.on = effect.on;
    setting.lastPreset = effect.lastPreset;
  };
  apply(data.reverb, sound.reverb);
  apply(data.echo, sound.echo);
  apply(data.distortion, sound.distortion);
  apply(data.autoAmp, sound.autoAmp);
  apply(data.echo2, sound.echo2);
  sound_->ApplySettings(sound);
  // The microphone line, the line input's speakers, the spectrum switch.
  SetMicrophoneLine(MixerLine{data.recDestination, data.recControl});
  soundTab_->CheckMicrophoneLine();
  if (LineInputSource* lineInput = TheLineInput()) lineInput->SetSpeakerFlags(data.mainOutput);
  spectrumView_->SetVisualization(data.visualization);
  rearVolume_ = std::clamp(data.rearVolume, 0, 100);
  secondaryOutput_ = data.secondaryOutput;
  soundTab_->ShowSettings();
  if (effectsWindow_) effectsWindow_->ShowSettings();

  ApplyColumnWidths(data.columns);
  hotKeys_->Table() = HotKeyTable(data.hotKeys);

  ApplyProfileOptions(data);

  // The window: maximised over its normal size, or the normal size centred on the work area.
  setWindowState(windowState() & ~Qt::WindowMaximized);
  setGeometry(info.placement.normalGeometry);
  if (info.placement.maximised) setWindowState(windowState() | Qt::WindowMaximized);

  SetClockColour(ColourFromWindows(data.clockFontColor));
  UpdateTimeLabels();
  // "Jingles", and "TimeTable": the schedule box with its handler, then the schedule file.
  automation_->ApplyProfile(data, info);
  plugins_->ApplyProfile(data);
  encoder_->ApplyProfile(data);
}

// The values of the profile that the settings dialog also changes, applied at once.
void TForm1::ApplyProfileOptions(const ProfileData& data) {
  // The font colour and "Color_PLBACK" to both views; Main's playing row keeps the font colour.
  const QColor text = ColourFromWindows(data.font.color);
  const QColor base = ColourFromWindows(data.colorPlback);
  SetViewColours(mainView_, text, base);
  SetViewColours(tempView_, text, base);
  main_.SetPlayingColour(text);

  QuietDetectionSettings quiet;
  quiet.on = data.quietOn;
  quiet.interval = data.quietInterval;
  quiet.action = data.quietAction;
  quiet.list = data.quietList;
  editing_->SetQuietDetection(quiet);

  // "Options", each to its control or setting.
  SequencerSettings& settings = sequencer_->Settings();
  centreAction_->setChecked(data.playlistCenter);
  settings.centreList = data.playlistCenter;
  editing_->SetReportOn(data.report);
  ApplyCrossfadeOptions(data.crossfadeOptions);
  settings.timeShowType = data.timeShowType;
  hotKeys_->Notes()->DontReadAction()->setChecked(data.notesReadTag);  // turning it on saves the memo first
  breakOnlyOneAction_->setChecked(data.break1);
  sequencer_->SetBreakOnlyOne(data.break1);
  settings.followPlayingRow = data.autoupdateTag;
  SetMasterVolumePosition(std::clamp(data.volume, 0, 999));
  settings.muteLevel = data.muteLevel;
  editing_->Editor().SetAllowSort(data.allowSort);
  sequencer_->Deck(0).SetSpeakerFlags(data.mainOutput);
  sequencer_->Deck(1).SetSpeakerFlags(data.mainOutput);
  settings.seekAllowed = data.canChangeTrackPos;
  shuffleAllowed_ = data.btnShuffle;
  repeatAllowed_ = data.btnRepeat;
  breakAllowed_ = data.btnBreak;
  for (QToolButton* b : {randomButton_, repeatTrackButton_, breakButton_})
    b->setEnabled(!BlockOverlayShown() && TransportButtonAllowed(b));
  volumeBar_->setVisible(data.ctrVolume);
  volumeCaption_->setVisible(data.ctrVolume);
  settings.showSecondTimeLabel = data.showSecondTimeLabel;
  secondTimeLabel_->setVisible(data.showSecondTimeLabel);

  sequencer_->SetCutSilence(data.cutSilence);
  soundTab_->SetSilenceShown(data.cutSilence);
  secondaryOutput_ = data.secondaryOutput;
  if (LineInputSource* lineInput = TheLineInput()) lineInput->SetSpeakerFlags(data.mainOutput);
}

QRect TForm1::DesktopWorkArea() const {
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  return shown ? shown->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The hidden search database comes with its own part of the player.
void TForm1::SaveSchedule(const QString& scheduleFile) { automation_->SaveSchedule(scheduleFile); }

void TForm1::RestartSearchDatabase(const QString& databaseFile) {
  if (frame_) frame_->SearchDatabase().Start(databaseFile);
}

void TForm1::AddGeneratorItem(QMenu* list) {
  QAction* generate = list->addAction(QStringLiteral("Создать..."));
  generate->setObjectName(QStringLiteral("StartGeneratorAction"));
  generate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(generate, &QAction::triggered, this, [this] {
    if (frame_) frame_->StartGenerator();
  });
  list->addSeparator();
}

void TForm1::BuildDatabaseMenu(QMenu* menu) {
  QAction* start = menu->addAction(QStringLiteral("Запустить"));
  start->setObjectName(QStringLiteral("StartDatabaseAction"));
  start->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  connect(start, &QAction::triggered, this, [this] {
    if (frame_) frame_->StartDatabaseProgram();
  });
}

void TForm1::ConnectFindTab() {
  if (frame_) {
    findTab_->SetClient(&frame_->SearchDatabase());
  }
  connect(findTab_, &TFindTab::rowsChosen, this, [this](const QList<TVirtualItem>& rows) {
    PlaylistModel& list = ActiveList();
    list.InsertRows(list.Count(), rows);
    Renumber(list);
  });
}

int64_t TForm1::HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) {
  (void)lParam;
  if (message != UM_LOAD_TEMP_LIST) return 0;
  PlaylistModel& list = ActiveList();
  const int32_t onAir = sequencer_->Current().state;
  const int added = LoadTempList(list, wParam, ProgramFolder());
  if (added < 0) return 0;
  // The generator's list replaces Main under the track on air.
  if (wParam == kTempListStack && &list == &main_ && added > 0) FollowTrackOnAir(main_, onAir);
  Renumber(list);
  return 1;
}

void TForm1::ShowProfileMenu(const QList<ProfileMenuItem>& items) {
  for (QAction* action : profileMenu_->actions()) {
    profileMenu_->removeAction(action);
    action->deleteLater();  // it may be the item being triggered
  }
  for (const ProfileMenuItem& item : items) {
    QString caption = item.caption;
    QAction* action = profileMenu_->addAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")));
    const QString path = item.path;
    connect(action, &QAction::triggered, this, [this, path] {
      if (frame_) frame_->LoadProfile(path);
    });
  }
  profileMenu_->setEnabled(!items.isEmpty());
}

QStringList TForm1::RecentPlaylists() const { return editing_->Editor().Recent().Paths(); }

void TForm1::ApplyRecentPlaylists(const QStringList& paths) { editing_->Editor().SetRecentPaths(paths); }

// --- playlists and playback -------------------------------------------------------------------

bool TForm1::WriteActivePlaylist(const QString& m3uPath, QString* error) {
  return SavePlaylist(ActiveList(), m3uPath, error);
}

void TForm1::RestoreMainPlaylist(const QString& m3uPath) {
  bool opened = false;
  const QList<TVirtualItem> rows = ReadPlaylistRows(m3uPath, kImagePlain, &opened);
  if (!opened) return;  // an unreadable companion playlist leaves Main empty, as a fresh start
  main_.Clear();
  main_.InsertRows(0, rows);
  // The rows come back, not the file: Main stays "noname", so a save asks where to write.
  editing_->Editor().Renumber(main_);
}

void TForm1::AppendFileAndPlay(const QString& path) {
  const QString file = QFileInfo(path).absoluteFilePath();
  main_.AppendRow(MakeFileRow(file, ReadTrackInfoQuietly(file), kImagePlain));
  editing_->Editor().Renumber(main_);
  main_.SelectOnly(main_.Count() - 1);
  sequencer_->Play();
}

void TForm1::OpenPlaylist(const QString& path) { editing_->Editor().OpenPlaylistFile(path); }

void TForm1::SelectFirstRowAndPlay() {
  if (main_.IsEmpty()) return;
  main_.SelectOnly(0);
  sequencer_->Play();
}

void TForm1::MakeMainPlaylistActive() { playlistTabs_->setCurrentIndex(0); }

void TForm1::StopPlaybackNow() {
  // No fade: the first deck, the second, then the output of the device.
  sequencer_->StopDecks();
  audio::DeviceStop();
}

// --- the window -------------------------------------------------------------------------------

void TForm1::BringToFront() {
  // The tray icon's left click: restored (keeping a maximised state) and in front.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

// With a tray icon the window hides there; without one it goes to the task bar.
void TForm1::MinimiseToTray() {
  if (tray_ && tray_->Shown())
    hide();
  else
    showMinimized();
}

void TForm1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && tray_ && tray_->Shown())
    QTimer::singleShot(0, this, [this] {
      if (windowState() & Qt::WindowMinimized) hide();
    });
}

void TForm1::PrepareToClose() {
  mainTimer_.stop();
  editing_->Detector().Finish();  // the detector's last count of failed attempts
  hotKeys_->SaveNotes();  // the notepad's text is not lost with the window
  debugWindow_->close();
  automation_->Shutdown();
  // A long editing command (adding a folder, copying, recalculating) that lets events run ends
  // at its next step: the editing commands poll the progress window of the editing wiring.
  editing_->Progress().Cancel();
}

void TForm1::CloseMainWindow() { close(); }

void TForm1::OnDefaultProfileLoaded() {
  // The caption of first show: product and version, then the active list's file.
  editing_->Editor().SetProgramCaption(ProductCaption());
  editing_->TitleChanged(editing_->Editor().Title());
  editing_->Editor().Renumber(main_);
  UpdateFramePanels();
  // The language's texts come after the default profile; the caption and panels are refreshed.
  language_->ApplyPlayerTexts();
}

void TForm1::OnFirstShowDone() { update(); }
