// `valmora tag`: the JSON record and the write, through the built program (skipped when it has
// not been built).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFile>
#include <QProcess>

#include "common/tags/tests/fixtures.h"

using namespace tagfixtures;

namespace {

QString Valmora() { return QStringLiteral(VALMORA_BINARY_DIR) + "/bin/valmora"; }

int RunValmora(const QStringList& args, QString* out = nullptr) {
  QProcess p;
  p.start(Valmora(), QStringList{"--station", RunFolder()} + args);
  if (!p.waitForFinished(30000)) return -1;
  if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  return p.exitCode();
}

TEST(CliTag, WriteThenShow) {
  if (!QFile::exists(Valmora())) GTEST_SKIP() << "valmora not built";
  const QString mp3 = LameCbr();
  if (mp3.isEmpty()) GTEST_SKIP() << "lame missing";
  const QString copy = CopyTo(mp3, "cli.mp3");
  QString out;
  ASSERT_EQ(RunValmora({"tag", copy}, &out), 0);
  EXPECT_EQ(out, R"({"found":false,"marker":"","title":"","artist":"","album":"","year":"","comment":"","genre":""})");

  ASSERT_EQ(RunValmora({"tag", copy, "--write", QString::fromUtf8("title=Песня \"1\""), "year=2001", "--genre-byte", "17"}), 0);
  ASSERT_EQ(RunValmora({"tag", copy, "--description"}, &out), 0);
  EXPECT_EQ(out, QString::fromUtf8(R"({"found":true,"marker":"TAG","title":"Песня \"1\"","artist":"","album":"",)"
                                   R"("year":"2001","comment":"","genre":"Rock","description":"Mono   64kbit   22050Hz"})"));

  ASSERT_EQ(RunValmora({"tag", copy, "--write", "--marker", "000"}), 0);  // removes the tag
  EXPECT_EQ(QFileInfo(copy).size(), QFileInfo(mp3).size());
  EXPECT_EQ(RunValmora({"tag", copy, "--write", "colour=red"}), 2);
  EXPECT_EQ(RunValmora({"tag", NewFolder() + "missing.mp3"}), 1);
}

}  // namespace
