// The "Encoder" page's preset editing: Add / Save / Del, the choice, "OK" writing the file and the
// settings, a missing file saved as the list made, an unreadable one never overwritten.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "common/testsupport/testsupport.h"
#include "player/sound/encoder_settings.h"

namespace {

TEST(EncoderPresetEditor, AddSaveDeleteAndOkWriteTheFileAndTheSettings) {
  testsupport::TempStation station;
  const QString file = station.Path("Presets/Test.prs");
  ASSERT_TRUE(SaveEncoderPresets(file, {{"A", "a %i %o", "a"}, {"B", "b %i %o", "b"}, {"C", "c %i %o", "c"}}));
  EncoderSettings settings;
  settings.presetIndex = 1;
  // A profile without a command yet: the fields come from the selected preset.
  EXPECT_EQ(EncoderPresetEditor(file, settings).fields, (EncoderPreset{"B", "b %i %o", "b"}));
  settings.command = "own %i %o";
  settings.ext = "own";
  EncoderPresetEditor editor(file, settings);
  ASSERT_FALSE(editor.LoadFailed());
  EXPECT_EQ(editor.Selected(), 1);
  EXPECT_EQ(editor.fields.command, "own %i %o");
  editor.Choose(2);
  EXPECT_EQ(editor.fields, (EncoderPreset{"C", "c %i %o", "c"}));
  editor.fields.name = QString(120, 'x');
  editor.Save();
  EXPECT_EQ(editor.Presets()[2].name.size(), 100);  // cut as the record keeps it
  editor.fields = {"D", "d %i %o", ".dd"};
  editor.Add();
  EXPECT_EQ(editor.Selected(), 3);
  editor.Choose(0);
  editor.Delete();  // the later ones move up
  EXPECT_EQ(editor.Selected(), 0);
  EXPECT_EQ(editor.fields.name, "B");
  editor.outDir = "/air/out";
  editor.showParam = false;
  EncoderSettings out;
  ASSERT_TRUE(editor.Confirm(&out));
  EXPECT_EQ(out.presetIndex, 0);
  EXPECT_EQ(out.presetName, "B");
  EXPECT_EQ(out.command, "b %i %o");
  EXPECT_EQ(out.ext, "b");
  EXPECT_EQ(out.outDir, "/air/out");
  EXPECT_FALSE(out.showParam);
  std::vector<EncoderPreset> saved;
  ASSERT_TRUE(LoadEncoderPresets(file, &saved));
  ASSERT_EQ(saved.size(), 3u);
  EXPECT_EQ(saved[0].name, "B");
  EXPECT_EQ(saved[2], (EncoderPreset{"D", "d %i %o", ".dd"}));
}

TEST(EncoderPresetEditor, AMissingFileIsSavedAtOkAndAnUnreadableOneIsLeftAlone) {
  testsupport::TempStation station;
  const QString missing = station.Path("Presets/None.prs");
  {
    EncoderPresetEditor editor(missing, {});
    EXPECT_FALSE(editor.LoadFailed());
    EXPECT_TRUE(editor.Presets().empty());
    EncoderSettings out;
    ASSERT_TRUE(editor.Confirm(&out));
  }
  EXPECT_TRUE(QFile::exists(missing));
  EXPECT_EQ(QFileInfo(missing).size(), 0);

  // A preset file that cannot be read (here a folder of that name): the list is not written back.
  const QString unreadable = station.Path("Presets/Locked.prs");
  ASSERT_TRUE(QDir().mkpath(unreadable));
  EncoderPresetEditor editor(unreadable, {});
  EXPECT_TRUE(editor.LoadFailed());
  EXPECT_FALSE(editor.LoadError().isEmpty());
  editor.fields = {"B", "b", "b"};
  editor.Add();
  EncoderSettings out;
  EXPECT_TRUE(editor.Confirm(&out));
  EXPECT_EQ(out.command, "b");
  EXPECT_TRUE(QFileInfo(unreadable).isDir());
}

}  // namespace
