#include "player/frame/command_line_block.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstring>

#include "common/ipc/instance_lock.h"
#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/ipc/station_instance.h"

bool CommandLineBlock::Open(QString* error) { return block_.Open(kName, kBlockBytes, error); }

bool CommandLineBlock::Fits(const QString& argument) { return QFile::encodeName(argument).size() < kArgumentBytes; }

bool CommandLineBlock::Write(const QString& argument1, const QString& argument2) {
  if (!IsOpen() || !Fits(argument1) || !Fits(argument2)) return false;
  const QByteArray a = QFile::encodeName(argument1);
  const QByteArray b = QFile::encodeName(argument2);
  unsigned char* data = block_.Data();
  std::memset(data, 0, kBlockBytes);
  std::memcpy(data, a.constData(), static_cast<size_t>(a.size()));
  std::memcpy(data + kArgumentBytes, b.constData(), static_cast<size_t>(b.size()));
  return true;
}

std::pair<QString, QString> CommandLineBlock::Read() const {
  if (!IsOpen()) return {};
  auto take = [&](int offset) {
    const char* start = reinterpret_cast<const char*>(block_.Data() + offset);
    const void* end = std::memchr(start, 0, kArgumentBytes);
    const qsizetype length = end ? static_cast<const char*>(end) - start : kArgumentBytes;
    return QFile::decodeName(QByteArray(start, length));
  };
  return {take(0), take(kArgumentBytes)};
}

int64_t CommandLineBlock::Check() const {
  if (!IsOpen()) return 0;
  // FNV-1a over the whole block, kept positive and non-zero (0 means "no check" to the receiver).
  uint64_t hash = 1469598103934665603ULL;
  const unsigned char* data = block_.Data();
  for (int i = 0; i < kBlockBytes; ++i) hash = (hash ^ data[i]) * 1099511628211ULL;
  const auto check = static_cast<int64_t>(hash >> 1);
  return check != 0 ? check : 1;
}

namespace {

ipc::WindowHandle FindRunningPlayer(const ipc::MessageBus& bus) {
  for (const ipc::WindowInfo& info : bus.EnumerateWindows()) {
    // Only the suite's windows are registered here; the class keeps the hand-over away from the
    // database's and the generator's windows, whose titles may carry the product name too.
    if (info.className == kPlayerWindowClass && info.title.left(100).contains("Valmora")) return info.handle;
  }
  return 0;
}

}  // namespace

HandOverResult HandOverToRunningPlayer(ipc::MessageBus& bus, CommandLineBlock& block, const QString& argument1,
                                       const QString& argument2, int waitForWindowMs, const QString& stationFolder) {
  // A relative path of "file" or "list" names a file from this process's working folder, which
  // the running player does not share: it travels as an absolute path.
  const QString argument = (argument1 == "file" || argument1 == "list") && !argument2.isEmpty() &&
                                   QDir::isRelativePath(argument2)
                               ? QDir::cleanPath(QDir::current().absoluteFilePath(argument2))
                               : argument2;
  // Longer arguments are not cut: a cut path would name another file. The hand-over is dropped.
  if (!CommandLineBlock::Fits(argument1) || !CommandLineBlock::Fits(argument)) return HandOverResult::ArgumentTooLong;

  QElapsedTimer timer;
  timer.start();
  // Two files opened at once start two second players; they take turns with the block.
  ipc::InstanceLock turn;
  while (turn.TryAcquire(QString(CommandLineBlock::kName) + ".handover") == ipc::InstanceLock::Result::HeldElsewhere &&
         timer.elapsed() < 3 * waitForWindowMs)
    QThread::msleep(20);

  // The lock shows that a player runs; it may still be building its window, so wait a little
  // for the window rather than dropping the arguments at once.
  QElapsedTimer wait;
  wait.start();
  const auto find = [&] {
    return stationFolder.isEmpty() ? FindRunningPlayer(bus) : ipc::FindStationPlayer(bus, stationFolder);
  };
  ipc::WindowHandle window = find();
  while (window == 0 && wait.elapsed() < waitForWindowMs) {
    QThread::msleep(50);
    window = find();
  }
  if (window == 0 || !block.Write(argument1, argument)) return HandOverResult::NoWindow;
  return bus.SendMessage(window, UM_SECOND_START, block.Check()) != 0 ? HandOverResult::Delivered
                                                                     : HandOverResult::NoWindow;
}
