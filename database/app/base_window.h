#pragma once
// TBase_main_window: Base's main window. The top row of buttons, the counters and gauge, the
// preview panel, the virtual catalogue list with its pop-up menu, the search row and the status
// bar. It wires its controls to the catalogue (database/catalogue), the player link
// (database/exchange) and the window operations (database/operations), which hold the logic.
// Files: base_window.cpp (building, counters, options, language, closing), base_window_commands.cpp
// (the buttons and the list's commands), preview_panel.cpp (the preview player).
// UI thread only.
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <memory>

#include "database/catalogue/catalogue.h"
#include "database/exchange/base_command_line.h"
#include "database/exchange/player_link.h"
#include "database/operations/base_options.h"

namespace ipc {
class MessageBus;
}
class CatalogueTableModel;
class PreviewPlayer;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTableView;
class IniFile;
class TAudioEngine;
class TBaseProgressForm;
class TVxTrack;

class TBase_main_window : public QMainWindow, public CatalogueProgress {
  Q_OBJECT
 public:
  // `bus` defaults to the process's message bus.
  explicit TBase_main_window(const BaseCommandLine& commandLine, ipc::MessageBus* bus = nullptr,
                             QWidget* parent = nullptr);
  ~TBase_main_window() override;

  Catalogue& Base() { return catalogue_; }
  PlayerLink& Link() { return *link_; }
  BaseOptions& Options() { return options_; }
  CatalogueTableModel& Model() { return *model_; }
  QTableView* List() const { return list_; }
  QPushButton* Button(const QString& objectName) const;
  QLineEdit* SearchEdit(int number) const { return searchEdits_[number - 1]; }  // 1..8
  QLabel* Counter(const QString& objectName) const;
  QMenu* PopupMenu() const { return popup_; }
  QString StatusText(int panel) const;

  // Everything the counters, labels and the list show, read again from the catalogue.
  void RefreshAll();
  // The selection of the list handed to the catalogue (recomputes the selection total).
  void SelectionToCatalogue();
  // The options applied to the list, the preview and the catalogue (after the options dialog).
  void ApplyOptions();

  // Commands (base_window_commands.cpp), public for the tests; the dialogs they would open are
  // answered by the arguments.
  void AddFolderCommand(const QString& folder = QString());
  void AddFilesCommand(const QStringList& files = {});
  void CheckBaseCommand();
  void ClearCommand();
  void SaveCommand(const QString& path = QString());
  void LoadCommand(const QString& path = QString());
  void SavePlaylistCommand(const QString& path = QString());
  void ExportCommand();
  void DeleteCommand(bool withFiles);
  void CopyCommand(const QString& folder = QString());
  void SelectAllCommand();
  void CountTimeCommand();
  void SearchCommand();
  void ResetCommand();
  void SortCommand(int column);
  void OptionsCommand();
  void StatisticsCommand();
  void TagEditorCommand();

  // Preview (preview_panel.cpp).
  void PreviewPlay();
  void PreviewStop();
  void PreviewPause();
  void PreviewStep(int delta);  // previous -1, next +1
  void PreviewTimerTick();
  QLabel* PreviewName() const { return previewName_; }
  QLabel* PreviewTime() const { return previewTime_; }

  // CatalogueProgress
  void ProgressOpened(const QString& title) override;
  void ProgressPhase(const QString& phase, bool walk) override;
  void ProgressFolder(const QString& folder, qsizetype collected) override;
  void ProgressPercent(int percent) override;
  void ProgressClosed() override;
  void GaugeShown(bool shown) override;
  void GaugePercent(int percent) override;
  void ProcessEvents() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildButtons(QWidget* parent, class QBoxLayout* layout);
  QWidget* BuildCounters(QWidget* parent);
  QWidget* BuildPreview(QWidget* parent);
  QWidget* BuildSearchRow(QWidget* parent);
  void BuildList(QWidget* parent);
  void BuildPopup();
  void FirstShow();
  void ApplyLanguage();
  // The language file's captions of `section` applied to the controls of `root` by name (the
  // dialogs call it for their own sections).
  void ApplyCaptions(QWidget* root, const QString& section) const;
  void CloseFromLink();
  void ShowBuildTime();
  bool AskSaveBeforeClose();
  int SelectedRow() const;
  void SelectOnlyRow(int row);

  BaseCommandLine commandLine_;
  Catalogue catalogue_;
  BaseOptions options_;
  std::unique_ptr<PlayerLink> link_;
  std::unique_ptr<CatalogueTableModel> model_;
  std::unique_ptr<TAudioEngine> deck_;
  std::unique_ptr<PreviewPlayer> preview_;
  TBaseProgressForm* progressForm_ = nullptr;
  QTableView* list_ = nullptr;
  QMenu* popup_ = nullptr;
  std::array<QLineEdit*, Catalogue::kSearchFields> searchEdits_{};
  QPushButton* searchButton_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QLabel* baseLabel_ = nullptr;
  QLabel* totalLabel_ = nullptr;
  QLabel* selectedLabel_ = nullptr;
  QLabel* filesLabel_ = nullptr;
  QLabel* foundLabel_ = nullptr;
  QLabel* searchTimeLabel_ = nullptr;
  QLabel* statusHint_ = nullptr;
  QLabel* statusBuild_ = nullptr;
  QLabel* previewName_ = nullptr;
  QLabel* previewTime_ = nullptr;
  TVxTrack* previewBar_ = nullptr;
  QSlider* volumeSlider_ = nullptr;
  QTimer previewTimer_;
  QTimer buildTimeTimer_;
  QTimer closeRetry_;
  bool shownOnce_ = false;
  bool closeWanted_ = false;
  bool closeConfirmed_ = false;
  bool seeking_ = false;
  bool deckOpened_ = false;  // the preview deck's device, opened by the first play
  QString helpFile_;
  std::unique_ptr<IniFile> language_;  // "Lang/<LangDir>/lang_b.ini", once the window is shown
};
