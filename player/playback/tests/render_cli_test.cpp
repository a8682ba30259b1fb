// valmora render into a stream: "--out -" writes the WAV to standard output (the events go to
// stderr), and a device such as /dev/null works too; neither can be rewound for the sizes.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "common/audio/file_length.h"
#include "common/testsupport/testsupport.h"
#include "common/util/m3u.h"

namespace {

TEST(RenderCli, WritesToStandardOutputAndDevices) {
  const QString valmora = testsupport::ProgramFile(QStringLiteral("valmora"));
  if (!QFileInfo(valmora).isExecutable()) GTEST_SKIP() << "valmora is not built";
  testsupport::TempStation station;
  const QString tone = station.Path(QStringLiteral("Temp/tone.wav"));
  ASSERT_TRUE(testsupport::WriteWav(tone, testsupport::MakeTone({{0.5, 440, 0.5}}, 44100, 2), 44100, 2));
  const QString list = station.Path(QStringLiteral("Temp/list.m3u"));
  ASSERT_TRUE(WriteM3u(list, {M3uEntry{tone, 0, QStringLiteral("tone"), true}}));

  for (const QString& out : {QStringLiteral("-"), QStringLiteral("/dev/null")}) {
    SCOPED_TRACE(out.toStdString());
    QProcess p;
    p.start(valmora, {QStringLiteral("--station"), station.Folder(), QStringLiteral("render"), QStringLiteral("--playlist"),
                      list, QStringLiteral("--out"), out});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QByteArray data = p.readAllStandardOutput();
    const QByteArray errors = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << errors.toStdString();
    if (out != QStringLiteral("-")) {
      EXPECT_TRUE(data.contains("\"event\":\"start\"")) << data.toStdString();
      continue;
    }
    EXPECT_TRUE(errors.contains("\"event\":\"start\"")) << errors.toStdString();
    // The float header without room for RF64 sizes, its sizes and sample count unknown, then half
    // a second of float stereo.
    ASSERT_GE(data.size(), 58);
    EXPECT_EQ(data.left(4), "RIFF");
    EXPECT_EQ(data.mid(4, 4), QByteArray(4, '\xFF'));
    EXPECT_EQ(data.mid(38, 12), QByteArray("fact") + QByteArray::fromHex("04000000") + QByteArray(4, '\xFF'));
    EXPECT_EQ(data.mid(50, 8), QByteArray("data") + QByteArray(4, '\xFF'));
    EXPECT_EQ(data.size() - 58, 44100 / 2 * 2 * 4);
    const QString saved = station.Path(QStringLiteral("Temp/piped.wav"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    EXPECT_EQ(FileLengthMs(saved), 500u);  // read to its end
  }
}

}  // namespace
