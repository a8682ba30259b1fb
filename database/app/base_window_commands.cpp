// TBase_main_window's commands: the top row of buttons, the search row and the list's pop-up
// menu. Each asks its dialog, runs the catalogue's or the operations' call and shows the result.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QPointer>
#include <QTimer>

#include "common/engine/audio_engine.h"
#include "common/platform/report.h"
#include "database/app/base_window.h"
#include "database/app/options_dialog.h"
#include "database/app/statistics_window.h"
#include "database/app/tag_editor.h"
#include "database/catalogue/catalogue_file.h"
#include "database/operations/catalogue_table_model.h"
#include "database/operations/copy_files.h"
#include "database/operations/statistics.h"
#include "database/operations/tag_edit.h"
#include "ui/dialog_filter.h"

namespace {
const QString kBaseFilter = QStringLiteral("Database files (*.dfs)");
}

// A folder passed in skips the dialog. Otherwise the dialog starts at the catalogue's last folder,
// and cancelling leaves the string empty, so the catalogue and the window stay as they were.
void TBase_main_window::AddFolderCommand(const QString& given) {
  if (catalogue_.Busy()) return;
  QString folder = given;
  if (folder.isEmpty())
    folder = QFileDialog::getExistingDirectory(this, Button("btnAddFolder")->text(), catalogue_.LastFolder());
  if (folder.isEmpty()) return;
  catalogue_.AddFolder(folder);
  RefreshAll();
  ShowBuildTime();
}

void TBase_main_window::AddFilesCommand(const QStringList& given) {
  if (catalogue_.Busy()) return;
  QStringList files = given;
  if (files.isEmpty()) {
    QString filter;
    // The preview deck supplies the file types on offer, and DialogFilter turns its string into
    // the form the Qt dialog takes.
    deck_->GetFileFilter(filter);
    files = QFileDialog::getOpenFileNames(this, Button("btnAddFile")->text(), QString(), DialogFilter(filter));
  }
  if (files.isEmpty()) return;
  catalogue_.AddFiles(files);
  RefreshAll();
}

void TBase_main_window::CheckBaseCommand() {
  // A negative result skips the refresh; zero still counts as a finished check, so the window is
  // read again.
  if (catalogue_.CheckBase() >= 0) RefreshAll();
}

void TBase_main_window::ClearCommand() {
  if (catalogue_.Busy()) return;
  catalogue_.Clear();
  // The reset follows the clearing and precedes RefreshAll, so the window is refreshed once, from
  // the final state.
  catalogue_.Reset();
  RefreshAll();
}

void TBase_main_window::SaveCommand(const QString& given) {
  if (catalogue_.Busy()) return;
  QString path = given;
  if (path.isEmpty()) {
    QFileDialog dialog(this, Button("btnSave")->text());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(kBaseFilter);
    dialog.setDefaultSuffix(QStringLiteral("dfs"));
    // "---" is the name the catalogue reports when it has no file, so it must not be proposed as a
    // file name.
    if (catalogue_.BFName() != QLatin1String("---")) dialog.selectFile(catalogue_.BFName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
  }
  if (!path.isEmpty()) {
    // A `valmora scan` into the same file holds its lock from loading to saving; saving now would
    // be overwritten by it, or overwrite its records.
    CatalogueFileLock lock;
    // The lock lives to the end of this block, so it spans the whole Save call. Only Busy refuses
    // the save; the other results go on to Save.
    if (lock.TryLock(path) == CatalogueFileLock::Result::Busy)
      ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                    path + QStringLiteral("\r\nAnother program is changing this catalogue file; save again when it has finished."));
    else
      catalogue_.Save(path);  // a lock that cannot be made: the save reports why it fails too
  }
  RefreshAll();
}

void TBase_main_window::LoadCommand(const QString& given) {
  if (catalogue_.Busy()) return;
  QString path = given;
  if (path.isEmpty()) {
    QFileDialog dialog(this, Button("btnLoad")->text());
    dialog.setNameFilter(kBaseFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (catalogue_.BFName() != QLatin1String("---")) dialog.selectFile(catalogue_.BFName());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
  }
  if (!path.isEmpty()) catalogue_.Load(path);
  // This and the refresh also run after a cancelled dialog, where they only recompute what is
  // already loaded.
  catalogue_.CalcTotalTime();
  RefreshAll();
}

void TBase_main_window::SavePlaylistCommand(const QString& given) {
  if (catalogue_.Busy()) return;
  // WritePlaylist is given just a path, so the list's current selection has to reach the catalogue
  // before it runs.
  SelectionToCatalogue();
  QString path = given;
  if (path.isEmpty())
    path = QFileDialog::getSaveFileName(this, Button("btnSavePlaylist")->text(), QString(),
                                        QStringLiteral("M3U Playlist (*.m3u)"));
  if (path.isEmpty()) return;
  // Only a name without a suffix is extended: "party" becomes "party.m3u", while "party.m3u8"
  // stays as typed.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".m3u");
  if (!catalogue_.WritePlaylist(path))
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), QStringLiteral("Cannot write the playlist: ") + path);
}

void TBase_main_window::ExportCommand() {
  if (catalogue_.Busy()) return;
  SelectionToCatalogue();
  QString error;
  // ExportToPlayer fills `error` with the text to show when it returns false, so a failure is
  // reported in the link's own words.
  if (!link_->ExportToPlayer(&error)) ReportMessage(MessageKind::Error, QStringLiteral("Error"), error);
}

void TBase_main_window::DeleteCommand(bool withFiles) {
  SelectionToCatalogue();
  if (catalogue_.DeleteSelected(withFiles)) {
    // Deleting shifts the remaining rows, so a kept selection would mark other tracks. When
    // DeleteSelected returns false, both the selection and the counters stay as they are.
    list_->clearSelection();
    RefreshAll();
  }
}

// The selection is handed over before the emptiness test, which would otherwise judge an older
// selection. The paths are then gathered into a list of their own, and the gauge is visible only
// while the copying runs.
void TBase_main_window::CopyCommand(const QString& given) {
  SelectionToCatalogue();
  if (catalogue_.Busy() || catalogue_.Selection().empty()) return;
  QString folder = given;
  if (folder.isEmpty())
    folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Копировать файл(ы) в папку..."));
  if (folder.isEmpty()) return;
  QStringList sources;
  for (qsizetype row : catalogue_.Selection()) sources << catalogue_.Row(row).file.Text().trimmed();
  gauge_->setValue(0);
  gauge_->setVisible(true);
  CopyFilesToFolder(
      sources, folder, options_.catalogue.overwriteOnCopy,
      [this](int i, int n) {
        // Integer percentage: i = 3 of n = 8 gives 37. n cannot be zero, since an empty selection
        // has already returned above.
        gauge_->setValue(i * 100 / n);
        // The copying runs on the UI thread, so events are pumped here to let the gauge repaint.
        // User input is held back until later, so no click or key can start another command in the
        // middle of the copy.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
      },
      [](const QString& source) {
        ReportMessage(MessageKind::Error, QStringLiteral("Error: cannot copy file"), QStringLiteral("Cannot copy file: ") + source);
      });
  gauge_->setVisible(false);
}

void TBase_main_window::SelectAllCommand() {
  list_->selectAll();
  SelectionToCatalogue();
}

void TBase_main_window::CountTimeCommand() {
  if (catalogue_.Busy()) return;
  catalogue_.CountAllTime();
  RefreshAll();
}

void TBase_main_window::SearchCommand() {
  if (catalogue_.Busy()) return;
  // The edits are indexed from 0 but the catalogue numbers its search fields from 1, hence i + 1.
  for (int i = 0; i < Catalogue::kSearchFields; ++i) catalogue_.SetSearchText(i + 1, searchEdits_[i]->text());
  // Taken before the search and the refresh, which may move the focus; it is null when no control
  // of the window has it.
  QWidget* focused = focusWidget();
  catalogue_.Search();
  list_->clearSelection();
  RefreshAll();
  // The focus goes back where it was, the caret at the end of an edit's text.
  if (focused) {
    focused->setFocus();
    // The argument false moves the caret without selecting the text, so typing on extends the
    // search text instead of replacing it.
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) edit->end(false);
  }
}

void TBase_main_window::ResetCommand() {
  if (catalogue_.Busy()) return;
  catalogue_.Reset();
  list_->clearSelection();
  RefreshAll();
}

void TBase_main_window::SortCommand(int column) {
  if (catalogue_.Busy()) return;
  catalogue_.Sort(column);
  // The view selects by row number, and after sorting the same numbers hold other tracks.
  list_->clearSelection();
  RefreshAll();
}

void TBase_main_window::OptionsCommand() {
  // The dialog works on options_ itself, and each `changed` signal runs ApplyOptions while the
  // dialog is still open. That is why the result of exec() is not looked at.
  TOptFrm dialog(options_, list_->font(), this);
  // The captions are matched to controls by object name, so this can run only after the
  // constructor has built them.
  ApplyCaptions(&dialog, QStringLiteral("Options.Captions"));
  connect(&dialog, &TOptFrm::changed, this, &TBase_main_window::ApplyOptions);
  dialog.exec();
  update();
}

void TBase_main_window::TagEditorCommand() {
  SelectionToCatalogue();
  if (catalogue_.Busy() || catalogue_.Selection().empty()) return;
  // A copy of the row numbers: the editor is filled from these rows and the edit is applied to the
  // same ones, whatever happens to the selection while the dialog is open.
  const std::vector<qsizetype> rows = catalogue_.Selection();
  TTagEdit editor(TagEditorInputFor(catalogue_, rows), options_.tagNoChangeGenre, this);
  ApplyCaptions(&editor, QStringLiteral("TagEdit.Captions"));
  const bool accepted = editor.exec() == QDialog::Accepted;
  // Stored before the result is tested, so this choice is remembered even when the editor is
  // cancelled.
  options_.tagNoChangeGenre = editor.NoChangeGenre();
  if (!accepted) return;
  ApplyTagEdit(catalogue_, rows, MakeTagEdit(editor.Choice()));
  // Repaints the visible rows with the new tags; the counters are not read again and the selection
  // stays.
  list_->viewport()->update();
}

void TBase_main_window::StatisticsCommand() {
  // The catalogue stays unchanged while the worker reads it: held until the worker has ended,
  // even when the window is closed first (the worker then stops at its next record).
  if (!catalogue_.Hold()) return;
  QPushButton* button = Button("btnStatistics");
  button->setEnabled(false);
  // The QPointer turns null when the worker object is deleted, which can happen while the window
  // below is still open.
  QPointer<TStatThrd> worker = new TStatThrd(catalogue_, QLocale(), this);
  // With `this` as context the lambda runs on the UI thread once the worker has ended. It is the
  // one place that releases the hold and enables the button again, so every started worker must
  // reach `finished`.
  connect(worker, &QThread::finished, this, [this, worker, button] {
    catalogue_.Release();
    button->setEnabled(true);
    worker->deleteLater();
  });
  TStatFrm window(catalogue_.Count(), catalogue_.TotalTimeText(), *worker, this);
  ApplyCaptions(&window, QStringLiteral("StatFrm.Captions"));
  // The start is queued, so the thread begins only when exec() below runs the event loop, with the
  // statistics window already built.
  QTimer::singleShot(0, worker, [worker] { worker->start(); });
  window.exec();
  // A worker that has ended is gone already.
  if (worker) worker->Stop();
}
