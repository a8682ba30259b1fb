// Settings changed or refused at run time: the language auto-selection when "system.ini" cannot
// be written, locale names whose language code is longer than two letters, and a "Close" changed
// in the window after the profile was loaded.
#include <gtest/gtest.h>

#include <QFile>

#include "common/settings/ini_file.h"
#include "player/frame/player_settings.h"
#include "player/frame/tests/frame_test_support.h"

namespace {

using FrameSettingsTest = FrameTest;

TEST_F(FrameSettingsTest, LanguageIsChosenForThisRunEvenWhenItCannotBeWritten) {
  const struct {
    const char* locale;
    const char* folder;
  } cases[] = {{"rup_MK", "EN"}, {"den_CA", "EN"}, {"uk", "UA"}, {"ru-RU", "RU"}, {"de_DE.UTF-8", "DE"}, {"ro@x", "RO"}};
  for (const auto& c : cases) EXPECT_EQ(LanguageFolderForLocale(c.locale), c.folder) << c.locale;

  ASSERT_EQ(IniFile(Path("system.ini")).ReadString("Options", "LangDir"), "/");
  WriteFile("Lang/RU/lang.ini", "");
  ASSERT_TRUE(QFile::setPermissions(Path("system.ini"), QFile::ReadOwner | QFile::ReadGroup));
  frame->ReadMainWindowSettings("ru_RU");
  EXPECT_EQ(frame->System().langDir, "RU");
  // The file keeps "/", so the next start tries again.
  EXPECT_EQ(IniFile(Path("system.ini")).ReadString("Options", "LangDir"), "/");
  QFile::setPermissions(Path("system.ini"), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(FrameSettingsTest, CloseBoxFollowsTheCloseTheWindowHoldsNow) {
  WriteFile("Profile/Default.prf", "[Options]\r\nClose=1\r\n");
  host.state = ProfileData();
  frame->OnFirstShow(QString(), QString());
  ASSERT_EQ(host.state->close, 1);

  host.state->close = 0;  // "Свернуть" chosen in the settings
  EXPECT_FALSE(frame->CloseQuery());
  EXPECT_TRUE(host.log.contains("tray"));
  host.state->close = 1;  // and back to "Закрыть"
  EXPECT_TRUE(frame->CloseQuery());
}

}  // namespace
