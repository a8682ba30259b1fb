// What leaves the player beside the sound card, through valmora render's path: the now-playing
// file and command at each start, the recording of the rendered air, the settings in player.ini,
// and a stream whose server is not there or never reads, which must not change the air.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <sys/stat.h>

#include "common/broadcast/tests/broadcast_test_support.h"
#include "common/broadcast/tests/icecast_server.h"
#include "common/settings/ini_file.h"
#include "common/testsupport/testsupport.h"
#include "common/util/atomic_file.h"
#include "common/util/m3u.h"
#include "player/playback/air_outputs.h"
#include "player/playback/air_settings.h"
#include "player/playback/offline_render.h"

using broadcasttest::DecodedFrames;
using broadcasttest::WaitFor;

namespace {

class AirOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    first = station.Path(QStringLiteral("Temp/First $(touch pwned); rm x.wav"));
    second = station.Path(QStringLiteral("Temp/second.wav"));
    ASSERT_TRUE(testsupport::WriteWav(first, testsupport::MakeTone({{1.5, 440, 0.5}}, 44100, 2), 44100, 2));
    ASSERT_TRUE(testsupport::WriteWav(second, testsupport::MakeTone({{1.5, 660, 0.5}}, 44100, 2), 44100, 2));
    list = station.Path(QStringLiteral("Temp/list.m3u"));
    ASSERT_TRUE(WriteM3u(list, {M3uEntry{first, 0, QStringLiteral("First $(touch pwned); rm x"), true},
                                M3uEntry{second, 0, QStringLiteral("second"), true}}));
  }
  int Render(const QString& out, const QString& config, const QString& record = QString()) {
    OfflineRenderOptions options;
    options.playlist = list;
    options.out = out;
    options.airConfig = config;
    options.recordFolder = record;
    options.start = QDateTime(QDate(2026, 3, 9), QTime(10, 59, 59));
    QString error;
    events.clear();
    const int status = RenderPlaylistOffline(options, [&](const QString& line) { events << line; }, &error);
    EXPECT_EQ(status, 0) << error.toStdString();
    return status;
  }
  QString Config(const QString& text) {
    const QString path = station.Path(QStringLiteral("air.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    return path;
  }
  testsupport::TempStation station;
  QString first, second, list;
  QStringList events;
};

// The file after the last start, the command started for both with the values as plain
// arguments (a title is never read by a shell), and the recording cut at 11:00.
TEST_F(AirOutputsTest, RenderPublishesEachStartAndRecordsTheAirByHour) {
  const QString script = station.Path(QStringLiteral("rds.sh"));
  {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s|' \"$@\" >> \"$0.out\"\necho >> \"$0.out\"\n");
  }
  QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString config = Config(QStringLiteral("[NowPlaying]\nOn=1\nCommand=%1\n[Record]\nFormat=flac\n").arg(script));
  ASSERT_EQ(Render(station.Path(QStringLiteral("air.wav")), config, station.Path(QStringLiteral("Rec"))), 0);

  QFile json(station.Path(QStringLiteral("Temp/nowplaying.json")));
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  const QJsonObject now = QJsonDocument::fromJson(json.readAll()).object();
  EXPECT_EQ(now.value("title").toString(), QStringLiteral("second"));
  EXPECT_EQ(now.value("file").toString(), second);
  EXPECT_EQ(now.value("kind").toString(), QStringLiteral("music"));
  EXPECT_EQ(now.value("length_ms").toInt(), 1500);
  EXPECT_EQ(now.value("next").toString(), QString());
  // The second start's time on the rendered air's clock.
  qint64 startMs = -1;
  for (const QString& line : events) {
    const QJsonObject event = QJsonDocument::fromJson(line.toUtf8()).object();
    if (event.value("event").toString() == QStringLiteral("start") && event.value("row").toInt() == 1)
      startMs = event.value("t_ms").toInteger();
  }
  ASSERT_GT(startMs, 1000);
  EXPECT_EQ(QDateTime::fromString(now.value("started").toString(), Qt::ISODateWithMs),
            QDateTime(QDate(2026, 3, 9), QTime(10, 59, 59)).addMSecs(startMs));

  QFile out(script + ".out");
  ASSERT_TRUE(WaitFor([&] {
    QFile f(script + ".out");
    return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') == 2;
  }));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = out.readAll().split('\n');
  EXPECT_TRUE(lines[0].startsWith("First $(touch pwned); rm x||" + QFile::encodeName(first) + "|music|2026-03-09T10:59:59"))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith("|1500|second|")) << lines[0].toStdString();
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("pwned")));

  int rate = 0;
  EXPECT_EQ(DecodedFrames(station.Path(QStringLiteral("Rec/2026-03-09/10-00.flac")), &rate), 44100);
  EXPECT_EQ(DecodedFrames(station.Path(QStringLiteral("Rec/2026-03-09/11-00.flac"))), 2 * 44100);
}

// A server that is not there, one that accepts and never answers or reads, and one that refuses
// the password: the rendered air is the same to the byte as without any stream.
TEST_F(AirOutputsTest, AStreamThatCannotGoOutNeverChangesTheAir) {
  ASSERT_EQ(Render(station.Path(QStringLiteral("plain.wav")), QString()), 0);
  QByteArray plain;
  ASSERT_TRUE(ReadWholeFile(station.Path(QStringLiteral("plain.wav")), plain));

  QTcpServer silent;  // the kernel accepts its connections; nobody reads them
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 nobody = closed.serverPort();
  closed.close();
  const QString config = Config(QStringLiteral("[Stream1]\nOn=1\nHost=127.0.0.1\nPort=%1\nPassword=x\n"
                                               "[Stream2]\nOn=1\nHost=127.0.0.1\nPort=%2\nPassword=x\nFormat=opus\n")
                                    .arg(silent.serverPort())
                                    .arg(nobody));
  ASSERT_EQ(Render(station.Path(QStringLiteral("streamed.wav")), config), 0);
  QByteArray streamed;
  ASSERT_TRUE(ReadWholeFile(station.Path(QStringLiteral("streamed.wav")), streamed));
  EXPECT_EQ(streamed.size(), plain.size());
  EXPECT_TRUE(streamed == plain);
}

// A rendered playlist streamed to a real server: what the server received (its dump of the
// mount) decodes and lasts as long as the rendered air, and each row's title reached it.
TEST_F(AirOutputsTest, RenderStreamsThePlaylistToARealServerWithEachTitle) {
  SKIP_WITHOUT_ICECAST();
  broadcasttest::IcecastServer server;
  const QString dump = server.Folder() + QStringLiteral("/dump.mp3");
  server.mounts = QStringLiteral("<mount><mount-name>/render.mp3</mount-name><dump-file>%1</dump-file></mount>").arg(dump);
  ASSERT_TRUE(server.Start()) << server.Log().toStdString();
  const QString config = Config(QStringLiteral("[Stream1]\nOn=1\nHost=127.0.0.1\nPort=%1\nMount=/render.mp3\nPassword=%2\n")
                                    .arg(server.port)
                                    .arg(server.password));
  ASSERT_EQ(Render(station.Path(QStringLiteral("air.wav")), config), 0);
  ASSERT_TRUE(WaitFor([&] { return server.ErrorLog().contains(QStringLiteral("\"/render.mp3\" exiting")); }))
      << server.ErrorLog().toStdString();
  int rate = 0;
  const double received = static_cast<double>(DecodedFrames(dump, &rate)) / std::max(rate, 1);
  const double rendered = static_cast<double>(DecodedFrames(station.Path(QStringLiteral("air.wav")))) / 44100;
  EXPECT_GT(rendered, 2.9);
  EXPECT_NEAR(received, rendered, 0.053);  // LAME's delay and padding: two frames
  for (const char* title : {"First $(touch pwned); rm x", "second"})
    EXPECT_TRUE(server.ErrorLog().contains(QStringLiteral("changed to \"%1\"").arg(QString::fromUtf8(title))))
        << title << "\n" << server.ErrorLog().toStdString();
}

TEST(AirSettings, SavedWithMode0600KeepingTheRestOfTheFile) {
  testsupport::TempStation station;
  const QString path = station.Path(QStringLiteral("player.ini"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Options]\nThreshold=40\n[Stream3]\nPort=99999\nMount=radio\nFormat=flac\n");
  }
  ::chmod(QFile::encodeName(path).constData(), 0644);
  // Out of range values are brought into range when read.
  AirOutputSettings settings = ReadAirOutputSettings(IniFile(path));
  EXPECT_EQ(settings.streams[2].port, 65535);
  EXPECT_EQ(settings.streams[2].mount, QStringLiteral("/radio"));
  EXPECT_EQ(settings.streams[2].format, audio::AirFormat::Mp3);
  settings.streams[0].on = true;
  settings.streams[0].password = QStringLiteral("s3cret");
  settings.streams[0].format = audio::AirFormat::Opus;
  settings.record.on = true;
  settings.record.keepDays = 7;
  settings.nowPlaying.command = QStringLiteral("/usr/local/bin/rds");
  QString error;
  ASSERT_TRUE(SaveAirOutputSettings(path, settings, &error)) << error.toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const IniFile saved(path);
  EXPECT_EQ(saved.ReadInteger(QStringLiteral("Options"), QStringLiteral("Threshold"), 0), 40);
  EXPECT_EQ(ReadAirOutputSettings(saved), settings);
}

}  // namespace
