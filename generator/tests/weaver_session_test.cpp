// Weaver's frame without its window: start-up on a bare station, the language file, presets with
// refused names, "Сохранить в файл", "Показать отчет" and the messages with the player.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/ipc/protocol.h"
#include "common/testsupport/testsupport.h"
#include "generator/tests/generator_fixture.h"
#include "generator/generation_job.h"
#include "generator/weaver_session.h"

using generator_test::Tracks;
using generator_test::WriteText;

namespace {

// Runs WeaverSession against a temporary folder that plays the station, with files planted
// beforehand to set up each situation. Sessions are built on that folder, and the tests then look
// at the files on disk, the returned values and the captured messages. The second half of the
// tests uses the generator fixture instead, to check how a worker run hands over its result and
// messages and how a run is cancelled through shared flags.
class WeaverSessionTest : public ::testing::Test {
 protected:
  QString Path(const QString& relative) const { return folder + relative; }
  QTemporaryDir dir;
  // The initialiser reads dir, and members are initialised in declaration order, so this has to
  // stay below dir.
  QString folder = dir.path() + "/";
  testsupport::CapturedMessages messages;
};

TEST_F(WeaverSessionTest, StartOnABareStationMakesTheFoldersTheArtistLogAndRemovesAStaleList) {
  WeaverSession session(folder);
  QString message;
  ASSERT_TRUE(session.Start(&message));
  EXPECT_TRUE(QFileInfo(Path("Temp")).isDir());
  EXPECT_TRUE(QFileInfo(session.ArtistLogPath()).isFile());
  EXPECT_TRUE(session.ArtistLogPath().endsWith("Log/Playlist Generator Log (artist).log"));

  // The old list is planted after the first start, because that start creates the Temp folder it
  // lies in. A second session on the same station must then remove it, and must also cope with
  // folders that already exist.
  WriteText(session.OutputPath(), "#EXTM3U\r\n/old.mp3\r\n");
  WeaverSession again(folder);
  ASSERT_TRUE(again.Start(&message));
  EXPECT_FALSE(QFile::exists(again.OutputPath()));
}

TEST_F(WeaverSessionTest, AnArtistLogThatCannotBeCreatedGivesOneMessageText) {
  // A plain file named "Log" keeps a folder of that name from being made, so the artist log inside
  // it cannot be created.
  WriteText(Path("Log"), "a file where the folder should be");
  WeaverSession session(folder);
  QString message;
  EXPECT_FALSE(session.Start(&message));
  EXPECT_EQ(message, "Невозможно создать файл " + session.ArtistLogPath());
  // That message is the one report: generations go on without the artist log.
  ASSERT_TRUE(WriteCatalogueFile(Path("base.dfs"), Tracks(5, 60000)));
  session.LoadCatalogue(Path("base.dfs"));
  GeneratorTemplate t;
  t.trackCount = 3;
  // Two runs, so that a report repeated for each generation would show up in the messages checked
  // next.
  for (int run = 0; run < 2; ++run) EXPECT_TRUE(session.Generator().Generate(session.OutputPath(), t, GeneratorOptions()).ok);
  EXPECT_TRUE(messages.messages.isEmpty());
  // Three paths after two runs of three tracks: the second run replaced the list instead of
  // appending to it.
  EXPECT_EQ(generator_test::Paths(session.OutputPath()).size(), 3);
}

TEST_F(WeaverSessionTest, LanguageFileReplacesCaptionsAndStrings) {
  QDir().mkpath(Path("Lang/EN"));
  // LangDir names a folder under "Lang", so EN leads to "Lang/EN/lang_g.ini".
  WriteText(Path("system.ini"), "[Options]\r\nLangDir=EN\r\n");
  WriteText(Path("Lang/EN/lang_g.ini"),
            "[Captions]\r\nButton8=Generate\r\ncbTime=Air time\r\n[Strings]\r\ns2=none\r\ns4=Base: %d files (%s)\r\n");
  WeaverSession session(folder);
  EXPECT_EQ(session.LanguagePath(), Path("Lang/EN/lang_g.ini"));
  const GeneratorLanguage language = session.LoadLanguage();
  ASSERT_TRUE(language.found);
  // Captions come back as name and text pairs in file order, Button8 before cbTime. The size is
  // asserted because the next lines index into the list.
  ASSERT_EQ(language.captions.size(), 2);
  EXPECT_EQ(language.captions[0].first, "Button8");
  EXPECT_EQ(language.captions[1].second, "Air time");
  EXPECT_EQ(session.Strings().none, "none");
  EXPECT_EQ(session.Strings().errorCaption, "Ошибка");  // a missing key keeps its text
  ASSERT_TRUE(WriteCatalogueFile(Path("base.dfs"), Tracks(3, 60000)));
  session.LoadCatalogue(Path("base.dfs"));
  // Only the first "%d" is a number: a stray "%s" in a translation stays text.
  EXPECT_EQ(session.CatalogueSizeText(), "Base: 3 files (%s)");

  // No folder exists for XX, so nothing is found and the new session keeps its built-in texts.
  WriteText(Path("system.ini"), "[Options]\r\nLangDir=XX\r\n");
  WeaverSession other(folder);
  EXPECT_FALSE(other.LoadLanguage().found);
  EXPECT_EQ(other.Strings().catalogueSize, "База: %d файлов");
}

TEST_F(WeaverSessionTest, SizeLabelCountsTheFileAndTurnsRedAbove15000) {
  WeaverSession session(folder);
  // An empty path counts as a catalogue of no files.
  session.LoadCatalogue(QString());
  EXPECT_EQ(session.CatalogueSizeText(), "База: 0 файлов");
  // 15000 is the last count within the limit and 15001 the first above it. The same file is
  // rewritten and loaded again each time, so a count must replace the one before.
  for (const int count : {15000, 15001, 20000}) {
    ASSERT_TRUE(WriteCatalogueFile(Path("base.dfs"), Tracks(count, 60000)));
    session.LoadCatalogue(Path("base.dfs"));
    EXPECT_EQ(session.CatalogueCount(), count);
    EXPECT_EQ(session.CatalogueOverLimit(), count > 15000) << count;
  }
  // The two counts differ on purpose: after the 20000-track file the session still reports 20000
  // for the label, while the generator holds 15001.
  EXPECT_EQ(session.Generator().CatalogueCount(), 15001);  // what generation draws from
}

TEST_F(WeaverSessionTest, PresetSavesRefuseBadNamesAndSeparatorsInAdvertisementLines) {
  // Start is not called in this test, so it makes the preset folder itself.
  QDir().mkpath(Path("Presets/Generator"));
  WeaverSession session(folder);
  GeneratorTemplate t;
  t.adLists = {"/ads/14-30?.m3u"};
  EXPECT_FALSE(session.SavePresetNamed("Day", t));
  // Each refused save adds one message: this one names the offending path, and the hidden name
  // below brings the total to two.
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_TRUE(messages.messages[0].text.contains("/ads/14-30?.m3u"));
  EXPECT_FALSE(session.SavePresetNamed(".hidden", GeneratorTemplate()));
  EXPECT_EQ(messages.messages.size(), 2);
  EXPECT_TRUE(session.PresetNames().isEmpty());

  t.adLists = {"/ads/14-30.m3u"};
  // Asserted rather than expected, since the result of reading "Day" is dereferenced two lines
  // further on.
  ASSERT_TRUE(session.SavePresetNamed("Day", t));
  EXPECT_EQ(session.PresetNames(), QStringList{"Day"});
  EXPECT_EQ(session.ReadPresetNamed("Day")->adLists, t.adLists);
  EXPECT_FALSE(session.ReadPresetNamed("Typed but not saved"));
  session.DeletePresetNamed("Day");
  EXPECT_TRUE(session.PresetNames().isEmpty());
}

TEST_F(WeaverSessionTest, SaveListAsIsAtomicRefusesTheListItselfAndReportsFailures) {
  WeaverSession session(folder);
  // The message pointer may be null when the caller does not want the text.
  ASSERT_TRUE(session.Start(nullptr));
  // Before any generation: nothing copied, and said so.
  EXPECT_FALSE(session.SaveListAs(Path("copy.m3u")));
  EXPECT_FALSE(QFile::exists(Path("copy.m3u")));
  ASSERT_EQ(messages.messages.size(), 1);

  WriteText(session.OutputPath(), "#EXTM3U\r\n#EXTINF:60,A - B\r\n/music/b.mp3\r\n");
  // The list was written by hand here, so it has to be marked ready by hand before SaveListAs will
  // copy it.
  session.SetListReady(true);
  // The target already holds other text, so the save has to replace an existing file.
  WriteText(Path("copy.m3u"), "old");
  ASSERT_TRUE(session.SaveListAs(Path("copy.m3u")));
  QFile copy(Path("copy.m3u"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_TRUE(copy.readAll().endsWith("/music/b.mp3\r\n"));

  // The path is spelled differently but resolves to the session's own list, which comparing the
  // two strings would not reveal. Writing the list over itself could destroy its only copy, so the
  // end of the test reads it back.
  EXPECT_FALSE(session.SaveListAs(Path("Temp/../Temp/Stack.m3u")));  // the list itself
  EXPECT_FALSE(session.SaveListAs(Path("missing/folder/x.m3u")));
  // One message from the early save and one from each of the two refusals above.
  EXPECT_EQ(messages.messages.size(), 3);
  QFile list(session.OutputPath());
  ASSERT_TRUE(list.open(QIODevice::ReadOnly));
  EXPECT_TRUE(list.readAll().endsWith("/music/b.mp3\r\n"));
}

TEST_F(WeaverSessionTest, MessagesFromThePlayer) {
  WeaverSession session(folder);
  WeaverSession::WindowAction action;
  EXPECT_EQ(session.HandleMessage(UM_PING, 0, 0, &action), kGeneratorPingAnswer);
  EXPECT_EQ(action, WeaverSession::WindowAction::ToFront);
  // The first parameter carries the player's window and the second says which program is greeted.
  // A greeting for the generator leaves the window alone, while the database's one below asks it
  // to close.
  EXPECT_EQ(session.HandleMessage(UM_HELLO, 77, kHelloGenerator, &action), 0);
  EXPECT_EQ(action, WeaverSession::WindowAction::None);
  EXPECT_EQ(session.PlayerWindow(), 77u);
  session.HandleMessage(UM_HELLO, 78, kHelloDatabase, &action);  // meant for the database
  EXPECT_EQ(action, WeaverSession::WindowAction::Close);
  EXPECT_EQ(session.PlayerWindow(), 78u);  // kept either way
  session.HandleMessage(UM_CLOSE, 0, 0, &action);
  EXPECT_EQ(action, WeaverSession::WindowAction::Close);
}

}  // namespace

namespace {

// The run on a worker thread: messages come back with the result, not from the worker.
class GenerationJobTest : public generator_test::GeneratorFixture {};

// Five tracks are wanted from a catalogue of two that may not repeat, so the run fails. The
// missing rotation list is reported before that, which gives two messages whose order can be
// checked.
TEST_F(GenerationJobTest, MessagesOfTheRunArriveWithItsResultInOrder) {
  SetCatalogue(Tracks(2, 60000));
  GeneratorTemplate t;
  t.trackCount = 5;
  t.dontRepeat = true;
  t.isRotation = true;
  t.rotationList = Path("missing.m3u");
  GenerationJob job(generator);
  GenerationResult result;
  QList<CollectedMessage> collected;
  // The handler copies into locals captured by reference, so they are read after Wait has returned
  // and not before.
  QObject::connect(&job, &GenerationJob::finished, [&](const GenerationResult& r, const QList<CollectedMessage>& m) {
    result = r;
    collected = m;
  });
  ASSERT_TRUE(job.Start(out, t, options));
  EXPECT_FALSE(job.Start(out, t, options));  // one run at a time
  job.Wait();
  EXPECT_FALSE(job.Running());
  EXPECT_FALSE(result.ok);
  // Progress ends at its full value of 1000 even though the run failed.
  EXPECT_EQ(job.Progress(), 1000);
  ASSERT_EQ(collected.size(), 2);
  EXPECT_TRUE(collected[0].text.contains("missing.m3u"));
  EXPECT_EQ(collected[1].caption, "Ошибка");
  EXPECT_TRUE(messages.messages.isEmpty());  // nothing went to the program's reporter
}

TEST_F(GenerationJobTest, ACancelledRunWritesNoEntryAndSaysNothing) {
  SetCatalogue(Tracks(50, 180000));
  // Type 1 works from the 40 tracks and type 2 from the 600 minutes, so one template serves both
  // modes and each must honour the cancel.
  for (const int type : {1, 2}) {
    GeneratorTemplate t = TimeTemplate(10, 600);
    t.step1Type = type;
    t.trackCount = 40;
    // Already set before the run begins, so the generator has to look at it before it writes a
    // first entry.
    std::atomic<bool> cancel{true};
    std::atomic<int> progress{0};
    generator.SetRunControl(&cancel, &progress);
    const GenerationResult result = Run(t);
    // Cancelling is reported apart from failure: ok is false as well, but no message is given.
    EXPECT_TRUE(result.cancelled) << type;
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(generator_test::Paths(out).isEmpty());
    EXPECT_TRUE(messages.messages.isEmpty());
  }
  // The generator was given pointers to variables local to the loop body, which no longer exist
  // here, so they must be cleared before it runs again.
  generator.SetRunControl(nullptr, nullptr);
  EXPECT_TRUE(Run(TimeTemplate(10, 60)).ok);  // the next run is not cancelled
}

}  // namespace
