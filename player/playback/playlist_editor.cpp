#include "player/playback/playlist_editor.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <random>
#include <utility>
#include <vector>

#include "common/platform/report.h"
#include "common/platform/shell.h"
#include "common/util/utilities.h"
#include "player/playback/player_error.h"
#include "player/playback/row_factory.h"

namespace {

// Files whose tag and length are read together (on several threads) before they are added one
// by one; small enough that Esc still answers at once.
constexpr int kReadChunk = 128;

// The folders below `folder` and the supported files in them, in the order the file system
// lists them, a subfolder scanned where it is met. Each folder is shown in the progress window
// (which lets pending events run). A folder reached twice (a link back up the tree) is scanned
// once, and the walk keeps its own stack, so neither a loop nor a deep tree can stop the player.
// False when cancelled.
bool ScanFolderTree(const QString& folder, QStringList& files, PlaylistEditorHost& host) {
  struct Frame {
    QFileInfoList entries;
    qsizetype next = 0;
  };
  std::vector<Frame> stack;
  QSet<std::pair<quint64, quint64>> visited;
  QString lastFolder;
  auto enter = [&](const QString& dir) {
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const std::pair<quint64, quint64> key(static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino));
    if (visited.contains(key)) return;
    visited.insert(key);
    host.ProgressStep(-1, QDir::toNativeSeparators(dir));
    stack.push_back({QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                             QDir::Unsorted)});
  };
  enter(folder);
  while (!stack.empty()) {
    if (host.ProgressCancelled()) return false;
    Frame& top = stack.back();
    if (top.next >= top.entries.size()) {
      stack.pop_back();
      continue;
    }
    const QFileInfo entry = top.entries.at(top.next++);
    const QString path = entry.absoluteFilePath();
    if (entry.isDir()) {
      enter(path);
    } else if (IsSupportedExtension(FileExtension(entry.fileName()).toLower()) && IsRegularFile(path)) {
      files << path;
    }
  }
  return true;
}

// A row copied to another list: plain image, no marks.
TVirtualItem PlainCopy(TVirtualItem row) {
  row.imageIndex = kImagePlain;
  row.playing = false;
  row.next = false;
  row.reserved = false;
  return row;
}

void FocusRow(PlaylistModel& list, int index) {
  list.Selection()->setCurrentIndex(list.index(index, 0), QItemSelectionModel::NoUpdate);
}

QString NotFoundText(const QString& path) {
  return QStringLiteral("Плейлист \"") + path + QStringLiteral("\" не найден!");
}

}  // namespace

PlaylistEditorHost::~PlaylistEditorHost() = default;

EditCommandsEnabled EditCommandsEnabling(FocusedControl focus, bool focusedViewIsActive, const PlaylistModel& active) {
  EditCommandsEnabled e;
  const bool text = focus == FocusedControl::TextField;
  const bool view = focus == FocusedControl::PlaylistView;
  const bool selected = view && active.FirstSelected() >= 0;
  e.cut = e.copy = e.remove = text || selected;
  e.paste = text || (view && focusedViewIsActive && !PlaylistModel::Clipboard().isEmpty());
  e.removeAll = view && focusedViewIsActive && !active.IsEmpty();
  e.undo = active.UndoDepth() > 0;
  return e;
}

PathKind ClassifyPath(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return PathKind::Folder;
  const QString name = info.fileName().toLower();
  if (IsSupportedExtension(FileExtension(name))) return PathKind::AudioFile;
  if (name == QStringLiteral("line.in")) return PathKind::LineInput;
  if (name.endsWith(QStringLiteral(".m3u"))) return PathKind::Playlist;
  return PathKind::Other;
}

PlaylistEditor::PlaylistEditor(PlaylistModel& main, PlaylistModel& temp, PlaylistEditorHost* host)
    : main_(main), temp_(temp) {
  SetHost(host);
}

void PlaylistEditor::SetHost(PlaylistEditorHost* host) {
  static PlaylistEditorHost none;
  host_ = host ? host : &none;
}

// --- the active list and its file -------------------------------------------------------------

void PlaylistEditor::SetMainActive(bool main) {
  mainActive_ = main;
  ResetFind();
  TitleChanged();
}

const QString& PlaylistEditor::PlaylistName(const PlaylistModel& list) const {
  return &list == &temp_ ? tempName_ : mainName_;
}

void PlaylistEditor::SetPlaylistName(PlaylistModel& list, const QString& name) {
  (&list == &temp_ ? tempName_ : mainName_) = name.isEmpty() ? kNoName : name;
  TitleChanged();
}

QString PlaylistEditor::Title() const {
  return caption_ + QStringLiteral(" - ") + QFileInfo(PlaylistName(mainActive_ ? main_ : temp_)).fileName();
}

void PlaylistEditor::TitleChanged() { Host().TitleChanged(Title()); }

void PlaylistEditor::RecentChanged() { Host().RecentChanged(recent_.Captions()); }

void PlaylistEditor::SetRecentPaths(const QStringList& paths) {
  recent_.SetPaths(paths);
  RecentChanged();
}

// --- adding rows ------------------------------------------------------------------------------

void PlaylistEditor::Renumber(PlaylistModel& list) { Host().ListRenumbered(list, list.Renumber(texts_.tracksWord)); }

void PlaylistEditor::AddRow(PlaylistModel& list, const TVirtualItem& row) {
  if (insertionIndex_ < 0) {
    list.AppendRow(row);
    return;
  }
  list.InsertRow(std::min(insertionIndex_, list.Count()), row);
  ++insertionIndex_;
}

void PlaylistEditor::AddFile(const QString& path, int32_t image) { AddFile(Active(), path, image); }

void PlaylistEditor::AddFile(PlaylistModel& list, const QString& path, int32_t image) {
  AddRow(list, MakeFileRow(path, ReadTrackInfoQuietly(path), image));
}

bool PlaylistEditor::AddDir(const QString& folder) { return AddDir(Active(), folder); }

bool PlaylistEditor::AddDir(PlaylistModel& list, const QString& folder) {
  if (busy_) return false;
  busy_ = true;
  Host().ProgressShow(QStringLiteral("Please wait..."));
  QStringList files;
  bool done = ScanFolderTree(folder, files, Host());
  const QString detail = QDir::toNativeSeparators(QDir::cleanPath(folder));
  const int n = static_cast<int>(files.size());
  const int d = n == 1 ? 1 : n - 1;
  // The rows go to the list the command started on, even when the operator switches the tab
  // while the progress window lets events run.
  for (int start = 0; done && start < n; start += kReadChunk) {
    const QStringList chunk = files.mid(start, kReadChunk);
    const QList<TrackFileInfo> infos = ReadTrackInfos(chunk);
    for (qsizetype k = 0; k < chunk.size(); ++k) {
      if (Host().ProgressCancelled()) {
        done = false;
        break;
      }
      const int i = start + static_cast<int>(k);
      AddRow(list, MakeFileRow(chunk.at(k), infos.at(k), kImagePlain));
      Host().ProgressStep(i * 100 / d, detail);
    }
  }
  Host().ProgressHide();
  busy_ = false;
  return done;
}

void PlaylistEditor::InsertPlaylistRowAtIndex(PlaylistModel& list, const QString& m3uPath) {
  AddRow(list, MakePlaylistRow(m3uPath));
}

bool PlaylistEditor::AddPath(PlaylistModel& list, const QString& path) {
  switch (ClassifyPath(path)) {
    case PathKind::Folder: return AddDir(list, path);
    case PathKind::AudioFile:
    case PathKind::LineInput: AddFile(list, QFileInfo(path).absoluteFilePath(), kImagePlain); break;
    case PathKind::Playlist: InsertPlaylistRowAtIndex(list, QFileInfo(path).absoluteFilePath()); break;
    case PathKind::Other: break;
  }
  return true;
}

// --- File menu ----------------------------------------------------------------------------------

bool PlaylistEditor::LoadInto(PlaylistModel& list, const QString& path) {
  bool opened = false;
  const QList<TVirtualItem> rows = ReadPlaylistRows(path, kImagePlain, &opened);
  // A file that cannot be read leaves the list as it was, rather than clearing it first.
  if (!opened) {
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), NotFoundText(path));
    return false;
  }
  list.Clear();
  list.InsertRows(0, rows);
  Renumber(list);
  Host().RefreshTagPage();
  return true;
}

bool PlaylistEditor::WriteList(PlaylistModel& list, const QString& path) {
  QString error;
  if (SavePlaylist(list, path, &error)) return true;
  ShowPlayerError(-1, path, QStringLiteral("Playlist.SaveToFile (") + error + QLatin1Char(')'));
  return false;
}

void PlaylistEditor::NewPlaylist() {
  switch (Host().AskSaveCurrent(texts_.saveQuestion)) {
    case SaveAnswer::Cancel: return;
    case SaveAnswer::Yes:
      // A save that did not happen (its file dialog cancelled, or the write failed) keeps the
      // list: the operator asked for it to be kept.
      if (!Save()) return;
      break;
    case SaveAnswer::No: break;
  }
  PlaylistModel& list = Active();
  list.Clear();
  Renumber(list);
  Host().RefreshTagPage();
  SetPlaylistName(list, kNoName);
}

void PlaylistEditor::OpenPlaylist() {
  const QString path = Host().ChoosePlaylistToOpen(QStringLiteral("Открыть..."));
  if (!path.isEmpty()) OpenPlaylistFile(path);
}

bool PlaylistEditor::OpenPlaylistFile(const QString& path) {
  const QString file = QFileInfo(path).absoluteFilePath();
  PlaylistModel& list = Active();
  if (!LoadInto(list, file)) return false;
  // Decided: the opened file becomes the list's playlist file and the first recent entry.
  recent_.Add(file);
  RecentChanged();
  SetPlaylistName(list, file);
  return true;
}

bool PlaylistEditor::Save() {
  PlaylistModel& list = Active();
  const QString name = PlaylistName(list);
  // Decided: a list without a file yet asks for one, as "Сохранить как..." does.
  if (name == kNoName) return SaveAs();
  return WriteList(list, name);
}

bool PlaylistEditor::SaveAs() {
  const QString path = Host().ChoosePlaylistToSave(QStringLiteral("Сохранить как..."));
  return !path.isEmpty() && SaveAsFile(path);
}

bool PlaylistEditor::SaveAsFile(const QString& path) {
  QString file = QFileInfo(path).absoluteFilePath();
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".m3u");  // the default extension
  PlaylistModel& list = Active();
  if (!WriteList(list, file)) return false;
  // Decided: the file written becomes the list's playlist file and the first recent entry.
  recent_.Add(file);
  RecentChanged();
  SetPlaylistName(list, file);
  return true;
}

bool PlaylistEditor::OpenRecent(int index) {
  if (index < 0 || index >= recent_.Paths().size()) return false;
  const QString path = recent_.Paths().at(index);
  PlaylistModel& list = Active();
  if (!LoadInto(list, path)) return false;
  recent_.Add(path);
  RecentChanged();
  SetPlaylistName(list, path);
  return true;
}

void PlaylistEditor::AddFiles() { AddFiles(Host().ChooseFilesToAdd()); }

void PlaylistEditor::AddFiles(const QStringList& paths) {
  if (paths.isEmpty()) return;
  PlaylistModel& list = Active();
  insertionIndex_ = -1;
  for (const QString& path : paths) AddFile(list, QFileInfo(path).absoluteFilePath(), kImagePlain);
  Renumber(list);
}

void PlaylistEditor::AddFolder() {
  const QString folder = Host().ChooseFolder(QStringLiteral("Add Folder"));
  if (folder.isEmpty() || busy_) return;
  PlaylistModel& list = Active();
  insertionIndex_ = -1;
  AddDir(list, folder);
  Renumber(list);
}

void PlaylistEditor::AddLineInput() {
  PlaylistModel& list = Active();
  const int selected = list.FirstSelected();
  insertionIndex_ = selected >= 0 ? selected + 1 : -1;
  AddFile(list, programFolder_ + QStringLiteral("line.in"), kImagePlain);
  insertionIndex_ = -1;
  Renumber(list);
}

void PlaylistEditor::InsertPlaylist() {
  const QString path = Host().ChoosePlaylistToOpen(QStringLiteral("Вставить плейлист..."));
  if (!path.isEmpty()) InsertPlaylistFile(path);
}

void PlaylistEditor::InsertPlaylistFile(const QString& m3uPath) {
  PlaylistModel& list = Active();
  insertionIndex_ = list.FirstSelected();  // before the selected row, or appended
  InsertPlaylistRowAtIndex(list, QFileInfo(m3uPath).absoluteFilePath());
  insertionIndex_ = -1;
  Renumber(list);
}

void PlaylistEditor::AddTracksFromPlaylist() {
  const QString path = Host().ChoosePlaylistToOpen(QStringLiteral("Добавить треки из плейлиста..."));
  if (!path.isEmpty()) AddTracksFromPlaylistFile(path);
}

int PlaylistEditor::AddTracksFromPlaylistFile(const QString& m3uPath) {
  PlaylistModel& list = Active();
  const QString file = QFileInfo(m3uPath).absoluteFilePath();
  const int selected = list.FirstSelected();
  const int added = LoadPlaylistIntoList(list, file, selected >= 0 ? selected + 1 : -1, kImagePlain);
  if (added < 0) {
    ReportMessage(MessageKind::Error, QStringLiteral("Error"), NotFoundText(file));
    return -1;
  }
  Renumber(list);
  return added;
}

// --- Edit menu ----------------------------------------------------------------------------------

void PlaylistEditor::Cut() {
  PlaylistModel& list = Active();
  list.CutSelected();
  Renumber(list);
  Host().RefreshTagPage();
}

void PlaylistEditor::Copy() { Active().CopySelected(); }

void PlaylistEditor::Paste() {
  PlaylistModel& list = Active();
  list.Paste();
  Renumber(list);
}

void PlaylistEditor::Delete() {
  PlaylistModel& list = Active();
  const int first = list.FirstSelected();
  if (first < 0) return;
  list.DeleteSelectedWithUndo();
  Renumber(list);
  if (first < list.Count()) list.SelectOnly(first);
  Host().RefreshTagPage();
}

void PlaylistEditor::DeleteAll() {
  PlaylistModel& list = Active();
  list.SaveUndo();
  list.Clear();
  Renumber(list);
  Host().RefreshTagPage();
}

void PlaylistEditor::Undo() {
  PlaylistModel& list = Active();
  if (!list.Undo()) return;
  // The restored rows may carry the playing mark of a row that is no longer on air: no row is
  // marked as playing, so the sequencer finds no following row and the list goes idle.
  list.ClearPlayingMarks();
  Renumber(list);
}

void PlaylistEditor::SelectAll() {
  PlaylistModel& list = Active();
  list.SelectRange(0, list.Count() - 1);
}

void PlaylistEditor::SlaveToMaster() {
  if (mainActive_ || temp_.IsEmpty()) return;
  QList<TVirtualItem> rows;
  rows.reserve(temp_.Count());
  for (const TVirtualItem& row : temp_.Rows()) rows << PlainCopy(row);
  main_.InsertRows(main_.Count(), rows);
  // Main is renumbered so that the copies do not keep their Temp numbers.
  Renumber(main_);
}

void PlaylistEditor::Randomize() {
  Randomize(static_cast<uint32_t>(std::random_device{}() ^
                                  static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())));
}

void PlaylistEditor::Randomize(uint32_t seed) {
  PlaylistModel& list = Active();
  const int n = list.Count();
  list.SaveUndo();
  QList<TVirtualItem> rows = list.Rows();
  if (n > 0) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> position(0, n - 1);
    for (int k = 0; k <= n; ++k) {
      const int a = position(random);
      const int b = position(random);
      if (a != b) std::swap(rows[a], rows[b]);
    }
  }
  list.ReplaceRows(rows);  // the marks follow their rows
  Renumber(list);
}

bool PlaylistEditor::FindNext(const QString& text) {
  PlaylistModel& list = Active();
  if (lastFoundList_ != &list || lastFound_ >= list.Count()) lastFound_ = -1;
  if (lastFound_ >= 0) list.SetSelected(lastFound_, false);
  const QString needle = text.toLower();
  for (int i = lastFound_ + 1; i < list.Count(); ++i) {
    const TVirtualItem& row = list.Row(i);
    const QString haystack = (row.text[kTextNumber] + row.text[kTextName] + row.text[kTextDuration] + row.text[kTextPath]).toLower();
    if (!haystack.contains(needle)) continue;
    Host().CenterOn(list, i);
    list.SetSelected(i, true);
    FocusRow(list, i);
    lastFound_ = i;
    lastFoundList_ = &list;
    Host().RefreshTagPage();
    return true;
  }
  ReportMessage(MessageKind::Information, caption_, texts_.nothingFound);
  ResetFind();
  return false;
}

void PlaylistEditor::ResetFind() {
  lastFound_ = -1;
  lastFoundList_ = nullptr;
}

void PlaylistEditor::DeleteMissing() {
  PlaylistModel& list = Active();
  const int before = list.Count();
  // From the back, so that the indices still to be checked do not move. Line-input rows go too:
  // "line.in" is not a file.
  for (int i = list.Count() - 1; i >= 0; --i)
    if (!IsRegularFile(list.Row(i).Path())) list.DeleteRow(i);
  if (list.Count() != before) Renumber(list);
}

void PlaylistEditor::DeleteFromDisk() {
  if (!Reporter().AskYesNo(QStringLiteral("Warning"), texts_.deleteFromDiskQuestion, false)) return;
  PlaylistModel& list = Active();
  const QList<int> selected = list.SelectedRows();
  if (selected.isEmpty()) return;
  QStringList failed;
  for (int index : selected) {
    const QString path = list.Row(index).Path();
    // The same file may be in several rows: only the first one finds it.
    if (IsRegularFile(path) && !DeleteToRecycleBin(path)) failed << path;
  }
  if (!failed.isEmpty())
    ReportMessage(MessageKind::Error, QStringLiteral("Error"),
                  QStringLiteral("Could not move to the trash:\r\n") + failed.join(QStringLiteral("\r\n")));
  Delete();
}

void PlaylistEditor::RenameFile() {
  PlaylistModel& list = Active();
  const int index = list.FirstSelected();
  if (index < 0) return;
  const QString old = list.Row(index).Path();
  const std::optional<QString> entered = Host().AskText(QStringLiteral("Rename File"), QStringLiteral("Filename:"), old);
  if (!entered || entered->trimmed().isEmpty()) return;
  // A bare name is taken in the file's own folder.
  QString target = *entered;
  if (QFileInfo(target).isRelative()) target = QFileInfo(old).dir().filePath(target);
  if (target == old) return;
  QFile file(old);
  // Decided: a rename that fails keeps the old path and shows the system's reason. An existing
  // file of the new name is never replaced.
  if (!file.rename(target)) {
    ReportMessage(MessageKind::Error, QStringLiteral("Rename File"), file.errorString());
    return;
  }
  list.SetText(index, kTextPath, target);
  Host().RefreshTagPage();
}

void PlaylistEditor::CopyToFolder() {
  const QString folder = Host().ChooseFolder(QStringLiteral("Choose folder"));
  if (!folder.isEmpty()) CopyToFolder(folder);
}

bool PlaylistEditor::CopyToFolder(const QString& folder) {
  if (busy_) return false;
  PlaylistModel& list = Active();
  QStringList paths;
  for (int index : list.SelectedRows()) paths << list.Row(index).Path();
  if (paths.isEmpty()) return true;
  busy_ = true;
  QDir().mkpath(folder);
  const QDir target(folder);
  Host().ProgressShow(QStringLiteral("Copying files..."));
  Host().ProgressStep(0, QString());
  const int n = static_cast<int>(paths.size());
  bool done = true;
  for (int i = 0; i < n; ++i) {
    if (Host().ProgressCancelled()) {
      done = false;
      break;
    }
    const QString& source = paths.at(i);
    const QFileInfo destination(target.filePath(QFileInfo(source).fileName()));
    // Never over an existing file (a dangling link counts as one).
    const bool copied = IsRegularFile(source) && !destination.exists() && !destination.isSymLink() &&
                        QFile::copy(source, destination.filePath());
    if (!copied) ReportMessage(MessageKind::Error, QStringLiteral("copy error"), QStringLiteral("Copy error. File: ") + source);
    // The bar reaches 100 with the last file, also when there is only one.
    Host().ProgressStep(n == 1 ? 100 : i * 100 / (n - 1), QString());
  }
  Host().ProgressHide();
  busy_ = false;
  return done;
}

bool PlaylistEditor::RecalculateTime() {
  if (busy_) return false;
  busy_ = true;
  PlaylistModel& list = Active();
  Host().ProgressShow(QStringLiteral("Recalculating time..."));
  Host().ProgressStep(0, QString());
  const int n = list.Count();
  bool done = true;
  for (int start = 0; done && start < n; start += kReadChunk) {
    QStringList paths;
    for (int i = start; i < std::min(n, start + kReadChunk) && i < list.Count(); ++i) paths << list.Row(i).Path();
    const QList<TrackFileInfo> infos = ReadTrackInfos(paths);
    for (qsizetype k = 0; k < paths.size(); ++k) {
      if (Host().ProgressCancelled()) {
        done = false;
        break;
      }
      const int i = start + static_cast<int>(k);
      // Rows deleted or moved while the progress window let events run are left alone.
      if (i >= list.Count() || list.Row(i).Path() != paths.at(k)) continue;
      const QString duration = list.Row(i).Duration();  // copied: SetText may detach the rows
      const QString& path = paths.at(k);
      if (IsPlaylistPath(path)) {
        // A playlist row stays one: its name and the total of its playlist.
        const TVirtualItem fresh = MakePlaylistRow(path);
        list.SetText(i, kTextName, fresh.DisplayName());
        list.SetText(i, kTextDuration, fresh.Duration());
      } else {
        list.SetText(i, kTextName, RowDisplayName(infos.at(k).artist, infos.at(k).title, path));
        const bool knownCdTrack = path.endsWith(QStringLiteral(".cda"), Qt::CaseInsensitive) &&
                                  DurationTextSeconds(duration) >= 0;
        if (!knownCdTrack) list.SetText(i, kTextDuration, DurationText(infos.at(k).lengthMs));
      }
      Host().ProgressStep(n > 0 ? i * 100 / n : 100, QString());
    }
  }
  Renumber(list);
  Host().ProgressHide();
  busy_ = false;
  return done;
}

void PlaylistEditor::SortByColumn(int column) {
  if (!allowSort_) return;
  PlaylistModel& list = Active();
  const int key = column <= 2 ? kTextName : column == 3 ? kTextDuration : kTextPath;
  list.SaveUndo();
  QList<TVirtualItem> rows = list.Rows();
  const int direction = sortDirection_;
  std::sort(rows.begin(), rows.end(), [key, direction](const TVirtualItem& a, const TVirtualItem& b) {
    return direction * QString::compare(a.text[key], b.text[key], Qt::CaseInsensitive) < 0;
  });
  sortDirection_ = -sortDirection_;
  list.ReplaceRows(rows);
  Renumber(list);
}

// --- search results and drops -----------------------------------------------------------------

TVirtualItem PlaylistEditor::SearchResultRow(const TVirtualItem& result) {
  TVirtualItem row;
  row.text[kTextName] = RowDisplayName(result.text[0], result.text[1], result.text[3]);
  row.text[kTextDuration] = result.text[2];
  row.text[kTextPath] = result.text[3];
  return row;
}

void PlaylistEditor::AppendSearchResults(const QList<TVirtualItem>& results) {
  DropSearchResults(Active(), -1, results);
}

void PlaylistEditor::DropSearchResults(PlaylistModel& list, int row, const QList<TVirtualItem>& results) {
  if (results.isEmpty()) return;
  QList<TVirtualItem> rows;
  rows.reserve(results.size());
  for (const TVirtualItem& r : results) rows << SearchResultRow(r);
  if (row >= 0 && row < list.Count()) FocusRow(list, row);
  list.InsertRows(row >= 0 && row < list.Count() ? row : list.Count(), rows);
  Renumber(list);
}

void PlaylistEditor::DropFromBrowser(PlaylistModel& list, int row, const QStringList& paths) {
  if (paths.isEmpty() || busy_) return;
  const bool onRow = row >= 0 && row < list.Count();
  if (onRow) FocusRow(list, row);
  Host().LockForDrop(true);
  insertionIndex_ = onRow ? row : -1;
  for (const QString& path : paths)
    if (!AddPath(list, path)) break;  // Esc while a folder was added ends the whole drop
  insertionIndex_ = -1;
  Host().LockForDrop(false);
  Renumber(list);
}

void PlaylistEditor::DropFromDesktop(const QStringList& paths) {
  if (paths.isEmpty() || busy_) return;
  PlaylistModel& list = Active();
  for (const QString& path : paths) {
    insertionIndex_ = -1;  // each at the end of the active list
    if (!AddPath(list, path)) break;
  }
  Renumber(list);
}
