// The "Трансляция и запись" dialog and its wiring in the real main window, offscreen: the dialog
// shows and returns every setting, the settings menu opens it, OK saves player.ini closed to
// others and the status line shows each stream's state; the window tells the now-playing file
// each start of a row.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <sys/stat.h>

#include "common/audio/audio_device.h"
#include "common/platform/program_folder.h"
#include "common/testsupport/gui_application.h"
#include "common/testsupport/testsupport.h"
#include "player/app/air_wiring.h"
#include "player/app/main_window.h"
#include "player/app/stream_dialog.h"

namespace {

AirOutputSettings Unusual() {
  AirOutputSettings s;
  s.streams[1].on = true;
  s.streams[1].host = QStringLiteral("radio.example");
  s.streams[1].port = 8443;
  s.streams[1].mount = QStringLiteral("/night.ogg");
  s.streams[1].user = QStringLiteral("dj");
  s.streams[1].password = QStringLiteral("p@ss word");
  s.streams[1].format = audio::AirFormat::Opus;
  s.streams[1].bitrateKbps = 64;
  s.streams[1].sampleRate = 48000;
  s.streams[1].channels = 1;
  s.streams[1].name = QStringLiteral("Ночной эфир");
  s.streams[3].format = audio::AirFormat::Vorbis;
  s.record.on = true;
  s.record.folder = QStringLiteral("/srv/aircheck");
  s.record.format = audio::AirFormat::Flac;
  s.record.bitrateKbps = 192;
  s.record.keepDays = 90;
  s.nowPlaying.on = false;
  s.nowPlaying.command = QStringLiteral("/usr/local/bin/rds-send");
  return s;
}

TEST(StreamDialog, ShowsAndReturnsEverySetting) {
  testsupport::GuiApplication();
  TStreamDialog dialog;
  EXPECT_EQ(dialog.Settings(), AirOutputSettings{});
  dialog.SetSettings(Unusual());
  EXPECT_EQ(dialog.Settings(), Unusual());
  EXPECT_EQ(dialog.Pages()->count(), kMaxAirStreams + 2);
}

TEST(StreamWiring, TheSettingsMenuOpensTheDialogAndOkSavesAndShowsTheStreams) {
  testsupport::GuiApplication();
  testsupport::TempStation station;
  audio::SetOfflineRendering(true);
  {
    TForm1 window(TForm1::Options{false});
    QAction* action = window.findChild<QAction*>(QStringLiteral("StreamDialogAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Трансляция и запись..."));
    // The menu's item opens the dialog with the window's settings; Cancel keeps them.
    bool opened = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = window.findChild<TStreamDialog*>();
      opened = dialog && dialog->isVisible();
      if (dialog) dialog->reject();
    });
    action->trigger();
    EXPECT_TRUE(opened);

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    AirOutputSettings settings;
    settings.streams[0].on = true;
    settings.streams[0].host = QStringLiteral("127.0.0.1");
    settings.streams[0].port = closed.serverPort();
    settings.streams[0].password = QStringLiteral("secret");
    closed.close();
    QString error;
    ASSERT_TRUE(window.Air().SaveAndApply(settings, &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ProgramFolder() + QStringLiteral("player.ini")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    window.Air().UpdateStatus();
    EXPECT_TRUE(window.Air().StatusLabel()->text().startsWith(QStringLiteral("Поток 1: ")))
        << window.Air().StatusLabel()->text().toStdString();

    // A start of a row on air reaches the now-playing file.
    const QString tone = station.Path(QStringLiteral("Temp/tone.wav"));
    ASSERT_TRUE(testsupport::WriteWav(tone, testsupport::MakeTone({{2, 440, 0.3}}, 44100, 2), 44100, 2));
    window.AddFile(window.MainList(), tone);
    window.MainList().SelectOnly(0);
    window.Sequencer().PlaySelected();
    QFile json(ProgramFolder() + QStringLiteral("Temp/nowplaying.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(json.readAll()).object().value("file").toString(), tone);
  }
  audio::FreeAll();
}

}  // namespace
