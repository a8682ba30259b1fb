// Special files named like audio files (a FIFO, a device, a socket, a dangling link, a folder):
// `valmora info`, `scan` and `render` and the player's row start refuse them at once and go on,
// instead of blocking on the open or demuxing a device without end.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/audio/audio_device.h"
#include "common/testsupport/testsupport.h"
#include "player/playback/playback_profile.h"
#include "player/playback/row_factory.h"
#include "player/playback/sequencer.h"

namespace {

constexpr int kRate = 44100;
// Each step below must finish within this time; a blocked open never would.
constexpr int kStepLimitMs = 2000;

// Ends the test program with a message when the step in its scope has not finished in time: a
// hang in the code under test would otherwise hold the whole run until ctest's timeout.
class HangGuard {
 public:
  explicit HangGuard(std::string step) : step_(std::move(step)), thread_([this] { Watch(); }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!wake_.wait_for(lock, std::chrono::milliseconds(kStepLimitMs), [this] { return done_; })) {
      std::fprintf(stderr, "HANG: %s did not finish within %d ms\n", step_.c_str(), kStepLimitMs);
      std::_Exit(1);
    }
  }
  std::string step_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

QString ValmoraPath() { return testsupport::ProgramFile(QStringLiteral("valmora")); }

struct SpecialCase {
  const char* name;
  std::function<bool(const QString& path)> make;
};

bool MakeSocket(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  if (name.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (fd >= 0) ::close(fd);  // the socket file stays
  return bound;
}

const SpecialCase kCases[] = {
    {"fifo", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0644) == 0; }},
    {"character device", [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }},
    {"socket", &MakeSocket},
    {"dangling link", [](const QString& p) { return QFile::link(p + QStringLiteral(".gone"), p); }},
    {"folder", [](const QString& p) { return QDir().mkpath(p); }},
};

class SpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::CoreApplication();
    good_ = station_.Path(QStringLiteral("Temp/good.wav"));
    ASSERT_TRUE(testsupport::WriteWav(good_, testsupport::MakeTone({{0.3, 440, 0.5}}, kRate, 2), kRate, 2));
  }
  // A folder holding the special entry "odd.mp3" and one playable file.
  QString FolderWith(const SpecialCase& c) {
    const QString folder = station_.Path(QStringLiteral("Temp/") + QString::fromLatin1(c.name).replace(' ', '_'));
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(c.make(folder + QStringLiteral("/odd.mp3"))) << c.name;
    EXPECT_TRUE(QFile::copy(good_, folder + QStringLiteral("/good.wav")));
    return folder;
  }
  struct Run {
    int exitCode = -1;
    QString out, err;
  };
  Run Valmora(const QStringList& args) {
    QProcess p;
    p.start(ValmoraPath(), QStringList{QStringLiteral("--station"), station_.Folder()} + args);
    const bool finished = p.waitForFinished(kStepLimitMs);
    if (!finished) {
      p.kill();
      p.waitForFinished();
    }
    EXPECT_TRUE(finished) << "valmora " << args.join(' ').toStdString() << " did not finish in time";
    return {finished ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }
  testsupport::TempStation station_;
  QString good_;
};

TEST_F(SpecialFilesTest, InfoScanRenderAndRowStartRefuseSpecialFilesAndGoOn) {
  const bool haveValmora = QFileInfo(ValmoraPath()).isExecutable();
  for (const SpecialCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString folder = FolderWith(c);
    const QString odd = folder + QStringLiteral("/odd.mp3");

    if (haveValmora) {
      Run run = Valmora({QStringLiteral("info"), odd});
      EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
      EXPECT_TRUE(run.err.startsWith(QStringLiteral("valmora: "))) << run.err.toStdString();

      run = Valmora({QStringLiteral("scan"), folder, QStringLiteral("--db"), folder + QStringLiteral(".dfs")});
      EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
      EXPECT_EQ(run.out.trimmed(), QStringLiteral("1"));  // the playable file alone

      const QString list = folder + QStringLiteral(".m3u");
      QFile m3u(list);
      ASSERT_TRUE(m3u.open(QIODevice::WriteOnly));
      m3u.write(QFile::encodeName(QStringLiteral("#EXTM3U\n") + odd + QStringLiteral("\n") + good_ + QStringLiteral("\n")));
      m3u.close();
      run = Valmora({QStringLiteral("render"), QStringLiteral("--playlist"), list, QStringLiteral("--out"),
                     folder + QStringLiteral(".wav")});
      EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
      EXPECT_TRUE(run.out.contains(QStringLiteral("\"event\":\"error\",\"row\":0"))) << run.out.toStdString();
      EXPECT_TRUE(run.out.contains(QStringLiteral("\"event\":\"start\",\"row\":1"))) << run.out.toStdString();
    }

    // The player: the row is made (its length read), started, reported unplayable and skipped.
    HangGuard guard(std::string("row start of a ") + c.name);
    audio::SetOfflineRendering(true);
    PlaylistModel main(PlaylistModel::Kind::Main);
    struct Hooks : SequencerHooks {
      QStringList report;
      void WriteReport(const QString& text) override { report << text; }
    } hooks;
    {
      PlaybackSequencer sequencer(main, &hooks);
      sequencer.InitDevices(1, false, SilenceThresholdFromSetting(50));
      main.AppendRow(MakeFileRow(odd));
      main.AppendRow(MakeFileRow(good_));
      main.SelectOnly(0);
      sequencer.PlaySelected();
      EXPECT_EQ(hooks.report.filter(QStringLiteral("Unable to play!")).size(), 1) << hooks.report.join('|').toStdString();
      EXPECT_EQ(main.PlayingIndex(), 1);
      sequencer.StopDecks();
    }
    audio::FreeAll();
  }
  if (!haveValmora) GTEST_SKIP() << "valmora is not built: only the row start was tried";
}

}  // namespace
