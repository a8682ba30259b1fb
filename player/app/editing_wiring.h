#pragma once
// TEditingWiring: the main window's side of playlist editing and the safety nets. It holds the
// editing commands (PlaylistEditor), the silence detector and the daily report, builds the File
// and Edit menu entries with their shortcuts and enabling, the file browser and tag pages of the
// side panel, the find dialog, the progress window, the detector's status panel, and turns
// drops on the lists and on the window into the editor's drop commands. It answers the editor's
// dialogs with the platform's dialogs. The logic is in the classes it wires (player/playback);
// this class only connects controls to them. UI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <memory>

#include "player/playback/play_report.h"
#include "player/playback/playlist_editor.h"
#include "player/playback/silence_detector.h"

class ProgressOperation;
class QAction;
class QDialog;
class QDropEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class TFileBrowserPanel;
class TForm1;
class TProgressForm;
class TTagPage;
class TVxListView;

class TEditingWiring : public QObject, public PlaylistEditorHost, public SilenceDetectorHost {
  Q_OBJECT
 public:
  explicit TEditingWiring(TForm1& window);
  ~TEditingWiring() override;

  PlaylistEditor& Editor() { return editor_; }
  SilenceDetector& Detector() { return *detector_; }
  PlayReport& Report() { return report_; }
  TFileBrowserPanel* FileBrowser() const { return browser_; }
  TTagPage* TagPage() const { return tagPage_; }
  ProgressOperation& Progress() { return *progress_; }

  // "Options" "Report": the start of every row goes to the report.
  bool ReportOn() const { return reportOn_; }
  void SetReportOn(bool on) { reportOn_ = on; }
  // The detector's settings (profile "QuietDetection"); the status panel follows them.
  void SetQuietDetection(const QuietDetectionSettings& settings);

  // --- building (in the window's construction order) ---------------------------------------
  void FillFileMenu(QMenu* file);
  void FillEditMenu(QMenu* edit);
  // The " Explorer " and " Tag " pages of the side panel.
  void AddPanelPages(QTabWidget* tabs);
  // Everything is built: connect the lists, tabs, log list and status bar.
  void Attach();

  // --- the window's moments ------------------------------------------------------------------
  void ActiveListChanged(bool mainActive);
  // The main timer's first tick: the genre list of the tag page and today's report lines.
  void FirstMainTick();
  // Every main-timer tick: the silence detector.
  void MainTimerTick();
  void WriteReport(const QString& text);
  // A drop on a list's viewport; false when it is not one the lists take.
  bool HandleListDrop(TVxListView* view, QDropEvent* event);
  bool AcceptsListDrag(const QDropEvent* event) const;
  // Files dropped on the window from the desktop.
  void HandleWindowDrop(QDropEvent* event);

  // --- PlaylistEditorHost ----------------------------------------------------------------------
  QString ChoosePlaylistToOpen(const QString& caption) override;
  QString ChoosePlaylistToSave(const QString& caption) override;
  QStringList ChooseFilesToAdd() override;
  QString ChooseFolder(const QString& caption) override;
  std::optional<QString> AskText(const QString& caption, const QString& label, const QString& text) override;
  SaveAnswer AskSaveCurrent(const QString& text) override;
  void ProgressShow(const QString& caption) override;
  void ProgressStep(int position, const QString& detail) override;
  void ProgressHide() override;
  bool ProgressCancelled() override;
  void ListRenumbered(PlaylistModel& list, const QString& summary) override;
  void TitleChanged(const QString& title) override;
  void RecentChanged(const QStringList& captions) override;
  void RefreshTagPage() override;
  void CenterOn(PlaylistModel& list, int index) override;
  void LockForDrop(bool locked) override;

  // --- SilenceDetectorHost -------------------------------------------------------------------
  void ShowMainList() override;
  void EmergencyListLoaded(const QString& path, int rows) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  // The status panel's words ("Strings" s5, s7, s8 of the language).
  void SetDetectorWords(const QString& word, const QString& on, const QString& off);

 private:
  enum class EditCommand { Cut, Copy, Paste, Delete, DeleteAll, Undo, SelectAll };
  void RunEdit(EditCommand command);
  void UpdateEditActions();
  FocusedControl Focus(bool* focusedViewIsActive) const;
  QLineEdit* FocusedLineEdit() const;
  void ShowFindDialog();
  void ChooseFont();
  void SaveTag();
  void UpdateDetectorPanel();
  TVxListView* ViewOf(const PlaylistModel& list) const;

  TForm1& window_;
  std::array<QString, 3> detectorWords_{QStringLiteral("Детектор тишины"), QStringLiteral("Bкл"), QStringLiteral("Bыкл")};
  PlaylistEditor editor_;
  PlayReport report_;
  std::unique_ptr<SilenceDetector> detector_;
  std::unique_ptr<ProgressOperation> progress_;
  TProgressForm* progressForm_ = nullptr;
  qint64 lastStepMs_ = -1;
  bool reportOn_ = true;

  TFileBrowserPanel* browser_ = nullptr;
  TTagPage* tagPage_ = nullptr;
  QWidget* tagTab_ = nullptr;
  QTabWidget* panelTabs_ = nullptr;
  QLabel* detectorPanel_ = nullptr;
  QPointer<QDialog> findDialog_;
  QMenu* recentMenu_ = nullptr;
  QAction* recentAnchor_ = nullptr;
  QAction* cutAction_ = nullptr;
  QAction* copyAction_ = nullptr;
  QAction* pasteAction_ = nullptr;
  QAction* deleteAction_ = nullptr;
  QAction* deleteAllAction_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* slaveAction_ = nullptr;
  // The row the tag page shows, for the refresh after a save.
  PlaylistModel* tagList_ = nullptr;
  int tagRow_ = -1;
};
