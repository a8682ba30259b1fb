// UM_LOAD_TEMP_LIST in the player: which file, append or replace, and an unreadable file that
// leaves the active list alone.
#include <QFile>
#include <gtest/gtest.h>

#include "common/ipc/protocol.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"
#include "player/frame/temp_list.h"
#include "player/playback/playlist_model.h"

namespace {

// The "/old/" path sets rows already in the list apart from those WriteList describes under
// "/gone/", so a check of the path tells where a row came from.
TVirtualItem Row(const QString& name) {
  TVirtualItem row;
  row.text[kTextName] = name;
  row.text[kTextPath] = "/old/" + name + ".mp3";
  return row;
}

// A failed ASSERT_TRUE returns from this helper only; the calling test is marked failed but runs
// on. The entries name files that were never made, so the checks on the loaded rows need no audio
// on disk.
void WriteList(const QString& path, const QStringList& names) {
  QList<M3uEntry> entries;
  for (const QString& name : names) {
    M3uEntry e;
    e.seconds = 61;
    e.text = name;
    e.path = "/gone/" + name + ".mp3";
    e.hasExtinf = true;
    entries << e;
  }
  ASSERT_TRUE(WriteM3u(path, entries));
}

TEST(TempList, DatabaseListIsAppendedAndGeneratorListReplacesOnlyOnceRead) {
  testsupport::TempStation station;
  PlaylistModel list(PlaylistModel::Kind::Main);
  list.AppendRow(Row("Kept"));

  WriteList(station.Path("Temp/DBTemp.m3u"), {"A", "B"});
  // The result counts the rows loaded, not the length of the list: 2 are added to the 1 kept,
  // giving 3.
  EXPECT_EQ(LoadTempList(list, kTempListDatabase, station.Folder()), 2);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Row(0).text[kTextName], QStringLiteral("Kept"));
  EXPECT_EQ(list.Row(2).text[kTextPath], QStringLiteral("/gone/B.mp3"));
  EXPECT_EQ(list.Row(2).imageIndex, kImagePlain);

  // No "Stack.m3u" yet: the list is not emptied. Unknown wParam values load nothing.
  QFile::remove(station.Path("Temp/Stack.m3u"));
  EXPECT_EQ(LoadTempList(list, kTempListStack, station.Folder()), -1);
  EXPECT_EQ(LoadTempList(list, 2, station.Folder()), -1);
  EXPECT_EQ(list.Count(), 3);

  WriteList(station.Path("Temp/Stack.m3u"), {"G"});
  EXPECT_EQ(LoadTempList(list, kTempListStack, station.Folder()), 1);
  // Count is asserted, not just expected, because Row(0) below needs a row to exist.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Row(0).text[kTextPath], QStringLiteral("/gone/G.mp3"));
}

}  // namespace
