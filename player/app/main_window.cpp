/*
 * Builds the player's main window and joins its widgets to the playback sequencer, the sound
 * controls and the feature objects for editing, hot keys, automation, plug-ins, encoder and remote
 * control. User actions go from the widgets through lambdas and slots into the sequencer, which
 * holds the playback state. That state comes back through the hook methods near the end and
 * through timers that read it again and again. The constructor's order matters: the sequencer and
 * feature objects come first, then the menus and panels that call them, then the connections, then
 * the starting values. The Main and Temp lists share one set of menus and labels, and the current
 * tab decides which of them these act on.
 */
#include "player/app/main_window.h"

#include <QApplication>
#include <QColorDialog>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

#include "common/audio/audio_device.h"
#include "common/engine/audio_engine.h"
#include "common/engine/deck_sound.h"
#include "common/engine/line_in.h"
#include "common/platform/program_folder.h"
#include "common/platform/report.h"
#include "common/settings/ini_file.h"
#include "common/util/utilities.h"
#include "player/app/air_wiring.h"
#include "player/app/automation_wiring.h"
#include "player/app/plugins_wiring.h"
#include "player/app/encoder_wiring.h"
#include "player/frame/player_settings.h"
#include "player/app/jingles_wiring.h"
#include "player/app/schedule_tab.h"
#include "player/app/crossfade_page.h"
#include "player/app/debug_window.h"
#include "player/app/editing_wiring.h"
#include "player/app/effects_window.h"
#include "player/app/find_tab.h"
#include "player/app/level_views.h"
#include "player/app/monitor_window.h"
#include "ui/labelled_slider.h"
#include "player/app/sound_tab.h"
#include "player/app/hot_keys_wiring.h"
#include "player/app/language_wiring.h"
#include "player/app/settings_wiring.h"
#include "player/frame/tray_icon.h"
#include "player/app/notepad_window.h"
#include "player/app/remote_wiring.h"
#include "player/frame/player_frame.h"
#include "player/frame/status_line.h"
#include "player/playback/row_factory.h"
#include "player/sound/prelisten_monitor.h"
#include "player/sound/sound_controls.h"
#include "ui/vx_list_view.h"
#include "ui/vx_track.h"

namespace {


// A label that reports mouse presses (time labels, clock, on-air text).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // May stay empty, in which case a press only gets the normal label handling.
  std::function<void(Qt::MouseButton)> onClick;

 protected:
  // The callback runs before QLabel's own handling. A callback that opens a modal dialog, as the
  // clock's does, therefore holds back the base call until the dialog closes.
  void mousePressEvent(QMouseEvent* event) override {
    if (onClick) onClick(event->button());
    QLabel::mousePressEvent(event);
  }
};

// Draws a 14 x 14 row icon in code: a sheet with two text lines when page is true, otherwise a
// disc with two white clock hands. The outline is the fill made darker by a factor of 1.6, so a
// brightness of 230 becomes about 144.
QIcon RowIcon(const QColor& fill, bool page) {
  QPixmap pixmap(14, 14);
  // A new QPixmap has undefined contents, so it is cleared before anything is drawn around the
  // shape.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(fill.darker(160));
  p.setBrush(fill);
  if (page) {
    p.drawRect(QRectF(3.5, 1.5, 8, 11));
    p.drawLine(QPointF(5.5, 5), QPointF(9.5, 5));
    p.drawLine(QPointF(5.5, 8), QPointF(9.5, 8));
  } else {
    p.drawEllipse(QRectF(2, 2, 10, 10));
    p.setPen(QPen(Qt::white, 1.4));
    p.drawLine(QPointF(7, 7), QPointF(7, 3.8));
    p.drawLine(QPointF(7, 7), QPointF(9.4, 8.2));
  }
  return QIcon(pixmap);
}

// Every supported file below `folder`, subfolders at once where they are met, in the order the
// file system lists them.
void ScanFolder(const QString& folder, QStringList& files) {
  // Hidden and system entries are listed too. NoDotAndDotDot is essential, because "." and ".."
  // would send the recursion back into the same folder or up to its parent.
  const QFileInfoList entries = QDir(folder).entryInfoList(
      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QFileInfo& entry : entries) {
    // Linked folders are not entered, so a link that points back up the tree cannot make the
    // recursion endless. A link to a file still passes the isFile test below, which looks at the
    // link's target.
    if (entry.isDir() && !entry.isSymLink()) {
      ScanFolder(entry.absoluteFilePath(), files);
    } else if (entry.isFile() && IsSupportedExtension(FileExtension(entry.fileName()).toLower())) {
      files << entry.absoluteFilePath();
    }
  }
}

// Reads a clock as a single nanosecond count. The seconds are widened to 64 bits before the
// multiplication so that it cannot overflow a 32-bit value, and a failed read gives 0 because the
// structure starts zeroed.
int64_t NowNs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// SP_CustomBase serves as "no icon given": the button then shows its text. With a real icon the
// text argument is dropped, which is why the transport buttons pass an empty one.
QToolButton* MakeButton(QWidget* parent, const QString& name, const QString& hint, const QString& text,
                        QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAutoRaise(false);
  if (icon != QStyle::SP_CustomBase) {
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  } else {
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  }
  b->setMinimumHeight(28);
  // Expanding in width lets the buttons of a row share the panel's width; the height stays fixed.
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

}  // namespace

// The frame may be null. The window then loads the audio settings and system.ini by itself, has no
// tray icon and registers no remote target, so code that uses frame_ or tray_ has to test it
// first.
TForm1::TForm1(PlayerFrame* frame, const Options& options, QWidget* parent) : QMainWindow(parent), frame_(frame) {
  setObjectName(QStringLiteral("Form1"));
  sinceStart_.start();
  // The audio settings are read before the decks are created (the frame has read them already).
  if (!frame_) LoadAudioSettings();
  // Both main decks carry the equalizer and the effect slots; "line.in" rows play the line input.
  DeckSound::Install();
  TVxLineIn::Install();
  // This comes before everything below that takes Deck(0), Deck(1) or Current(), since the
  // sequencer supplies the decks.
  sequencer_ = std::make_unique<PlaybackSequencer>(main_, this);
  sound_ = std::make_unique<SoundControls>(sequencer_->Deck(0), sequencer_->Deck(1));
  // The lambda asks for the current deck at the time of the call, so the sound controls follow the
  // sequencer from one deck to the other instead of keeping the deck of start-up.
  sound_->FollowOnAirDeck([this]() -> TAudioEngine& { return sequencer_->Current(); });
  monitor_ = std::make_unique<PrelistenMonitor>(sequencer_->Deck(0), sequencer_->Deck(1), ModuleAudioSettings().mainDev,
                                                ModuleAudioSettings().secondDev);
  // The pan slider is locked while the stereo split is on. soundTab_ does not exist yet at this
  // point; the lambda reads the member when it runs, so no split may be reported before
  // BuildPlayerPanel has made the tab.
  monitor_->onSplit = [this](bool splitting) { soundTab_->PanSlider()->setEnabled(!splitting); };
  const IniFile playerIni(ProgramFolder() + QStringLiteral("player.ini"));
  sequencer_->KindRule().fadeSign = ReadFadeSign(playerIni);
  // A missing Threshold entry counts as 50, and the setting is converted before it reaches the
  // sequencer.
  const float threshold = SilenceThresholdFromSetting(
      playerIni.ReadInteger(QStringLiteral("Options"), QStringLiteral("Threshold"), 50));
  sequencer_->InitDevices(ModuleAudioSettings().mainDev, true, threshold);
  // The pre-listen output is ready from the start; new streams stay on the main device.
  if (ModuleAudioSettings().secondDev != ModuleAudioSettings().mainDev) {
    audio::DeviceInit(ModuleAudioSettings().secondDev, 44100, audio::kDeviceSpeakers);
    audio::SetDevice(ModuleAudioSettings().mainDev);
  }
  // These objects receive the window while it still has no menus or panels. They may keep the
  // reference here, but work on the widgets has to wait for the Fill... calls and, for editing_
  // and hotKeys_, for Attach() further down.
  editing_ = std::make_unique<TEditingWiring>(*this);
  hotKeys_ = std::make_unique<THotKeysWiring>(*this);
  hotKeys_->SetRowMarksOn(playerIni.ReadBool(QStringLiteral("Options"), QStringLiteral("Comment"), false));
  automation_ = std::make_unique<TAutomationWiring>(*this, frame_);
  // DSP plug-ins, when "AllowWinampPlugins" was on at start-up.
  encoder_ = std::make_unique<TEncoderWiring>(*this);
  // The frame has already read the system options, so they are taken from it; system.ini is opened
  // here only when the window runs without a frame.
  plugins_ = std::make_unique<TPluginsWiring>(
      *this, frame_ ? frame_->System().allowWinampPlugins
                    : ReadSystemOptions(IniFile(ProgramFolder() + QStringLiteral("system.ini"))).allowWinampPlugins);
  language_ = std::make_unique<TLanguageWiring>(*this, frame_);
  settings_ = std::make_unique<TSettingsWiring>(*this, frame_);
  if (frame_)
    tray_ = std::make_unique<PlayerTrayIcon>(
        PlayerTrayIcon::Actions{[this] { BringToFront(); }, [this] { frame_->StartDatabaseProgram(); },
                                [this] { ExitCommand(); }},
        QSystemTrayIcon::isSystemTrayAvailable());
  // The digit keys fire the jingle slots; the jingle windows pass their keys on as the main
  // window's.
  hotKeys_->SetJingleHandler([this](int slot) { PlayJingl(slot); });
  // The hot key ends in OpenMonitor, like the pop-up menu item and a double-click in Temp, so the
  // same checks apply to all three.
  hotKeys_->SetPreListenHandler([this](PlaylistModel& list, int row) { OpenMonitor(list, row); });
  automation_->Jingles().SetWindowOpenedHandler([this](QWidget* w) { hotKeys_->ForwardKeysFrom(w); });

  setWindowTitle(QStringLiteral("Valmora - noname"));
  resize(799, 573);
  setAcceptDrops(true);
  // Needed before BuildMenus, which lets air_ add its items to the settings menu.
  air_ = std::make_unique<TAirWiring>(*this, *sequencer_, *this, ModuleAudioSettings().mainDev, options.startTimers);
  BuildMenus();
  // The jingle buttons sit at the right end of the menu bar, so they cost no height.
  auto* jingleBar = new QToolBar(QStringLiteral("Jingles"), this);
  jingleBar->setObjectName(QStringLiteral("JingleBar"));
  jingleBar->setIconSize(QSize(16, 16));
  jingleBar->setContentsMargins(0, 0, 0, 0);
  if (jingleBar->layout()) jingleBar->layout()->setSpacing(0);
  automation_->FillJinglesToolBar(jingleBar);
  // A menu bar has one widget per corner, so a second toolbar put at the top right would replace
  // this one.
  menuBar()->setCornerWidget(jingleBar, Qt::TopRightCorner);
  auto* central = new QWidget(this);
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 2);
  layout->setSpacing(6);
  // The stretch factors give extra width to the lists; the player panel keeps its fixed 340
  // pixels.
  layout->addWidget(BuildPlaylistPanel(), 1);
  layout->addWidget(BuildPlayerPanel(), 0);
  setCentralWidget(central);

  statusVolume_ = new QLabel(this);
  statusCpu_ = new QLabel(this);
  statusMemory_ = new QLabel(this);
  // An ordinary status bar widget can be covered by temporary messages such as an action's status
  // tip. The permanent ones added below stay visible at the right.
  statusBar()->addWidget(statusVolume_, 1);
  statusBar()->addPermanentWidget(statusCpu_);
  statusBar()->addPermanentWidget(statusMemory_);
  statusPriority_ = new QLabel(this);
  statusPriority_->setObjectName(QStringLiteral("PriorityPanel"));
  statusBar()->addPermanentWidget(statusPriority_);

  debugWindow_ = new TDebugWindow(*sequencer_, sinceStart_, this);
  // The widgets must exist and be connected before the starting values below are set, because some
  // of those values reach the sequencer through the widgets' signals.
  ConnectTransport();
  ApplyCrossfadeOptions(crossfadeOptions_);
  FillCrossfadePresets();
  // Starts at full volume: the mixer formula in SetMasterVolumePosition turns 999 into 65536.
  SetMasterVolumePosition(999);
  // The tab signal was connected after the tabs were added, so nothing has announced the first tab
  // yet and its state is set by hand.
  ActiveListChanged();
  UpdateTimeLabels();
  volumesLabel_->setText(sequencer_->StatusText());
  // Called directly so that the clock and the panels have text before the first second has passed.
  // It also stores the CPU and wall readings that the next tick measures its load against.
  clocktimerTimer();
  // Both objects attach only now, when the lists, panels and menus they work with have been built.
  editing_->Attach();
  hotKeys_->Attach();
  remote_ = std::make_unique<TRemoteWiring>(*this, frame_);
  // The frame gets a bare pointer while remote_ keeps the ownership. The destructor therefore
  // takes the pointer back before anything else.
  if (frame_) frame_->SetRemoteTarget(remote_.get());
  UpdateFramePanels();

  // The main timer runs 100 ms for its first tick, then 50 ms; the clock every second.
  mainTimer_.setInterval(100);
  connect(&mainTimer_, &QTimer::timeout, this, &TForm1::maintimerTimer);
  clockTimer_.setInterval(1000);
  connect(&clockTimer_, &QTimer::timeout, this, &TForm1::clocktimerTimer);
  // The level meters every 30 ms; the spectrum at "VisUpdateDelay", once the window is shown.
  levelTimer_.setInterval(30);
  connect(&levelTimer_, &QTimer::timeout, this, &TForm1::levelTimerTimer);
  visTimer_.setInterval(SpectrumInterval(playerIni.ReadInteger(QStringLiteral("Options"), QStringLiteral("VisUpdateDelay"), 20)));
  connect(&visTimer_, &QTimer::timeout, this, &TForm1::vistimerTimer);
  // Kept for later: showEvent starts the spectrum timer only when it is set, and the pre-listen
  // window receives it too.
  startTimers_ = options.startTimers;
  // With startTimers off the window is complete but its own timers stay idle, so meters, clock and
  // position do not move unless their slots are called directly.
  if (options.startTimers) {
    sequencer_->Deck(0).StartWatcherTimer();
    sequencer_->Deck(1).StartWatcherTimer();
    mainTimer_.start();
    clockTimer_.start();
    automation_->StartTimers();
    levelTimer_.start();
  }
}

TForm1::~TForm1() {
  // First of all the frame lets go of the remote target, which is destroyed together with this
  // window.
  if (frame_) frame_->SetRemoteTarget(nullptr);
  // The window's child widgets would be deleted by QObject only after the members are gone. The
  // effects window holds a reference to *sound_ and the pre-listen window one to *monitor_, so
  // both are deleted by hand while those objects still live.
  delete effectsWindow_;
  delete monitorWindow_;  // its deck goes before the main decks
  monitor_.reset();
  mainTimer_.stop();
  clockTimer_.stop();
  // The jingle windows go before the decks, their own decks freed without the main output.
  automation_.reset();
  plugins_.reset();  // off deck A before the decks go
  hotKeys_.reset();
  levelTimer_.stop();
  visTimer_.stop();
  editing_.reset();
  // The hooks are taken off before the decks stop. ReportOn and WriteReport use editing_, which
  // has just been released, so a hook raised during StopDecks would run into a null pointer.
  sequencer_->SetHooks(nullptr);
  sequencer_->StopDecks();
}

// --- building ---------------------------------------------------------------------------------

void TForm1::BuildMenus() {
  // The menus carry names so that the language file reaches them ("Form1.MenuItems").
  const auto menu = [this](const char* name, const QString& title) {
    // Menus appear in the order of these calls, so moving a call in BuildMenus moves the menu on
    // the bar.
    QMenu* m = menuBar()->addMenu(title);
    m->setObjectName(QString::fromLatin1(name));
    return m;
  };
  QMenu* file = menu("File1", QStringLiteral("Файл"));
  editing_->FillFileMenu(file);
  BuildProfileMenus(file);
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("Выход"));
  quit->setObjectName(QStringLiteral("Exit1"));
  connect(quit, &QAction::triggered, this, &TForm1::ExitCommand);
  editing_->FillEditMenu(menu("Edit1", QStringLiteral("Правка")));

  QMenu* list = menu("Playlist1", QStringLiteral("Плейлист"));
  AddGeneratorItem(list);
  playNextAction_ = list->addAction(QStringLiteral("Этот трек будет играть следующим"));
  playNextAction_->setObjectName(QStringLiteral("PlayNext1"));
  // Works on the selection at the moment of the click; ActiveListChanged hides the item while Temp
  // is shown.
  connect(playNextAction_, &QAction::triggered, this, [this] { sequencer_->MarkSelectedAsNext(); });
  centreAction_ = list->addAction(QStringLiteral("Центровка плейлиста"));
  centreAction_->setObjectName(QStringLiteral("PlaylistCenter1"));
  centreAction_->setCheckable(true);
  // Ticked before the connect below, so this first tick writes nothing to Settings().centreList.
  // The default of that setting has to agree with the tick shown here.
  centreAction_->setChecked(true);
  connect(centreAction_, &QAction::toggled, this, [this](bool on) { sequencer_->Settings().centreList = on; });
  hotKeys_->FillPlaylistMenu(list);
  // The playlist pop-up's "Подслушка", made once here (a child of the window, so that the
  // language file reaches it); the pop-up adds it at every opening.
  preListenAction_ = new QAction(QStringLiteral("Подслушка"), this);
  preListenAction_->setObjectName(QStringLiteral("PreListen"));
  preListenAction_->setToolTip(QStringLiteral("Вывести на дополнительный выход"));
  preListenAction_->setStatusTip(preListenAction_->toolTip());
  // Uses the focused row of whichever list is active when the item is chosen, so one action serves
  // both lists.
  connect(preListenAction_, &QAction::triggered, this, [this] { OpenMonitorOnSelection(); });

  BuildDatabaseMenu(menu("Database1", QStringLiteral("Музыкальная база")));
  automation_->FillJinglesMenu(menu("Jingles1", QStringLiteral("Джинглы")));

  QMenu* view = menu("View1", QStringLiteral("Вид"));
  QAction* debug = view->addAction(QStringLiteral("Debug window"));
  debug->setObjectName(QStringLiteral("DebugWindow1"));
  debug->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  connect(debug, &QAction::triggered, this, &TForm1::ToggleDebugWindow);
  QAction* block = view->addAction(QStringLiteral("Блокировка"));
  block->setObjectName(QStringLiteral("Block1"));
  block->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
  // The shortcut goes through ToggleBlockOverlay and so does nothing while the lock hot key is
  // switched off in the hot key table.
  connect(block, &QAction::triggered, this, &TForm1::ToggleBlockOverlay);
  language_->FillViewMenu(view);

  // Several objects add to this menu in turn, so the order of the calls is the order of its items.
  // The pointer is kept in a member because the menu is used again outside this method.
  settingsMenu_ = menu("Settings1", QStringLiteral("Настройки"));
  settings_->FillSettingsMenu(settingsMenu_);
  hotKeys_->FillSettingsMenu(settingsMenu_);
  plugins_->FillMenu(settingsMenu_);
  encoder_->FillSettingsMenu(settingsMenu_);
  air_->FillSettingsMenu(settingsMenu_);
  language_->FillHelpMenu(menu("Help1", QStringLiteral("Справка")));
}

// Makes the view for one list. The main flag chooses the object name, the column widths and what a
// double-click does: in Main it plays, in Temp it opens the pre-listen window.
TVxListView* TForm1::BuildListView(PlaylistModel& model, bool main) {
  auto* view = new TVxListView(this);
  view->setObjectName(main ? QStringLiteral("MainList") : QStringLiteral("TempList"));
  view->setModel(&model);
  // Must follow setModel, which gives the view a new selection model of its own. Replacing that
  // one makes the view and the PlaylistModel share a single selection.
  view->setSelectionModel(model.Selection());
  view->SetImages({{kImageBlockWaiting, RowIcon(QColor(230, 140, 30), false)},
                   {kImageBlockPlayed, RowIcon(QColor(150, 150, 150), false)},
                   {kImageDescription, RowIcon(QColor(90, 140, 220), true)}});
  // Temp's "Исполнитель" is narrow (rows made from files leave it empty) so that "Время" stays in
  // view at the window's default size.
  view->SetColumnWidths(main ? QList<int>{34, 0, 300, 50, 0} : QList<int>{34, 50, 300, 50, 0});
  view->SetDragInsideList(true);
  // The view only reports the target row of an internal drag. The rows are moved by the model, and
  // OnMyEndDrag then leads to the renumbering.
  view->SetMoveSelection([&model](int target) { return model.MoveSelection(target); });
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // Drag events arrive at the viewport and not at the view around it, so both the permission to
  // drop and the event filter are set there. eventFilter decides what happens to them.
  view->viewport()->setAcceptDrops(true);
  view->viewport()->installEventFilter(this);
  connect(view, &TVxListView::OnMyEndDrag, this, [this, &model] { Renumber(model); });
  connect(view, &TVxListView::ListClicked, this, [this, &model] {
    // A cheap test for numbers that are out of date: if the first row now reads "2" because the
    // row above it went away, the next click renumbers the list. IsEmpty is asked first because
    // Row(0) needs a row.
    if (!model.IsEmpty() && model.Row(0).Number() != QStringLiteral("1")) Renumber(model);
  });
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& pos) { PlaylistContextMenu(view, pos); });
  if (main) {
    // The signal's row is not used; the sequencer plays what the selection says.
    connect(view, &TVxListView::RowDoubleClicked, this, [this] { sequencer_->PlaySelected(); });
  }
  // A double-click on a Temp row sends it to the pre-listen output.
  if (!main) {
    connect(view, &TVxListView::RowDoubleClicked, this, [this, &model](int row) { OpenMonitor(model, row); });
  }
  return view;
}

// Builds the left side: spectrum, the two list tabs and the summary line. It must run before
// ActiveListChanged and the other methods that read the tabs or the summary label.
QWidget* TForm1::BuildPlaylistPanel() {
  auto* panel = new QWidget(this);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // The spectrum of the air, at the top of the window above the lists.
  spectrumView_ = new TSpectrumView(panel);
  spectrumView_->setFixedHeight(50);
  layout->addWidget(spectrumView_);
  playlistTabs_ = new QTabWidget(panel);
  playlistTabs_->setObjectName(QStringLiteral("PlaylistTabs"));
  playlistTabs_->setDocumentMode(true);
  mainView_ = BuildListView(main_, true);
  tempView_ = BuildListView(temp_, false);
  playlistTabs_->addTab(mainView_, QStringLiteral(" Main "));
  playlistTabs_->addTab(tempView_, QStringLiteral(" Temp "));
  // Connected only after both tabs are in. Adding the first tab makes it current and emits
  // currentChanged, and ActiveListChanged would then write to a summary label that does not exist
  // yet.
  connect(playlistTabs_, &QTabWidget::currentChanged, this, [this] { ActiveListChanged(); });
  layout->addWidget(playlistTabs_, 1);

  auto* status = new QFrame(panel);
  status->setFrameShape(QFrame::StyledPanel);
  auto* statusLayout = new QHBoxLayout(status);
  statusLayout->setContentsMargins(4, 1, 4, 1);
  summaryLabel_ = new QLabel(status);
  summaryLabel_->setObjectName(QStringLiteral("SummaryLabel"));
  volumesLabel_ = new QLabel(status);
  volumesLabel_->setObjectName(QStringLiteral("VolumesLabel"));
  volumesLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  statusLayout->addWidget(summaryLabel_, 1);
  statusLayout->addWidget(volumesLabel_);
  layout->addWidget(status);

  // Taken from the finished view, so Main's playing row has the list's normal text colour, while
  // Temp's row stands out in dark red.
  main_.SetPlayingColour(mainView_->palette().color(QPalette::Text));
  temp_.SetPlayingColour(QColor(160, 0, 0));
  return panel;
}

// Creates the right side without connecting the transport; ConnectTransport does that afterwards.
// The schedule, editing and sound pages come from automation_, editing_ and sound_, which
// therefore have to exist already.
QWidget* TForm1::BuildPlayerPanel() {
  auto* panel = new QWidget(this);
  panel->setFixedWidth(340);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);

  // On-air text and clock.
  auto* air = new QFrame(panel);
  air->setObjectName(QStringLiteral("OnAirFrame"));
  // The name selector limits the dark background to the frame itself; a plain rule would be
  // inherited by the labels inside it.
  air->setStyleSheet(QStringLiteral("#OnAirFrame { background: #1d2733; border-radius: 3px; }"));
  auto* airLayout = new QGridLayout(air);
  airLayout->setContentsMargins(8, 3, 8, 2);
  airLayout->setVerticalSpacing(0);
  auto* onAir = new ClickLabel(air);
  onAir->setObjectName(QStringLiteral("OnAirLabel"));
  onAir->setWordWrap(true);
  onAir->setMinimumHeight(36);
  onAir->setStyleSheet(QStringLiteral("color: #ffd34d; font-weight: bold; font-size: 12pt;"));
  onAir->onClick = [this](Qt::MouseButton b) {
    if (b == Qt::LeftButton) sequencer_->OnAirClicked();
  };
  onAirLabel_ = onAir;
  auto* clock = new ClickLabel(air);
  clock->setObjectName(QStringLiteral("ClockLabel"));
  clock->setAlignment(Qt::AlignRight | Qt::AlignTop);
  clock->onClick = [this](Qt::MouseButton b) {
    if (b != Qt::LeftButton) return;
    // The dialog is modal and returns an invalid colour when it is cancelled, in which case the
    // old colour stays.
    const QColor chosen = QColorDialog::getColor(clockColour_, this);
    if (!chosen.isValid()) return;
    SetClockColour(chosen);
  };
  clockLabel_ = clock;
  SetClockColour(QColor(0xe8, 0xee, 0xf4));
  // The on-air text spans two grid rows on the left, with the clock at its right. The time labels
  // start in row 2 for that reason.
  airLayout->addWidget(onAir, 0, 0, 2, 1);
  airLayout->addWidget(clock, 0, 1);
  airLayout->setColumnStretch(0, 1);

  // Time labels: the first one switches which time it shows; a right click hides the second.
  auto* first = new ClickLabel(air);
  first->setObjectName(QStringLiteral("TimeLabel1"));
  first->setStyleSheet(QStringLiteral("color: #7fe07f; font-size: 20pt; font-weight: bold;"));
  first->onClick = [this](Qt::MouseButton b) {
    if (b == Qt::LeftButton) {
      sequencer_->ToggleTimeShowType();
    } else if (b == Qt::RightButton) {
      sequencer_->ToggleSecondTimeLabel();
      // The visibility is read back from the settings after the toggle, so the label and the
      // stored option cannot disagree.
      secondTimeLabel_->setVisible(sequencer_->Settings().showSecondTimeLabel);
    }
    // Shows the new choice at once instead of waiting for a main timer tick that asks for new
    // labels.
    UpdateTimeLabels();
  };
  firstTimeLabel_ = first;
  secondTimeLabel_ = new QLabel(air);
  secondTimeLabel_->setObjectName(QStringLiteral("TimeLabel2"));
  secondTimeLabel_->setStyleSheet(QStringLiteral("color: #b0bcc8; font-size: 11pt;"));
  secondTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  airLayout->addWidget(first, 2, 0);
  airLayout->addWidget(secondTimeLabel_, 2, 1);
  layout->addWidget(air);

  positionBar_ = new TVxTrack(panel);
  positionBar_->setObjectName(QStringLiteral("PositionBar"));
  positionBar_->setFixedHeight(18);
  positionBar_->SetBackColor(QColor(0xd8, 0xdc, 0xe0));
  positionBar_->SetTrackColor(QColor(0x20, 0x30, 0x60));
  positionBar_->SetFrameColor(QColor(0x70, 0x78, 0x80));
  layout->addWidget(positionBar_);

  // Transport buttons and toggles, with the block overlay over them.
  transportPanel_ = new QWidget(panel);
  auto* transport = new QGridLayout(transportPanel_);
  transport->setContentsMargins(0, 0, 0, 0);
  transport->setHorizontalSpacing(2);
  transport->setVerticalSpacing(2);
  previousButton_ = MakeButton(transportPanel_, QStringLiteral("btnPrev"), QStringLiteral("Previous Track"), {}, QStyle::SP_MediaSkipBackward);
  playButton_ = MakeButton(transportPanel_, QStringLiteral("btnPlay"), QStringLiteral("Play"), {}, QStyle::SP_MediaPlay);
  pauseButton_ = MakeButton(transportPanel_, QStringLiteral("btnPause"), QStringLiteral("Pause"), {}, QStyle::SP_MediaPause);
  stopButton_ = MakeButton(transportPanel_, QStringLiteral("btnStop"), QStringLiteral("Stop"), {}, QStyle::SP_MediaStop);
  nextButton_ = MakeButton(transportPanel_, QStringLiteral("btnNext"), QStringLiteral("Next Track"), {}, QStyle::SP_MediaSkipForward);
  back5Button_ = MakeButton(transportPanel_, QStringLiteral("btnBack5"), QStringLiteral("-5 sec"), QStringLiteral("-5 sec"));
  forward5Button_ = MakeButton(transportPanel_, QStringLiteral("btnForward5"), QStringLiteral("+5 sec"), QStringLiteral("+5 sec"));
  const QList<QToolButton*> row1 = {previousButton_, playButton_, pauseButton_, stopButton_, nextButton_, back5Button_, forward5Button_};
  // The position in row1 is the grid column, so the list's order is the order on screen.
  for (int i = 0; i < row1.size(); ++i) transport->addWidget(row1[i], 0, i);
  repeatTrackButton_ = MakeButton(transportPanel_, QStringLiteral("btnRepeat"), QStringLiteral("Repeat track"), QStringLiteral("Repeat track"));
  breakButton_ = MakeButton(transportPanel_, QStringLiteral("btnBreak"), QStringLiteral("Break"), QStringLiteral("Break"));
  randomButton_ = MakeButton(transportPanel_, QStringLiteral("btnShuffle"), QStringLiteral("Random play"), QStringLiteral("Random play"));
  repeatPlaylistButton_ = MakeButton(transportPanel_, QStringLiteral("btnRepeatList"), QStringLiteral("Repeat playlist"), QStringLiteral("Repeat playlist"));
  for (QToolButton* b : {repeatTrackButton_, breakButton_, randomButton_, repeatPlaylistButton_}) b->setCheckable(true);
  auto* breakMenu = new QMenu(breakButton_);
  breakOnlyOneAction_ = breakMenu->addAction(QStringLiteral("Только один трек"));
  breakOnlyOneAction_->setCheckable(true);
  // Set from the sequencer before ConnectTransport connects the action, so this does not write the
  // value back.
  breakOnlyOneAction_->setChecked(sequencer_->BreakOnlyOne());
  breakButton_->setMenu(breakMenu);
  // The arrow opens the menu, while a click on the button itself still toggles Break.
  breakButton_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* toggles = new QHBoxLayout;
  toggles->setSpacing(2);
  for (QToolButton* b : {repeatTrackButton_, breakButton_, randomButton_, repeatPlaylistButton_}) {
    b->setMinimumHeight(24);
    // An explicit minimum below the size of the captions lets the four toggles shrink into the
    // narrow panel instead of widening it.
    b->setMinimumWidth(20);
    toggles->addWidget(b);
  }
  // The toggles have a layout of their own that spans the seven columns of the buttons above. Four
  // buttons can then share the full width without lining up with those columns; an eighth button
  // in row1 needs a larger span here.
  transport->addLayout(toggles, 1, 0, 1, 7);
  // Not added to the layout, so it can lie over the buttons. PlaceBlockOverlay sets its size and
  // position.
  blockOverlay_ = new QLabel(transportPanel_);
  blockOverlay_->setObjectName(QStringLiteral("BlockOverlay"));
  blockOverlay_->setAlignment(Qt::AlignCenter);
  blockOverlay_->setText(QStringLiteral("Блокировка"));
  blockOverlay_->setStyleSheet(QStringLiteral(
      "background: rgba(120, 20, 20, 200); color: white; font-weight: bold; border-radius: 3px;"));
  blockOverlay_->hide();
  layout->addWidget(transportPanel_);

  // Master volume, gain and Mute.
  auto* levels = new QHBoxLayout;
  levels->setSpacing(4);
  auto* volumeCaption = new QLabel(QStringLiteral("Vol"), panel);
  volumeCaption_ = volumeCaption;
  volumeBar_ = new TVxTrack(panel);
  volumeBar_->setObjectName(QStringLiteral("VolumeBar"));
  volumeBar_->SetTrackType(TVxTrack::tr2);
  volumeBar_->SetTrack_2W(3);
  volumeBar_->SetTrack_2H(2);
  volumeBar_->setFixedHeight(20);
  volumeBar_->SetBackColor(QColor(0xd8, 0xdc, 0xe0));
  volumeBar_->SetTrackColor(QColor(0x20, 0x30, 0x60));
  volumeBar_->SetFrameColor(QColor(0x70, 0x78, 0x80));
  gainSlider_ = new QSlider(Qt::Horizontal, panel);
  gainSlider_->setObjectName(QStringLiteral("GainSlider"));
  gainSlider_->setRange(-PlaybackSequencer::kGainLimit, PlaybackSequencer::kGainLimit);
  gainSlider_->setInvertedAppearance(true);  // right is louder: the shown gain is the negation
  gainSlider_->setFixedWidth(80);
  gainLabel_ = new QLabel(QStringLiteral("0 dB"), panel);
  gainLabel_->setObjectName(QStringLiteral("GainLabel"));
  gainLabel_->setMinimumWidth(44);
  muteButton_ = new QPushButton(QStringLiteral("Mute (M)"), panel);
  muteButton_->setObjectName(QStringLiteral("btnMute"));
  muteButton_->setCheckable(true);
  levels->addWidget(volumeCaption);
  levels->addWidget(volumeBar_, 1);
  layout->addLayout(levels);

  auto* tabs = new QTabWidget(panel);
  tabs->setObjectName(QStringLiteral("PlayerTabs"));
  crossfadePage_ = new TCrossfadePage(tabs);
  tabs->addTab(crossfadePage_, QStringLiteral(" Crossfade "));
  // Shows the text for a default SilenceInfo until TrackMarkers supplies the text of a real track.
  silenceLabel_ = new QLabel(TAudioEngine::SilenceText(SilenceInfo{}), tabs);
  silenceLabel_->setObjectName(QStringLiteral("SilenceLabel"));
  // The gain and Mute live on the Sound tab, beside the equalizer.
  soundTab_ = new TSoundTab(*sound_, gainSlider_, gainLabel_, muteButton_, silenceLabel_, ModuleAudioSettings().fxTempo, tabs);
  connect(soundTab_, &TSoundTab::AddEffectClicked, this, &TForm1::ShowEffectsWindow);
  tabs->addTab(soundTab_, QStringLiteral(" Sound "));
  findTab_ = new TFindTab(tabs);
  tabs->addTab(findTab_, QStringLiteral(" Find "));
  ConnectFindTab();
  tabs->addTab(automation_->MakeScheduleTab(tabs), QStringLiteral(" Schedule "));
  editing_->AddPanelPages(tabs);
  layout->addWidget(tabs);

  logList_ = new QListWidget(panel);
  logList_->setObjectName(QStringLiteral("LogList"));
  // With equal item heights the list does not have to measure each line as the log grows.
  logList_->setUniformItemSizes(true);
  logList_->setMinimumHeight(40);
  layout->addWidget(logList_, 1);
  return panel;
}

void TForm1::ConnectTransport() {
  PlaybackSequencer& s = *sequencer_;
  connect(playButton_, &QToolButton::clicked, this, [&s] { s.Play(); });
  connect(stopButton_, &QToolButton::clicked, this, [&s] { s.Stop(); });
  connect(pauseButton_, &QToolButton::clicked, this, [&s] { s.Pause(); });
  connect(nextButton_, &QToolButton::clicked, this, [&s] { s.NextTrack(); });
  connect(previousButton_, &QToolButton::clicked, this, [&s] { s.PreviousTrack(); });
  connect(back5Button_, &QToolButton::clicked, this, [this] {
    // Seeks are given in milliseconds. A negative result means there is no new bar position, and
    // the bar is left where it is.
    const int bar = sequencer_->SeekBy(-5000);
    if (bar >= 0) positionBar_->SetPosition(bar);
  });
  connect(forward5Button_, &QToolButton::clicked, this, [this] {
    const int bar = sequencer_->SeekBy(5000);
    if (bar >= 0) positionBar_->SetPosition(bar);
  });
  // The sequencer owns the four modes, not the buttons. After a change they are read back
  // together, so a mode that the sequencer alters or refuses also shows correctly.
  connect(repeatTrackButton_, &QToolButton::toggled, this, [this](bool on) {
    sequencer_->SetRepeatTrack(on);
    UpdateToggleButtons();
  });
  connect(breakButton_, &QToolButton::toggled, this, [this](bool on) {
    sequencer_->SetBreak(on);
    UpdateToggleButtons();
  });
  connect(randomButton_, &QToolButton::toggled, this, [this](bool on) {
    sequencer_->SetRandomPlay(on);
    UpdateToggleButtons();
  });
  connect(repeatPlaylistButton_, &QToolButton::toggled, this, [this](bool on) {
    sequencer_->SetRepeatPlaylist(on);
    UpdateToggleButtons();
  });
  connect(breakOnlyOneAction_, &QAction::toggled, this, [this](bool on) { sequencer_->SetBreakOnlyOne(on); });

  // Seeking: a press holds the bar (no updates), the release seeks.
  connect(positionBar_, &TVxTrack::OnMouseUp, this, [this](Qt::MouseButton button, int, int) {
    // While the bar is held and seeking is allowed, maintimerTimer does not write to it, so the
    // position under the mouse survives until the release. Releasing any button other than the
    // left one does not seek.
    if (button == Qt::LeftButton) sequencer_->SeekToBar(positionBar_->Position());
  });
  connect(volumeBar_, &TVxTrack::OnPosChange, this, &TForm1::SetMasterVolumePosition);
  connect(gainSlider_, &QSlider::valueChanged, this, &TForm1::SetGainPosition);
  connect(muteButton_, &QPushButton::toggled, this, [this](bool on) {
    sequencer_->SetMute(on);
    // Without the block, setValue would emit valueChanged and SetGainPosition would treat the
    // displayed value as a new gain from the user. The slider shows the gain the sequencer reports
    // after the change and is locked while Mute is on.
    gainSlider_->blockSignals(true);
    gainSlider_->setValue(sequencer_->GainPosition());
    gainSlider_->blockSignals(false);
    gainSlider_->setEnabled(!on);
    gainLabel_->setText(sequencer_->GainText());
  });

  // A changed control writes the page's values into the sequencer's crossfade table, so the table
  // follows the page without a separate apply step.
  connect(crossfadePage_, &TCrossfadePage::Changed, this, &TForm1::CrossfadeControlsChanged);
  connect(crossfadePage_, &TCrossfadePage::PresetChosen, this, &TForm1::ChooseCrossfadePreset);
  connect(crossfadePage_, &TCrossfadePage::SaveClicked, this, &TForm1::SaveCrossfadePreset);
  connect(crossfadePage_, &TCrossfadePage::DeleteClicked, this, &TForm1::DeleteCrossfadePreset);
}

// --- lists ------------------------------------------------------------------------------------

PlaylistModel& TForm1::ActiveList() { return MainIsActive() ? main_ : temp_; }

// Compares with Temp's index instead of Main's, so the -1 of a tab widget without a current tab
// also counts as Main.
bool TForm1::MainIsActive() const { return playlistTabs_->currentIndex() != 1; }

TVxListView* TForm1::ActiveView() const { return MainIsActive() ? mainView_ : tempView_; }

// Brings everything that depends on the visible list into line: the sequencer, the "play next"
// item, the editing commands and the summary text.
void TForm1::ActiveListChanged() {
  const bool main = MainIsActive();
  sequencer_->SetMainActive(main);
  playNextAction_->setVisible(main);
  editing_->ActiveListChanged(main);
  summaryLabel_->setText(ActiveList().SummaryLine(editing_->Editor().Texts().tracksWord));
}

QString TForm1::SummaryText() const { return summaryLabel_->text(); }

void TForm1::Renumber(PlaylistModel& list) {
  const QString summary = list.Renumber(editing_->Editor().Texts().tracksWord);
  // The numbers change in whichever list was given, but the summary label belongs to the visible
  // list. Work on the hidden one must not overwrite it.
  if (&list == &ActiveList()) summaryLabel_->setText(summary);
}

void TForm1::AddFile(PlaylistModel& list, const QString& path, int insertAt, int32_t image) {
  // The extension is not checked here as it is in AddPaths, and the rows are not renumbered; both
  // are left to the caller.
  const TVirtualItem row = MakeFileRow(path, image);
  // A negative insertAt means append.
  if (insertAt < 0)
    list.AppendRow(row);
  else
    list.InsertRow(insertAt, row);
}

void TForm1::AddPaths(PlaylistModel& list, const QStringList& paths, int insertAt) {
  // Negative means append, and it stays negative for the whole run. Otherwise it moves on with
  // each row: three files dropped at 4 become rows 4, 5 and 6.
  int index = insertAt;
  auto add = [&](const TVirtualItem& row) {
    if (index < 0) {
      list.AppendRow(row);
    } else {
      list.InsertRow(index, row);
      ++index;  // a run of files keeps its order
    }
  };
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const QString lowerName = info.fileName().toLower();
    // Tested first, so a folder whose name ends like a music file is still opened as a folder. Its
    // files go in as one run, at the place where the folder stood among the paths.
    if (info.isDir()) {
      QStringList files;
      ScanFolder(info.absoluteFilePath(), files);
      for (const QString& f : files) add(MakeFileRow(f));
    } else if (lowerName == QStringLiteral("line.in") || IsSupportedExtension(FileExtension(lowerName))) {
      add(MakeFileRow(info.absoluteFilePath()));
    } else if (lowerName.endsWith(QStringLiteral(".m3u"))) {
      // A playlist file becomes one row of its own; its entries are not unpacked here. Paths that
      // match none of the branches are passed over silently.
      add(MakePlaylistRow(info.absoluteFilePath()));
    }
  }
  // Done once after the whole run, since renumbering after each row would go through the list
  // again for every file.
  Renumber(list);
}

void TForm1::AddFileDialog() { editing_->Editor().AddFiles(); }

void TForm1::PlaylistContextMenu(TVxListView* view, const QPoint& pos) {
  // The menu lives only for this call. preListenAction_ belongs to the window, so it outlasts the
  // menu and can be added again next time.
  QMenu menu(this);
  // The two entries that the menus have too take their (translated) captions from there.
  const auto caption = [this](const char* name, const QString& builtIn) {
    // The search goes by object name, so renaming actAddFile or PlayNext1 would quietly bring back
    // the built-in caption.
    const QAction* action = findChild<QAction*>(QLatin1String(name));
    return action ? action->text() : builtIn;
  };
  menu.addAction(caption("actAddFile", QStringLiteral("Добавить файл...")), this, &TForm1::AddFileDialog);
  if (view == mainView_) {
    menu.addAction(caption("PlayNext1", QStringLiteral("Этот трек будет играть следующим")), this,
                   [this] { sequencer_->MarkSelectedAsNext(); });
  }
  // Updated at each opening, because OpenMonitor refuses a second window while one is open.
  preListenAction_->setEnabled(!monitorWindow_);
  menu.addAction(preListenAction_);
  encoder_->FillPlaylistMenu(&menu);
  // The position is relative to the viewport and not to the view, whose header would otherwise
  // shift the menu. exec blocks until the menu closes.
  menu.exec(view->viewport()->mapToGlobal(pos));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Finds out which list the event belongs to. Anything that does not come from one of the two
  // viewports gives null and goes to the base class.
  TVxListView* view = watched == mainView_->viewport() ? mainView_
                      : watched == tempView_->viewport() ? tempView_
                                                         : nullptr;
  if (view && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    // The cast is valid for both types, since Qt derives the drag-enter and drag-move events from
    // QDropEvent.
    auto* drag = static_cast<QDropEvent*>(event);
    if (editing_->AcceptsListDrag(drag)) {
      drag->acceptProposedAction();
      // Returning true keeps the event from the view. Drags that editing_ does not accept fall
      // through instead, so the view can still handle its own, such as moving rows.
      return true;
    }
  } else if (view && event->type() == QEvent::Drop) {
    // From the file browser: at the row under the drop point; from the desktop: the window's rule.
    return editing_->HandleListDrop(view, static_cast<QDropEvent*>(event));
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Accepts whatever carries URLs without looking at the files; HandleWindowDrop deals with them
  // after the drop.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) { editing_->HandleWindowDrop(event); }

// --- crossfades -------------------------------------------------------------------------------

void TForm1::ApplyCrossfadeOptions(const CrossfadeOptions& options) {
  // The constructor passes crossfadeOptions_ itself, so this can be a self-assignment, after which
  // options still holds its values for the lines below.
  crossfadeOptions_ = options;
  for (PlaylistModel* list : {&main_, &temp_}) {
    list->SetIdentifiers(options.advertisementId, options.jingleId);
    list->SetColours(options.advertisementColour, options.jingleColour);
  }
  // The lists receive the identifiers as they were typed, while the kind rule gets them in lower
  // case. Both copies have to be updated together, or row colours and crossfade kinds would follow
  // different identifiers.
  sequencer_->KindRule().advertisementId = options.advertisementId.toLower();
  sequencer_->KindRule().jingleId = options.jingleId.toLower();
  sequencer_->Settings().advertisementAmp = options.advertisementAmp;
  sequencer_->Settings().jingleAmp = options.jingleAmp;
}

void TForm1::CrossfadeControlsChanged() { crossfadePage_->Values().ApplyTo(sequencer_->Crossfade()); }

void TForm1::ApplyCrossfadeTable(const CrossfadeTable& table, const QString& presetName) {
  // As a preset choice: through the controls into entries 1..3 only; entry 0 (CD tracks) stays
  // zero and entry 4 belongs to the rows with their own point.
  crossfadePage_->SetValues(CrossfadeTabValues::FromTable(table));
  crossfadePage_->SetPresetName(presetName);
}

QString TForm1::CrossfadePresetName() const { return crossfadePage_->PresetName(); }

void TForm1::ChooseCrossfadePreset(const QString& name) {
  CrossfadeTable preset;
  if (!presets_.Load(name, preset)) return;  // a name without a file changes nothing
  // Only entries 1..3 reach the table, through the controls.
  crossfadePage_->SetValues(CrossfadeTabValues::FromTable(preset));
}

void TForm1::SaveCrossfadePreset() {
  QString error;
  // Stores the table in use by the sequencer under the name shown on the page. A failure is
  // reported, and the list of names is read again either way.
  if (!presets_.Save(crossfadePage_->PresetName(), sequencer_->Crossfade(), &error))
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), error);
  FillCrossfadePresets();
}

void TForm1::DeleteCrossfadePreset() {
  // Removes the stored preset only; the crossfade table in use is not changed.
  presets_.Delete(crossfadePage_->PresetName());
  FillCrossfadePresets();
  crossfadePage_->SetPresetName(QString());
}

void TForm1::FillCrossfadePresets() { crossfadePage_->SetPresetNames(presets_.Names()); }

void TForm1::SetFadeSign(const QString& sign) { sequencer_->KindRule().fadeSign = sign; }

ColumnWidths TForm1::CurrentColumnWidths() const {
  ColumnWidths widths;
  const QList<int> m = mainView_->ColumnWidths();
  const QList<int> s = tempView_->ColumnWidths();
  // Bounded by both the view's columns and the available slots. Slots without a column keep the
  // defaults of ColumnWidths.
  for (int i = 0; i < m.size() && i < ColumnWidths::kSlots; ++i) widths.master[i] = m[i];
  for (int i = 0; i < s.size() && i < ColumnWidths::kSlots; ++i) widths.slave[i] = s[i];
  return widths;
}

void TForm1::ApplyColumnWidths(const ColumnWidths& widths) {
  QList<int> m, s;
  // Takes one width for each model column, so ColumnWidths needs at least columnCount() slots.
  for (int i = 0; i < main_.columnCount(); ++i) m << widths.master[i];
  for (int i = 0; i < temp_.columnCount(); ++i) s << widths.slave[i];
  mainView_->SetColumnWidths(m);
  tempView_->SetColumnWidths(s);
}

// --- actions ----------------------------------------------------------------------------------

void TForm1::ToggleDebugWindow() {
  debugWindow_->Toggle();
  // The keyboard stays with the main window and its hot keys.
  raise();
  activateWindow();
}

void TForm1::ToggleBlockOverlay() {
  // The hot key's switch also governs the menu item, as both come through here.
  // SetBlockOverlayShown does not ask for it, so direct callers can show or hide the overlay
  // regardless.
  if (hotKeys_->Table().Enabled(kHotKeyLock)) SetBlockOverlayShown(!BlockOverlayShown());
}

void TForm1::SetBlockHotKeyEnabled(bool on) { hotKeys_->Table().SetEnabled(kHotKeyLock, on); }

void TForm1::SetBlockOverlayShown(bool shown) {
  // The sequencer holds the blocked state and BlockOverlayShown reads it from there; the label
  // only displays it.
  sequencer_->SetBlockOverlay(shown);
  // Covers both button rows, since they are children of the same panel. When the block ends, a
  // button comes back only if TransportButtonAllowed agrees, so one that is barred for another
  // reason stays disabled.
  for (QToolButton* b : transportPanel_->findChildren<QToolButton*>()) b->setEnabled(!shown && TransportButtonAllowed(b));
  PlaceBlockOverlay();
  // The word on the overlay is the caption of the View menu's item, so it follows the language.
  if (const auto* item = findChild<QAction*>(QStringLiteral("Block1")); item && shown)
    blockOverlay_->setText(QString(item->text()).remove(QLatin1Char('&')));
  blockOverlay_->setVisible(shown);
  if (shown) blockOverlay_->raise();
}

bool TForm1::BlockOverlayShown() const { return sequencer_->BlockOverlay(); }

// No layout manages the overlay, so it is fitted to the panel by hand when its state changes and
// when the window is resized.
void TForm1::PlaceBlockOverlay() { blockOverlay_->setGeometry(transportPanel_->rect()); }

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlaceBlockOverlay();
}

void TForm1::SetMasterVolumePosition(int position) {
  // Setting the bar emits OnPosChange, which calls this method again with the new position. The
  // comparison ends that loop, as the inner call finds the bar already there.
  if (volumeBar_->Position() != position) volumeBar_->SetPosition(position);  // fires again
  // Uses the bar's position rather than the argument, so the volume applied is the one shown. The
  // mixer value below is ((position + 1) * 65536) / 1000: 499 gives 32768, half of full volume,
  // and 0 gives 65, not complete silence.
  statusVolume_->setText(sequencer_->SetMasterVolume(volumeBar_->Position()));
  // The microphone follows the master volume while it is on, or while the line input on air
  // bypasses the decks.
  if (soundTab_ && (soundTab_->MicButton()->isChecked() || sequencer_->Current().IsBypassingLineInput()))
    SetMixerVolume(((volumeBar_->Position() + 1) * 65536) / 1000);
}

void TForm1::SetGainPosition(int position) {
  sequencer_->SetGain(position);
  // If the sequencer keeps a different gain from the one asked for, the slider is moved to it.
  // That emits valueChanged and runs this method once more with the kept value, where the two
  // agree.
  if (gainSlider_->value() != sequencer_->GainPosition()) gainSlider_->setValue(sequencer_->GainPosition());
  gainLabel_->setText(sequencer_->GainText());
}

void TForm1::UpdateToggleButtons() {
  // Button states are copied from the sequencer and never the other way round in this method.
  const QList<std::pair<QToolButton*, bool>> states = {
      {repeatTrackButton_, sequencer_->RepeatTrack()},
      {breakButton_, sequencer_->Break()},
      {randomButton_, sequencer_->RandomPlay()},
      {repeatPlaylistButton_, sequencer_->RepeatPlaylist()}};
  for (const auto& [button, down] : states) {
    // setChecked would otherwise emit toggled, and its handler would set the mode in the sequencer
    // and come back here.
    button->blockSignals(true);
    button->setChecked(down);
    button->blockSignals(false);
  }
}

// --- timers -----------------------------------------------------------------------------------

void TForm1::maintimerTimer() {
  if (firstMainTick_) {
    firstMainTick_ = false;
    mainTimer_.setInterval(50);
    playlistTabs_->setCurrentIndex(0);
    editing_->FirstMainTick();  // the tag page's genres, today's report lines
  }
  editing_->MainTimerTick();  // the silence detector
  soundTab_->UpdateAutoAmp();
  if (!(sequencer_->Settings().seekAllowed && positionBar_->IsHeld()))
    positionBar_->SetPosition(sequencer_->PositionBarValue());
  // The sequencer tells by its result whether the texts are due, so the labels are not rewritten
  // on each 50 ms tick.
  if (sequencer_->MainTimerTick()) {
    UpdateTimeLabels();
    volumesLabel_->setText(sequencer_->StatusText());
  }
}

void TForm1::UpdateTimeLabels() {
  const PlaybackSequencer::TimeTexts t = sequencer_->TimeLabels();
  firstTimeLabel_->setText(t.first);
  // When writeSecond is false the second label keeps its earlier text; it is not cleared.
  if (t.writeSecond) secondTimeLabel_->setText(t.second);
}

void TForm1::clocktimerTimer() {
  const QTime now = QTime::currentTime();
  clockLabel_->setText(ClockText(now));
  // The audio layer has no load figure of its own: the process's share of one CPU since the
  // last tick stands for it (the mixing and decoding threads are in this process).
  const int64_t cpu = NowNs(CLOCK_PROCESS_CPUTIME_ID);
  // The monotonic clock does not jump when the system time is set, so the interval between two
  // ticks stays true.
  const int64_t wall = NowNs(CLOCK_MONOTONIC);
  double load = 0;
  // Without an earlier reading, or if no time has passed, the load stays 0 and the division is
  // avoided. Using 50 ms of CPU in one second gives 5; two threads that are busy throughout give
  // about 200, as the base is a single CPU.
  if (lastWallNs_ > 0 && wall > lastWallNs_) load = (cpu - lastCpuNs_) * 100.0 / (wall - lastWallNs_);
  lastCpuNs_ = cpu;
  lastWallNs_ = wall;
  statusCpu_->setText(CpuPanelText(load));
  // If the memory use cannot be read, the panel shows the text for 0.
  statusMemory_->setText(MemoryPanelText(SystemMemoryUse().value_or(0)));
  // The plug-ins are polled from the clock tick, so changing the clock's interval also changes how
  // often they are served.
  plugins_->Poll();
}

void TForm1::MovePlugin(TAudioEngine& current) { plugins_->MovePlugin(current); }

// --- SequencerHooks ---------------------------------------------------------------------------

bool TForm1::ReportOn() { return editing_->ReportOn(); }

void TForm1::WriteReport(const QString& text) { editing_->WriteReport(text); }

void TForm1::OnAirTextChanged(const QString& text) {
  QString shown = text;
  // The label gets plain line feeds, while the tray tip receives the text unchanged.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  onAirLabel_->setText(shown);
  if (tray_) tray_->SetTip(text);
}

void TForm1::Event(SequencerEvent event, int row, const QString&) {
  // Only the start of a row matters to the window; other events and the text argument are ignored.
  if (event == SequencerEvent::Start) air_->RowStarted(row);
}

void TForm1::SummaryChanged() {
  // While Temp is visible the label is left alone. ActiveListChanged writes Main's summary when
  // the user returns to it.
  if (MainIsActive()) summaryLabel_->setText(main_.SummaryLine(editing_->Editor().Texts().tracksWord));
}

void TForm1::RenumberMain() { Renumber(main_); }

void TForm1::CenterOn(int index) { mainView_->CenterOn(index); }

void TForm1::TrackMarkers(int startPerMille, int endPerMille, const QString& silenceText) {
  // Both markers are in thousandths of the track and the bar uses the same scale, so a start of 20
  // puts it at 2 percent of the length.
  positionBar_->SetMarkers(startPerMille, endPerMille);
  positionBar_->SetPosition(startPerMille);
  silenceLabel_->setText(silenceText);
}

// Here the sequencer has ended Break by itself, so the button has to come up without its handler
// setting the mode again.
void TForm1::BreakReleased() { UpdateToggleButtons(); }

// Clicks and timer ticks can run inside this call, so the sequencer may be entered again before
// the hook returns. Callers must have their state in order first.
void TForm1::ProcessPendingEvents() { QCoreApplication::processEvents(); }

// --- sound controls ---------------------------------------------------------------------------

void TForm1::ChooseEqualizerByGenre(const QString& path) {
  // The equalizer is left as the user set it unless the automatic choice is on.
  if (!sound_->Settings().equalizerAuto) return;
  sound_->ChooseByGenreOfFile(path);
  // The new settings were made in sound_, behind the tab's back, so the tab's controls are
  // refreshed afterwards.
  soundTab_->ShowSettings();
}

// The deck arguments are not needed, because sound_ has held both decks since it was created.
void TForm1::ApplyEffects(TAudioEngine&, TAudioEngine&) { sound_->ApplyEffects(); }

void TForm1::AdjustRateRange(int sampleRate) { soundTab_->AdjustRateRange(sequencer_->Current(), sampleRate); }

void TForm1::ShowEffectsWindow() {
  // One effects window at a time: a second request brings the open one forward instead of making
  // another.
  if (effectsWindow_) {
    effectsWindow_->raise();
    effectsWindow_->activateWindow();
    return;
  }
  effectsWindow_ = new TAdditionalFxWindow(*sound_, this);
  effectsWindow_->show();
}

TAdditionalFxWindow* TForm1::EffectsWindow() const { return effectsWindow_.data(); }
void TForm1::ShowDescription(int row) { hotKeys_->ShowDescriptionOfRow(row); }

void TForm1::PlayJingl(int slot) { automation_->PlayJingl(slot); }
// The current deck is looked up at each tick, so the meters move to the other deck as soon as the
// sequencer does.
void TForm1::levelTimerTimer() { soundTab_->Meters()->Tick(sequencer_->Current()); }

void TForm1::vistimerTimer() { spectrumView_->Tick(sequencer_->Current()); }

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window can be shown many times, for instance after hiding. The isActive test keeps a running
  // spectrum timer from being restarted each time.
  if (startTimers_ && !visTimer_.isActive()) visTimer_.start();
}

bool TForm1::OpenMonitorOnSelection() {
  PlaylistModel& list = ActiveList();
  // The focused row may be out of range, as in an empty list; OpenMonitor checks it and returns
  // false.
  return OpenMonitor(list, list.FocusedRow());
}

bool TForm1::OpenMonitor(PlaylistModel& list, int row) {
  // Only one pre-listen can be open, so both the window and the monitor behind it are tested. The
  // row check comes before Row(row) below, which needs an index from 0 to Count() - 1.
  if (monitorWindow_ || monitor_->IsOpen() || row < 0 || row >= list.Count()) return false;
  const QString file = list.Row(row).Path();
  int error = 0;
  // The file is opened before any window exists, so a failure leaves nothing to clean up here. The
  // reply decides whether the user sees a message: an open monitor is refused silently, while a
  // clash with the on-air output or a playing error is reported.
  switch (monitor_->Open(file, secondaryOutput_, rearVolume_, &error)) {
    case PrelistenMonitor::OpenResult::Opened: break;
    case PrelistenMonitor::OpenResult::AlreadyOpen: return false;
    case PrelistenMonitor::OpenResult::OnAirOutput:
      ReportMessage(MessageKind::Warning, QStringLiteral("Monitor"),
                    QStringLiteral("The pre-listen output is the on-air output: choose another device or Stereo Split."));
      return false;
    case PrelistenMonitor::OpenResult::PlayError:
      ReportMessage(MessageKind::Error, QStringLiteral("Error"), QStringLiteral("Error playing file (%1)").arg(error));
      return false;
  }
  monitorWindow_ = new TRearPlay(*monitor_, startTimers_, this);
  // The volume at closing is remembered and passed to the next Open, so the pre-listen level
  // carries over from one file to the next.
  connect(monitorWindow_, &TRearPlay::Closed, this, [this](int volume) { rearVolume_ = volume; });
  monitorWindow_->show();
  return true;
}

TRearPlay* TForm1::MonitorWindow() const { return monitorWindow_.data(); }
