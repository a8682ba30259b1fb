// The ".prs" preset format and "Weaver.ini".
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "common/settings/ini_file.h"
#include "generator/generator_template.h"

namespace {

// Pins down how templates and generator options are stored as INI text and what the readers make
// of missing, odd or out-of-range values. Some tests feed text straight to ReadPreset through the
// helper here; others save into a temporary folder, inspect the raw keys with IniFile and load the
// file back. The raw check matters because a save and load that shared the same mistake would
// still agree with each other. Preset names are tested separately, since they become file names.
IniFile PresetOf(const QByteArray& text) {
  IniFile file;
  file.FromBytes(text);
  return file;
}

TEST(Preset, MissingKeysTakeTheReadingDefaults) {
  // An empty IniFile has no sections at all, so what is checked below comes from the reader's own
  // defaults.
  const GeneratorTemplate t = ReadPreset(IniFile());
  EXPECT_EQ(t.step1Type, 1);
  EXPECT_EQ(t.trackCount, 1);
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.startHour, 1);
  EXPECT_FALSE(t.isStartTime);
  EXPECT_EQ(t.step2Type, 1);
  EXPECT_FALSE(t.dontRepeat || t.noRepeatArtists || t.isRotation || t.isJingles || t.isClock || t.isAds);
  EXPECT_TRUE(t.comment.isEmpty() && t.rotationList.isEmpty() && t.jingleList.isEmpty() && t.clockList.isEmpty());
  EXPECT_EQ(t.rotationType, 1);
  EXPECT_EQ(t.rotationEvery, 1);
  EXPECT_EQ(t.jingleEvery, 1);
  EXPECT_TRUE(t.adLists.isEmpty());
}

TEST(Preset, TimeModeKeepsItsMinutesUnderCountThroughSaveAndLoad) {
  QTemporaryDir dir;
  const QString folder = dir.path() + "/";
  GeneratorTemplate t;
  t.step1Type = 2;
  // Minutes and track count share the one Count key, and the type decides which is stored. Here
  // type 2 stores 90, and loading gives minutes 90 and trackCount 0.
  t.minutes = 90;
  t.trackCount = 0;
  t.startHour = 22;
  t.isStartTime = true;
  t.step2Type = 2;
  t.comment = "rock, jazz";
  t.noRepeatArtists = true;
  t.isRotation = true;
  t.rotationType = 2;
  t.rotationEvery = 3;
  t.rotationList = "/lists/rotation.m3u";
  t.isJingles = true;
  t.jingleEvery = 4;
  t.jingleList = "/lists/jin.m3u";
  t.isClock = true;
  t.clockList = "/lists/signals.m3u";
  t.isAds = true;
  t.adLists = {"/ads/10-30 a.m3u", "/ads/14-00 b.m3u"};
  ASSERT_TRUE(SavePreset(folder, "Evening", t));

  const IniFile stored(folder + "Evening.prs");
  // QStringList comparison includes order, so these checks fix the sequence of sections and keys
  // in the file as well as their names.
  EXPECT_EQ(stored.Sections(), QStringList({"Step1", "Step2", "Step3", "Step4", "Step5", "Step6"}));
  EXPECT_EQ(stored.Keys("Step1"), QStringList({"Type", "Count", "StartTime", "IsStartTime"}));
  EXPECT_EQ(stored.Keys("Step2"), QStringList({"Type", "DontRepeat", "Comment", "NoRepeatArtists"}));
  EXPECT_EQ(stored.ReadString("Step1", "Count"), "90");
  EXPECT_EQ(stored.ReadString("Step2", "NoRepeatArtists"), "1");
  // The last path needs its "?" too: the reader drops whatever follows the final separator, so
  // without it the second block would vanish on loading.
  EXPECT_EQ(stored.ReadString("Step6", "Lists"), "/ads/10-30 a.m3u?/ads/14-00 b.m3u?");

  // Starts from a fresh template rather than a copy of t, so values that match must have come from
  // the file.
  GeneratorTemplate loaded;
  ASSERT_TRUE(LoadPreset(folder, "Evening", loaded));
  EXPECT_EQ(loaded.minutes, 90);
  EXPECT_EQ(loaded.trackCount, 0);
  EXPECT_EQ(loaded.startHour, 22);
  EXPECT_EQ(loaded.comment, t.comment);
  EXPECT_EQ(loaded.rotationType, 2);
  EXPECT_EQ(loaded.rotationEvery, 3);
  EXPECT_EQ(loaded.jingleEvery, 4);
  EXPECT_EQ(loaded.clockList, t.clockList);
  EXPECT_EQ(loaded.adLists, t.adLists);
  EXPECT_TRUE(loaded.noRepeatArtists && loaded.isAds && loaded.isClock);
}

TEST(Preset, ValuesAreTakenAsTheWindowWouldHoldThem) {
  // Pairs a preset text with its own check, so each row can look at just the fields its text is
  // about.
  struct Case {
    QByteArray text;
    std::function<void(const GeneratorTemplate&)> check;
  };
  // The Lists rows follow the separator rule: "a?b?" gives two paths, "a?b" gives one, and a lone
  // "?" gives one empty path. The later rows hold numbers outside their ranges.
  const Case cases[] = {
      {"[Step6]\r\nLists=a?b?\r\n", [](const GeneratorTemplate& t) { EXPECT_EQ(t.adLists, QStringList({"a", "b"})); }},
      {"[Step6]\r\nLists=a?b\r\n", [](const GeneratorTemplate& t) { EXPECT_EQ(t.adLists, QStringList({"a"})); }},
      {"[Step6]\r\nLists=?\r\n", [](const GeneratorTemplate& t) { EXPECT_EQ(t.adLists, QStringList({""})); }},
      {"[Step2]\r\nDontRepeat=1\r\nNoRepeatArtists=1\r\n",
       [](const GeneratorTemplate& t) { EXPECT_TRUE(t.noRepeatArtists && !t.dontRepeat); }},
      {"[Step2]\r\nDontRepeat=7\r\n", [](const GeneratorTemplate& t) { EXPECT_TRUE(t.dontRepeat && !t.noRepeatArtists); }},
      {"[Step1]\r\nType=5\r\nCount=2000\r\nStartTime=30\r\n[Step2]\r\nType=0\r\n[Step3]\r\nType=9\r\nNumTrack=0\r\n",
       [](const GeneratorTemplate& t) {
         // Type 5 is read as 2, so Count means minutes: 2000 is cut to 1440, and StartTime 30 to
         // 23.
         EXPECT_EQ(t.step1Type, 2);
         EXPECT_EQ(t.minutes, 1440);
         EXPECT_EQ(t.trackCount, 0);
         EXPECT_EQ(t.startHour, 23);
         // Step 2's type 0 also becomes 2, so this is not a clamp to the nearest valid number,
         // which would give 1.
         EXPECT_EQ(t.step2Type, 2);
         EXPECT_EQ(t.rotationType, 2);
         EXPECT_EQ(t.rotationEvery, 1);
       }},
      {"[Step1]\r\nType=1\r\nCount=99999\r\n[Step4]\r\nNumTrack=500\r\n",
       [](const GeneratorTemplate& t) {
         // With type 1 the same Count key is a track count and has another ceiling: 99999 becomes
         // 10000, and the minutes stay 0.
         EXPECT_EQ(t.trackCount, 10000);
         EXPECT_EQ(t.minutes, 0);
         EXPECT_EQ(t.jingleEvery, 100);
       }},
  };
  for (const Case& c : cases) {
    // The expectations sit in lambdas far from this loop, so the trace adds the preset text to a
    // failure to show which row it was.
    SCOPED_TRACE(c.text.toStdString());
    c.check(ReadPreset(PresetOf(c.text)));
  }
}

TEST(Preset, NamesStayInsideThePresetFolder) {
  QTemporaryDir dir;
  // The folder lies two levels down, so "../escape" would land in "Presets", still inside the
  // temporary folder, where the check after the loop looks for it.
  const QString folder = dir.path() + "/Presets/Generator/";
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& bad : {QString(), QString("../escape"), QString("a/b"), QString("a\\b"), QString(".hidden"),
                             QString(".."), QString("tab\there"), QString("line\nbreak"), QString(QChar(0x7f))}) {
    // Declared inside the loop so that each refused name has to supply its own error text.
    QString error;
    EXPECT_FALSE(SavePreset(folder, bad, GeneratorTemplate(), &error)) << bad.toStdString();
    EXPECT_FALSE(error.isEmpty());
  }
  EXPECT_FALSE(QFile::exists(dir.path() + "/Presets/escape.prs"));

  ASSERT_TRUE(SavePreset(folder, "Morning show", GeneratorTemplate()));
  ASSERT_TRUE(SavePreset(folder, "Ночь 2.0", GeneratorTemplate()));  // a dot inside is a name like any other
  // The default template's file exists from here on, yet the expected list does not name it.
  QFile(DefaultTemplatePath(folder)).open(QIODevice::WriteOnly);
  // Listed sorted without regard to case, "*.prs" matched in any case.
  QFile(folder + "evening.PRS").open(QIODevice::WriteOnly);
  QFile(folder + "notes.txt").open(QIODevice::WriteOnly);
  QStringList names;
  ListPresets(folder, names);
  // By plain character order "Morning show" would come before "evening", since capitals sort
  // first.
  EXPECT_EQ(names, QStringList({"evening", "Morning show", "Ночь 2.0"}));
  QFile::remove(folder + "evening.PRS");
  QFile::remove(folder + "Ночь 2.0.prs");

  // The first call removes the file and succeeds; the second finds nothing to delete and returns
  // false.
  EXPECT_TRUE(DeletePreset(folder, "Morning show"));
  EXPECT_FALSE(DeletePreset(folder, "Morning show"));
  // names still holds three entries here, so the empty result shows that ListPresets replaces the
  // list instead of adding to it.
  ListPresets(folder, names);
  EXPECT_TRUE(names.isEmpty());
  ListPresets(dir.path() + "/missing/", names);
  EXPECT_TRUE(names.isEmpty());
}

TEST(WeaverIni, OptionsRoundTripWithDefaultsAndSliderRanges) {
  QTemporaryDir dir;
  const QString path = GeneratorOptionsPath(dir.path() + "/");
  // No file has been written at this path yet, so reading it yields the defaults.
  const GeneratorOptions defaults = ReadGeneratorOptions(path);
  EXPECT_EQ(defaults.minTime, 2);
  EXPECT_EQ(defaults.findTime, 5);
  EXPECT_EQ(defaults.tryCount, 100);
  EXPECT_EQ(defaults.findTry, 50);
  EXPECT_EQ(defaults.cfadeLen, 0);

  GeneratorOptions o{4, 8, 12000, 90, 3};
  ASSERT_TRUE(WriteGeneratorOptions(path, o));
  const IniFile stored(path);
  EXPECT_EQ(stored.Keys("Options"), QStringList({"MinTime", "FindTime", "TryCount", "FindTry", "CfadeLen"}));
  const GeneratorOptions back = ReadGeneratorOptions(path);
  EXPECT_EQ(back.tryCount, 12000);
  EXPECT_EQ(back.findTry, 90);
  EXPECT_EQ(back.cfadeLen, 3);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[Options]\r\nMinTime=9\r\nFindTime=-1\r\nTryCount=99999\r\nFindTry=0\r\nCfadeLen=x\r\n");
  // Closing flushes QFile's buffer; the reader opens the path separately and could otherwise see
  // an incomplete file.
  file.close();
  const GeneratorOptions clamped = ReadGeneratorOptions(path);
  // Numbers beyond a slider go to its nearest end: 9 to 5, -1 to 0, 99999 to 50000 and 0 up to 10.
  // "x" is not a number and gives 0 for CfadeLen.
  EXPECT_EQ(clamped.minTime, 5);
  EXPECT_EQ(clamped.findTime, 0);
  EXPECT_EQ(clamped.tryCount, 50000);
  EXPECT_EQ(clamped.findTry, 10);
  EXPECT_EQ(clamped.cfadeLen, 0);
}

}  // namespace
