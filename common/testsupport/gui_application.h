#pragma once
// The one QApplication of a widget test program, made on first use. Header only, so that
// valmora_testsupport itself needs no Qt Widgets; only widget tests include it.
#include <QApplication>

namespace testsupport {

inline QApplication& GuiApplication() {
  static int argc = 1;
  static char name[] = "valmora-test";
  static char* argv[] = {name, nullptr};
  // Never destroyed: tearing Qt down in the exit handlers crashes under the sanitizers.
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace testsupport
