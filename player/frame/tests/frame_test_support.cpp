/*
 * Records what the frame asks of its window and gives each test a frame of its own. Requests
 * become log lines in call order, which the tests compare, while the optional state lets the fake
 * window hold profile values between a load and a save. The fixture points XDG_RUNTIME_DIR at a
 * temporary folder before it builds the frame, and one QApplication serves all tests of the
 * program.
 */
#include "player/frame/tests/frame_test_support.h"

#include <QFile>

void FakeHost::GatherProfile(ProfileData& data, ProfileLiveState& liveState) {
  if (state) data = *state;
  liveState = live;
}

// State is replaced only when a test has set it. onApply runs last, so whatever it calls already
// sees the new values.
void FakeHost::ApplyProfile(const ProfileData& data, const ProfileApplyInfo& info) {
  log << "apply " + info.profilePath;
  applied = data;
  appliedInfo = info;
  if (state) state = data;
  if (onApply) onApply();
}

void FakeHost::ShowProfileMenu(const QList<ProfileMenuItem>& items) {
  menu = items;
  log << "menu " + QString::number(items.size());
}

void FakeHost::ApplyRecentPlaylists(const QStringList& paths) {
  recent = paths;
  log << "recent " + QString::number(paths.size());
}

bool FakeHost::WriteActivePlaylist(const QString& path, QString* error) {
  log << "write-playlist " + path;
  if (playlistWriteFails) {
    *error = "disk full";
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write("#EXTM3U\r\n");
  return true;
}

QStringList LinesStartingWith(const QStringList& log, const QString& prefix) {
  QStringList lines;
  for (const QString& line : log)
    if (line.startsWith(prefix)) lines << line;
  return lines;
}

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "test_frame";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
// Registered before main runs; googletest takes ownership and deletes it.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

FrameTest::FrameTest() {
  savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  PlayerStartupSettings startup;
  startup.shellExt = false;
  frame = std::make_unique<PlayerFrame>(startup, &bus);
  frame->AttachHost(&host);
}

FrameTest::~FrameTest() {
  // The frame goes while the temporary runtime folder is still in the environment.
  frame.reset();
  qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

void FrameTest::WriteFile(const QString& relative, const QByteArray& bytes) const {
  QDir().mkpath(QFileInfo(Path(relative)).absolutePath());
  QFile file(Path(relative));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray FrameTest::ReadFile(const QString& relative) const {
  QFile file(Path(relative));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
