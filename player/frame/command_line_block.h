#pragma once
// The command-line block of the single-instance rule: a named shared block of 1026 bytes that
// every player start creates or opens. A second start copies its arguments 1 and 2 into it
// (offsets 0 and 513, each NUL-terminated, at most 512 bytes) and sends UM_SECOND_START to the
// running player, which reads them back. Arguments are file names, so they travel in the file
// system's encoding rather than the station code page. UI thread.
#include <QString>
#include <cstdint>
#include <utility>

#include "common/ipc/shared_block.h"

namespace ipc {
class MessageBus;
}

class CommandLineBlock {
 public:
  static constexpr int kArgumentBytes = 513;  // 512 characters and the NUL
  static constexpr int kBlockBytes = 2 * kArgumentBytes;
  static constexpr const char* kName = "ValmoraCommandLine__1";

  bool Open(QString* error = nullptr);
  bool IsOpen() const { return block_.IsOpen(); }
  void Close() { block_.Close(); }

  // True when the argument fits its 512 bytes.
  static bool Fits(const QString& argument);
  // Copies both arguments; false (block untouched) when one does not fit.
  bool Write(const QString& argument1, const QString& argument2);
  // Each argument up to its NUL or 513 bytes; two empty texts when the block is not open.
  std::pair<QString, QString> Read() const;
  // A check value of the block's bytes, never 0 (0 when the block is not open). A second start
  // sends it with UM_SECOND_START, and the running player takes the arguments only when the
  // block still holds them: a message that arrives after a later start has written its own
  // arguments does not run those a second time.
  int64_t Check() const;

 private:
  ipc::SharedBlock block_;
};

// How a second start ended.
enum class HandOverResult {
  Delivered,         // the running player took the arguments
  NoWindow,          // no player window answered: the arguments are lost
  ArgumentTooLong,   // an argument does not fit the block: nothing was handed over
};

// The second start's side: finds the running player's main window (class TForm1, title holding
// "Valmora" in its first 100 characters), waiting up to `waitForWindowMs` for a player that is
// still starting; copies the arguments into the block and sends UM_SECOND_START. Concurrent
// second starts take turns, so one cannot overwrite the block while another's message is read;
// the message carries the block's check value, so a message read late cannot take another
// start's arguments.
// A relative path after "file" or "list" is handed over as an absolute one. With a
// `stationFolder` only the player of that station takes the hand-over (another station's player
// is another instance).
HandOverResult HandOverToRunningPlayer(ipc::MessageBus& bus, CommandLineBlock& block, const QString& argument1,
                                       const QString& argument2, int waitForWindowMs = 5000,
                                       const QString& stationFolder = QString());
