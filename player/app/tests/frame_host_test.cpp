// The main window inside the application frame, offscreen: the default profile and its playlist
// coming back into the controls and Main at start-up and written back at exit, the command-line
// verbs and autoexec, the close rules, the profile menu and commands, and SIGTERM. Time is
// simulated on the offline device.
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

#include "common/testsupport/gui_application.h"
#include "common/audio/audio_device.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "database/catalogue/catalogue_file.h"
#include "common/settings/ini_file.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "player/app/editing_wiring.h"
#include "player/app/find_tab.h"
#include "player/app/main_window.h"
#include "player/frame/player_frame.h"
#include "player/frame/session_end.h"
#include "player/playback/playback_profile.h"
#include "ui/vx_list_view.h"
#include "ui/vx_track.h"

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Used both for writing the tones and for rendering, so a twentieth of it, 2205 frames, is 50 ms
// of simulated time.
constexpr int kRate = 44100;

QApplication& App() { return testsupport::GuiApplication(); }

// Searches all descendants for an exact caption and returns the first match, or null. The captions
// depend on the interface language, so the tests rely on the Russian one chosen in Start.
QAction* FindAction(QWidget* root, const QString& text) {
  for (QAction* action : root->findChildren<QAction*>())
    if (action->text() == text) return action;
  return nullptr;
}

// Runs the player as its entry point does, with the station, the message bus and the offline audio
// owned by the fixture. Start is not part of SetUp, because tests first write the profiles,
// playlists and autoexec that the start has to find.
class FrameHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    // The variable belongs to the whole process, so the old value is kept and put back in TearDown
    // for the tests that follow.
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    audio::SetOfflineRendering(true);
  }
  void TearDown() override {
    // The window was built with a reference to the frame and therefore goes first. The frame is
    // then told of its end before it is deleted, and the audio is freed last. The null check
    // covers a test that stopped before calling Start.
    window_.reset();
    if (frame_) frame_->OnDestroyed();
    frame_.reset();
    audio::FreeAll();
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  }

  // The program entry's order: frame, window, attach, show, first show.
  void Start(const QString& verb = QString(), const QString& argument = QString()) {
    PlayerStartupSettings startup;
    startup.shellExt = false;
    // The frame works on the fixture's bus, which lets a test send messages to the frame's window
    // through the same object.
    frame_ = std::make_unique<PlayerFrame>(startup, &bus_);
    // The hidden database is the real Base (the test programs are not beside it).
    frame_->SearchDatabase().SetProgramName(QStringLiteral(VALMORA_BASE_PROGRAM));
    // A Russian desktop: the station's Russian language, whose texts are the built-in ones.
    frame_->ReadMainWindowSettings(QStringLiteral("ru_RU"));
    // The window takes the frame by reference, so the frame must exist and have read its settings
    // by now.
    window_ = std::make_unique<TForm1>(*frame_, TForm1::Options{false});
    frame_->AttachHost(window_.get(), window_.get());
    window_->show();
    // The first show brings back the default profile and its playlist, then runs autoexec and the
    // verb. Files meant for it must be written before Start is called.
    frame_->OnFirstShow(verb, argument);
  }
  // Writes a stereo tone into the station's Temp folder and returns its path. The name matters:
  // without its extension it becomes the title in WritePlaylist and so the row text that the tests
  // compare.
  QString Tone(const QString& name, double seconds) {
    const QString path = station_.Path(QStringLiteral("Temp/") + name + QStringLiteral(".wav"));
    // EXPECT is used because the ASSERT macros can only return from a void function.
    EXPECT_TRUE(testsupport::WriteWav(path, testsupport::MakeTone({{seconds, 440, 0.3}}, kRate, 2), kRate, 2));
    return path;
  }
  void WriteFile(const QString& relative, const QByteArray& bytes) {
    // The file object closes at the end of the function, so the bytes are on disk before the
    // player reads them. Opening does not create folders, so the target folder must already exist.
    QFile file(station_.Path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void WritePlaylist(const QString& relative, const QStringList& paths) {
    QList<M3uEntry> entries;
    // Only the last suffix is cut from the title, so a name with further dots keeps them.
    for (const QString& path : paths) entries.append({path, 0, QFileInfo(path).completeBaseName(), true});
    ASSERT_TRUE(WriteM3u(station_.Path(relative), entries));
  }
  // Simulated time: 50 ms of the offline device, the decks' watchers, the main timer.
  void Advance(int ms) {
    // Time moves in whole steps of 50 ms, rounded up: 100 gives two steps, 120 would give three.
    // The sound is rendered first, so the decks and the main timer see the new position in the
    // same step.
    for (int t = 0; t < ms; t += 50) {
      audio::Render(kRate / 20);
      window_->Sequencer().TickDecks();
      window_->maintimerTimer();
    }
  }
  // Opens the file anew on each call, so the result shows what is on disk at that moment and not
  // what an earlier call read.
  IniFile DefaultProfile() const { return IniFile(station_.Path(QStringLiteral("Profile/Default.prf"))); }
  QStringList MainNames() const {
    QStringList names;
    for (const TVirtualItem& row : window_->MainList().Rows()) names << row.DisplayName();
    return names;
  }

  // Members are destroyed in reverse order, so the bus and the station outlive the frame and the
  // window that use them.
  QTemporaryDir runtime_;
  QByteArray savedRuntime_;
  testsupport::TempStation station_;
  testsupport::CapturedMessages messages_;
  ipc::MessageBus bus_;
  std::unique_ptr<PlayerFrame> frame_;
  std::unique_ptr<TForm1> window_;
};

TEST_F(FrameHostTest, FreshStationStartsWithDefaultsAndWritesTheProfileAtExit) {
  // Without a default profile on disk, the values checked below can only be the built-in defaults.
  ASSERT_FALSE(QFile::exists(station_.Path(QStringLiteral("Profile/Default.prf"))));
  Start();
  EXPECT_TRUE(window_->MainList().IsEmpty());
  EXPECT_EQ(window_->windowTitle(), ProductCaption() + QStringLiteral(" - noname"));
  EXPECT_EQ(window_->findChild<QLabel*>(QStringLiteral("PriorityPanel"))->text(), QStringLiteral("Приоритет: Normal"));
  // The bar stands at 999 here although the profile written at exit holds Volume 1000. A value
  // inside the range, such as the 500 of the next test, reads the same in both places.
  EXPECT_EQ(window_->findChild<TVxTrack*>(QStringLiteral("VolumeBar"))->Position(), 999);
  EXPECT_EQ(window_->Sequencer().GainPosition(), 0);
  EXPECT_EQ(window_->size(), QSize(799, 573));

  // "Выход" of the File menu saves the default profile and its (empty) playlist.
  QAction* exit = FindAction(window_->menuBar(), QStringLiteral("Выход"));
  ASSERT_NE(exit, nullptr);
  exit->trigger();
  EXPECT_TRUE(frame_->Closed());
  EXPECT_FALSE(window_->isVisible());
  const IniFile saved = DefaultProfile();
  const struct {
    const char* section;
    const char* key;
    int value;
  } expected[] = {{"Options", "Volume", 1000}, {"Options", "Close", 1},         {"Options", "FormWidth", 799},
                  {"Options", "FormHeight", 573}, {"Compressor", "Gain", 0},     {"Options", "ShowSecondTimeLabel", 1},
                  {"Options", "CutSilence", 1},   {"Options", "ClockFontColor", 0}, {"Options", "PlaylistCenter", 1},
                  {"Options", "Break1", 0},       {"QuietDetection", "Interval", 120}};
  // The odd fallback makes a missing key fail. With a fallback of 0, the entries expected to be 0,
  // such as Gain and Break1, would pass without having been written.
  for (const auto& e : expected) EXPECT_EQ(saved.ReadInteger(e.section, e.key, -12345), e.value) << e.key;
  EXPECT_EQ(saved.ReadString(QStringLiteral("Crossfade"), QStringLiteral("LastPreset")), QStringLiteral("Default"));
  EXPECT_TRUE(ReadM3u(station_.Path(QStringLiteral("Profile/Default.m3u"))).isEmpty());
  // Checked beside the empty list so that the playlist is known to have been written, not merely
  // to have no rows.
  EXPECT_TRUE(QFile::exists(station_.Path(QStringLiteral("Profile/Default.m3u"))));
  EXPECT_TRUE(messages_.messages.isEmpty());
}

TEST_F(FrameHostTest, DefaultProfileAndItsPlaylistComeBackIntoTheWindowAndAreSavedAgain) {
  CrossfadeTable table;
  // The first three values are mixPoint, fadePoint and fadeIn. They differ within this entry, so a
  // mix-up of fields on the way through the file would show.
  table.entry[kKindMusic] = {2.5f, 1.5f, 1.0f, true, true, true};
  table.entry[kKindAdvertisement] = {0.7f, 0.4f, 0.0f, true, false, false};
  table.entry[kKindJingle] = {0.2f, 0.0f, 0.0f, true, false, false};
  IniFile profile;
  profile.SetPath(station_.Path(QStringLiteral("Profile/Default.prf")));
  SaveCrossfadeSection(profile, table, QStringLiteral("Evening"));
  // FromBytes takes the whole text of a profile, so the crossfade section just saved is put in
  // front of the other sections to keep it.
  profile.FromBytes(profile.ToBytes() +
                    "[Font]\r\nSize=13\r\nStyle=6\r\n[Compressor]\r\nGain=-4\r\n"
                    "[QuietDetection]\r\nOn=1\r\nInterval=45\r\n"
                    "[Options]\r\nID_A=Reklama\r\nID_J=ZASTAVKA\r\nAMP_2=-6\r\nAMP_3=3\r\nVolume=500\r\n"
                    "Color_PLBACK=15790320\r\nShowSecondTimeLabel=0\r\nbtnShuffle=0\r\nCutSilence=0\r\n"
                    "PlaylistCenter=0\r\nBreak1=1\r\nClose=0\r\nFormWidth=-799\r\nFormHeight=573\r\nClockFontColor=255\r\n");
  ASSERT_TRUE(profile.Save());
  // The files must exist under these names before Start, as the restored rows are compared by
  // name.
  const QString first = Tone(QStringLiteral("Lena Vale - Harbour Lights"), 2);
  const QString second = Tone(QStringLiteral("Northern Echo - Open Road"), 2);
  WritePlaylist(QStringLiteral("Profile/Default.m3u"), {first, second});

  Start();
  // Main holds the saved list, without taking the file's name.
  EXPECT_EQ(MainNames(), QStringList({QStringLiteral("Lena Vale - Harbour Lights"), QStringLiteral("Northern Echo - Open Road")}));
  EXPECT_EQ(window_->MainList().Row(0).Number(), QStringLiteral("1"));
  EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral(" - noname")));
  EXPECT_TRUE(window_->SummaryText().contains(QStringLiteral(": 2 [")));
  // Crossfade table (entries 1..3), preset name, identifiers and amplifications.
  const CrossfadeTable& now = window_->Sequencer().Crossfade();
  EXPECT_FLOAT_EQ(now.entry[kKindMusic].mixPoint, 2.5f);
  EXPECT_FLOAT_EQ(now.entry[kKindAdvertisement].fadePoint, 0.4f);
  EXPECT_FALSE(now.entry[kKindAdvertisement].fadeOn);
  EXPECT_TRUE(now.entry[kKindJingle].mixOn);
  EXPECT_EQ(window_->CrossfadePresetName(), QStringLiteral("Evening"));
  // Identifiers are held in lower case: "Reklama" becomes "reklama" in the list. The profile saved
  // at exit still has the spelling that was read, as the table further down checks.
  EXPECT_EQ(window_->MainList().AdvertisementIdentifier(), QStringLiteral("reklama"));
  // Read from the temporary list while the one above is read from Main, which shows that the
  // settings reach both lists.
  EXPECT_EQ(window_->TempList().JingleIdentifier(), QStringLiteral("zastavka"));
  EXPECT_EQ(window_->Sequencer().Settings().advertisementAmp, -6);
  EXPECT_EQ(window_->Sequencer().Settings().jingleAmp, 3);
  // Volume, gain, font (style bits added), colours, buttons, labels, detector, window.
  EXPECT_EQ(window_->findChild<TVxTrack*>(QStringLiteral("VolumeBar"))->Position(), 500);
  EXPECT_EQ(window_->Sequencer().GainText(), QStringLiteral("-4 dB"));
  const QFont font = window_->MainView()->font();
  // Style 6 sets bold and italic together and leaves underline off, so the bits are checked
  // separately and not as one number.
  EXPECT_TRUE(font.bold() && font.italic());
  EXPECT_FALSE(font.underline());
  EXPECT_EQ(font.pointSize(), 13);
  EXPECT_EQ(window_->TempView()->font(), font);
  EXPECT_EQ(window_->TempView()->palette().color(QPalette::Base), ColourFromWindows(15790320));
  // isVisibleTo asks whether the label would show if its window did, so the result depends on the
  // label's own state and not on the window being on screen.
  EXPECT_FALSE(window_->findChild<QLabel*>(QStringLiteral("TimeLabel2"))->isVisibleTo(window_.get()));
  EXPECT_FALSE(window_->findChild<QToolButton*>(QStringLiteral("btnShuffle"))->isEnabled());
  EXPECT_TRUE(window_->findChild<QToolButton*>(QStringLiteral("btnRepeat"))->isEnabled());
  EXPECT_FALSE(window_->Sequencer().Settings().centreList);
  EXPECT_TRUE(window_->Sequencer().BreakOnlyOne());
  EXPECT_FALSE(window_->Sequencer().Deck(0).cutSilence);
  EXPECT_TRUE(window_->Editing().Detector().Settings().on);
  EXPECT_EQ(window_->Editing().Detector().Settings().interval, 45);
  // The sign of FormWidth carries the state: -799 brings the window back maximised, and -799 is
  // written again at exit.
  EXPECT_TRUE(window_->isMaximized());

  // With "Close" 0 the close box only minimises.
  EXPECT_FALSE(window_->close());
  // close returns false because the close event was refused, and the frame has to agree that the
  // session goes on.
  EXPECT_FALSE(frame_->Closed());

  // Muted at exit: the gain from before muting is saved; the rest comes back as it was read.
  window_->findChild<QPushButton*>(QStringLiteral("btnMute"))->click();
  ASSERT_TRUE(window_->Sequencer().Muted());
  // The exit command ends the program even with "Close" 0, which holds back just the close box.
  frame_->ExitCommand();
  ASSERT_TRUE(frame_->Closed());
  const IniFile saved = DefaultProfile();
  // Values are compared as text here, so the exact form in the file counts, such as the capital in
  // "Reklama".
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } expected[] = {{"Compressor", "Gain", "-4"},       {"Options", "Volume", "500"},       {"Options", "ID_A", "Reklama"},
                  {"Options", "AMP_2", "-6"},         {"Options", "Color_PLBACK", "15790320"},
                  {"Options", "ShowSecondTimeLabel", "0"}, {"Options", "btnShuffle", "0"}, {"Options", "CutSilence", "0"},
                  {"Options", "PlaylistCenter", "0"}, {"Options", "Break1", "1"},         {"Options", "Close", "0"},
                  {"Options", "FormWidth", "-799"},   {"Options", "FormHeight", "573"},   {"Options", "ClockFontColor", "255"},
                  {"Font", "Size", "13"},             {"Font", "Style", "6"},             {"QuietDetection", "Interval", "45"},
                  {"Crossfade", "LastPreset", "Evening"}};
  for (const auto& e : expected)
    EXPECT_EQ(saved.ReadString(QString::fromLatin1(e.section), QString::fromLatin1(e.key)), QString::fromLatin1(e.value)) << e.key;
  CrossfadeTable written;
  QString preset;
  LoadCrossfadeSection(saved, written, preset);
  // The fadeIn of the music entry was not looked at after loading, so this one value checks the
  // whole way from file to table and back to file.
  EXPECT_FLOAT_EQ(written.entry[kKindMusic].fadeIn, 1.0f);
  EXPECT_EQ(ReadM3u(station_.Path(QStringLiteral("Profile/Default.m3u"))).size(), 2);
  EXPECT_TRUE(messages_.messages.isEmpty());
}

TEST_F(FrameHostTest, VerbsAndAutoexecStartPlaybackInTheWindow) {
  const QString first = Tone(QStringLiteral("Lena Vale - Harbour Lights"), 3);
  WritePlaylist(QStringLiteral("Profile/Default.m3u"), {first});
  WriteFile(QStringLiteral("autoexec.ini"), "StartPlaylist\r\n");
  const QString dropped = Tone(QStringLiteral("Northern Echo - Open Road"), 3);

  // autoexec plays the first row of the restored list; then "file" appends and plays its file.
  Start(QStringLiteral("file"), dropped);
  Advance(100);
  PlaylistModel& main = window_->MainList();
  // One row from the restored playlist and one appended by the verb; a verb that replaced the list
  // would leave 1.
  ASSERT_EQ(main.Count(), 2);
  EXPECT_EQ(main.Row(1).Path(), dropped);
  EXPECT_EQ(main.SelectedRows(), QList<int>({1}));
  // Row 1 is playing, not row 0, so the file given on the command line takes over from the
  // playback that autoexec started.
  EXPECT_EQ(main.PlayingIndex(), 1);
  EXPECT_EQ(window_->Sequencer().Current().state, kStatePlay);
  EXPECT_EQ(window_->Sequencer().Current().fileName, dropped);
  EXPECT_EQ(window_->Sequencer().LastStartedIndex(), 1);

  // Verbs compare with case; "list" opens the playlist into the active list with its name.
  frame_->HandleCommand(QStringLiteral("FILE"), first);
  // "FILE" in capitals is not a known verb, so the command is passed over without a message and no
  // row is added.
  EXPECT_EQ(main.Count(), 2);
  WritePlaylist(QStringLiteral("Temp/evening.m3u"), {first, dropped, first});
  frame_->HandleCommand(QStringLiteral("list"), station_.Path(QStringLiteral("Temp/evening.m3u")));
  // The opened playlist replaces the two rows instead of joining them, which would make 5. The
  // path that occurs twice in it keeps both rows.
  EXPECT_EQ(main.Count(), 3);
  EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral(" - evening.m3u")));

  // "profile": another profile's values; the volume only comes from the default profile.
  WriteFile(QStringLiteral("Profile/Evening.prf"), "[Options]\r\nID_J=Zastavka\r\nVolume=100\r\n");
  // The profile is named without a folder and in another case than the file on disk, "evening.PRF"
  // for "Evening.prf", and is still found.
  frame_->HandleCommand(QStringLiteral("profile"), QStringLiteral("evening.PRF"));
  EXPECT_EQ(main.JingleIdentifier(), QStringLiteral("zastavka"));
  // The loaded profile has Volume=100, yet the bar stays where the start left it, at 999.
  EXPECT_EQ(window_->findChild<TVxTrack*>(QStringLiteral("VolumeBar"))->Position(), 999);
  EXPECT_TRUE(messages_.messages.isEmpty());
}

TEST_F(FrameHostTest, ProfileMenuLoadsAndTheSaveCommandWritesTheCurrentProfile) {
  WriteFile(QStringLiteral("Profile/Evening.prf"), "[Options]\r\nAMP_3=5\r\n");
  // The ampersand is part of the file name. In a menu caption a single one would mark a shortcut
  // letter, so the caption has it doubled and the user sees one.
  WriteFile(QStringLiteral("Profile/Morning & News.prf"), "[Options]\r\nAMP_3=-2\r\n");
  Start();
  QMenu* menu = window_->ProfileMenu();
  ASSERT_TRUE(menu->isEnabled());
  QStringList captions;
  for (QAction* a : menu->actions()) captions << a->text();
  EXPECT_EQ(captions, QStringList({QStringLiteral("Evening"), QStringLiteral("Morning && News")}));
  menu->actions().at(0)->trigger();
  // Loading from the menu also makes that profile the current one, and this decides which file the
  // save command writes.
  EXPECT_EQ(frame_->CurrentProfile(), station_.Path(QStringLiteral("Profile/Evening.prf")));
  EXPECT_EQ(window_->Sequencer().Settings().jingleAmp, 5);

  // "Сохранить профиль" writes the loaded profile with the window's values, then the menu lists
  // the default profile the first show did not have.
  window_->SetGainPosition(7);
  FindAction(window_->menuBar(), QStringLiteral("Сохранить профиль"))->trigger();
  const IniFile evening(station_.Path(QStringLiteral("Profile/Evening.prf")));
  // The gain is stored with the opposite sign to its position: position 7 is written as -7.
  EXPECT_EQ(evening.ReadInteger(QStringLiteral("Compressor"), QStringLiteral("Gain"), 0), -7);
  // A value that was loaded and not touched must survive the save.
  EXPECT_EQ(evening.ReadInteger(QStringLiteral("Options"), QStringLiteral("AMP_3"), 0), 5);
  // Saving the current profile must not create the default one as a side effect.
  EXPECT_FALSE(QFile::exists(station_.Path(QStringLiteral("Profile/Default.prf"))));
  menu->actions().at(1)->trigger();
  EXPECT_EQ(window_->Sequencer().Settings().jingleAmp, -2);
  EXPECT_TRUE(messages_.messages.isEmpty());
}

TEST_F(FrameHostTest, SigtermSavesTheDefaultProfileAndStopsPlaybackAtOnce) {
  const QString track = Tone(QStringLiteral("Lena Vale - Harbour Lights"), 5);
  WritePlaylist(QStringLiteral("Profile/Default.m3u"), {track});
  // Close=0 is set so that the test shows a session end getting past the rule that stops the close
  // box.
  WriteFile(QStringLiteral("Profile/Default.prf"), "[Options]\r\nClose=0\r\nVolume=300\r\n");
  WriteFile(QStringLiteral("autoexec.ini"), "startplaylist\r\n");
  Start();
  Advance(500);
  // Playback has to be running here, or the stopped decks checked at the end would prove nothing.
  ASSERT_EQ(window_->Sequencer().Current().state, kStatePlay);
  // Differs from the 300 in the file, so finding 640 afterwards shows that the profile was written
  // when the session ended.
  window_->SetMasterVolumePosition(640);

  // The watcher has to be in place and connected before the signal is raised, since an unhandled
  // SIGTERM ends the process and the test with it.
  SessionEndWatcher watcher;
  QObject::connect(&watcher, &SessionEndWatcher::ending, frame_.get(), &PlayerFrame::EndSession);
  bool ended = false;
  QObject::connect(frame_.get(), &PlayerFrame::mainWindowClosed, [&] { ended = true; });
  ASSERT_EQ(::raise(SIGTERM), 0);
  // The signal arrives through the event loop: wait for it as it comes (a generous bound).
  QElapsedTimer waited;
  waited.start();
  while (!ended && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  // Fails when the 20 seconds ran out instead of the frame reporting its window closed.
  ASSERT_TRUE(ended);
  // "Close" 0 does not keep a session that ends; nothing fades out.
  EXPECT_FALSE(window_->isVisible());
  // No simulated time has passed since the signal, so a fade would still show as a deck that is
  // not stopped. Both decks are checked because either may hold a track.
  EXPECT_EQ(window_->Sequencer().Deck(0).state, kStateStop);
  EXPECT_EQ(window_->Sequencer().Deck(1).state, kStateStop);
  EXPECT_EQ(DefaultProfile().ReadInteger(QStringLiteral("Options"), QStringLiteral("Volume"), 0), 640);
  const QList<M3uEntry> list = ReadM3u(station_.Path(QStringLiteral("Profile/Default.m3u")));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.at(0).path, track);
}

}  // namespace

namespace {

// Clear comes first so that the fields not set here have defined values. The duration is in
// milliseconds: 125000 is 125 seconds and shows as 02:05 in the find tab.
CatalogueRecord BaseRecord(const char* artist, const char* title, const char* file) {
  CatalogueRecord r;
  r.Clear();
  r.artist.Set(artist);
  r.title.Set(title);
  r.file.Set(file);
  r.duration = 125000;
  return r;
}

// The find tab over the hidden database the window starts (the real Base), its rows into the
// active list, and the temporary playlists of UM_LOAD_TEMP_LIST.
TEST_F(FrameHostTest, FindTabSearchesTheHiddenDatabaseAndTempListsReachTheActiveList) {
  // The catalogue has to be on disk before Start, which launches the database program that reads
  // it.
  QDir().mkpath(station_.Path("Database"));
  ASSERT_TRUE(WriteCatalogueFile(station_.Path("Database/Base.dfs"),
                                 {BaseRecord("ABBA", "Waterloo", "/m/a.mp3"), BaseRecord("Beatles", "Help", "/m/b.mp3"),
                                  BaseRecord("Abba", "SOS", "/m/c.mp3")}));
  Start();
  // The database is a separate process that attaches through the event loop, so the test keeps
  // processing events. Waiting ends early if the start is given up, and after 8 seconds at the
  // latest.
  SearchDatabaseClient& database = frame_->SearchDatabase();
  QElapsedTimer clock;
  clock.start();
  while (!database.Attached() && database.Starting() && clock.elapsed() < 8000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(database.Attached());
  TFindTab* find = window_->FindTab();
  EXPECT_TRUE(find->TextEdit()->isEnabled());
  find->FieldBox()->setCurrentIndex(1);  // "Исполнитель"
  find->TextEdit()->setText("abba");
  // The search runs while the text is being set, so the rows can be counted at once. "abba" finds
  // both "ABBA" and "Abba", so case does not count.
  ASSERT_EQ(find->Model().rowCount(), 2);
  EXPECT_EQ(find->Model().data(find->Model().index(0, 2), Qt::DisplayRole).toString(), "02:05");
  EXPECT_EQ(find->StatusLabel()->text(), "Найдено: 2");
  FindTabTexts texts;
  texts.found = "Found %s%n:";  // a text, never a format
  find->SetTexts(texts);
  // The count is added after the text and a space, so "%s%n" stays as typed and is not read as a
  // placeholder.
  EXPECT_EQ(find->StatusLabel()->text(), "Found %s%n: 2");
  find->AddAll();
  // Rows are named artist, dash, title from the catalogue. The files under /m do not exist, so
  // adding them does not depend on the files being there.
  EXPECT_EQ(MainNames(), QStringList({"ABBA - Waterloo", "Abba - SOS"}));
  find->TextEdit()->setText("nobody");
  EXPECT_EQ(find->Model().rowCount(), 0);

  // The generator's list replaces the active one, the database's is appended.
  WritePlaylist("Temp/Stack.m3u", {"/m/x.mp3"});
  WritePlaylist("Temp/DBTemp.m3u", {"/m/y.mp3", "/m/z.mp3"});
  // SendMessage waits for the frame's answer, so the list has already changed when it returns 1
  // and can be checked on the next line.
  EXPECT_EQ(bus_.SendMessage(frame_->WindowHandle(), UM_LOAD_TEMP_LIST, kTempListStack, 0), 1);
  // The two rows added from the find tab are gone, and the name is the title written in the
  // playlist.
  EXPECT_EQ(MainNames(), QStringList({"x"}));
  EXPECT_EQ(bus_.SendMessage(frame_->WindowHandle(), UM_LOAD_TEMP_LIST, kTempListDatabase, 0), 1);
  // "x" is still first, so the second list was added behind it in its own order.
  EXPECT_EQ(MainNames(), QStringList({"x", "y", "z"}));
  EXPECT_TRUE(messages_.messages.isEmpty());
}

}  // namespace
