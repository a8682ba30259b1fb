#include "database/app/base_window.h"

#include <QApplication>
#include <QCloseEvent>

#include "common/ipc/message_bus.h"
#include "common/util/utilities.h"

TBase_main_window::TBase_main_window(const BaseCommandLine& commandLine, ipc::MessageBus* bus, QWidget* parent)
    : QMainWindow(parent), commandLine_(commandLine) {
  setObjectName(QStringLiteral("Base_main_window"));
  setWindowTitle(QStringLiteral("Music base"));
  link_ = std::make_unique<PlayerLink>(catalogue_, commandLine_, bus ? *bus : ipc::MessageBus::Instance());
  connect(link_.get(), &PlayerLink::showRequested, this, [this] { show(); });
  connect(link_.get(), &PlayerLink::hideRequested, this, [this] { hide(); });
  connect(link_.get(), &PlayerLink::closeRequested, this, &TBase_main_window::CloseFromLink);
  link_->Start(windowTitle());
}

TBase_main_window::~TBase_main_window() = default;

void TBase_main_window::CloseFromLink() {
  close();
  // The hidden window was never shown, so closing it does not end the event loop by itself.
  if (commandLine_.Hidden()) QApplication::quit();
}

void TBase_main_window::closeEvent(QCloseEvent* event) { QMainWindow::closeEvent(event); }
