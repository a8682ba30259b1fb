#include <QApplication>
#include <QMainWindow>

#include "common/platform/program_folder.h"
#include "common/util/codepage.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  codepage::Initialise(ProgramFolder());
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Playlist generator"));
  window.show();
  return app.exec();
}
