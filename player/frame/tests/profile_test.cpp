// Profiles and the files that travel with them: defaults of a fresh station, keeping every key
// across a load and a save, the "current" rules, the volume and window-size rules, profile names
// of commands, the profile menu, the history file, autoexec and the language auto-selection.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/settings/ini_file.h"
#include "player/frame/player_settings.h"
#include "player/frame/profile_data.h"
#include "player/frame/profile_files.h"
#include "player/frame/tests/frame_test_support.h"

namespace {

// Every (section, key, value) of a file.
QStringList Entries(const IniFile& file) {
  // Values go through the same reader on both sides of a comparison, so the tests compare what the
  // reader returns, not raw bytes. A line such as "Volume=640" under [Options] becomes
  // "Options/Volume=640".
  QStringList entries;
  for (const QString& section : file.Sections())
    for (const QString& key : file.Keys(section)) entries << section + "/" + key + "=" + file.ReadString(section, key);
  return entries;
}

// A profile holding a value other than the default in every section, the later parts' sections
// included, and lines this version does not know.
const QByteArray kFullProfile =
    "[Explorer]\r\nPath=/\r\n"
    "[Font]\r\nName=DejaVu Sans\r\nSize=11\r\nColor=255\r\nStyle=2\r\n"
    "[NotesFont]\r\nName=Mono\r\nSize=9\r\nColor=65280\r\nStyle=16\r\n"
    "[Equalizer]\r\nSettings=" + QByteArray(96, 'A') + "\r\nOn=0\r\nLastPreset=Rock\r\nAuto=1\r\n"
    "[Reverb]\r\nSettings=" + QByteArray(32, '1') + "\r\nOn=1\r\nLastPreset=Hall\r\n"
    "[Echo]\r\nSettings=" + QByteArray(40, '2') + "\r\nOn=1\r\nLastPreset=Far\r\n"
    "[Compressor]\r\nGain=-4\r\n"
    "[Crossfade]\r\nSettings=" + QByteArray(160, '0') + "\r\nLastPreset=Soft\r\n"
    "[Distortion]\r\nSettings=" + QByteArray(40, '3') + "\r\nOn=1\r\nLastPreset=Dirt\r\n"
    "[AutoAmp]\r\nSettings=" + QByteArray(32, '4') + "\r\nOn=1\r\nLastPreset=Loud\r\n"
    "[Echo2]\r\nSettings=" + QByteArray(32, '5') + "\r\nOn=1\r\nLastPreset=Near\r\n"
    "[Jingles]\r\nPath1=\r\nPath2=\r\nPath3=/jingles/top.wav\r\nPath4=\r\nPath5=\r\nPath6=\r\nPath7=\r\nPath8=\r\nPath9=/j9.mp3\r\n"
    "[QuietDetection]\r\nOn=1\r\nInterval=45\r\nAction=3\r\nList=/lists/emergency.m3u\r\n"
    "[Columns]\r\nMaster=" + QByteArray(128, '1') + "\r\nSlave=" + QByteArray(128, '2') + "\r\n"
    "[HotKeys]\r\nhk1=81\r\nhk2=83\r\nhk3=78\r\nhk4=66\r\nhk5=-82\r\nhk6=77\r\nhk7=84\r\nhk8=32\r\nhk9=13\r\nhk10=188\r\nhk11=190\r\nhk12=-1\r\nhk13=1\r\n"
    "[Options]\r\nRecDestination=2\r\nRecControl=3\r\nPlaylistCenter=0\r\nReport=0\r\nDefBase=/db/Main.dfs\r\n"
    "ID_A=Reklama\r\nID_J=Zastavka\r\nAMP_2=-6\r\nAMP_3=4\r\nColor_A=1193046\r\nColor_J=255\r\nTimeShowType=2\r\n"
    "JinglVolume=80\r\nNotesReadTag=0\r\nBreak1=1\r\nAutoupdateTag=0\r\nVisualization=0\r\nVolume=640\r\n"
    "MuteLevel=-20\r\nClose=0\r\nJVol=40\r\nAllowSort=1\r\nRearVolume=70\r\nColor_PLBACK=15790320\r\n"
    "MainOutput=16777216\r\nSecondaryOutput=1\r\nCanChangeTrackPos=0\r\nbtnShuffle=0\r\nbtnRepeat=0\r\n"
    "btnBreak=0\r\nctrVolume=1\r\nShowSecondTimeLabel=0\r\nFormWidth=1000\r\nFormHeight=700\r\n"
    "ClockFontColor=255\r\nCutSilence=0\r\nFutureKey=7\r\n"
    "[Encoder]\r\nOutDir=/out\r\nExt=ogg\r\nCommand=-q 5\r\nPresetIndex=2\r\nPresetName=Ogg q5\r\nShowParam=0\r\n"
    "[TimeTable]\r\nScheduleState=1\r\n"
    "[WinampPlugins]\r\nActivePluginName=dsp_stereo.so\r\n"
    "[Extra]\r\nA=1\r\n";

using ProfileTest = FrameTest;

TEST_F(ProfileTest, FreshStationStartsWithDefaultsAndWritesTheProfileAtExit) {
  // A precondition: with a default profile already on disk, the values checked below would come
  // from that file and not from the defaults.
  ASSERT_FALSE(QFile::exists(Path("Profile/Default.prf")));
  frame->OnFirstShow(QString(), QString());
  // Fatal on purpose, because the next line dereferences the result.
  ASSERT_TRUE(host.applied);
  const ProfileData& d = *host.applied;
  EXPECT_FALSE(host.appliedInfo->fileExisted);
  // No file was read, so there is no current profile yet. The save at closing is what sets it, as
  // checked further down.
  EXPECT_TRUE(frame->CurrentProfile().isEmpty());
  EXPECT_EQ(d.explorerPath, "rfdesktop");
  EXPECT_EQ(d.quietInterval, 120);
  EXPECT_EQ(d.quietAction, 1);
  EXPECT_EQ(d.volume, 1000);
  EXPECT_EQ(d.muteLevel, -30);
  EXPECT_EQ(d.close, 1);
  EXPECT_EQ(d.formWidth, 799);
  EXPECT_EQ(d.formHeight, 573);
  EXPECT_EQ(d.secondaryOutput, 0x2000000);
  // The array counts from 0 while the keys in the file count from hk1, so index 0 belongs to hk1
  // and index 9 to hk10.
  EXPECT_EQ(d.hotKeys[0], 80);
  EXPECT_EQ(d.hotKeys[9], 188);
  EXPECT_EQ(d.crossfadeOptions.advertisementId, "commercial");
  EXPECT_EQ(d.defBase, Path("Database/Base.dfs"));
  EXPECT_EQ(d.encoderOutDir, Path("Temp"));
  EXPECT_EQ(d.equalizerLastPreset, "Default");
  EXPECT_TRUE(d.equalizerOn);
  EXPECT_EQ(host.appliedInfo->scheduleFile, Path("Presets/Schedule/Default.sdl"));
  EXPECT_TRUE(LinesStartingWith(host.log, "restore").isEmpty());  // no playlist beside it yet

  // Closing saves the profile, its playlist and its history. The file is opened only after this
  // call, so the checks below see what reached the disk.
  frame->OnClosing();
  const IniFile saved(Path("Profile/Default.prf"));
  // The fallback passed here is 0, which differs from the expected value, so a key missing from
  // the file fails the check and cannot pass as a default.
  EXPECT_EQ(saved.ReadInteger("Options", "Volume", 0), 1000);
  EXPECT_EQ(saved.ReadInteger("QuietDetection", "Interval", 0), 120);
  EXPECT_EQ(saved.ReadString("Options", "DefBase"), Path("Database/Base.dfs"));
  // Sections in the profile order; blocks no part has set yet are not invented.
  QStringList order = ProfileSectionOrder();
  order.removeAll("WinampPlugins");
  // The lists are compared whole, so a section that is missing, added or out of order fails here.
  // A new section therefore has to be placed in ProfileSectionOrder() too.
  EXPECT_EQ(saved.Sections(), order);
  // The [Equalizer] section itself is present, as the comparison above shows; just its "Settings"
  // block is left out. The crossfade block differs: it is written even on a fresh station.
  EXPECT_FALSE(saved.HasKey("Equalizer", "Settings"));
  EXPECT_TRUE(saved.HasKey("Crossfade", "Settings"));
  EXPECT_TRUE(QFile::exists(Path("Profile/Default.m3u")));
  EXPECT_TRUE(QFile::exists(Path("Profile/Default.hst")));
  EXPECT_EQ(frame->CurrentProfile(), Path("Profile/Default.prf"));
  EXPECT_EQ(host.log.last(), "stop");

  // The next start finds the profile and its playlist.
  host.log.clear();
  // Calling this again on the same frame plays the part of a second start. The log was cleared
  // first so that the restore line can come only from this call.
  frame->OnFirstShow(QString(), QString());
  EXPECT_TRUE(host.appliedInfo->fileExisted);
  EXPECT_EQ(LinesStartingWith(host.log, "restore"), QStringList{"restore " + Path("Profile/Default.m3u")});
}

TEST_F(ProfileTest, LoadAndSaveKeepEveryKey) {
  // The default profile, so that its "Volume" is taken too.
  WriteFile("Profile/Default.prf", kFullProfile);
  // Taken before the load, because the save below overwrites the same file.
  const QStringList before = Entries(IniFile(Path("Profile/Default.prf")));
  frame->LoadProfile(Path("Profile/Default.prf"));
  EXPECT_EQ(frame->CurrentProfile(), Path("Profile/Default.prf"));
  frame->SaveProfile(Path("Profile/Default.prf"));
  const QStringList after = Entries(IniFile(Path("Profile/Default.prf")));
  // Containment, not equality: the save may add keys that the sample lacks, but it must not drop
  // or change one. Saving over the same file also keeps what the program does not know, such as
  // "Extra/A=1" and "Options/FutureKey=7".
  for (const QString& entry : before) EXPECT_TRUE(after.contains(entry)) << entry.toStdString();

  // Saved under another name, every key of the profile travels (unknown lines stay behind).
  frame->SaveProfile(Path("Profile/Copy.prf"));
  const QStringList copy = Entries(IniFile(Path("Profile/Copy.prf")));
  for (const QString& entry : before) {
    // These entries live only in the file they were read from. A save to a new path has no such
    // file to merge with, so they are not expected in the copy.
    if (entry.startsWith("Extra/") || entry.startsWith("WinampPlugins/") || entry.startsWith("Options/FutureKey")) continue;
    EXPECT_TRUE(copy.contains(entry)) << entry.toStdString();
  }
  // Saving under another name also switches the current profile to that name.
  EXPECT_EQ(frame->CurrentProfile(), Path("Profile/Copy.prf"));
  // The first save logged a schedule as well, so only the last line belongs to the copy. The
  // schedule takes the base name of the profile: Copy.prf gives Copy.sdl.
  EXPECT_EQ(LinesStartingWith(host.log, "save-schedule").last(), "save-schedule " + Path("Presets/Schedule/Copy.sdl"));
}

TEST_F(ProfileTest, MissingProfileResetsFixedDefaultsAndKeepsCurrentValues) {
  WriteFile("Profile/Evening.prf", kFullProfile);
  // Loads values that differ from the defaults first. Without this step, a reset value and a kept
  // value could not be told apart after the second load.
  frame->LoadProfile(Path("Profile/Evening.prf"));
  frame->LoadProfile(Path("Profile/Nowhere.prf"));
  // A missing file is still applied to the window, as the values below show, but it does not
  // become the current profile.
  EXPECT_EQ(frame->CurrentProfile(), Path("Profile/Evening.prf"));
  const ProfileData& d = *host.applied;
  // Fixed defaults come back...
  EXPECT_EQ(d.quietInterval, 120);
  EXPECT_FALSE(d.quietOn);
  EXPECT_EQ(d.close, 1);
  // Index 4 is hk5, which the sample sets to -82, so 82 shows that the default came back.
  EXPECT_EQ(d.hotKeys[4], 82);
  EXPECT_EQ(d.crossfadeOptions.advertisementId, "commercial");
  EXPECT_EQ(d.jinglePaths[2], "");
  // ... "current" ones stay, and so does the volume of a profile that is not the default one.
  EXPECT_EQ(d.font.name, "DejaVu Sans");
  EXPECT_EQ(d.font.size, 11);
  EXPECT_EQ(d.colorPlback, 15790320);
  EXPECT_FALSE(d.showSecondTimeLabel);
  // The sample says Volume=640, but that was never taken, since Evening.prf is not the default
  // profile. The volume has been 1000 from the beginning.
  EXPECT_EQ(d.volume, 1000);
  EXPECT_FALSE(d.equalizerSettings.isEmpty());
}

TEST(ProfileRules, VolumeComesOnlyFromTheDefaultProfile) {
  struct Case {
    const char* file;
    QByteArray options;
    int expected;
  } cases[] = {
      {"Default.prf", "Volume=400\r\nctrVolume=1\r\n", 400},
      {"DEFAULT.PRF", "Volume=400\r\n", 400},
      {"Evening.prf", "Volume=400\r\n", 700},  // keeps the operator's volume
      {"default.prf", "Volume=400\r\nctrVolume=0\r\n", 1000},  // slider hidden
      {"Default.prf", "", 1000},
      {"Default.prf", "Volume=5000\r\n", 1000},
  };
  for (const Case& c : cases) {
    IniFile file;
    file.FromBytes("[Options]\r\n" + c.options);
    ProfileData data;
    // 700 differs from both the 400 in the files and the default of 1000, so each result tells
    // which rule applied: 400 is read, 700 is kept, 1000 is the default.
    data.volume = 700;
    // The second member of the braces says whether this is the default profile. The name is
    // matched without regard to case, so "DEFAULT.PRF" takes 400. The second case also shows that
    // a missing ctrVolume counts as a visible slider.
    ReadProfileData(file, data, {QString(), IsDefaultProfileFile(QString("/s/Profile/") + c.file), false});
    EXPECT_EQ(data.volume, c.expected) << c.file << " " << c.options.constData();
  }
}

TEST(ProfileRules, FontStyleBitsAreAddedNeverRemoved) {
  ProfileData data;
  // The styles are set before reading because the result depends on what the data already holds:
  // Style=6 adds bold and italic to the underline, and Style=0 leaves bold on. A profile therefore
  // cannot switch a style off.
  data.font.style = ProfileFont::kUnderline;
  IniFile file;
  file.FromBytes("[Font]\r\nStyle=6\r\n[NotesFont]\r\nStyle=0\r\n");
  data.notesFont.style = ProfileFont::kBold;
  ReadProfileData(file, data, {});
  EXPECT_EQ(data.font.style, ProfileFont::kUnderline | ProfileFont::kBold | ProfileFont::kItalic);
  EXPECT_EQ(data.notesFont.style, ProfileFont::kBold);
}

TEST_F(ProfileTest, MaximisedWindowIsSavedAsMinus799And573AndComesBackMaximised) {
  host.live.windowMaximised = true;
  frame->SaveProfile(Path("Profile/Big.prf"));
  const IniFile saved(Path("Profile/Big.prf"));
  // The maximised state has no key of its own; the minus sign on the width carries it. The height
  // stays positive, and the loader turns the pair back into a normal size of 799 x 573.
  EXPECT_EQ(saved.ReadInteger("Options", "FormWidth", 0), -799);
  EXPECT_EQ(saved.ReadInteger("Options", "FormHeight", 0), 573);

  frame->LoadProfile(Path("Profile/Big.prf"));
  const MainWindowPlacement& p = host.appliedInfo->placement;
  EXPECT_TRUE(p.maximised);
  // Halves go up here: (1920 - 799) / 2 is 560.5 and gives 561, (1040 - 573) / 2 is 233.5 and
  // gives 234. A plain integer division of the difference would give 560 and 233 and fail.
  EXPECT_EQ(p.normalGeometry, QRect(561, 234, 799, 573));  // centred on the 1920 x 1040 work area

  struct Case {
    int width, height;
    QRect workArea, expected;
  } cases[] = {
      {800, 600, QRect(0, 0, 1920, 1080), QRect(560, 240, 800, 600)},
      {2000, 1200, QRect(0, 0, 1024, 768), QRect(0, 0, 2000, 1200)},  // never left of or above the area
      {800, 600, QRect(1920, 30, 1280, 1000), QRect(2160, 230, 800, 600)},  // second screen, panel on top
  };
  // The offset of the area is added to the centring: on the second screen x is 1920 + (1280 - 800)
  // / 2 = 2160 and y is 30 + (1000 - 600) / 2 = 230. The oversized window would start at (1024 -
  // 2000) / 2 = -488, so it is held at 0.
  for (const Case& c : cases) {
    const MainWindowPlacement placement = PlacementFromProfile(c.width, c.height, c.workArea);
    EXPECT_FALSE(placement.maximised);
    EXPECT_EQ(placement.normalGeometry, c.expected);
  }
}

TEST_F(ProfileTest, SavingWhileMutedKeepsTheGainFromBeforeMuting) {
  ProfileData window = frame->Profile();
  window.compressorGain = -33;  // -3 dB with the Mute button's -30 applied
  host.state = window;
  // The save must prefer this value to the -33 in the window's state. Otherwise the mute would be
  // stored as an ordinary gain and the next load would start almost silent.
  host.live.gainBeforeMute = -3;
  frame->SaveProfile(Path("Profile/Muted.prf"));
  EXPECT_EQ(IniFile(Path("Profile/Muted.prf")).ReadInteger("Compressor", "Gain", 0), -3);

  // Clears both the muted state and the remembered gain, so the -3 checked after the load can come
  // only from the file.
  host.state.reset();
  host.live = {};
  frame->LoadProfile(Path("Profile/Muted.prf"));
  EXPECT_EQ(host.applied->compressorGain, -3);
}

TEST_F(ProfileTest, ProfileNamesOfCommandsStayInsideTheProfileFolder) {
  // This file has to exist for the "evening" and "Evening.PRF" cases, which resolve to the
  // spelling found on disk. "Morning" has no file and still gets a path, which saving under a new
  // name relies on.
  WriteFile("Profile/Evening.prf", "[Options]\r\nClose=0\r\n");
  struct Case {
    QString name;
    std::optional<QString> expected;
  } cases[] = {
      {"Evening", Path("Profile/Evening.prf")},
      {"Evening.PRF", Path("Profile/Evening.prf")},
      {"evening", Path("Profile/Evening.prf")},
      {"Morning", Path("Profile/Morning.prf")},
      {"Night.show", Path("Profile/Night.show.prf")},
      {"../system", std::nullopt},
      {"sub/Evening", std::nullopt},
      {"..", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"", std::nullopt},
  };
  // Only a .prf ending is recognised, in either case, so "Night.show" keeps its dot and gets .prf
  // added. Names with a folder part, ".." and the empty name give no path at all.
  for (const Case& c : cases)
    EXPECT_EQ(ResolveProfileName(c.name, station.Folder()), c.expected) << c.name.toStdString();
  EXPECT_EQ(ScheduleFileFor(Path("Profile/Evening.prf"), station.Folder()), Path("Presets/Schedule/Evening.sdl"));
  EXPECT_EQ(ProfileCompanionFile(Path("Profile/Evening.prf"), ".hst"), Path("Profile/Evening.hst"));

  frame->HandleCommand("profile", "Evening.PRF");
  EXPECT_EQ(frame->CurrentProfile(), Path("Profile/Evening.prf"));
  // The default is 1, so 0 proves that Evening.prf was really read.
  EXPECT_EQ(host.applied->close, 0);
  // Clears what the accepted command left behind, so that the single warning and the missing
  // "apply" below belong to the refused name.
  messages.messages.clear();
  host.log.clear();
  frame->HandleCommand("profile", "../../etc/passwd");
  EXPECT_TRUE(LinesStartingWith(host.log, "apply").isEmpty());
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].kind, MessageKind::Warning);
  EXPECT_FALSE(frame->SaveProfileAs("../outside"));
  // "../outside" taken from the Profile folder would land in the station folder itself, so that is
  // where a stray file would show up.
  EXPECT_FALSE(QFile::exists(Path("outside.prf")));
  EXPECT_TRUE(frame->SaveProfileAs("Late Show"));
  EXPECT_TRUE(QFile::exists(Path("Profile/Late Show.prf")));
}

TEST_F(ProfileTest, FailingSaveIsReportedAndTheLaterStepsStillRun) {
  // A folder at that path makes the write fail whatever rights the test runs with, which removing
  // permissions would not do for root.
  ASSERT_TRUE(QDir().mkpath(Path("Profile/Broken.prf")));  // a folder where the file should be
  host.recent = {"/lists/a.m3u"};
  host.log.clear();
  frame->SaveProfile(Path("Profile/Broken.prf"));
  // Exactly one message: the playlist and history beside the profile are written normally, so only
  // the profile itself is reported.
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_EQ(messages.messages[0].caption, "Player: Error");
  EXPECT_TRUE(messages.messages[0].text.startsWith("Error: -1, \r\nFile: " + Path("Profile/Broken.prf") +
                                                   "\r\nFunc: TIniFile.Create ("))
      << messages.messages[0].text.toStdString();
  EXPECT_EQ(LinesStartingWith(host.log, "menu").size(), 1);
  EXPECT_EQ(LinesStartingWith(host.log, "write-playlist"), QStringList{"write-playlist " + Path("Profile/Broken.m3u")});
  EXPECT_EQ(ReadFile("Profile/Broken.hst"), "/lists/a.m3u\r\n");

  messages.messages.clear();
  host.playlistWriteFails = true;
  // The reverse case: now the playlist fails, and the profile must still be on disk afterwards.
  frame->SaveProfile(Path("Profile/Fine.prf"));
  ASSERT_EQ(messages.messages.size(), 1);
  EXPECT_TRUE(messages.messages[0].text.contains("disk full"));
  EXPECT_TRUE(QFile::exists(Path("Profile/Fine.prf")));
}

TEST_F(ProfileTest, ProfileMenuListsAtMostFiftyProfiles) {
  // Empties the folder first, since a leftover profile would shift the counts and positions
  // checked below. Hidden files go too.
  for (const QString& name : QDir(Path("Profile")).entryList(QDir::Files | QDir::Hidden)) QFile::remove(Path("Profile/" + name));
  frame->RebuildProfileMenu();
  EXPECT_TRUE(host.menu.isEmpty());
  EXPECT_FALSE(frame->ProfileMenu().Enabled());

  // The numbers are padded to two digits so that sorting by name matches counting order, p00 to
  // p51.
  for (int i = 0; i < 52; ++i) WriteFile(QString("Profile/p%1.prf").arg(i, 2, 10, QChar('0')), "");
  WriteFile("Profile/Alpha.PRF", "");
  WriteFile("Profile/notes.txt", "");
  frame->RebuildProfileMenu();
  // There are 53 profiles, as Alpha.PRF counts despite its upper-case ending and notes.txt does
  // not. The limit of 50 leaves Alpha and p00 to p48; the last three are dropped.
  ASSERT_EQ(host.menu.size(), ProfileMenuModel::kMaxProfiles);
  EXPECT_EQ(host.menu[0].caption, "Alpha");
  EXPECT_EQ(host.menu[0].path, Path("Profile/Alpha.PRF"));
  EXPECT_EQ(host.menu[1].caption, "p00");
  EXPECT_EQ(host.menu.last().caption, "p48");
  EXPECT_TRUE(frame->ProfileMenu().Enabled());
}

TEST_F(ProfileTest, HistoryFileHoldsNinePlaylists) {
  QByteArray lines;
  // Eleven names with a blank line after the second. The limit applies to names, not lines: if the
  // blank were counted, the ninth entry would be 8.m3u and not 9.m3u.
  for (int i = 1; i <= 11; ++i) lines += "/lists/" + QByteArray::number(i) + ".m3u\r\n" + (i == 2 ? "\r\n" : "");
  WriteFile("Profile/Evening.prf", "[Options]\r\n");
  WriteFile("Profile/Evening.hst", lines);
  frame->LoadProfile(Path("Profile/Evening.prf"));
  ASSERT_EQ(host.recent.size(), kMaxHistoryLines);
  EXPECT_EQ(host.recent[1], "/lists/2.m3u");
  EXPECT_EQ(host.recent[2], "/lists/3.m3u");  // the blank line is skipped
  EXPECT_EQ(host.recent.last(), "/lists/9.m3u");

  // A profile without a history file leaves the menu as it is.
  WriteFile("Profile/Quiet.prf", "[Options]\r\n");
  host.log.clear();
  frame->LoadProfile(Path("Profile/Quiet.prf"));
  EXPECT_TRUE(LinesStartingWith(host.log, "recent").isEmpty());
  // The save creates the missing history file from the list the menu still holds, which here is
  // the one loaded with Evening.
  frame->SaveProfile(Path("Profile/Quiet.prf"));
  QStringList back;
  ASSERT_TRUE(ReadHistoryFile(Path("Profile/Quiet.hst"), back));
  EXPECT_EQ(back, host.recent);
}

TEST_F(ProfileTest, AutoexecStartsPlaybackOnlyForTheWordAlone) {
  struct Case {
    QByteArray content;
    bool plays;
  } cases[] = {
      {"StartPlaylist\r\n", true},
      {"# comment\nstartplaylist", true},
      {"  STARTPLAYLIST \r\n", true},
      {"startplaylist now\r\n", false},
      {"start playlist\r\n", false},
      {"", false},
  };
  // A line counts when, without surrounding blanks and regardless of case, it is exactly the one
  // word. Comment lines before it and a missing final line end do no harm.
  for (const Case& c : cases) {
    WriteFile("autoexec.ini", c.content);
    host.log.clear();
    frame->RunAutoexec();
    EXPECT_EQ(host.log.contains("play-first"), c.plays) << c.content.constData();
  }
  QFile::remove(Path("autoexec.ini"));
  host.log.clear();
  frame->RunAutoexec();
  EXPECT_TRUE(host.log.isEmpty());

  // The settings dialog's box: other lines kept, a missing file not created for "off".
  EXPECT_TRUE(SetAutoexecStartPlaylist(Path("autoexec.ini"), false));
  EXPECT_FALSE(QFile::exists(Path("autoexec.ini")));
  WriteFile("autoexec.ini", "rem keep me\r\n");
  EXPECT_TRUE(SetAutoexecStartPlaylist(Path("autoexec.ini"), true));
  EXPECT_EQ(ReadFile("autoexec.ini"), "rem keep me\r\nstartplaylist\r\n");
  // Switching off removes just the line that was added, so the file returns to its earlier bytes.
  EXPECT_TRUE(SetAutoexecStartPlaylist(Path("autoexec.ini"), false));
  EXPECT_EQ(ReadFile("autoexec.ini"), "rem keep me\r\n");
}

TEST_F(ProfileTest, LanguageFolderIsChosenFromTheLocaleOnce) {
  struct Case {
    const char* locale;
    const char* folder;
  } cases[] = {{"ru_RU", "RU"}, {"en_GB", "EN"}, {"uk_UA", "UA"}, {"ro_RO", "RO"},
               {"de_AT", "DE"}, {"fr_FR", "EN"}, {"C", "EN"},     {"", "EN"}};
  // The folder is not always the language code: "uk" maps to UA. Languages without a folder of
  // their own, "C" and an empty locale all give EN.
  for (const Case& c : cases) EXPECT_EQ(LanguageFolderForLocale(c.locale), c.folder) << c.locale;

  // "/" stands for "not chosen yet". The automatic choice runs only from this state, so the rest
  // of the test depends on it.
  ASSERT_EQ(IniFile(Path("system.ini")).ReadString("Options", "LangDir"), "/");
  // Only a folder with "lang.ini" is chosen: "UA" without its file loses to the station's "EN"
  // (the fallback) ...
  WriteFile("Lang/UA/name", "Українська\n");
  {
    IniFile system(Path("system.ini"));
    EXPECT_EQ(SelectLanguageFolder(system, "uk_UA"), "EN");
  }
  // Opens the choice again by putting "/" back. CodePage is included to check that storing the
  // chosen folder leaves the other keys alone.
  WriteFile("system.ini", "[Options]\r\nLangDir=/\r\nCodePage=UTF-8\r\n");
  // ... and wins once it has one.
  WriteFile("Lang/UA/lang.ini", "");
  frame->ReadMainWindowSettings("uk_UA");
  EXPECT_EQ(frame->System().langDir, "UA");
  EXPECT_EQ(IniFile(Path("system.ini")).ReadString("Options", "LangDir"), "UA");
  EXPECT_EQ(IniFile(Path("system.ini")).ReadString("Options", "CodePage"), "UTF-8");  // the rest kept
  // Once chosen, the folder stays whatever the locale.
  frame->ReadMainWindowSettings("de_DE");
  EXPECT_EQ(frame->System().langDir, "UA");
}

TEST_F(ProfileTest, ExplorerFolderFallsBackToItsParent) {
  // Only Music and Music/Rock exist. The fallback goes up a single level, so Music/Gone gives
  // Music, while Nothing/Gone, whose parent is missing too, gives nothing.
  QDir().mkpath(Path("Music/Rock"));
  EXPECT_EQ(ExplorerFolderToShow(Path("Music/Rock")), Path("Music/Rock"));
  EXPECT_EQ(ExplorerFolderToShow(Path("Music/Gone")), Path("Music"));
  EXPECT_EQ(ExplorerFolderToShow(Path("Nothing/Gone")), std::nullopt);
  EXPECT_EQ(ExplorerFolderToShow("C:\\Music"), std::nullopt);
  EXPECT_TRUE(ExplorerFolderToShow("rfdesktop").has_value());
  EXPECT_EQ(ExplorerFolderToSave(Path("Music/Rock")), Path("Music/Rock"));
  EXPECT_EQ(ExplorerFolderToSave(Path("Music/Gone")), Path("Music"));
  // Showing a folder may end with no answer, but saving needs a value to write, so the same
  // missing path becomes "/".
  EXPECT_EQ(ExplorerFolderToSave(Path("Nothing/Gone")), "/");
  EXPECT_EQ(ExplorerFolderToSave("rfdesktop"), "rfdesktop");
}

TEST_F(ProfileTest, StartUpSettingsTakeTheirDefaults) {
  const PlayerStartupSettings missing = ReadPlayerIni(Path("nowhere.ini"));
  EXPECT_TRUE(missing.noCopy);
  EXPECT_TRUE(missing.shellExt);
  EXPECT_EQ(missing.fadeSign, "*");
  EXPECT_EQ(missing.threshold, 50);
  // NoCopy=0 differs from its default and proves the file was read. "x" is not a number, so the
  // threshold falls back to 50 just as if the key were missing.
  WriteFile("player.ini", "[Options]\r\nNoCopy=0\r\nThreshold=x\r\n");
  const PlayerStartupSettings read = ReadPlayerIni();
  EXPECT_FALSE(read.noCopy);
  EXPECT_EQ(read.threshold, 50);

}

}  // namespace
