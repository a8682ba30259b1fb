// valmora-encoder: the player's encoder helper, one process per file of a conversion run.
//   valmora-encoder HANDLE SOURCE OUTDIR EXT COMMAND OUTPUT
// It reports to the progress window HANDLE with UM_ENCODER_PROGRESS (wParam 0 maximum, 1
// position, 2 done with the result code in lParam) and stops when a progress reply is 1 or on
// SIGTERM. It ends with the player (the parent's death sends it SIGTERM).
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "common/ipc/message_bus.h"
#include "common/ipc/protocol.h"
#include "common/platform/program_folder.h"
#include "common/util/codepage.h"
#include "player/sound/encoder_job.h"

namespace {

std::atomic<bool> g_stop{false};

void OnTerminate(int) { g_stop.store(true); }

}  // namespace

int main(int argc, char** argv) {
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return static_cast<int>(EncoderResult::Stopped);  // the player is already gone
  struct sigaction action {};
  action.sa_handler = &OnTerminate;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);  // no SA_RESTART: a stop interrupts a write to the encoder
  signal(SIGPIPE, SIG_IGN);               // an encoder that ends early is seen as a failed write

  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  if (args.size() != 6) {
    std::fprintf(stderr, "usage: valmora-encoder HANDLE SOURCE OUTDIR EXT COMMAND OUTPUT\n");
    return static_cast<int>(EncoderResult::BadCommand);
  }
  codepage::Initialise(ProgramFolder());
  bool ok = false;
  const ipc::WindowHandle window = args[0].toUInt(&ok);
  EncoderJob job{args[1], args[2], args[3], args[4], args[5]};
  ipc::MessageBus& bus = ipc::MessageBus::Instance();
  auto report = [&](int wParam, int64_t lParam) -> int64_t {
    if (!ok || window == 0) return 0;
    return bus.SendMessage(window, UM_ENCODER_PROGRESS, wParam, lParam);
  };
  QString log;
  const EncoderResult result = RunEncoderJob(job, report, g_stop, &log);
  if (result != EncoderResult::Ok)
    std::fprintf(stderr, "valmora-encoder: %s: %s\n", qPrintable(EncoderResultText(static_cast<int>(result))),
                 qPrintable(log));
  report(2, static_cast<int64_t>(result));
  return static_cast<int>(result);
}
