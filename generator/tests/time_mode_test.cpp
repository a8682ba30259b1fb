// Time mode: fixed events from file names, stretches, compensation, the log and two passes.
#include <QDir>

#include "generator/tests/generator_fixture.h"

using namespace generator_test;

namespace {

class TimeMode : public GeneratorFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(generator.OpenLogs(log));
    QDir(dir.path()).mkdir("ads");
  }
  // An M3U list of (path, seconds) entries.
  QString List(const QString& name, const std::vector<std::pair<QString, int>>& entries) {
    QByteArray text = "#EXTM3U\r\n";
    for (const auto& [file, seconds] : entries)
      text += "#EXTINF:" + QByteArray::number(seconds) + ",x\r\n" + file.toUtf8() + "\r\n";
    WriteText(Path(name), text);
    return Path(name);
  }
  // Whole seconds of the entries of the generated list, in order, with their paths.
  std::vector<std::pair<QString, int>> Entries() const {
    std::vector<std::pair<QString, int>> entries;
    const QStringList lines = Lines(out);
    for (int i = 1; i + 1 < lines.size(); i += 2)
      entries.emplace_back(lines[i + 1], lines[i].section(':', 1).section(',', 0, 0).toInt());
    return entries;
  }
  static QString Deviation(int seconds, int plannedMinutes) { return DeviationText(seconds / 60.0 - plannedMinutes); }
};

TEST(DeviationText, MinutesAndSecondsOfTheSizeWithASign) {
  const std::pair<double, const char*> cases[] = {
      {-0.5, "-00:30"}, {-1.5, "-01:30"}, {0.0, "00:00"}, {2.25, "02:15"}, {100.5, "100:30"}, {0.999, "00:59"},
      // Whole seconds as the generator computes them (durations in ms over 60000, less the plan).
      {61000 / 60000.0, "01:01"}, {61000 / 60000.0 - 1, "00:01"}, {5339000 / 60000.0 - 90, "-01:01"}};
  for (const auto& [minutes, text] : cases) EXPECT_EQ(DeviationText(minutes), text) << minutes;
}

TEST_F(TimeMode, SignalsAndAnAdvertisementBlockGiveThreeLogLines) {
  SetCatalogue(Tracks(40, 180000));
  GeneratorTemplate t = TimeTemplate(10, 90);
  t.isClock = true;
  t.clockList = List("signals.m3u", {{"/sig/10 signal.mp3", 5}, {"/sig/11 signal.mp3", 5}});
  t.isAds = true;
  t.adLists = {List("ads/10-30 block.m3u", {{"/ads/a1.mp3", 30}, {"/ads/a2.mp3", 30}})};
  const GenerationResult result = Run(t);
  ASSERT_TRUE(result.ok);

  // Each event is logged with the deviation reached when it starts, measured on the list itself.
  const auto entries = Entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().first, "/sig/10 signal.mp3");
  int seconds = 0, beforeAd = -1, beforeSignal = -1;
  for (const auto& [path, s] : entries) {
    if (path == "/ads/a1.mp3") beforeAd = seconds;
    if (path == "/sig/11 signal.mp3") beforeSignal = seconds;
    seconds += s;
  }
  ASSERT_GE(beforeAd, 0);
  ASSERT_GT(beforeSignal, beforeAd);
  EXPECT_EQ(Lines(log), QStringList({"Commercial (10:30) : " + Deviation(beforeAd, 30),
                                     "Hour signal (11:00) : " + Deviation(beforeSignal, 60),
                                     "End : " + Deviation(seconds, 90)}));
  EXPECT_EQ(result.deviation, Deviation(seconds, 90));
  // Filling keeps close to the clock.
  EXPECT_LT(std::abs(seconds - 90 * 60), 5 * 60);
}

TEST_F(TimeMode, ARunAcrossMidnightIsTwoPassesIntoOneFileWithTheDeviationCarried) {
  SetCatalogue({Track("A", "Seven", "/music/seven.mp3", 7 * 60000)});
  options = PlainFill();
  const GenerationResult result = Run(TimeTemplate(22, 240));
  ASSERT_TRUE(result.ok);
  const QStringList lines = Lines(out);
  EXPECT_EQ(lines.count("#EXTM3U"), 1);
  EXPECT_EQ(lines.first(), "#EXTM3U");
  // 22:00-24:00 takes 18 tracks (126 minutes, 6 ahead); the second pass's first stretch is 6
  // minutes shorter, so 17 tracks (119 minutes) end it one minute behind.
  EXPECT_EQ(Paths(out).size(), 35);
  EXPECT_EQ(result.entries, 35);
  EXPECT_EQ(Lines(log), QStringList({"End : 06:00", "End : -01:00"}));
  EXPECT_EQ(result.deviation, "-01:00");
}

TEST_F(TimeMode, SignalHourComesFromTheFirstTwoCharactersOfItsName) {
  SetCatalogue({Track("A", "Seven", "/music/seven.mp3", 7 * 60000)});
  options = PlainFill();
  GeneratorTemplate t = TimeTemplate(0, 480);
  t.isClock = true;
  // "7 " is no number (hour 0); "07" is 7:00; the 8:00 one falls on the pass's end and is not placed.
  t.clockList = List("signals.m3u", {{"/sig/7 a.mp3", 0}, {"/sig/07 b.mp3", 0}, {"/sig/08 c.mp3", 0}});
  ASSERT_TRUE(Run(t).ok);
  const QStringList paths = Paths(out);
  ASSERT_EQ(paths.size(), 71);
  EXPECT_EQ(paths[0], "/sig/7 a.mp3");
  EXPECT_EQ(paths[61], "/sig/07 b.mp3");
  EXPECT_FALSE(paths.contains("/sig/08 c.mp3"));
  EXPECT_EQ(Lines(log), QStringList({"Hour signal (7:00) : 00:00", "End : 03:00"}));
}

TEST_F(TimeMode, AdvertisementTimesComeFromTheirNamesAndShareNoMinute) {
  SetCatalogue({Track("A", "Minute", "/music/minute.mp3", 60000)});
  options = PlainFill();
  GeneratorTemplate t = TimeTemplate(9, 60);
  t.isAds = true;
  t.adLists = {List("ads/09-00 first.m3u", {{"/ads/first.mp3", 0}}), List("ads/09-05 second.m3u", {{"/ads/second.mp3", 0}}),
               List("ads/09-05 third.m3u", {{"/ads/third.mp3", 0}}), Path("ads/09-10 missing.m3u")};
  ASSERT_TRUE(Run(t).ok);
  // The first event of a pass is never logged; the second block on 9:05 moved to 9:06.
  EXPECT_EQ(Lines(log), QStringList({"Commercial (9:5) : 00:00", "Commercial (9:6) : 00:00", "End : 00:00"}));
  const QStringList paths = Paths(out);
  ASSERT_EQ(paths.size(), 63);
  EXPECT_EQ(paths[0], "/ads/first.mp3");
  EXPECT_EQ(paths[6], "/ads/second.mp3");
  EXPECT_EQ(paths[8], "/ads/third.mp3");
  EXPECT_TRUE(messages.messages.isEmpty());  // a missing block of the list is skipped silently
}

TEST_F(TimeMode, AdvertisementsPastTheDayTableNumbersAreSkippedWithALogLine) {
  SetCatalogue({Track("A", "Minute", "/music/minute.mp3", 60000)});
  options = PlainFill();
  GeneratorTemplate t = TimeTemplate(0, 60);
  t.isAds = true;
  for (int k = 0; k < 128; ++k) {
    const int minute = 600 + k;
    t.adLists << List(QString::asprintf("ads/%.2d-%.2d block.m3u", minute / 60, minute % 60), {{"/ads/x.mp3", 0}});
  }
  ASSERT_TRUE(Run(t).ok);
  EXPECT_EQ(Lines(log), QStringList({"Commercial (12:7) skipped: more than 127 advertisement playlists", "End : 00:00"}));
}

TEST_F(TimeMode, APassWithoutUsableTracksFailsAndWritesNoEntry) {
  struct Case {
    const char* name;
    std::vector<CatalogueRecord> catalogue;
  };
  // Every track of the second catalogue overruns a four-minute rest by far more than two minutes.
  const Case cases[] = {{"empty catalogue", {}}, {"only long tracks", Tracks(5, 20 * 60000)}};
  for (const Case& c : cases) {
    SetCatalogue(c.catalogue);
    options = GeneratorOptions();
    options.minTime = 0;
    messages.messages.clear();
    const GenerationResult result = Run(TimeTemplate(10, 4));
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_EQ(Lines(out), QStringList{"#EXTM3U"}) << c.name;
    EXPECT_EQ(result.entries, 0) << c.name;
    ASSERT_EQ(messages.messages.size(), 1) << c.name;
    EXPECT_EQ(messages.messages[0].text, generator.Strings().notEnoughTracks) << c.name;
  }
}

TEST_F(TimeMode, TheSpecialSelectionPickIsTakenWhileArtistsMayNotRepeat) {
  // Nine tracks overrun a nine-minute stretch by three minutes; the special selection finds the
  // one that fits. Its artist test has already accepted that artist, so the pick must not be
  // tested again. Several seeds, so that the fitting track is not simply drawn first.
  std::vector<CatalogueRecord> catalogue = Tracks(9, 12 * 60000);
  catalogue.push_back(Track("Short", "Nine", "/music/short.mp3", 9 * 60000));
  SetCatalogue(catalogue);
  options.minTime = 0;
  options.findTime = 10;
  options.tryCount = 10;
  GeneratorTemplate t = TimeTemplate(10, 9);
  t.noRepeatArtists = true;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    GeneratorRandom seeded(seed);
    PlaylistGenerator local(seeded);
    ASSERT_TRUE(local.LoadCatalogue(Path("base.dfs")));
    const GenerationResult result = local.Generate(out, t, options);
    ASSERT_TRUE(result.ok) << seed;
    EXPECT_EQ(Paths(out), QStringList{"/music/short.mp3"}) << seed;
    EXPECT_EQ(result.deviation, "00:00") << seed;
  }
}

}  // namespace
