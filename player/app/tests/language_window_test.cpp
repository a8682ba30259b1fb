// The player's frame around its main window, offscreen: the language (every section applied at
// start, the keyed lists' "-" defaults, the strings, a window's own section when it opens, a
// change of language, the help pages, the shipped languages), the preferences' round trip through
// the files, the tray's absence offscreen and the notepad's place. The hidden database is not
// started (no Base beside the test).
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

#include "common/audio/audio_device.h"
#include "common/ipc/message_bus.h"
#include "common/settings/ini_file.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "player/app/effects_window.h"
#include "player/app/encoder_dialog.h"
#include "player/app/find_tab.h"
#include "player/app/monitor_window.h"
#include "player/app/plugins_dialog.h"
#include "player/app/schedule_tab.h"
#include "player/app/stream_dialog.h"
#include "player/sound/encoder_settings.h"
#include "player/app/hot_keys_dialog.h"
#include "player/app/automation_wiring.h"
#include "player/app/jingle_list_dialog.h"
#include "player/app/schedule_editor.h"
#include "player/automation/player_automation.h"
#include "player/app/hot_keys_wiring.h"
#include "player/app/language_wiring.h"
#include "player/app/main_window.h"
#include "player/app/notepad_window.h"
#include "player/automation/jingle_bank.h"
#include "player/automation/description_notepad.h"
#include "player/frame/player_frame.h"
#include "player/frame/tray_icon.h"
#include "player/frame/preferences.h"
#include "player/frame/profile_files.h"
#include "player/app/settings_dialog.h"
#include "player/app/settings_wiring.h"
#include "ui/vx_track.h"

// Builds a real PlayerFrame and TForm1 on a temporary station folder and reads their texts, states
// and files back. A fixture test writes its language files, calls Start, then finds controls by
// object name, so renaming a component breaks these tests. A change of language takes two calls in
// order: ChangeLanguage on the frame, then ApplyPlayerTexts on the window. The preferences tests
// put a callback in place of the dialog's run and check the ini files afterwards. The tests
// outside the fixture exercise plain functions and the notepad alone. PrintTo makes a failed
// QString comparison print as quoted text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Owns the station, the bus, the frame and the window. Members are destroyed in reverse order of
// declaration, so the station folder and the bus, which the frame holds by pointer, outlast the
// frame and the window.
class LanguageWindowTest : public ::testing::Test {
 protected:
  // The application comes first because Qt allows no widget without one. The runtime directory is
  // replaced for the length of a test, with the former value kept for TearDown, and offline
  // rendering is switched on before Start builds anything that could open a device.
  void SetUp() override {
    testsupport::GuiApplication();
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    audio::SetOfflineRendering(true);
  }
  // The order matters: the window was built on a reference to the frame, so it goes first, then
  // the frame is told and deleted, and audio is freed when neither is left. The null check covers
  // a test that ends before Start has made a frame.
  void TearDown() override {
    window_.reset();
    if (frame_) frame_->OnDestroyed();
    frame_.reset();
    audio::FreeAll();
    qputenv("XDG_RUNTIME_DIR", savedRuntime_);
  }
  // Creates the parent folders and replaces the whole file, writing the bytes untouched so that a
  // byte order mark and CRLF ends arrive as given. ASSERT_TRUE returns from this helper only; the
  // calling test continues with the failure recorded.
  void Write(const QString& relative, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(station_.Path(relative)).absolutePath());
    QFile file(station_.Path(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Writes system.ini, then repeats the program's start-up order: frame, main window settings,
  // window, host, first show. Text in "more" lands after the [Device] keys, so it has to begin
  // with a section header of its own or its keys would fall into [Device].
  void Start(const QByteArray& langDir, const QByteArray& more = QByteArray()) {
    Write("system.ini", "[Options]\r\nLangDir=" + langDir + "\r\n[Device]\r\nMainDev=0\r\nSecondDev=0\r\n" + more);
    PlayerStartupSettings startup;
    startup.shellExt = false;
    frame_ = std::make_unique<PlayerFrame>(startup, &bus_);
    // The path lies inside the temporary station, where no such program exists, so the outcome
    // does not depend on what is installed on the machine.
    frame_->SearchDatabase().SetProgramName(station_.Path("no-such-base"));
    // The locale name is fixed here instead of being taken from the machine that runs the test.
    frame_->ReadMainWindowSettings(QStringLiteral("en_US"));
    window_ = std::make_unique<TForm1>(*frame_, TForm1::Options{false});
    // The same window fills both host parameters.
    frame_->AttachHost(window_.get(), window_.get());
    window_->show();
    frame_->OnFirstShow(QString(), QString());
  }
  // Reads as many headers as the model has columns, so comparing the result with a list checks the
  // column count as well as the texts.
  QStringList Headers(const QAbstractItemModel& model) const {
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c) out << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return out;
  }
  // The station's own "Lang/RU" and "Lang/EN" in place of the skeleton's copies.
  void CopyShippedLanguages() {
    const QString shipped = QStringLiteral(VALMORA_SOURCE_DIR "/station/Lang/");
    for (const QString folder : {"RU", "EN"}) {
      for (const QString& file : QDir(shipped + folder).entryList(QDir::Files)) {
        QDir().mkpath(station_.Path("Lang/" + folder));
        // QFile::copy refuses to overwrite, so the skeleton's file has to go first. Where there is
        // none, remove just returns false, which is ignored.
        QFile::remove(station_.Path("Lang/" + folder + "/" + file));
        ASSERT_TRUE(QFile::copy(shipped + folder + "/" + file, station_.Path("Lang/" + folder + "/" + file)));
      }
    }
  }
  // Lists the entries in box order, so a comparison covers their count and order too.
  QStringList FindFields() const {
    QStringList out;
    for (int i = 0; i < window_->FindTab()->FieldBox()->count(); ++i) out << window_->FindTab()->FieldBox()->itemText(i);
    return out;
  }

  QTemporaryDir runtime_;
  QByteArray savedRuntime_;
  testsupport::TempStation station_;
  // Collects the messages in the order they are raised. It is never emptied within a test, so
  // counts taken from it are running totals.
  testsupport::CapturedMessages messages_;
  // Handed to the frame by address in Start, so it has to be declared before frame_.
  ipc::MessageBus bus_;
  std::unique_ptr<PlayerFrame> frame_;
  std::unique_ptr<TForm1> window_;
};

TEST_F(LanguageWindowTest, EverySectionReachesTheWindowAtStart) {
  // The file opens with a byte order mark directly before the first section, so the btnMute
  // caption is found only if the mark is skipped. NoSuchControl names no component and must be
  // passed over without disturbing the keys after it. The lists are given with gaps on purpose, to
  // show the "-" defaults.
  Write("Lang/xx/lang.ini",
        "\xEF\xBB\xBF[Form1.Captions]\r\nbtnMute=MUTE\r\nNoSuchControl=x\r\n"
        "[Form1.MenuItems]\r\nFile1=File\r\nExit1=Quit\r\nHelp1=Help\r\n"
        "[Form1.Hints]\r\nbtnMute=100% %s%n\r\ntbj1=Jingle %s%n\r\n"
        "[NotesFrm.Menus]\r\nFont1=Font...\r\n"
        "[Hotkey.Captions]\r\nHotKeysForm=Keys\r\n"
        "[PlaylistColumns]\r\nc0=No\r\nc2=Title\r\n"
        "[FindlistColumns]\r\nc0=Artist\r\n"
        "[FindIndexes]\r\ni1=Everything\r\n"
        "[Strings]\r\ns3=Tracks\r\ns6=Priority\r\n");
  Start("XX", "[Help]\r\nWebSite=https://radio.example/\r\nSupportMail=desk@radio.example\r\n");  // real name "xx"
  EXPECT_TRUE(window_->findChild<QAction*>("WebSite1")->isVisible());
  // The function receives only the version, so the address must have been kept from the [Help]
  // section during start-up.
  EXPECT_EQ(SupportMailUrl("2.1"), "mailto:desk@radio.example?subject=Valmora 2.1");
  EXPECT_EQ(frame_->System().langDir, "xx");

  EXPECT_EQ(window_->findChild<QPushButton*>("btnMute")->text(), "MUTE");
  EXPECT_EQ(window_->findChild<QPushButton*>("btnMute")->toolTip(), "100% %s%n");  // text, not a format
  EXPECT_EQ(window_->findChild<QMenu*>("File1")->title(), "File");
  EXPECT_EQ(window_->findChild<QAction*>("Exit1")->text(), "Quit");
  EXPECT_EQ(window_->HotKeys().Notes()->findChild<QAction*>("Font1")->text(), "Font...");
  // The file gives c0 and c2 out of five columns, so columns 1, 3 and 4 show the dash.
  EXPECT_EQ(Headers(window_->MainList()), (QStringList{"No", "-", "Title", "-", "-"}));
  // Both playlists take their headers from the one [PlaylistColumns] section.
  EXPECT_EQ(Headers(window_->TempList()), (QStringList{"No", "-", "Title", "-", "-"}));
  EXPECT_EQ(Headers(window_->FindTab()->Model()), (QStringList{"Artist", "-", "-", "-"}));
  // These keys count from 1 while the column keys count from 0: i1 fills the first entry, and the
  // other seven of the eight stay dashed.
  EXPECT_EQ(FindFields(), (QStringList{"Everything", "-", "-", "-", "-", "-", "-", "-"}));
  // Filling the box must leave its first entry chosen; a combo box without a choice would report
  // -1.
  EXPECT_EQ(window_->FindTab()->FieldBox()->currentIndex(), 0);
  EXPECT_TRUE(window_->findChild<QLabel*>("SummaryLabel")->text().contains("Tracks"));
  // String s6 supplies only the word before the colon; "Normal" is not taken from it.
  EXPECT_EQ(window_->findChild<QLabel*>("PriorityPanel")->text(), "Priority: Normal");
  // The first jingle button's hint becomes the pattern; only its own "%s" takes the title.
  EXPECT_EQ(JingleHint("Jingle %s%n: %s", "/air/Morning.mp3"), "Jingle %s%n: Morning");

  // A dialog's own section when it opens.
  HotKeyTable table;
  // The key HotKeysForm is the dialog's own name, so it sets the window title and not a control
  // inside it.
  THotKeysForm keys(table, window_.get());
  keys.show();
  EXPECT_EQ(keys.windowTitle(), "Keys");
  keys.hide();

  // Another language: the keyed lists and the strings start again from their defaults.
  Write("Lang/YY/lang.ini", "[Form1.MenuItems]\r\nFile1=Datei\r\n");
  ASSERT_TRUE(frame_->ChangeLanguage("YY"));
  // ChangeLanguage switches the frame to the new folder, and this call then puts the texts that
  // depend on it on the window.
  window_->Language().ApplyPlayerTexts();
  EXPECT_EQ(IniFile(station_.Path("system.ini")).ReadString("Options", "LangDir"), "YY");
  EXPECT_EQ(window_->findChild<QMenu*>("File1")->title(), "Datei");
  // YY has no [PlaylistColumns], so "No" and "Title" from the former language must not survive the
  // change.
  EXPECT_EQ(Headers(window_->MainList()), QStringList(5, "-"));
  // Without an s6 key the built-in Russian word returns, not the "Priority" of the language
  // before.
  EXPECT_EQ(window_->findChild<QLabel*>("PriorityPanel")->text(), "Приоритет: Normal");
  // A name that leads out of the Lang folder is refused with false, and the next check shows that
  // the stored choice stays YY.
  EXPECT_FALSE(frame_->ChangeLanguage("../etc"));
  EXPECT_EQ(IniFile(station_.Path("system.ini")).ReadString("Options", "LangDir"), "YY");
}

// The folder exists but holds only a name file. Controls keep the texts they were built with,
// while the keyed lists have no such texts to fall back on and are dashed throughout: five columns
// and eight search fields.
TEST_F(LanguageWindowTest, AFolderWithoutItsFileKeepsTheBuiltInTextsAndDashedLists) {
  Write("Lang/UA/name", "Українська\n");
  Start("UA");
  EXPECT_EQ(window_->findChild<QMenu*>("File1")->title(), "Файл");
  EXPECT_EQ(Headers(window_->MainList()), QStringList(5, "-"));
  EXPECT_EQ(FindFields(), QStringList(8, "-"));
  EXPECT_TRUE(window_->findChild<QLabel*>("SummaryLabel")->text().contains("Треков"));
  // No addresses: the help menu's web and mail entries are hidden.
  EXPECT_FALSE(window_->findChild<QAction*>("WebSite1")->isVisible());
  EXPECT_FALSE(window_->findChild<QAction*>("ReportBug1")->isVisible());
  // No help pages in the folder: F1 opens nothing.
  EXPECT_FALSE(window_->Language().OpenHelp("index.htm"));
}

TEST_F(LanguageWindowTest, OffscreenThereIsNoTrayAndMinimisingGoesToTheTaskBar) {
  Start("RU");
  // The tray object exists even where no system tray does; only Shown tells the two cases apart.
  // Code that uses Tray must not take a non-null pointer as proof of a visible icon.
  ASSERT_NE(window_->Tray(), nullptr);
  EXPECT_FALSE(window_->Tray()->Shown());
  // With no icon to click, a hidden window could not be brought back, so the call has to minimise
  // it and leave it visible.
  window_->MinimiseToTray();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->windowState() & Qt::WindowMinimized);
  window_->BringToFront();
  EXPECT_FALSE(window_->windowState() & Qt::WindowMinimized);

  // The tip: the title on air, one line, at most 62 characters.
  window_->OnAirTextChanged(QString(70, 'a') + "\r\nsecond");
  // The text is cut twice: at the line break, which leaves 70 letters, and then to 62.
  EXPECT_EQ(window_->Tray()->Tip(), QString(62, 'a'));
  window_->OnAirTextChanged("Artist - Title");
  EXPECT_EQ(window_->Tray()->Tip(), "Artist - Title");
  // The menu: "Плеер", "База", a separator, "Выход".
  QStringList items;
  for (QAction* a : window_->Tray()->Menu()->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items, (QStringList{"Плеер", "База", "-", "Выход"}));
  // Triggering the entry marks the frame as closed. The window object itself still exists
  // afterwards and is deleted in TearDown.
  window_->Tray()->Menu()->findChild<QAction*>("TrayExit")->trigger();
  EXPECT_TRUE(frame_->Closed());
}

// The languages the station ships: complete (the same keys in both), every key of a control
// section naming a component of its window, and the help pages there.
TEST_F(LanguageWindowTest, ShippedLanguagesReachEveryComponentTheyName) {
  // Copied before Start, because start-up reads the language folder.
  CopyShippedLanguages();
  for (const QString folder : {"RU", "EN"}) {
    for (const char* page : {"name", "index.htm", "quickstart.htm", "settings.htm", "schedule.htm"})
      EXPECT_TRUE(QFile::exists(station_.Path("Lang/" + folder + "/" + page))) << folder.toStdString() << " " << page;
  }
  for (const char* file : {"lang.ini", "lang_b.ini", "lang_g.ini"}) {
    const language::LanguageFile ru(station_.Path(QStringLiteral("Lang/RU/") + file));
    const language::LanguageFile en(station_.Path(QStringLiteral("Lang/EN/") + file));
    ASSERT_TRUE(ru.Found() && en.Found()) << file;
    // The section lists are compared before the keys because the loop below walks the Russian file
    // only; a section found just in the English one would otherwise go unnoticed.
    EXPECT_EQ(ru.Ini().Sections(), en.Ini().Sections()) << file;
    for (const QString& section : ru.Ini().Sections()) EXPECT_EQ(ru.Keys(section), en.Keys(section)) << file << " " << section.toStdString();
  }

  Start("EN");
  const language::LanguageFile& file = frame_->Language().File();
  // ApplyControlSection returns how many keys it placed. When that equals the number of keys in
  // the section, no key names a component the window lacks, so a renamed or removed control fails
  // here with its section's name.
  const auto appliesAll = [&file](QWidget* window, const QString& section) {
    EXPECT_EQ(language::ApplyControlSection(window, file, section, language::TextProperty::Caption), file.Keys(section).size())
        << section.toStdString();
  };
  // The table may list a section that the file does not have; such a section is left out instead
  // of being counted as a failure.
  for (const ControlSection& s : MainWindowSections())
    if (file.HasSection(s.section)) appliesAll(window_.get(), s.section);
  appliesAll(window_->HotKeys().Notes(), "NotesFrm.Menus");
  // This dialog and the ones below are built directly and never shown, and their sections are
  // applied by hand. That checks the names in the files without relying on what a dialog does when
  // it opens.
  TfrmSettings settings(Preferences{}, SettingsDialogSources{});
  appliesAll(&settings, "Settings.Captions");
  HotKeyTable table;
  THotKeysForm keys(table);
  appliesAll(&keys, "Hotkey.Captions");
  TScheduleEditor editor(ScheduleEditorState{}, QString());
  appliesAll(&editor, "Schedule.Captions");
  // The first Automation() is the window's wiring, the second the player's automation that owns
  // the jingles.
  TJingleListDialog jingles(window_->Automation().Automation().Jingles(), QString());
  appliesAll(&jingles, "JinList.Captions");
  // Counting keys does not show what text arrived, so one label is read back as well.
  EXPECT_EQ(jingles.findChild<QLabel*>("lbJingleLevel")->text(), "Air level when a jingle starts:");
  TAdditionalFxWindow effects(window_->Sound());
  appliesAll(&effects, "AdditionalFx.Captions");
  TRearPlay monitor(window_->Monitor(), false);
  appliesAll(&monitor, "RearPlay.Captions");
  TPluginsDialog plugins(window_->Plugins());
  appliesAll(&plugins, "Plugins.Captions");
  TEncoderDialog encoder(station_.Path("Presets/none.prs"), EncoderSettings{});
  appliesAll(&encoder, "Encoder.Captions");
  TStreamDialog stream;
  appliesAll(&stream, "Stream.Captions");
  PlayerTrayIcon tray({}, false);
  // The entries named in this section live in the icon's menu, so the menu is passed and not the
  // icon.
  appliesAll(tray.Menu(), "Tray.Menus");

  EXPECT_EQ(window_->findChild<QMenu*>("File1")->title(), "File");
  // The playlist commands of the File and Edit menus are named and translated too.
  EXPECT_EQ(window_->findChild<QAction*>("actOpen")->text(), "Open...");
  EXPECT_EQ(window_->findChild<QAction*>("actUndo")->text(), "Undo");
  EXPECT_EQ(window_->findChild<QLabel*>("lbTagFile")->text(), "File:");
  // The playlist pop-up's own entries too (the pop-up adds the window's actions).
  EXPECT_EQ(window_->findChild<QAction*>("PreListen")->text(), "Pre-listen");
  EXPECT_EQ(window_->findChild<QAction*>("actConvert")->text(), "Convert");
  EXPECT_EQ(window_->findChild<QLabel*>("PriorityPanel")->text(), "Priority: Normal");
  EXPECT_EQ(FindFields().size(), 8);
  EXPECT_FALSE(frame_->Language().HelpPage("quickstart.htm").isEmpty());
}

// A change of language at run time: the tray's menu, the find tab's own texts and a window left
// open take the new texts at once, a window opened later takes them when it opens, and the
// schedule editor's "?" follows (to the Russian page where the language has none).
TEST_F(LanguageWindowTest, ALanguageChangeReachesTheTrayTheFindTabAndTheOpenWindows) {
  CopyShippedLanguages();
  // YY holds a single key and no help pages, which makes it possible to see further down which
  // texts are left alone and which page is opened instead.
  Write("Lang/YY/lang.ini", "[Tray.Menus]\r\nTrayExit=Ende\r\n");
  Start("RU");
  // This pointer and the schedule tab's are kept through every change below, so a change has to
  // set new texts on the existing widgets; building new ones would leave the pointers dangling.
  TFindTab* find = window_->FindTab();
  // Reads the menu anew at each call and writes a separator as "-", so one comparison covers
  // texts, order and grouping.
  const auto trayItems = [this] {
    QStringList items;
    for (QAction* a : window_->Tray()->Menu()->actions()) items << (a->isSeparator() ? "-" : a->text());
    return items;
  };
  EXPECT_EQ(trayItems(), (QStringList{"Плеер", "База", "-", "Выход"}));
  EXPECT_EQ(find->TextEdit()->placeholderText(), "Текст для поиска");
  EXPECT_EQ(find->StatusLabel()->text(), "База не подключена");
  TScheduleTab* schedule = window_->Automation().ScheduleTab();
  EXPECT_EQ(schedule->HelpFile(), station_.Path("Lang/RU/schedule.htm"));
  // Opened under Russian and left open, so that the change to English has to reach a window that
  // already exists.
  window_->ShowEffectsWindow();
  ASSERT_NE(window_->EffectsWindow(), nullptr);
  // The button reads "Close" under the Russian file too, so it cannot reveal a change of language;
  // the window title is used for that below.
  EXPECT_EQ(window_->EffectsWindow()->findChild<QPushButton*>("btnClose")->text(), "Close");

  ASSERT_TRUE(frame_->ChangeLanguage("EN"));
  window_->Language().ApplyPlayerTexts();
  EXPECT_EQ(trayItems(), (QStringList{"Player", "Database", "-", "Exit"}));
  EXPECT_EQ(find->TextEdit()->placeholderText(), "Text to search for");
  EXPECT_EQ(find->StatusLabel()->text(), "No database attached");
  EXPECT_EQ(window_->EffectsWindow()->windowTitle(), "Additional FX");
  EXPECT_EQ(schedule->HelpFile(), station_.Path("Lang/EN/schedule.htm"));
  // Built after the change, unlike the effects window, to show that a new dialog starts in the
  // current language.
  TStreamDialog stream(window_.get());
  stream.show();
  EXPECT_EQ(stream.windowTitle(), "Broadcast and recording");
  // The four stream pages name their captions alike: one key reaches them all.
  for (QLabel* host : stream.findChildren<QLabel*>("lbHost")) EXPECT_EQ(host->text(), "Server:");
  // The loop above would pass without a single label, so the count proves that all four pages were
  // visited.
  EXPECT_EQ(stream.findChildren<QLabel*>("lbHost").size(), 4);
  // Its units and channel names come from "Stream.Other".
  const QList<QSpinBox*> rates = stream.findChildren<QSpinBox*>();
  // The spin boxes do not share one suffix, so one match is enough here, while the next check
  // demands that no Russian unit is left on any of them.
  EXPECT_TRUE(std::any_of(rates.begin(), rates.end(), [](QSpinBox* b) { return b->suffix() == " kbit/s"; }));
  EXPECT_TRUE(std::none_of(rates.begin(), rates.end(), [](QSpinBox* b) { return b->suffix().contains("кбит"); }));
  QStringList items;
  // The entries of every combo box are pooled, so the check does not depend on which box holds
  // which text.
  for (QComboBox* box : stream.findChildren<QComboBox*>())
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  EXPECT_TRUE(items.contains("Stereo") && items.contains("Mono") && items.contains("44100 Hz")) << items.join(",").toStdString();
  stream.hide();
  // The plug-ins dialog's restart message is the language's "Strings" s9.
  TPluginsDialog plugins(window_->Plugins(), window_.get());
  // Ticking the box raises the message at once, without the dialog being accepted. The captured
  // list is checked for content first because last() on an empty list is not allowed.
  plugins.findChild<QCheckBox*>("cbAllowWinampPlugins")->setChecked(true);
  ASSERT_FALSE(messages_.messages.isEmpty());
  EXPECT_EQ(messages_.messages.last().text, "The settings take effect when the program is started again");

  // A language without help pages: the schedule's "?" opens the Russian page; F1 opens nothing.
  ASSERT_TRUE(frame_->ChangeLanguage("YY"));
  window_->Language().ApplyPlayerTexts();
  // Only TrayExit is in YY, so it turns into "Ende" while "Player" and "Database" stay from
  // English. Menu entries without a key keep their present text, unlike the keyed lists, which
  // return to their defaults.
  EXPECT_EQ(trayItems(), (QStringList{"Player", "Database", "-", "Ende"}));
  EXPECT_EQ(schedule->HelpFile(), station_.Path("Lang/RU/schedule.htm"));
  EXPECT_FALSE(window_->Language().OpenHelp("index.htm"));
  ASSERT_TRUE(frame_->ChangeLanguage("RU"));
  window_->Language().ApplyPlayerTexts();
  // The Russian file names all three entries, so nothing of "Ende" or of the English texts
  // remains.
  EXPECT_EQ(trayItems(), (QStringList{"Плеер", "База", "-", "Выход"}));
  EXPECT_EQ(find->TextEdit()->placeholderText(), "Текст для поиска");
}

// One control changed on each tab, "ОК", the keys in the files, the dialog opened again.
TEST_F(LanguageWindowTest, PreferencesRoundTripThroughTheFiles) {
  Start("RU");
  // Counts over the whole test, since the captured list is never cleared: 1 after the first run of
  // the dialog and still 1 after the last means that the last one added none. The text is compared
  // with the built-in string, so the count works only while the language in use gives the same
  // words.
  const auto restartMessages = [this] {
    int n = 0;
    for (const auto& m : messages_.messages) n += m.text == BuiltInPlayerStrings()[kStrRestartNeeded];
    return n;
  };
  TSettingsWiring& settings = window_->Settings();
  // The callback stands in for the user: it receives the finished dialog, works its controls, and
  // its return value becomes the answer, true for accepted and false for cancelled.
  settings.SetDialogRunner([](TfrmSettings& d) {
    EXPECT_EQ(d.Tabs()->count(), 9);
    d.findChild<QLineEdit*>("edIdA")->setText("advert");                       // General
    d.findChild<QSlider*>("tbInterval")->setValue(300);                        // Silence Detector
    // The slider counts seconds: 300 is five minutes and no seconds.
    EXPECT_EQ(d.findChild<QLabel*>("lbIntervalValue")->text(), "05 m 00 s");
    d.findChild<QLineEdit*>("edto")->setText("/srv/converted");                // Encoder
    d.findChild<QSlider*>("tbBuffer")->setValue(2000);                         // System
    // The slider counts milliseconds, while the label shows seconds with two decimals.
    EXPECT_EQ(d.findChild<QLabel*>("lbBufferValue")->text(), "2.00 s");
    d.findChild<QCheckBox*>("cbNoLineFx")->setChecked(true);                   // Recodring
    EXPECT_FALSE(d.findChild<QGroupBox*>("gbLineIn")->isEnabled());
    d.findChild<QCheckBox*>("cbAllowWinampPlugins")->setChecked(true);         // Winamp Plugins
    d.findChild<QCheckBox*>("cbStereoSplit")->setChecked(true);                // Playback
    // Splitting the stereo output leaves no separate second device to choose, so its box is
    // disabled at once, before the dialog is accepted.
    EXPECT_FALSE(d.findChild<QComboBox*>("cbSecondDev")->isEnabled());
    d.findChild<QCheckBox*>("cbNoCopy")->setChecked(false);                    // Program
    d.findChild<QCheckBox*>("cbStartPlaylist")->setChecked(true);
    d.findChild<QCheckBox*>("cbCtrVolume")->setChecked(false);                 // View
    // The changed plug-in setting is enough for this, as the PreferencesRestart table shows; the
    // buffer length is not.
    EXPECT_TRUE(d.RestartNeeded());
    return true;
  });
  ASSERT_TRUE(settings.ShowSettings());
  EXPECT_EQ(restartMessages(), 1);

  const IniFile system(station_.Path("system.ini"));
  // Each default passed in these reads differs from the expected value, so a key that was never
  // written fails the check instead of passing by its default.
  EXPECT_EQ(system.ReadInteger("Options", "BufferLength", 0), 2000);
  EXPECT_TRUE(system.ReadBool("Options", "NoLineFx", false));
  EXPECT_TRUE(system.ReadBool("Options", "AllowWinampPlugins", false));
  EXPECT_EQ(system.ReadInteger("Device", "MainDev", -1), 0);
  EXPECT_EQ(system.ReadString("Options", "LangDir"), "RU");  // the other keys kept
  EXPECT_FALSE(IniFile(station_.Path("player.ini")).ReadBool("Options", "NoCopy", true));
  EXPECT_TRUE(AutoexecStartsPlaylist(station_.Path("autoexec.ini")));
  // The View setting acts on the open window as soon as the dialog is accepted.
  EXPECT_FALSE(window_->findChild<TVxTrack*>("VolumeBar")->isVisible());
  // The profile's keys at the next save.
  frame_->SaveCurrentProfile();
  const IniFile profile(station_.Path("Profile/Default.prf"));
  EXPECT_EQ(profile.ReadString("Options", "ID_A"), "advert");
  EXPECT_EQ(profile.ReadInteger("QuietDetection", "Interval", 0), 300);
  EXPECT_EQ(profile.ReadString("Encoder", "OutDir"), "/srv/converted");
  EXPECT_EQ(profile.ReadInteger("Options", "SecondaryOutput", 0), 1);
  EXPECT_FALSE(profile.ReadBool("Options", "ctrVolume", true));
  // Hiding the volume bar must not alter the volume that is stored.
  EXPECT_EQ(profile.ReadInteger("Options", "Volume", 0), 1000);

  // Opened again it shows the stored values; "Отмена" changes nothing.
  QFile::remove(station_.Path("autoexec.ini"));
  settings.SetDialogRunner([](TfrmSettings& d) {
    EXPECT_EQ(d.findChild<QLineEdit*>("edIdA")->text(), "advert");
    EXPECT_EQ(d.findChild<QSlider*>("tbInterval")->value(), 300);
    EXPECT_EQ(d.findChild<QSlider*>("tbBuffer")->value(), 2000);
    EXPECT_TRUE(d.findChild<QCheckBox*>("cbStereoSplit")->isChecked());
    EXPECT_FALSE(d.findChild<QCheckBox*>("cbNoCopy")->isChecked());
    EXPECT_FALSE(d.findChild<QCheckBox*>("cbCtrVolume")->isChecked());
    d.findChild<QCheckBox*>("cbNoCopy")->setChecked(true);
    return false;
  });
  EXPECT_FALSE(settings.ShowSettings());
  // The callback ticked cbNoCopy before cancelling, so a value still false shows that the change
  // was dropped.
  EXPECT_FALSE(IniFile(station_.Path("player.ini")).ReadBool("Options", "NoCopy", true));
  // The file was deleted before this run, so its absence shows that cancelling writes nothing
  // there.
  EXPECT_FALSE(QFile::exists(station_.Path("autoexec.ini")));

  // Only the buffer: used from the next device start, no restart message.
  settings.SetDialogRunner([](TfrmSettings& d) {
    d.findChild<QSlider*>("tbBuffer")->setValue(750);
    return true;
  });
  ASSERT_TRUE(settings.ShowSettings());
  EXPECT_EQ(restartMessages(), 1);
  EXPECT_EQ(IniFile(station_.Path("system.ini")).ReadInteger("Options", "BufferLength", 0), 750);
  // The new length reaches the audio module in the same step as the file: 750 in both.
  EXPECT_EQ(audio::BufferLength(), 750);
  EXPECT_FALSE(QFile::exists(station_.Path("autoexec.ini")));  // an unchanged box creates nothing
}

// Accepting the dialog is what matters here: the presets could not be read, and saving must not
// put an empty or default set in their place.
TEST_F(LanguageWindowTest, UnreadableEncoderPresetsAreSaidAndNeverRewritten) {
  Start("RU");
  // mkpath cannot create a folder where a file of that name exists, so the file goes first.
  QFile::remove(station_.Path("Presets/Encoder.prs"));
  ASSERT_TRUE(QDir().mkpath(station_.Path("Presets/Encoder.prs")));  // a folder: cannot be read as the file
  window_->Settings().SetDialogRunner([](TfrmSettings& d) {
    EXPECT_FALSE(d.EncoderPresetsRead());
    return true;
  });
  ASSERT_TRUE(window_->Settings().ShowSettings());
  ASSERT_FALSE(messages_.messages.isEmpty());
  // Other messages may be captured as well, so the whole list is searched instead of only its last
  // entry.
  bool said = false;
  for (const auto& m : messages_.messages)
    said |= m.caption == "Error: Settings.Show" && m.text == "ERROR: Cannot load encoder presets!";
  EXPECT_TRUE(said);
  // Still a folder after an accepted dialog, so nothing was written over it.
  EXPECT_TRUE(QFileInfo(station_.Path("Presets/Encoder.prs")).isDir());
}

// Compares default preferences with a copy in which one field is changed, so each result can be
// traced to that field alone. A new preference that is read only at start-up belongs in this table
// with true.
TEST(PreferencesRestart, OnlyValuesUsedFromTheNextStart) {
  const struct {
    const char* what;
    // Lambdas without captures convert to a plain function pointer, which lets the cases stay in a
    // simple array.
    void (*change)(Preferences&);
    bool restart;
  } cases[] = {
      {"main device", [](Preferences& p) { p.mainDev = 3; }, true},
      {"pre-listen device", [](Preferences& p) { p.secondDev = 3; }, true},
      {"recording device", [](Preferences& p) { p.recDev = 2; }, true},
      {"tempo effects", [](Preferences& p) { p.fxTempo = true; }, true},
      {"plug-ins", [](Preferences& p) { p.allowWinampPlugins = true; }, true},
      {"buffer", [](Preferences& p) { p.bufferLength = 2000; }, false},
      {"volume curve", [](Preferences& p) { p.lg = true; }, false},
      {"speakers", [](Preferences& p) { p.mainOutput = 0x1000000; }, false},
  };
  for (const auto& c : cases) {
    Preferences after;
    c.change(after);
    // The case's name is added to the message, since the line number is the same for all of them.
    EXPECT_EQ(PreferencesNeedRestart(Preferences{}, after), c.restart) << c.what;
  }
}

// With no place stored the notepad opens at the main window's top-right corner; once moved it
// opens where it was left, in this run and the next.
TEST(NotepadPlace, CornerFirstThenWhereItWasLeft) {
  testsupport::GuiApplication();
  QTemporaryDir config;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // Set before a notepad is made, so its place is read from and written to an empty temporary
  // directory and not the user's own settings.
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QWidget main;
  main.setGeometry(100, 100, 800, 600);
  main.show();
  QPoint left;
  {
    // The inner block ends this notepad's life before the next one is made, so the place found
    // later must come from the stored settings and not from the object.
    TNotesFrm notes(&main);
    notes.ShowPlaced(false);
    // The expected corner is worked out from the measured frame width and title bar height, so the
    // test holds under whatever style the machine uses.
    EXPECT_EQ(notes.pos(), NotepadPlacement(main.frameGeometry(), notes.frameGeometry().width(),
                                            notes.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &notes)));
    // The offset moves the window well away from the corner, so a fallback to the default place
    // cannot pass for the remembered one.
    left = notes.pos() + QPoint(-300, 150);
    notes.move(left);
    // Lets Qt deliver pending events, the move among them, before the notepad is hidden.
    QCoreApplication::processEvents();
    notes.hide();
  }
  TNotesFrm again(&main);
  again.ShowPlaced(false);
  EXPECT_EQ(again.pos(), left);
  qputenv("XDG_CONFIG_HOME", saved);
}

// The arguments are the stored number, the stored name and the present device names, whose
// positions are the device numbers. With 3 and "USB Audio", position 3 now holds "HDA Intel" and
// the name is found at 2, so 2 is returned. With 7 and no name, 7 comes back although the list
// ends at 3, so a caller cannot take the result for a valid position.
TEST(StoredDevice, ANameThatMovedWinsOverItsNumber) {
  const QStringList names{"No sound", "Default", "USB Audio", "HDA Intel"};
  EXPECT_EQ(ResolveStoredDevice(2, "USB Audio", names), 2);   // still there
  EXPECT_EQ(ResolveStoredDevice(3, "USB Audio", names), 2);   // moved: the name wins
  EXPECT_EQ(ResolveStoredDevice(3, "Gone card", names), 3);   // gone: the number
  EXPECT_EQ(ResolveStoredDevice(7, "", names), 7);            // no name stored
  EXPECT_EQ(ResolveStoredDevice(1, "No sound", names), 1);    // never moved onto "No sound"
}

}  // namespace
