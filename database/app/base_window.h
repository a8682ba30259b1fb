#pragma once
// TBase_main_window: Base's main window. It wires its controls to the catalogue (database/
// catalogue) and to the player link (database/exchange), which hold the logic.
// UI thread only.
#include <QMainWindow>
#include <memory>

#include "database/catalogue/catalogue.h"
#include "database/exchange/base_command_line.h"
#include "database/exchange/player_link.h"

namespace ipc {
class MessageBus;
}

class TBase_main_window : public QMainWindow {
  Q_OBJECT
 public:
  // `bus` defaults to the process's message bus.
  explicit TBase_main_window(const BaseCommandLine& commandLine, ipc::MessageBus* bus = nullptr,
                             QWidget* parent = nullptr);
  ~TBase_main_window() override;

  Catalogue& Base() { return catalogue_; }
  PlayerLink& Link() { return *link_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CloseFromLink();

  BaseCommandLine commandLine_;
  Catalogue catalogue_;
  std::unique_ptr<PlayerLink> link_;
};
