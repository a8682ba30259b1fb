#pragma once
// TForm1: the player's main window as far as the playlist and the sequencer go: the " Main " and
// " Temp " lists, the transport buttons and toggles, the on-air text, the two time labels, the
// position bar, master volume, gain and Mute, the clock, the status line under the playlist, the
// log list, the block overlay, the Crossfade tab, the "Silence:" read-out and the debug window.
// The window wires controls to PlaylistModel and PlaybackSequencer, which hold the logic. In the
// player program it carries out the application frame's requests (PlayerFrameHost: profiles,
// command-line verbs, closing); the frame owns those rules.
// UI thread only.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "player/frame/player_frame_host.h"
#include "player/playback/crossfade_table.h"
#include "player/playback/playback_profile.h"
#include "player/playback/playlist_model.h"
#include "player/playback/sequencer.h"

class PlayerFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;
class PrelistenMonitor;
class SoundControls;
class TRearPlay;
class TAdditionalFxWindow;
class TAutomationWiring;
class TCrossfadePage;
class TSoundTab;
class TSpectrumView;
class TDebugWindow;
class TEditingWiring;
class TFindTab;
class TPluginsWiring;
class TEncoderWiring;
class THotKeysWiring;
class TLanguageWiring;
class TSettingsWiring;
class PlayerTrayIcon;
class TAirWiring;
class TRemoteWiring;
class TVxListView;
class TVxTrack;

class TForm1 : public QMainWindow, public SequencerHooks, public PlayerFrameHost {
  Q_OBJECT
 public:
  struct Options {
    bool startTimers = true;  // tests tick the timers themselves
  };
  // Creates the decks and initialises the main output (LoadAudioSettings first, as the window's
  // creation does), reads the fade sign from player.ini.
  explicit TForm1(QWidget* parent = nullptr) : TForm1(Options{}, parent) {}
  TForm1(const Options& options, QWidget* parent = nullptr) : TForm1(nullptr, options, parent) {}
  // The player program's window: `frame` has read the audio settings already; "Выход", the
  // profile commands and the status line go through it.
  explicit TForm1(PlayerFrame& frame, QWidget* parent = nullptr) : TForm1(&frame, Options{}, parent) {}
  TForm1(PlayerFrame& frame, const Options& options, QWidget* parent = nullptr) : TForm1(&frame, options, parent) {}
  ~TForm1() override;

  PlaylistModel& MainList() { return main_; }
  PlaylistModel& TempList() { return temp_; }
  PlaylistModel& ActiveList();
  bool MainIsActive() const;
  PlaybackSequencer& Sequencer() { return *sequencer_; }
  TVxListView* MainView() const { return mainView_; }
  TVxListView* TempView() const { return tempView_; }
  TVxListView* ActiveView() const;
  TCrossfadePage* CrossfadePage() const { return crossfadePage_; }
  TDebugWindow* DebugWindow() const { return debugWindow_; }
  TVxTrack* PositionBar() const { return positionBar_; }
  QTabWidget* PlaylistTabs() const { return playlistTabs_; }
  // Playlist editing and files, the file browser and tag pages, the silence detector and the
  // daily report.
  TEditingWiring& Editing() { return *editing_; }
  TAirWiring& Air() { return *air_; }
  // Hot keys, the "Hot keys" dialog, Alt+click pre-listen and the notepad.
  THotKeysWiring& HotKeys() { return *hotKeys_; }
  // The language texts, the language dialog and the help menu.
  TLanguageWiring& Language() { return *language_; }
  // "Настройки..." and the "Preferences" dialog.
  TSettingsWiring& Settings() { return *settings_; }
  // "Настройки" of the menu bar (the hot keys and the preferences put their items there).
  QMenu* SettingsMenu() const { return settingsMenu_; }
  // The tray icon of the player program (none for a window without the frame).
  PlayerTrayIcon* Tray() const { return tray_.get(); }
  // The requests of `valmora player` (given to the frame when there is one).
  TRemoteWiring& Remote() { return *remote_; }
  // The DSP plug-ins of deck A and their dialog.
  TPluginsWiring& Plugins() { return *plugins_; }
  // "Encoder..." and "Конвертировать" (conversion with external encoders).
  TEncoderWiring& Encoder() { return *encoder_; }

  // --- rows ---------------------------------------------------------------------------------
  // A row from a file (or "line.in") at the insertion index of `list` (-1: appended).
  void AddFile(PlaylistModel& list, const QString& path, int insertAt = -1, int32_t image = kImagePlain);
  // Dropped or chosen paths: folders are scanned, supported files and "line.in" added, ".m3u"
  // files become playlist rows, anything else is skipped; then the list is renumbered.
  void AddPaths(PlaylistModel& list, const QStringList& paths, int insertAt = -1);
  // "Добавить файл...": the file dialog, then AddPaths at the end of the active list.
  void AddFileDialog();
  // Renumbers a list and, for the active one, shows its summary line.
  void Renumber(PlaylistModel& list);
  QString SummaryText() const;

  // --- crossfade settings (the profile code calls these) --------------------------------------
  // Identifiers and colours to both lists, amplifications to the sequencer.
  void ApplyCrossfadeOptions(const CrossfadeOptions& options);
  CrossfadeOptions CurrentCrossfadeOptions() const { return crossfadeOptions_; }
  // The profile's table and preset name, applied to the controls as a preset choice is (entries
  // 1..3 reach the table; the whole table is what the profile saves: Sequencer().Crossfade()).
  void ApplyCrossfadeTable(const CrossfadeTable& table, const QString& presetName);
  QString CrossfadePresetName() const;
  // The Crossfade tab's preset actions.
  void ChooseCrossfadePreset(const QString& name);
  void SaveCrossfadePreset();
  void DeleteCrossfadePreset();
  void FillCrossfadePresets();
  void SetFadeSign(const QString& sign);
  // Column widths of the two lists for the profile (a hidden column is 0).
  ColumnWidths CurrentColumnWidths() const;
  void ApplyColumnWidths(const ColumnWidths& widths);

  // The equalizer, tone and effects of both main decks, the Sound tab and "Additional FX".
  SoundControls& Sound() { return *sound_; }
  TSoundTab* SoundTab() const { return soundTab_; }
  void ShowEffectsWindow();
  TAdditionalFxWindow* EffectsWindow() const;
  // Pre-listen: the "Monitor" window on a row's file ("Подслушка", a double click in Temp,
  // Alt+click). Refused while one is open; false when nothing was opened.
  bool OpenMonitor(PlaylistModel& list, int row);
  bool OpenMonitorOnSelection();
  TRearPlay* MonitorWindow() const;
  PrelistenMonitor& Monitor() { return *monitor_; }

  // --- actions ------------------------------------------------------------------------------
  void ToggleDebugWindow();
  void ToggleBlockOverlay();
  // Hot-key slot 12: Alt+B shows or hides the block overlay only while it is on.
  void SetBlockHotKeyEnabled(bool on);
  void SetBlockOverlayShown(bool shown);
  bool BlockOverlayShown() const;
  void SetMasterVolumePosition(int position);
  void SetGainPosition(int position);

  // --- PlayerFrameHost (main_window_frame.cpp) -----------------------------------------------
  void GatherProfile(ProfileData& data, ProfileLiveState& live) override;
  void ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info) override;
  // The part of ApplyProfile that the settings dialog's "ОК" repeats: the playlist colours, the
  // silence detector, the "Options" keys (report, sorting, identifiers, volume, speakers, the
  // enabled buttons, seeking, the volume slider), silence cutting.
  void ApplyProfileOptions(const ProfileData& data);
  QRect DesktopWorkArea() const override;
  void SaveSchedule(const QString& scheduleFile) override;
  void RestartSearchDatabase(const QString& databaseFile) override;
  void ShowProfileMenu(const QList<ProfileMenuItem>& items) override;
  QStringList RecentPlaylists() const override;
  void ApplyRecentPlaylists(const QStringList& paths) override;
  bool WriteActivePlaylist(const QString& m3uPath, QString* error) override;
  void RestoreMainPlaylist(const QString& m3uPath) override;
  void AppendFileAndPlay(const QString& path) override;
  void OpenPlaylist(const QString& path) override;
  void SelectFirstRowAndPlay() override;
  void MakeMainPlaylistActive() override;
  void StopPlaybackNow() override;
  void BringToFront() override;
  void MinimiseToTray() override;
  void PrepareToClose() override;
  void CloseMainWindow() override;
  void OnDefaultProfileLoaded() override;
  void OnFirstShowDone() override;
  // UM_LOAD_TEMP_LIST (the database's and the generator's temporary playlists).
  int64_t HandleWindowMessage(uint32_t message, int64_t wParam, int64_t lParam) override;
  TFindTab* FindTab() const { return findTab_; }
  // The schedule and the jingles (menu, toolbar, windows, the Schedule tab).
  TAutomationWiring& Automation() { return *automation_; }
  // PlayJingl (slot 0..9): a jingle window for the slot's file; nothing for an empty slot.
  void PlayJingl(int slot);
  // "Загрузить профиль" (its items load the profiles), for tests.
  QMenu* ProfileMenu() const { return profileMenu_; }

  // --- timers (public so that tests tick them in simulated time) -----------------------------
  void maintimerTimer();
  void clocktimerTimer();
  void levelTimerTimer();  // the level meters (30 ms)
  void vistimerTimer();    // the spectrum ("VisUpdateDelay")
  TSpectrumView* SpectrumView() const { return spectrumView_; }

  // --- SequencerHooks -----------------------------------------------------------------------
  bool ReportOn() override;
  void WriteReport(const QString& text) override;
  void OnAirTextChanged(const QString& text) override;
  void Event(SequencerEvent event, int row, const QString& text) override;
  void SummaryChanged() override;
  void RenumberMain() override;
  void CenterOn(int index) override;
  void TrackMarkers(int startPerMille, int endPerMille, const QString& silenceText) override;
  void BreakReleased() override;
  void ProcessPendingEvents() override;
  void ChooseEqualizerByGenre(const QString& path) override;
  void ApplyEffects(TAudioEngine& current, TAudioEngine& other) override;
  void MovePlugin(TAudioEngine& current) override;
  void AdjustRateRange(int sampleRate) override;
  void ShowDescription(int row) override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Minimised with a tray icon, the window hides there (no task-bar button).
  void changeEvent(QEvent* event) override;

 private:
  TForm1(PlayerFrame* frame, const Options& options, QWidget* parent);
  friend class TEditingWiring;
  friend class THotKeysWiring;
  friend class TLanguageWiring;
  friend class TSettingsWiring;
  void BuildMenus();
  QWidget* BuildPlaylistPanel();
  QWidget* BuildPlayerPanel();
  TVxListView* BuildListView(PlaylistModel& model, bool main);
  void ConnectTransport();
  void ActiveListChanged();
  void UpdateToggleButtons();
  void UpdateTimeLabels();
  void PlaylistContextMenu(TVxListView* view, const QPoint& pos);
  void CrossfadeControlsChanged();
  void PlaceBlockOverlay();
  // main_window_frame.cpp: the profile menu commands in the File menu, the status panels that
  // come from the frame, the buttons a profile may disable.
  void BuildProfileMenus(QMenu* file);
  // main_window_frame.cpp: "Музыкальная база" and the find tab over the frame's search database.
  void BuildDatabaseMenu(QMenu* menu);
  // "Создать..." (Ctrl+G) of the "Плейлист" menu: the playlist generator through the frame.
  void AddGeneratorItem(QMenu* list);
  void ConnectFindTab();
  void UpdateFramePanels();
  void ExitCommand();
  bool TransportButtonAllowed(const QToolButton* button) const;
  void SetClockColour(const QColor& colour);

  PlayerFrame* frame_ = nullptr;  // none in tests of the window alone
  PlaylistModel main_{PlaylistModel::Kind::Main};
  PlaylistModel temp_{PlaylistModel::Kind::Temp};
  std::unique_ptr<PlaybackSequencer> sequencer_;
  std::unique_ptr<TEditingWiring> editing_;
  std::unique_ptr<TAutomationWiring> automation_;
  std::unique_ptr<SoundControls> sound_;
  TSoundTab* soundTab_ = nullptr;
  QPointer<TAdditionalFxWindow> effectsWindow_;
  std::unique_ptr<PrelistenMonitor> monitor_;
  QPointer<TRearPlay> monitorWindow_;
  QAction* preListenAction_ = nullptr;  // the playlist pop-up's "Подслушка"
  int rearVolume_ = 100;                 // RearVolume
  int secondaryOutput_ = 0x2000000;      // SecondaryOutput: 1 stereo split, else speaker flags
  std::unique_ptr<THotKeysWiring> hotKeys_;
  std::unique_ptr<TLanguageWiring> language_;
  std::unique_ptr<TSettingsWiring> settings_;
  QMenu* settingsMenu_ = nullptr;
  std::unique_ptr<PlayerTrayIcon> tray_;
  std::unique_ptr<TRemoteWiring> remote_;  // `valmora player` requests
  std::unique_ptr<TPluginsWiring> plugins_;
  std::unique_ptr<TEncoderWiring> encoder_;
  std::unique_ptr<TAirWiring> air_;  // streams, air-check recording, now playing
  CrossfadePresets presets_;
  CrossfadeOptions crossfadeOptions_;
  QElapsedTimer sinceStart_;
  QTimer mainTimer_;
  QTimer clockTimer_;
  QTimer levelTimer_;
  QTimer visTimer_;
  bool startTimers_ = true;
  TSpectrumView* spectrumView_ = nullptr;
  bool firstMainTick_ = true;
  int64_t lastCpuNs_ = -1;
  int64_t lastWallNs_ = -1;

  QTabWidget* playlistTabs_ = nullptr;
  TVxListView* mainView_ = nullptr;
  TVxListView* tempView_ = nullptr;
  QLabel* summaryLabel_ = nullptr;
  QLabel* volumesLabel_ = nullptr;
  QLabel* onAirLabel_ = nullptr;
  QLabel* clockLabel_ = nullptr;
  QLabel* firstTimeLabel_ = nullptr;
  QLabel* secondTimeLabel_ = nullptr;
  TVxTrack* positionBar_ = nullptr;
  TVxTrack* volumeBar_ = nullptr;
  QSlider* gainSlider_ = nullptr;
  QLabel* gainLabel_ = nullptr;
  QPushButton* muteButton_ = nullptr;
  QWidget* transportPanel_ = nullptr;
  QLabel* blockOverlay_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QToolButton* stopButton_ = nullptr;
  QToolButton* pauseButton_ = nullptr;
  QToolButton* nextButton_ = nullptr;
  QToolButton* previousButton_ = nullptr;
  QToolButton* back5Button_ = nullptr;
  QToolButton* forward5Button_ = nullptr;
  QToolButton* repeatTrackButton_ = nullptr;
  QToolButton* breakButton_ = nullptr;
  QToolButton* randomButton_ = nullptr;
  QToolButton* repeatPlaylistButton_ = nullptr;
  QAction* breakOnlyOneAction_ = nullptr;
  QAction* playNextAction_ = nullptr;
  QAction* centreAction_ = nullptr;
  QListWidget* logList_ = nullptr;
  QLabel* silenceLabel_ = nullptr;
  QLabel* statusVolume_ = nullptr;
  QLabel* statusCpu_ = nullptr;
  QLabel* statusMemory_ = nullptr;
  QLabel* statusPriority_ = nullptr;
  QMenu* profileMenu_ = nullptr;
  QLabel* volumeCaption_ = nullptr;
  bool shuffleAllowed_ = true;  // "btnShuffle", "btnRepeat", "btnBreak" of the profile
  bool repeatAllowed_ = true;
  bool breakAllowed_ = true;
  TCrossfadePage* crossfadePage_ = nullptr;
  TFindTab* findTab_ = nullptr;
  TDebugWindow* debugWindow_ = nullptr;
  QColor clockColour_;
};
