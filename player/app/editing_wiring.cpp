/*
 * Connects the main window's menus, lists, side panel and status bar to the playlist editor, the
 * silence detector and the daily report. Menu commands go either straight to the editor or through
 * RunEdit, which first looks at which control has the keyboard focus. The editor calls back
 * through the host methods for dialogs, progress, titles and the recent list. The Fill and Add
 * methods create the controls and Attach then connects the lists, so several update methods return
 * early while their control is still null. Both playlists share one set of edit actions, whose
 * enabling is recomputed on focus, selection and row changes.
 */
#include "player/app/editing_wiring.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "common/platform/program_folder.h"
#include "player/app/find_tab.h"
#include "player/app/main_window.h"
#include "player/frame/progress_operation.h"
#include "player/frame/progress_window.h"
#include "player/playback/row_factory.h"
#include "player/playback/tag_page_model.h"
#include "ui/dialog_filter.h"
#include "ui/file_browser_panel.h"
#include "ui/tag_page.h"
#include "ui/vx_list_view.h"

namespace {

const QString kM3uFilter = QStringLiteral("M3U Playlist (*.m3u)");

// The engine's "name|patterns|..." filter as Qt file-dialog filters, with the line input last.
QString AddFileFilter(const QString& engineFilter) {
  // Qt separates file-dialog filters with ";;". The pattern of the added entry is the literal file
  // name line.in, not a wildcard.
  return DialogFilter(engineFilter) + QStringLiteral(";;Line Input (line.in) (line.in)");
}

// Null data gives an empty list, and URLs that are not local files are skipped, so an empty result
// means there is nothing here to add.
QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

// The values are passed by position, so this order must follow the declaration of TagPageFields.
// ToValues below assigns by name and does not depend on the order.
TagPageFields ToFields(const TagPageValues& v) {
  return {v.path, v.title, v.artist, v.album, v.year, v.comment, v.genre, v.tag, v.description};
}

TagPageValues ToValues(const TagPageFields& f) {
  TagPageValues v;
  v.path = f.path;
  v.title = f.title;
  v.artist = f.artist;
  v.album = f.album;
  v.year = f.year;
  v.comment = f.comment;
  v.genre = f.genre;
  v.tag = f.tag;
  v.description = f.description;
  return v;
}

// Progress steps closer together than this only let events run: a folder of ten thousand files
// would otherwise repaint the progress window ten thousand times.
constexpr qint64 kProgressRefreshMs = 40;

// The clock starts at the first call, so the result is meaningful only as a difference between two
// calls.
qint64 NowMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}

}  // namespace

TEditingWiring::TEditingWiring(TForm1& window)
    : QObject(&window),
      window_(window),
      editor_(window.MainList(), window.TempList(), this),
      report_(ProgramFolder()),
      detector_(std::make_unique<SilenceDetector>(window.Sequencer(), &window, this)),
      progress_(std::make_unique<ProgressOperation>()) {
  editor_.SetProgramFolder(ProgramFolder());
  report_.SetLogSink([this](const QString& line) {
    QListWidget* log = window_.logList_;
    // The list is looked up on each call, so the sink can be set before the log list exists; until
    // then a line is simply not shown.
    if (!log) return;
    log->addItem(line);
    // Selected, then deselected again: the list scrolls to the new line.
    log->setCurrentRow(log->count() - 1);
    log->scrollToBottom();
    log->clearSelection();
  });
}

TEditingWiring::~TEditingWiring() {
  // findDialog_ is a QPointer, so it is already null if the window, its parent, has destroyed the
  // dialog first.
  if (findDialog_) delete findDialog_;
  delete progressForm_;  // it shows the operation that goes with this object
}

// --- building ---------------------------------------------------------------------------------

void TEditingWiring::FillFileMenu(QMenu* file) {
  // Each command is named, so that the language file's "Form1.MenuItems" reaches it.
  auto add = [&](const char* name, const QString& caption, const QKeySequence& keys, auto slot) {
    QAction* a = file->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) a->setShortcut(keys);
    // With this object as the connection's context, the slot is disconnected when the object goes,
    // even if the menu lives longer.
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  add("actNew", QStringLiteral("Создать"), QKeySequence(Qt::CTRL | Qt::Key_N), [this] { editor_.NewPlaylist(); });
  add("actOpen", QStringLiteral("Открыть..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { editor_.OpenPlaylist(); });
  add("actSave", QStringLiteral("Сохранить"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { editor_.Save(); });
  add("actSaveAs", QStringLiteral("Сохранить как..."), QKeySequence(), [this] { editor_.SaveAs(); });
  file->addSeparator();
  add("actAddFile", QStringLiteral("Добавить файл..."), QKeySequence(), [this] { editor_.AddFiles(); });
  add("actAddFolder", QStringLiteral("Add Folder"), QKeySequence(), [this] { editor_.AddFolder(); });
  add("actAddLineIn", QStringLiteral("Добавить линейный вход"), QKeySequence(), [this] { editor_.AddLineInput(); });
  add("actInsertPlaylist", QStringLiteral("Вставить плейлист..."), QKeySequence(), [this] { editor_.InsertPlaylist(); });
  add("actAddFromPlaylist", QStringLiteral("Добавить треки из плейлиста..."), QKeySequence(),
      [this] { editor_.AddTracksFromPlaylist(); });
  // The recent playlists are listed here, above the window's own last entries ("Выход").
  recentMenu_ = file;
  // RecentChanged inserts its entries before this separator, which puts them directly under the
  // add commands. Until both pointers are set it does nothing.
  recentAnchor_ = file->addSeparator();
}

// The six actions whose enabling changes are kept in members. UpdateEditActions tests cutAction_
// alone, so all six must be created together here. "Select all" is not kept and stays enabled.
void TEditingWiring::FillEditMenu(QMenu* edit) {
  auto add = [&](const char* name, const QString& caption, const QKeySequence& keys, auto slot) {
    QAction* a = edit->addAction(caption);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty()) a->setShortcut(keys);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // These commands go through RunEdit rather than straight to the editor, so that a menu entry
  // acts on a text field when that has the focus.
  cutAction_ = add("actCut", QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { RunEdit(EditCommand::Cut); });
  copyAction_ = add("actCopy", QStringLiteral("Копировать"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { RunEdit(EditCommand::Copy); });
  pasteAction_ = add("actPaste", QStringLiteral("Вставить"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { RunEdit(EditCommand::Paste); });
  deleteAction_ = add("actDelete", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete), [this] { RunEdit(EditCommand::Delete); });
  deleteAllAction_ = add("actDeleteAll", QStringLiteral("Удалить все"), QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { RunEdit(EditCommand::DeleteAll); });
  undoAction_ = add("actUndo", QStringLiteral("Отменить"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { RunEdit(EditCommand::Undo); });
  add("actSelectAll", QStringLiteral("Выделить все"), QKeySequence(Qt::CTRL | Qt::Key_A), [this] { RunEdit(EditCommand::SelectAll); });
  edit->addSeparator();
  add("actFind", QStringLiteral("Поиск..."), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ShowFindDialog(); });
  add("actRandomize", QStringLiteral("Randomize"), QKeySequence(), [this] { editor_.Randomize(); });
  slaveAction_ = add("actSlaveToMaster", QStringLiteral("Slave to Master"), QKeySequence(), [this] { editor_.SlaveToMaster(); });
  add("actRecalculateTime", QStringLiteral("Recalculate time"), QKeySequence(), [this] { editor_.RecalculateTime(); });
  edit->addSeparator();
  add("actDeleteMissing", QStringLiteral("Удалить несуществующие"), QKeySequence(), [this] { editor_.DeleteMissing(); });
  add("actDeleteFromDisk", QStringLiteral("Удалить с диска"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), [this] { editor_.DeleteFromDisk(); });
  add("actRenameFile", QStringLiteral("Переименовать файл..."), QKeySequence(), [this] { editor_.RenameFile(); });
  add("actCopyToFolder", QStringLiteral("Копировать в папку..."), QKeySequence(), [this] { editor_.CopyToFolder(); });
  edit->addSeparator();
  add("actFont", QStringLiteral("Шрифт..."), QKeySequence(), [this] { ChooseFont(); });
}

void TEditingWiring::AddPanelPages(QTabWidget* tabs) {
  panelTabs_ = tabs;
  browser_ = new TFileBrowserPanel(tabs);
  tabs->addTab(browser_, QStringLiteral(" Explorer "));
  // The page scrolls rather than making the side panel taller than the window's default size.
  auto* scroll = new QScrollArea(tabs);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  tagPage_ = new TTagPage(scroll);
  scroll->setWidget(tagPage_);
  // The tab widget knows the scroll area as its page, not the tag page inside it, so this is the
  // pointer that RefreshTagPage compares with currentWidget().
  tagTab_ = scroll;
  tabs->addTab(scroll, QStringLiteral(" Tag "));
  connect(tagPage_, &TTagPage::SaveRequested, this, &TEditingWiring::SaveTag);
  // RefreshTagPage does nothing while another page is in front, so the fields have to be filled
  // when the user switches to this one.
  connect(tabs, &QTabWidget::currentChanged, this, [this] { RefreshTagPage(); });
}

// Call it after both menus and the panel pages are built and both views exist: it connects to the
// views and ends by setting the first state of the panel, the title and the edit actions.
void TEditingWiring::Attach() {
  for (TVxListView* view : {window_.mainView_, window_.tempView_}) {
    PlaylistModel& list = view == window_.mainView_ ? window_.MainList() : window_.TempList();
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, &list](int column) {
      // SortByColumn is not told which list was clicked, so a click on the header of the inactive
      // list is ignored.
      if (&list == &window_.ActiveList()) editor_.SortByColumn(column);
    });
    connect(list.Selection(), &QItemSelectionModel::selectionChanged, this, [this] {
      RefreshTagPage();
      UpdateEditActions();
    });
    // Enabling depends on the active list's contents as well as on the selection, so added and
    // removed rows trigger the update too.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
      connect(&list, signal, this, &TEditingWiring::UpdateEditActions);
  }
  connect(qApp, &QApplication::focusChanged, this, &TEditingWiring::UpdateEditActions);

  detectorPanel_ = new QLabel(&window_);
  detectorPanel_->setObjectName(QStringLiteral("DetectorPanel"));
  // QLabel has no double-click signal; eventFilter picks the event up and switches the detector.
  detectorPanel_->installEventFilter(this);
  window_.statusBar()->addPermanentWidget(detectorPanel_);
  UpdateDetectorPanel();
  TitleChanged(editor_.Title());
  UpdateEditActions();
}

// --- the window's moments ---------------------------------------------------------------------

void TEditingWiring::SetQuietDetection(const QuietDetectionSettings& settings) {
  // The settings go to the detector first, because the panel's text is read back from it.
  detector_->SetSettings(settings);
  UpdateDetectorPanel();
}

void TEditingWiring::UpdateDetectorPanel() {
  // The panel is created in Attach. Settings or words that arrive earlier are just stored, and
  // Attach shows them with its own call.
  if (!detectorPanel_) return;
  detectorPanel_->setText(SilenceDetectorStatusText(detectorWords_[0], detectorWords_[1], detectorWords_[2],
                                                    detector_->Settings().on));
}

void TEditingWiring::SetDetectorWords(const QString& word, const QString& on, const QString& off) {
  detectorWords_ = {word, on, off};
  UpdateDetectorPanel();
}

// The window must have switched its active list before this call: the tag page and the edit
// actions are both refreshed from window_.ActiveList(), not from the argument.
void TEditingWiring::ActiveListChanged(bool mainActive) {
  editor_.SetMainActive(mainActive);
  if (slaveAction_) slaveAction_->setVisible(!mainActive);  // "Slave to Master" only on Temp
  RefreshTagPage();
  UpdateEditActions();
}

void TEditingWiring::FirstMainTick() {
  if (tagPage_) tagPage_->SetGenres(TagPageGenres());
  if (QListWidget* log = window_.logList_) {
    // Today's file already holds any line written before this tick (a start-up command may have
    // started playback), so the list is replaced rather than added to.
    log->clear();
    log->addItems(report_.TodayLines());
    log->scrollToBottom();
  }
}

void TEditingWiring::MainTimerTick() { detector_->Tick(); }

void TEditingWiring::WriteReport(const QString& text) { report_.WriteReport(text); }

// This test is wider than the drop itself. A web link has URLs and passes here, but HandleListDrop
// finds no local path in it and returns false.
bool TEditingWiring::AcceptsListDrag(const QDropEvent* event) const {
  const QMimeData* data = event->mimeData();
  return !TFileBrowserPanel::DroppedPaths(data).isEmpty() || !FindResultsModel::DroppedResults(data).isEmpty() ||
         (data && data->hasUrls());
}

// The sources are tried in a fixed order: search results, then paths from the file browser, then
// plain files. The first two go into the list under the pointer at the drop row; plain files are
// handed over without list or row.
bool TEditingWiring::HandleListDrop(TVxListView* view, QDropEvent* event) {
  PlaylistModel& list = view == window_.mainView_ ? window_.MainList() : window_.TempList();
  const QStringList fromBrowser = TFileBrowserPanel::DroppedPaths(event->mimeData());
  const QList<SearchResult> results = FindResultsModel::DroppedResults(event->mimeData());
  if (!results.isEmpty()) {
    // Search results: at the row under the drop point, or below the last row.
    QList<TVirtualItem> rows;
    for (const SearchResult& r : results) {
      TVirtualItem row;
      // The columns are artist, title, duration and file path, in that order.
      row.text[0] = r.artist;
      row.text[1] = r.title;
      row.text[2] = DurationText(r.durationMs);
      row.text[3] = r.file;
      rows << row;
    }
    // rowAt takes a y position in the viewport and gives -1 below the last row, which is how the
    // editor learns that there is no row under the drop point.
    editor_.DropSearchResults(list, view->rowAt(event->position().toPoint().y()), rows);
  } else if (!fromBrowser.isEmpty()) {
    // The row under the drop point (which gets the focus), or below the last row.
    editor_.DropFromBrowser(list, view->rowAt(event->position().toPoint().y()), fromBrowser);
  } else {
    // Files from the desktop follow the window's rule wherever they are dropped.
    const QStringList paths = LocalPaths(event->mimeData());
    // The event is left unaccepted here, so the caller can still treat it as a drop the lists do
    // not take.
    if (paths.isEmpty()) return false;
    editor_.DropFromDesktop(paths);
  }
  event->acceptProposedAction();
  return true;
}

void TEditingWiring::HandleWindowDrop(QDropEvent* event) {
  editor_.DropFromDesktop(LocalPaths(event->mimeData()));
  event->acceptProposedAction();
}

// --- edit commands ----------------------------------------------------------------------------

QLineEdit* TEditingWiring::FocusedLineEdit() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

// Text fields are tested first, so a line edit inside the file browser counts as a text field and
// keeps its own editing commands. focusedViewIsActive must not be null; it becomes true only when
// the focused control is the view of the active list.
FocusedControl TEditingWiring::Focus(bool* focusedViewIsActive) const {
  *focusedViewIsActive = false;
  QWidget* w = QApplication::focusWidget();
  if (!w) return FocusedControl::Other;
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
    return FocusedControl::TextField;
  if (w == window_.mainView_ || w == window_.tempView_) {
    *focusedViewIsActive = w == window_.ActiveView();
    return FocusedControl::PlaylistView;
  }
  if (browser_ && browser_->isAncestorOf(w)) return FocusedControl::FileBrowser;
  return FocusedControl::Other;
}

void TEditingWiring::UpdateEditActions() {
  // Focus or selection can change before FillEditMenu has run; there is nothing to enable yet.
  if (!cutAction_) return;
  bool active = false;
  const FocusedControl focus = Focus(&active);
  const EditCommandsEnabled e = EditCommandsEnabling(focus, active, window_.ActiveList());
  cutAction_->setEnabled(e.cut);
  copyAction_->setEnabled(e.copy);
  pasteAction_->setEnabled(e.paste);
  deleteAction_->setEnabled(e.remove);
  deleteAllAction_->setEnabled(e.removeAll);
  undoAction_->setEnabled(e.undo);
}

// The focus decides the target: a line edit first, then a multi-line field, and otherwise the
// playlist editor. The text branches return early so that the playlist is not touched.
void TEditingWiring::RunEdit(EditCommand command) {
  if (QLineEdit* edit = FocusedLineEdit()) {
    switch (command) {
      case EditCommand::Cut: edit->cut(); break;
      case EditCommand::Copy: edit->copy(); break;
      case EditCommand::Paste: edit->paste(); break;
      case EditCommand::Delete: edit->del(); break;
      case EditCommand::Undo: edit->undo(); break;
      case EditCommand::SelectAll: edit->selectAll(); break;
      // Deliberately empty: while a text field has the focus, "delete all" must neither clear the
      // field nor fall through to the playlist.
      case EditCommand::DeleteAll: break;
    }
    return;
  }
  // A multi-line text field gets the commands too, never the playlist behind it (QTextEdit and
  // QPlainTextEdit have the same slots).
  auto onText = [command](auto* edit) {
    QTextCursor cursor = edit->textCursor();
    switch (command) {
      case EditCommand::Cut: edit->cut(); break;
      case EditCommand::Copy: edit->copy(); break;
      case EditCommand::Paste: edit->paste(); break;
      // These classes have no del() slot as QLineEdit has, so the deletion goes through the
      // cursor. textCursor() returns a copy, but the copy still edits the same document.
      case EditCommand::Delete:
        if (cursor.hasSelection())
          cursor.removeSelectedText();
        else
          cursor.deleteChar();
        break;
      case EditCommand::Undo: edit->undo(); break;
      case EditCommand::SelectAll: edit->selectAll(); break;
      case EditCommand::DeleteAll: break;
    }
  };
  QWidget* focused = QApplication::focusWidget();
  if (auto* text = qobject_cast<QPlainTextEdit*>(focused)) {
    onText(text);
    return;
  }
  if (auto* text = qobject_cast<QTextEdit*>(focused)) {
    onText(text);
    return;
  }
  bool active = false;
  const FocusedControl focus = Focus(&active);
  switch (command) {
    case EditCommand::Cut: editor_.Cut(); break;
    case EditCommand::Copy: editor_.Copy(); break;
    case EditCommand::Paste: editor_.Paste(); break;
    case EditCommand::Delete: editor_.Delete(); break;
    case EditCommand::DeleteAll: editor_.DeleteAll(); break;
    case EditCommand::Undo: editor_.Undo(); break;
    case EditCommand::SelectAll:
      // Focus reports FileBrowser only when browser_ is set, so the pointer can be used here
      // without a check.
      if (focus == FocusedControl::FileBrowser)
        browser_->SelectAll();
      else
        editor_.SelectAll();
      break;
  }
  // A command can change what is possible next, such as an undo, without the focus or the
  // selection moving.
  UpdateEditActions();
}

void TEditingWiring::ShowFindDialog() {
  // The dialog is built once and then hidden and shown again, so the last search text is still
  // there when it reopens.
  if (!findDialog_) {
    // Downwards only, without case or whole-word options.
    auto* dialog = new QDialog(&window_);
    dialog->setObjectName(QStringLiteral("FindDialog"));
    dialog->setWindowTitle(QStringLiteral("Поиск"));
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLineEdit(dialog);
    text->setObjectName(QStringLiteral("FindText"));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(dialog);
    // An ActionRole button leaves the dialog open, so repeated clicks step through the matches.
    QPushButton* next = buttons->addButton(QStringLiteral("Найти далее"), QDialogButtonBox::ActionRole);
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(next, &QPushButton::clicked, this, [this, text] { editor_.FindNext(text->text()); });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Close, Esc and the title bar's close button all end in finished(), so the next search starts
    // afresh whichever way the dialog was left.
    connect(dialog, &QDialog::finished, this, [this] { editor_.ResetFind(); });
    findDialog_ = dialog;
  }
  findDialog_->show();
  findDialog_->raise();
  findDialog_->activateWindow();
}

void TEditingWiring::ChooseFont() {
  bool ok = false;
  // The dialog starts from the active view's font, but the chosen font is applied to both lists.
  const QFont font = QFontDialog::getFont(&ok, window_.ActiveView()->font(), &window_, QStringLiteral("Шрифт..."));
  if (!ok) return;
  window_.mainView_->setFont(font);
  window_.tempView_->setFont(font);
}

// --- the tag page -----------------------------------------------------------------------------

void TEditingWiring::RefreshTagPage() {
  // While the page is not in front, no file is read for it; selection changes would otherwise read
  // tags that nobody sees.
  if (!tagPage_ || !panelTabs_ || panelTabs_->currentWidget() != tagTab_) return;
  PlaylistModel& list = window_.ActiveList();
  const int row = list.FirstSelected();
  // The list and row are remembered together with the fields, so that SaveTag refreshes the row
  // whose tag was shown. A negative row means no selection, and the page is then filled for an
  // empty path.
  tagList_ = &list;
  tagRow_ = row;
  tagPage_->SetFields(ToFields(ReadTagPage(row >= 0 ? list.Row(row).Path() : QString())));
}

void TEditingWiring::SaveTag() {
  const TagPageValues values = ToValues(tagPage_->Fields());
  // If saving fails, neither the row nor the page is refreshed, so the typed values stay in the
  // fields. After a success the page is read again from the file.
  if (!tagList_ || !SaveTagPage(values, tagPage_->GenreIndex())) return;
  RefreshRowFromFile(*tagList_, tagRow_, values.path);
  RefreshTagPage();
}

// --- PlaylistEditorHost -------------------------------------------------------------------------

QString TEditingWiring::ChoosePlaylistToOpen(const QString& caption) {
  return QFileDialog::getOpenFileName(&window_, caption, QString(), kM3uFilter);
}

QString TEditingWiring::ChoosePlaylistToSave(const QString& caption) {
  QFileDialog dialog(&window_, caption, QString(), kM3uFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The default suffix is why a dialog object is used instead of the static function: the name
  // "evening" comes back as "evening.m3u". A cancelled dialog gives a null string.
  dialog.setDefaultSuffix(QStringLiteral("m3u"));
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                : QString();
}

QStringList TEditingWiring::ChooseFilesToAdd() {
  QString engineFilter;
  // The filter comes from the current deck's engine, so the file types offered follow the device
  // in use.
  window_.Sequencer().Current().GetFileFilter(engineFilter);
  return QFileDialog::getOpenFileNames(&window_, QStringLiteral("Добавить файл..."), QString(), AddFileFilter(engineFilter));
}

QString TEditingWiring::ChooseFolder(const QString& caption) {
  return QFileDialog::getExistingDirectory(&window_, caption, QString(), QFileDialog::ShowDirsOnly);
}

std::optional<QString> TEditingWiring::AskText(const QString& caption, const QString& label, const QString& text) {
  bool ok = false;
  const QString answer = QInputDialog::getText(&window_, caption, label, QLineEdit::Normal, text, &ok);
  // Cancel gives nullopt, while OK on a blank field gives an empty string; callers can tell the
  // two apart.
  if (!ok) return std::nullopt;
  return answer;
}

SaveAnswer TEditingWiring::AskSaveCurrent(const QString& text) {
  switch (QMessageBox::question(&window_, editor_.ProgramCaption(), text,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel)) {
    case QMessageBox::Yes: return SaveAnswer::Yes;
    case QMessageBox::No: return SaveAnswer::No;
    // Esc and closing the box also arrive here as Cancel, so a dismissed question is not taken as
    // a "no" to saving.
    default: return SaveAnswer::Cancel;
  }
}

void TEditingWiring::ProgressShow(const QString& caption) {
  // The window is created at first use and kept for later operations.
  if (!progressForm_) progressForm_ = new TProgressForm(*progress_, &window_);
  // Esc cancels wherever the keyboard focus is while the window is shown.
  qApp->installEventFilter(this);
  // The interval starts now, so a first step without a new position waits for the full 40 ms too.
  lastStepMs_ = NowMs();
  progress_->Show(caption);
}

// A new non-negative position is shown at once; a negative one just carries a detail text and is
// limited by time. With the last refresh at 100 ms, a step with position -1 at 110 ms only runs
// events, and one at 140 ms is shown, because 140 - 100 reaches 40. A skipped detail text is not
// kept.
void TEditingWiring::ProgressStep(int position, const QString& detail) {
  const qint64 now = NowMs();
  if ((position >= 0 && position != progress_->Position()) || now - lastStepMs_ >= kProgressRefreshMs) {
    lastStepMs_ = now;
    progress_->Step(position, detail);
  } else {
    // Events must still run on a skipped step, or an Esc press would not reach eventFilter until
    // the next refresh.
    QCoreApplication::processEvents();
  }
}

// It must follow each ProgressShow, or the filter would go on seeing the events of the whole
// application.
void TEditingWiring::ProgressHide() {
  qApp->removeEventFilter(this);
  progress_->Hide();
}

bool TEditingWiring::ProgressCancelled() { return progress_->Cancelled(); }

// Any list other than Temp maps to the main view.
TVxListView* TEditingWiring::ViewOf(const PlaylistModel& list) const {
  return &list == &window_.temp_ ? window_.tempView_ : window_.mainView_;
}

void TEditingWiring::ListRenumbered(PlaylistModel& list, const QString& summary) {
  // There is one summary label for both lists, so a renumbering of the inactive list must not
  // overwrite it.
  if (&list == &window_.ActiveList() && window_.summaryLabel_) window_.summaryLabel_->setText(summary);
}

void TEditingWiring::TitleChanged(const QString& title) { window_.setWindowTitle(title); }

void TEditingWiring::RecentChanged(const QStringList& captions) {
  if (!recentMenu_) return;
  // actions() returns a copy, so entries can be removed during the loop. isValid() tests whether
  // the property exists; testing its value would miss entry 0.
  for (QAction* a : recentMenu_->actions())
    if (a->property("recentEntry").isValid()) {
      recentMenu_->removeAction(a);
      a->setParent(nullptr);
      a->deleteLater();  // it may be the entry being triggered
    }
  for (int i = 0; i < captions.size(); ++i) {
    QString text = captions.at(i);
    // A single "&" in a menu text marks the shortcut letter, so it is doubled: "Rock & Roll"
    // becomes "Rock && Roll" and is displayed with one "&".
    auto* a = new QAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")), recentMenu_);
    a->setProperty("recentEntry", i);
    // The entry holds its index in captions, not a path, so the entries are rebuilt as a whole
    // whenever the list changes.
    connect(a, &QAction::triggered, this, [this, i] { editor_.OpenRecent(i); });
    recentMenu_->insertAction(recentAnchor_, a);
  }
}

void TEditingWiring::CenterOn(PlaylistModel& list, int index) { ViewOf(list)->CenterOn(index); }

// Stops both lists repainting and blocks the tab bar, so the user cannot switch lists in the
// middle of a drop. Each lock needs a matching unlock, or the lists stay frozen.
void TEditingWiring::LockForDrop(bool locked) {
  for (TVxListView* view : {window_.mainView_, window_.tempView_}) view->setUpdatesEnabled(!locked);
  window_.playlistTabs_->tabBar()->setEnabled(!locked);
}

// --- SilenceDetectorHost ------------------------------------------------------------------------

void TEditingWiring::ShowMainList() { window_.playlistTabs_->setCurrentIndex(0); }

// The rows are renumbered in either case, but a negative count leaves the playlist's name as it
// was. A count of 0 still sets the name.
void TEditingWiring::EmergencyListLoaded(const QString& path, int rows) {
  editor_.Renumber(window_.MainList());
  if (rows >= 0) editor_.SetPlaylistName(window_.MainList(), QFileInfo(path).absoluteFilePath());
}

// One filter serves two installations: on the application while progress is shown, and on the
// status panel permanently. Returning true for Esc swallows the key, so it cancels the operation
// without also closing whatever has the focus.
bool TEditingWiring::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && progress_->Visible() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    progress_->Cancel();
    return true;
  }
  if (watched == detectorPanel_ && event->type() == QEvent::MouseButtonDblClick) {
    // The settings are copied, changed and sent through SetQuietDetection, so the panel's text
    // changes along with the detector.
    QuietDetectionSettings s = detector_->Settings();
    s.on = !s.on;  // a double click switches the detector
    SetQuietDetection(s);
    return true;
  }
  return QObject::eventFilter(watched, event);
}
