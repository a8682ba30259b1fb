// The position saver: what is stored, when, and where a stored place lands on the screens.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>

#include "common/settings/ini_file.h"
#include "common/testsupport/gui_application.h"
#include "ui/vx_pos_save.h"

namespace {

TEST(PlaceOnScreens, KeepsAVisibleTitleBarAndCentresTheRest) {
  const QRect primary(0, 0, 1920, 1080);
  const QRect second(1920, 0, 1280, 1024);
  const struct {
    const char* what;
    QRect stored;
    QRect expected;
  } cases[] = {
      {"on the primary screen", {100, 100, 300, 200}, {100, 100, 300, 200}},
      {"on the second screen", {2000, 50, 300, 200}, {2000, 50, 300, 200}},
      {"partly off, title bar seen", {1800, 900, 400, 300}, {1800, 900, 400, 300}},
      {"on a screen that is gone", {4000, 100, 300, 200}, {810, 440, 300, 200}},
      {"only the body on screen", {100, -200, 300, 210}, {810, 435, 300, 210}},
      {"bigger than the primary", {-5000, -5000, 3000, 2000}, {0, 0, 1920, 1080}},
      {"no size", {10, 10, 0, 0}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceOnScreens(c.stored, {primary, second}, primary), c.expected) << c.what;
}

TEST(TVxPosSave, SavesOnlyAfterTheFirstLoadAndWhileTheTagIsZero) {
  testsupport::GuiApplication();
  QTemporaryDir config;
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  const QString key = QStringLiteral("Software\\Valmora");
  {
    QWidget window;
    TVxPosSave saver(&window, key);
    window.setGeometry(120, 130, 300, 200);
    saver.Save();  // before the first load: nothing
    EXPECT_FALSE(ReadPosData(key));
    window.show();  // loads (nothing stored yet), saving allowed from now on
    EXPECT_TRUE(saver.Loaded());
    window.move(140, 150);
    QCoreApplication::processEvents();  // the move event
    window.hide();  // a pending save is written at once
    ASSERT_TRUE(ReadPosData(key));
    EXPECT_EQ(ReadPosData(key)->topLeft(), QPoint(140, 150));
    EXPECT_EQ(ReadPosData(key)->size(), QSize(300, 200));

    saver.SetTag(1);
    window.move(10, 10);
    saver.Save();
    EXPECT_EQ(ReadPosData(key)->topLeft(), QPoint(140, 150));
  }
  // 16 bytes: left, top, width, height, little-endian, in upper-case hex.
  EXPECT_EQ(IniFile(PositionFilePath()).ReadString(key, "PosData"), "8C000000960000002C010000C8000000");
  {
    QWidget again;
    TVxPosSave saver(&again, key);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(140, 150));
    EXPECT_EQ(again.size(), QSize(300, 200));
  }
  // Another key is another place; an unreadable value is none.
  EXPECT_FALSE(ReadPosData(QStringLiteral("Software\\Valmora\\Base")));
  IniFile broken(PositionFilePath());
  broken.WriteString(key, "PosData", "12AB");
  ASSERT_TRUE(broken.Save());
  EXPECT_FALSE(ReadPosData(key));
  qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
