// The crossfade table's byte layout, the track-kind rule, presets and the profile sections.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/settings/ini_file.h"
#include "common/testsupport/testsupport.h"
#include "player/playback/crossfade_table.h"
#include "player/playback/playback_profile.h"
#include "player/playback/track_kind.h"

namespace {

// Builds the table the tests below share. Its switches differ from entry to entry: the
// advertisement has only the mix point on, the jingle only the fade point. Entry 0 is left at its
// default, which the layout test expects to be sixteen zero bytes.
CrossfadeTable SampleTable() {
  CrossfadeTable t;
  t.entry[kKindMusic] = {3.0f, 2.0f, 1.5f, true, true, true};
  t.entry[kKindAdvertisement] = {0.5f, 0.0f, 0.0f, true, false, false};
  t.entry[kKindJingle] = {1.0f, 1.0f, 0.0f, false, true, false};
  t.entry[kKindOwnMixPoint] = {7.5f, 7.5f, 0.0f, true, true, false};
  return t;
}

TEST(CrossfadeTable, ExactByteLayout) {
  const QByteArray bytes = SampleTable().ToBytes();
  // Five entries of 16 bytes each, which become 160 digits in the hex form below.
  ASSERT_EQ(bytes.size(), 80);
  // Entry 0 is all zero; entry 1: 3.0f, 2.0f, 1.5f little-endian, then 1, 1, 1, 0.
  EXPECT_EQ(bytes.left(16), QByteArray(16, '\0'));
  EXPECT_EQ(bytes.mid(16, 16).toHex(), QByteArray("000040400000004000" "00c03f01010100"));
  // Entry 2 starts at byte 32 and its three floats take 12 bytes, so the switches start at byte
  // 44. Only the mix switch of the advertisement is on.
  EXPECT_EQ(bytes.mid(32 + 12, 4).toHex(), QByteArray("01000000"));
  const QByteArray hex = CrossfadeTableToHex(SampleTable());
  ASSERT_EQ(hex.size(), 160);
  EXPECT_EQ(hex, hex.toUpper());
  CrossfadeTable back;
  ASSERT_TRUE(CrossfadeTableFromHex(hex.toLower(), back));  // either case is read
  EXPECT_TRUE(back == SampleTable());
  // A failed read must leave the caller's table as it was. The first text is one byte short (158
  // digits are 79 bytes), the second has the right length but no hex digits.
  CrossfadeTable untouched = SampleTable();
  EXPECT_FALSE(CrossfadeTableFromHex(hex.left(158), untouched));
  EXPECT_FALSE(CrossfadeTableFromHex(QByteArray(160, 'G'), untouched));
  EXPECT_TRUE(untouched == SampleTable());
}

TEST(CrossfadeTable, ThresholdsAndFadeInClamp) {
  CrossfadeTable t = SampleTable();
  // Points are stored in seconds and thresholds are given in milliseconds, so 3.0 becomes 3000.
  EXPECT_DOUBLE_EQ(t.MixThresholdMs(kKindMusic), 3000.0);
  EXPECT_DOUBLE_EQ(t.FadeThresholdMs(kKindAdvertisement), 0.0);  // switched off
  // The jingle's mix point is 1.0, but its switch is off, so the threshold is 0 and not 1000.
  EXPECT_DOUBLE_EQ(t.MixThresholdMs(kKindJingle), 0.0);
  EXPECT_DOUBLE_EQ(t.FadeThresholdMs(kKindCd), 0.0);
  t.entry[kKindMusic].fadeIn = 12.5f;
  EXPECT_DOUBLE_EQ(t.ClampMusicFadeIn(), 10.0);
  EXPECT_FLOAT_EQ(t.entry[kKindMusic].fadeIn, 10.0f);  // stays clamped in the table
  // Damaged values from a file read as 0.
  t.entry[kKindJingle].fadePoint = std::numeric_limits<float>::quiet_NaN();
  t.entry[kKindAdvertisement].mixPoint = -4.0f;
  EXPECT_DOUBLE_EQ(t.FadeThresholdMs(kKindJingle), 0.0);
  // The switches of both damaged points are still on, so the 0 comes from the value check and not
  // from a switch.
  EXPECT_DOUBLE_EQ(t.MixThresholdMs(kKindAdvertisement), 0.0);
}

TEST(TrackKind, RuleTable) {
  // The fade sign is not set here, so the cases with a star also pin the rule's default sign.
  TrackKindRule rule;
  rule.advertisementId = QStringLiteral("commercial");
  rule.jingleId = QStringLiteral("jingle");
  // The expected point is 0 both where no number follows the sign and where the kind has no point
  // of its own. Reading stops at the first character that cannot continue the number, so "12.5.3"
  // gives 12.5.
  struct Case { const char* name; const char* path; int kind; double point; };
  const Case cases[] = {
      {"Song *7.5 mix", "/a.mp3", kKindOwnMixPoint, 7.5},
      {"Song *x", "/a.mp3", kKindOwnMixPoint, 0.0},
      {"Song *", "/a.mp3", kKindOwnMixPoint, 0.0},
      {"Song *12.5.3", "/a.mp3", kKindOwnMixPoint, 12.5},
      {"*3 then *9", "/a.mp3", kKindOwnMixPoint, 3.0},          // the first sign is read
      {"Commercial *2 break", "/a.mp3", kKindOwnMixPoint, 2.0}, // the sign wins
      {"Big COMMERCIAL", "/a.mp3", kKindAdvertisement, 0},
      {"commercial jingle", "/a.mp3", kKindAdvertisement, 0},   // played as an advertisement
      {"Station Jingle", "/a.cda", kKindJingle, 0},
      {"Track 01", "/cd/TRACK01.CDA", kKindCd, 0},
      {"Song", "/a.mp3", kKindMusic, 0},
  };
  for (const Case& c : cases) {
    const TrackKindDecision d =
        DecideTrackKind(QString::fromUtf8(c.name), QString::fromUtf8(c.path), rule);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_DOUBLE_EQ(d.ownPoint, c.point) << c.name;
  }
  TrackKindRule empty;
  // An empty sign would be found in every name, so it has to switch the own mix point off instead
  // of matching.
  empty.fadeSign.clear();
  EXPECT_EQ(DecideTrackKind(QStringLiteral("Any *5"), QStringLiteral("/a.mp3"), empty).kind, kKindMusic);
  TrackKindRule twoChars;
  twoChars.fadeSign = QStringLiteral("##");
  // The number is read after the whole sign. Skipping a single character would leave "#4.5", which
  // does not start with a number.
  EXPECT_DOUBLE_EQ(DecideTrackKind(QStringLiteral("Song ##4.5"), QStringLiteral("/a.mp3"), twoChars).ownPoint, 4.5);
}

TEST(CrossfadePresets, SaveChooseDelete) {
  testsupport::TempStation station;
  CrossfadePresets presets;
  EXPECT_TRUE(presets.Folder().startsWith(station.Folder()));
  CrossfadeTable table = SampleTable();
  CrossfadeTable before = table;
  EXPECT_FALSE(presets.Load(QStringLiteral("Nope"), table));  // missing: nothing changes
  EXPECT_TRUE(table == before);

  ASSERT_TRUE(presets.Save(QStringLiteral("Evening"), SampleTable()));
  // Reads the preset back as a plain INI file, to pin the section, the key and the upper case hex
  // apart from Load.
  IniFile file(presets.PathOf(QStringLiteral("Evening")));
  EXPECT_EQ(file.ReadString(QStringLiteral("Crossfade"), QStringLiteral("Settings")).toLatin1(),
            CrossfadeTableToHex(SampleTable()));
  CrossfadeTable loaded;
  ASSERT_TRUE(presets.Load(QStringLiteral("Evening"), loaded));
  EXPECT_TRUE(loaded == SampleTable());  // entry 4 is carried by the file
  // Choosing applies entries 1..3 only.
  CrossfadeTable current;
  // The loaded preset carries 7.5 for the own mix point. The 1.0 set here must survive the choice,
  // while the music entry changes to the preset's 3.0.
  current.SetOwnMixPoint(1.0);
  current.TakeEditableEntries(loaded);
  EXPECT_FLOAT_EQ(current.entry[kKindOwnMixPoint].mixPoint, 1.0f);
  EXPECT_FLOAT_EQ(current.entry[kKindMusic].mixPoint, 3.0f);

  ASSERT_TRUE(presets.Save(QString(), SampleTable()));  // empty name: ".crp"
  EXPECT_TRUE(QFile::exists(presets.Folder() + QStringLiteral(".crp")));
  EXPECT_TRUE(presets.Names().contains(QStringLiteral("Evening")));

  // Names that would leave the preset folder are refused.
  EXPECT_FALSE(presets.Save(QStringLiteral("../../Profile/Default"), SampleTable()));
  EXPECT_FALSE(QFile::exists(station.Path(QStringLiteral("Profile/Default.crp"))));
  // Evening exists at this moment, so the refusal must come from the path in the name. The preset
  // has to survive for the plain Delete below to succeed.
  EXPECT_FALSE(presets.Delete(QStringLiteral("../Crossfade/Evening")));

  ASSERT_TRUE(presets.Delete(QStringLiteral("Evening")));
  EXPECT_FALSE(presets.Names().contains(QStringLiteral("Evening")));
}

TEST(PlaybackProfile, SectionsRoundTripWithDefaults) {
  IniFile empty;
  CrossfadeTable table = SampleTable();
  QString preset = QStringLiteral("x");
  // The two outputs fall back differently: the table keeps what the caller had, but the preset
  // name is overwritten with the default.
  LoadCrossfadeSection(empty, table, preset);
  EXPECT_TRUE(table == SampleTable());  // nothing stored: table kept
  EXPECT_EQ(preset, QStringLiteral("Default"));
  CrossfadeOptions options;
  // Starts from a value other than the default, to show that a missing key resets the option
  // instead of keeping it.
  options.jingleAmp = 7;
  LoadCrossfadeOptions(empty, options);
  EXPECT_EQ(options.advertisementId, QStringLiteral("commercial"));
  EXPECT_EQ(options.jingleId, QStringLiteral("jingle"));
  EXPECT_EQ(options.jingleAmp, 0);
  EXPECT_EQ(options.jingleColour, QColor(0, 0, 0x80));  // 0x800000 is BGR
  ColumnWidths widths;
  widths.master[0] = 99;
  EXPECT_FALSE(LoadColumnsSection(empty, widths));
  EXPECT_EQ(widths.master[0], 99);
  EXPECT_EQ(ReadFadeSign(empty), QStringLiteral("*"));

  IniFile profile;
  SaveCrossfadeSection(profile, SampleTable(), QStringLiteral("Evening"));
  CrossfadeOptions custom;
  custom.advertisementId = QStringLiteral("Werbung");
  custom.advertisementAmp = -6;
  custom.jingleAmp = 4;
  custom.advertisementColour = QColor(0x12, 0x34, 0x56);
  SaveCrossfadeOptions(profile, custom);
  ColumnWidths saved;
  saved.master = {20, 0, 300, 50, 0};
  saved.slave = {20, 120, 300, 50, 0};
  SaveColumnsSection(profile, saved);
  // The colour is stored with blue in the high byte, so red 0x12, green 0x34, blue 0x56 becomes
  // 0x563412.
  EXPECT_EQ(profile.ReadInteger(QStringLiteral("Options"), QStringLiteral("Color_A"), 0), 0x563412);
  // Each width takes eight hex digits, so the value has room for 16 columns although only five are
  // given here.
  EXPECT_EQ(profile.ReadString(QStringLiteral("Columns"), QStringLiteral("Master")).size(), 128);

  IniFile reread;
  // Goes through the file's bytes, so the checks below also cover writing and parsing the text,
  // such as the negative amplification.
  reread.FromBytes(profile.ToBytes());
  CrossfadeTable t2;
  QString p2;
  LoadCrossfadeSection(reread, t2, p2);
  EXPECT_TRUE(t2 == SampleTable());
  EXPECT_EQ(p2, QStringLiteral("Evening"));
  CrossfadeOptions o2;
  LoadCrossfadeOptions(reread, o2);
  EXPECT_EQ(o2.advertisementId, QStringLiteral("Werbung"));
  EXPECT_EQ(o2.advertisementAmp, -6);
  EXPECT_EQ(o2.jingleAmp, 4);
  EXPECT_EQ(o2.advertisementColour, custom.advertisementColour);
  ColumnWidths w2;
  ASSERT_TRUE(LoadColumnsSection(reread, w2, 5));
  EXPECT_EQ(w2.master[2], 300);
  EXPECT_EQ(w2.slave[1], 120);

  // Amplifications out of range are clamped; a shorter Columns value still loads its columns.
  IniFile odd;
  odd.WriteInteger(QStringLiteral("Options"), QStringLiteral("AMP_2"), 90);
  odd.WriteString(QStringLiteral("Columns"), QStringLiteral("Master"),
                  QStringLiteral("140000000000000032000000"));
  CrossfadeOptions o3;
  LoadCrossfadeOptions(odd, o3);
  EXPECT_EQ(o3.advertisementAmp, 20);
  ColumnWidths w3;
  // The 24 digits hold three little-endian widths: 14000000 is 20, then 0, then 32000000 is 50.
  // Slave is not stored at all, and the load still succeeds.
  ASSERT_TRUE(LoadColumnsSection(odd, w3, 3));
  EXPECT_EQ(w3.master[0], 20);
  EXPECT_EQ(w3.master[2], 50);
}

}  // namespace
