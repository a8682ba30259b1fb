// Weaver's window offscreen: the start without arguments, count-mode runs with the report and
// the artist log, "Сохранить в файл" before a run, the template controls and presets, the
// language file, and the player's hello and ping.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "common/ipc/protocol.h"
#include "common/platform/program_folder.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "generator/app/weaver_window.h"
#include "generator/tests/generator_fixture.h"

using generator_test::Lines;
using generator_test::Tracks;
using generator_test::WriteText;

namespace {

// Stands in for the file dialogs, whose exec() would wait for a user. A test sets the answers
// beforehand; left empty, they look like a cancelled dialog.
class FakeDialogs : public WeaverDialogs {
 public:
  QString ChooseList(QWidget*) override { return list; }
  QStringList ChooseLists(QWidget*) override { return lists; }
  QString ChooseSaveTarget(QWidget*) override {
    // Counted so that a test can prove the dialog was not even asked for.
    ++saveAsked;
    return saveTarget;
  }
  void OpenDocument(const QString& path) override { opened << path; }
  QString list;
  QStringList lists;
  QString saveTarget;
  int saveAsked = 0;
  QStringList opened;
};

// Each test gets its own station folder, captured messages and dialog answers. Members are
// destroyed in reverse order, so the window goes first and the things it refers to outlive it.
class WeaverWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is created.
    testsupport::GuiApplication();
    // The built-in texts: no language of the station's own (a test writes its file).
    QDir(station.Path("Lang")).removeRecursively();
  }
  // The window on the station, shown, with `database` as its argument.
  TWeaverWnd& Open(const QString& database = QString()) {
    TWeaverWnd::Options options;
    options.databasePath = database;
    // The window stays off the message bus; tests call HandleWindowMessage directly instead.
    options.registerWindow = false;
    options.dialogs = &dialogs;
    window.reset();  // a window of an earlier Open uses its session until it is gone
    session = std::make_unique<WeaverSession>(station.Folder());
    window = std::make_unique<TWeaverWnd>(*session, options);
    // Showing is part of the setup: the first show event loads the template, options, catalogue
    // and language, and the labels depend on them.
    window->show();
    return *window;
  }
  QString Catalogue(int count) {
    const QString path = station.Path("Database/test.dfs");
    QDir().mkpath(station.Path("Database"));
    // EXPECT is used because ASSERT returns without a value, which a function returning QString
    // does not allow.
    EXPECT_TRUE(WriteCatalogueFile(path, Tracks(count, 180000)));
    return path;
  }
  template <typename T>
  T* Find(const char* name) {
    // The object name is the same key the language file uses. A missing control is reported by
    // name and then returned as null.
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // GenerateClick marks the list as not ready and GenerationFinished sets it from the result, so
  // the value read after Wait() belongs to this run and not to an earlier one.
  bool Generate() {
    window->GenerateClick();
    window->Job().Wait();
    return session->ListReady();
  }

  testsupport::TempStation station;
  testsupport::CapturedMessages messages;
  FakeDialogs dialogs;
  std::unique_ptr<WeaverSession> session;
  std::unique_ptr<TWeaverWnd> window;  // after the session: destroyed first
};

TEST_F(WeaverWindowTest, WithoutArgumentsTheCatalogueIsEmptyAndGeneratingFailsWithTheMessage) {
  Open();
  EXPECT_TRUE(window->windowTitle().startsWith("Playlist generator ("));
  EXPECT_EQ(Find<QLabel>("Label13")->text(), "База: 0 файлов");
  EXPECT_EQ(Find<QLabel>("Label15")->text(), "нет");
  auto* send = Find<QPushButton>("Button11");
  EXPECT_FALSE(send->isEnabled());

  // "Сохранить в файл" before a run: no dialog, and a message instead of silence.
  Find<QPushButton>("Button9")->click();
  EXPECT_EQ(dialogs.saveAsked, 0);
  ASSERT_EQ(messages.messages.size(), 1);
  // Cleared so that the count of 1 further down covers the failed run alone.
  messages.messages.clear();

  EXPECT_FALSE(Generate());
  EXPECT_EQ(Find<QLabel>("Label15")->text(), "error");
  // Red is the colour of a failed result; SetColour turns it into this style sheet.
  EXPECT_TRUE(Find<QLabel>("Label15")->styleSheet().contains("#ff0000"));
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, "Ошибка");
  EXPECT_EQ(messages.messages[0].text, "Ошибка при создании плейлиста! (недостаточно треков) ");
  // Sending depends on a successful run, so a failure must leave the button disabled.
  EXPECT_FALSE(send->isEnabled());
}

TEST_F(WeaverWindowTest, CountRunsKeepTheirArtistLinesAndLeaveNoReportToOpen) {
  Open(Catalogue(30));
  // The form is changed directly, without the spin box. That is enough because GenerateClick takes
  // the template from the form and not from the widgets.
  window->Form().SetTrackCount(4);
  ASSERT_TRUE(Generate());
  EXPECT_EQ(Find<QLabel>("Label15")->text(), "OK");
  EXPECT_TRUE(Find<QLabel>("Label15")->styleSheet().contains("#008000"));
  EXPECT_EQ(Find<QLabel>("Label12")->text(), "нет");  // count mode leaves the deviation alone
  EXPECT_TRUE(Find<QPushButton>("Button11")->isEnabled());
  EXPECT_EQ(generator_test::Paths(session->OutputPath()).size(), 4);

  Find<QPushButton>("Button12")->click();
  EXPECT_TRUE(dialogs.opened.isEmpty());  // count mode writes no generation log

  ASSERT_TRUE(Generate());
  const QStringList artistLog = Lines(session->ArtistLogPath());
  // Two runs of 4 tracks give 4 + 4 = 8 lines, which shows that the second run adds to the log and
  // does not replace it.
  EXPECT_EQ(artistLog.filter("** Accepted: ").size(), 8);  // both runs

  // "Сохранить в файл" after a run copies the list.
  dialogs.saveTarget = station.Path("copy.m3u");
  Find<QPushButton>("Button9")->click();
  EXPECT_EQ(Lines(station.Path("copy.m3u")), Lines(session->OutputPath()));
  // Neither the runs, the report button without a log nor the copying may have raised a message.
  EXPECT_TRUE(messages.messages.isEmpty());

  // A time run writes the log, which the report button opens.
  window->Form().ClickStep1(2);
  window->Form().SetMinutes(20);
  ASSERT_TRUE(Generate());
  // The mode remembered at the start of the run reaches ShowResult, which fills in the deviation
  // for a time run.
  EXPECT_NE(Find<QLabel>("Label12")->text(), "нет");
  Find<QPushButton>("Button12")->click();
  EXPECT_EQ(dialogs.opened, QStringList{session->LogPath()});
}

TEST_F(WeaverWindowTest, TemplateControlsFollowTheRules) {
  Open(Catalogue(3));
  auto* track = Find<QRadioButton>("cbTrack");
  auto* time = Find<QRadioButton>("cbTime");
  auto* tracks = Find<QSpinBox>("Edit7");
  auto* minutes = Find<QSpinBox>("Edit8");
  auto* startTime = Find<QCheckBox>("CheckBox1");
  auto* clock = Find<QCheckBox>("cbClock");
  EXPECT_TRUE(track->isChecked());
  EXPECT_FALSE(startTime->isEnabled());
  // setValue signals as a user's edit would, so the form now holds 12 tracks. The click on the
  // time mode must then clear that number.
  tracks->setValue(12);
  time->click();
  EXPECT_EQ(tracks->value(), 0);
  EXPECT_TRUE(startTime->isEnabled());
  // The hourly signals need a start time as well as the time mode, so the box opens only after
  // CheckBox1 is clicked.
  EXPECT_FALSE(clock->isEnabled());
  minutes->setValue(45);
  startTime->click();
  EXPECT_TRUE(clock->isEnabled());
  clock->click();
  EXPECT_TRUE(Find<QLineEdit>("Edit6")->isEnabled());
  startTime->click();
  EXPECT_FALSE(clock->isEnabled());
  // Turning the start time off disables the box but must not remove its tick.
  EXPECT_TRUE(clock->isChecked());
  track->click();
  // Leaving the time mode clears its value just as leaving the count mode did: 45 minutes become
  // 0.
  EXPECT_EQ(minutes->value(), 0);

  auto* dontRepeat = Find<QCheckBox>("CheckBox2");
  auto* noArtists = Find<QCheckBox>("CheckBox3");
  dontRepeat->click();
  noArtists->click();
  // The two repeat rules exclude each other, so ticking the second box takes the tick from the
  // first.
  EXPECT_FALSE(dontRepeat->isChecked());
  EXPECT_TRUE(window->Form().Value().noRepeatArtists);

  // Browse buttons fill their edits; the rotation group is enabled by its box.
  EXPECT_FALSE(Find<QPushButton>("Button3")->isEnabled());
  // Qt ignores click() on a disabled button, so the group has to be switched on before Button3 can
  // do anything.
  Find<QCheckBox>("cbRotation")->click();
  dialogs.list = "/lists/rotation.m3u";
  Find<QPushButton>("Button3")->click();
  EXPECT_EQ(window->Form().Value().rotationList, "/lists/rotation.m3u");

  // Advertisement playlists: a chosen path holding "?" (the preset's separator) is refused.
  time->click();
  startTime->click();
  Find<QCheckBox>("cbAds")->click();
  // Two paths are chosen and one contains "?", so the memo must show one line and one message must
  // name the other path.
  dialogs.lists = {"/ads/14-30 block.m3u", "/ads/what?.m3u"};
  Find<QPushButton>("Button6")->click();
  EXPECT_EQ(Find<QPlainTextEdit>("Memo1")->toPlainText(), "/ads/14-30 block.m3u");
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_TRUE(messages.messages[0].text.contains("/ads/what?.m3u"));
  dialogs.list = "/lists/signals.m3u";
  // Button5 works without another click on cbClock: its tick survived from above, and the start
  // time is on again.
  Find<QPushButton>("Button5")->click();
  EXPECT_EQ(Find<QLineEdit>("Edit6")->text(), "/lists/signals.m3u");

  // Sliders and their labels.
  auto* tryCount = Find<QSlider>("TrackBar3");
  tryCount->setValue(2500);
  EXPECT_EQ(Find<QLabel>("Label24")->text(), "2.5K");
  EXPECT_EQ(window->Form().Options().tryCount, 2500);
}

TEST_F(WeaverWindowTest, PresetsSaveSelectDeleteAndOptionsSurviveTheWindow) {
  Open(Catalogue(3));
  auto* box = Find<QComboBox>("ComboBox1");
  window->Form().ClickStep1(2);
  window->Form().SetMinutes(180);
  // Editing the box text also passes the name to the form, and the save button then uses that text
  // as the preset's name.
  box->setEditText("Evening");
  Find<QPushButton>("Button1")->click();
  EXPECT_TRUE(QFile::exists(station.Path("Presets/Generator/Evening.prs")));
  ASSERT_GE(box->findText("Evening"), 0);

  window->Form().ClickStep1(1);
  // The template is moved away from the saved one first, so the 180 minutes and 0 tracks below can
  // come only from the preset.
  window->Form().SetTrackCount(9);
  window->SelectPreset("Evening");
  EXPECT_EQ(Find<QSpinBox>("Edit8")->value(), 180);
  EXPECT_EQ(Find<QSpinBox>("Edit7")->value(), 0);

  Find<QPushButton>("Button7")->click();  // no default template in the skeleton
  // With no default template the cleared form takes the reading defaults, where the minutes are 1
  // and not 0.
  EXPECT_EQ(Find<QSpinBox>("Edit8")->value(), 1);
  EXPECT_TRUE(box->currentText().isEmpty());

  // Clearing the template emptied the box, and deleting goes by the text in it, so the name is
  // typed again.
  box->setEditText("Evening");
  Find<QPushButton>("Button2")->click();
  EXPECT_FALSE(QFile::exists(station.Path("Presets/Generator/Evening.prs")));
  EXPECT_LT(box->findText("Evening"), 0);
  EXPECT_TRUE(box->currentText().isEmpty());

  // The slider's signal stores the value in the form; the file is written when Button10 closes the
  // window.
  Find<QSlider>("TrackBar1")->setValue(4);
  Find<QPushButton>("Button10")->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(ReadGeneratorOptions(station.Path("Weaver.ini")).minTime, 4);
  // A new session and window on the same folder must find the 4 in the file, as nothing is carried
  // over in memory.
  Open();
  EXPECT_EQ(Find<QSlider>("TrackBar1")->value(), 4);
  EXPECT_EQ(Find<QLabel>("Label17")->text(), "4");
}

TEST_F(WeaverWindowTest, LanguageFileAndTheRedSizeLabel) {
  QDir().mkpath(station.Path("Lang/EN"));
  WriteText(station.Path("system.ini"), "[Options]\r\nLangDir=EN\r\n");
  // The captions cover each kind of target: a button, a tab, an edit and a name that matches no
  // control and must be skipped. The [Strings] keys replace built-in texts, with %d standing for
  // the file count.
  WriteText(station.Path("Lang/EN/lang_g.ini"),
            "[Captions]\r\nButton8=Generate\r\nTabSheet7=Options\r\nedComment=rock, jazz\r\nNoSuchControl=x\r\n"
            "[Strings]\r\ns2=none\r\ns4=Catalogue: %d files\r\n");
  Open(Catalogue(15001));
  EXPECT_EQ(Find<QPushButton>("Button8")->text(), "Generate");
  // Tabs count from 0, so TabSheet7 has index 6.
  EXPECT_EQ(window->findChild<QTabWidget*>()->tabText(6), "Options");
  // The caption is put in the edit with its signals on, and through textChanged it becomes part of
  // the template.
  EXPECT_EQ(window->Form().Value().comment, "rock, jazz");
  EXPECT_EQ(Find<QLabel>("Label15")->text(), "none");
  EXPECT_EQ(Find<QLabel>("Label13")->text(), "Catalogue: 15001 files");
  // 15001 tracks put the catalogue over its limit, which turns the label red.
  EXPECT_TRUE(Find<QLabel>("Label13")->styleSheet().contains("#ff0000"));
}

TEST_F(WeaverWindowTest, HelloKeepsTheWindowForTheRightValueAndPingBringsItForward) {
  Open(Catalogue(3));
  EXPECT_EQ(window->HandleWindowMessage(UM_HELLO, 41, kHelloGenerator), 0);
  // A close request is queued and not carried out inside the call, so the events must run before
  // the window's visibility proves anything.
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(session->PlayerWindow(), 41u);
  window->showMinimized();
  // Bringing the window forward happens within the call, so no events need processing before the
  // next check.
  EXPECT_EQ(window->HandleWindowMessage(UM_PING, 0, 0), kGeneratorPingAnswer);
  EXPECT_FALSE(window->isMinimized());
  // The same message with another program's value tells the window to close.
  window->HandleWindowMessage(UM_HELLO, 42, kHelloDatabase);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(WeaverWindowTest, ClosingCancelsARunUnderWay) {
  Open(Catalogue(15000));
  // A long list is asked for so that the run is still going when the next lines look at the
  // buttons.
  window->Form().SetTrackCount(10000);
  window->GenerateClick();
  EXPECT_FALSE(Find<QPushButton>("Button8")->isEnabled());
  // isVisibleTo asks whether the button would show along with the window, whatever the state of
  // the window itself.
  EXPECT_TRUE(Find<QPushButton>("btCancelGenerate")->isVisibleTo(window.get()));
  window->HandleWindowMessage(UM_CLOSE, 0, 0);
  // Runs the queued close. closeEvent cancels the job and waits for it, so Running() must be false
  // directly afterwards.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Job().Running());
  // The run may have ended in either way before the close, so the test rules out just the pair of
  // a ready list and an enabled send button.
  EXPECT_FALSE(session->ListReady() && Find<QPushButton>("Button11")->isEnabled());
}

}  // namespace
