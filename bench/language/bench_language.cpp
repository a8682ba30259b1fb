// bench_language [--runs N]
//
// 1. ApplyPlayerTexts with the station's complete English "lang.ini" (every control section, the
//    keyed lists, the strings and the follow-ups) on the player's main window, against reading
//    the file alone. Target: at most 30 ms.
// 2. Opening the "Preferences" dialog: the values gathered, the devices listed from the audio
//    layer, the nine tabs built and filled (not shown), against listing the devices alone.
//    Target: at most 150 ms.
// Offscreen, on the offline audio device.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/audio/audio_device.h"
#include "common/ipc/message_bus.h"
#include "common/testsupport/testsupport.h"
#include "player/app/language_wiring.h"
#include "player/app/main_window.h"
#include "player/app/settings_dialog.h"
#include "player/app/settings_wiring.h"
#include "player/frame/player_frame.h"
#include "player/frame/preferences.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void Print(const char* what, const std::vector<double>& ms, double target) {
  std::printf("%-58s median %7.2f ms  max %7.2f ms%s\n", what, Median(ms), Max(ms),
              target > 0 ? QString::asprintf("  (target %.0f ms)", target).toUtf8().constData() : "");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int runs = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));

  testsupport::TempStation station;
  {
    QFile system(station.Path("system.ini"));
    system.open(QIODevice::WriteOnly);
    system.write("[Options]\r\nLangDir=EN\r\n[Device]\r\nMainDev=0\r\nSecondDev=0\r\n");
  }
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  audio::SetOfflineRendering(true);
  testsupport::CapturedMessages messages;
  ipc::MessageBus bus;
  PlayerStartupSettings startup;
  startup.shellExt = false;
  PlayerFrame frame(startup, &bus);
  frame.SearchDatabase().SetProgramName(station.Path("no-such-base"));
  frame.ReadMainWindowSettings(QStringLiteral("en_US"));
  TForm1 window(frame, TForm1::Options{false});
  frame.AttachHost(&window, &window);
  window.show();
  frame.OnFirstShow(QString(), QString());

  std::vector<double> apply, read;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    t.start();
    language::LanguageFile file(station.Path("Lang/EN/lang.ini"));
    read.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    window.Language().ApplyPlayerTexts();
    apply.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("language file: %lld keys in %d sections\n",
              [&] {
                long long n = 0;
                for (const QString& s : frame.Language().File().Ini().Sections()) n += frame.Language().File().Keys(s).size();
                return n;
              }(),
              static_cast<int>(frame.Language().File().Ini().Sections().size()));
  Print("ApplyPlayerTexts, complete lang.ini", apply, 30);
  Print("  reading lang.ini alone", read, 0);

  std::vector<double> open, devices;
  window.Settings().SetDialogRunner([](TfrmSettings&) { return false; });  // built and filled, then "Отмена"
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    t.start();
    const QStringList names = OutputDeviceNames();
    devices.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    window.Settings().ShowSettings();
    open.push_back(t.nsecsElapsed() / 1e6);
  }
  Print("Preferences opened (values, devices, nine tabs)", open, 150);
  Print("  listing the output devices alone", devices, 0);
  window.close();
  frame.OnDestroyed();
  audio::FreeAll();
  return 0;
}
