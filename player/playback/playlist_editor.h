#pragma once
// The editing commands of the player's playlists (Main and Temp) and their playlist files: adding
// files, folders, the line input and playlists; drops from the file browser, the search results
// and the desktop; cut, copy, paste, delete, undo; sorting, shuffling, searching; cleaning the
// list and the files behind it; opening and saving M3U files with the recent-playlists list and
// the window title. Every command acts on the active list (the list of the selected tab). The
// window only wires menus, shortcuts and dialogs to these commands; dialogs, the progress window
// and the view's reactions go through PlaylistEditorHost, messages and questions through the
// message reporter (common/platform/report.h), so tests drive every command without a screen.
// UI thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "player/playback/playlist_files.h"
#include "player/playback/playlist_model.h"

// Texts the language file may replace.
struct PlaylistEditorTexts {
  QString tracksWord = QStringLiteral("Треков");
  QString saveQuestion = QStringLiteral("Сохранить текущий плейлист?");
  QString nothingFound = QStringLiteral("Больше ничего не найдено!");
  QString deleteFromDiskQuestion = QStringLiteral("Внимание! Удалятся файлы с диска. Продолжить?");
};

enum class SaveAnswer { Yes, No, Cancel };

// What the commands ask of the window. Every function has a default that shows nothing and
// chooses nothing (a dialog answers "cancelled").
class PlaylistEditorHost {
 public:
  virtual ~PlaylistEditorHost();

  // --- dialogs ------------------------------------------------------------------------------
  // An M3U file to read (filter "M3U Playlist|*.m3u"); empty when cancelled.
  virtual QString ChoosePlaylistToOpen(const QString& caption) { (void)caption; return {}; }
  // An M3U file to write (filter "M3U Playlist|*.m3u", default extension "m3u").
  virtual QString ChoosePlaylistToSave(const QString& caption) { (void)caption; return {}; }
  // "Добавить файл...": several files (the engine's filter and "Line Input (line.in)|line.in").
  virtual QStringList ChooseFilesToAdd() { return {}; }
  // A folder of the file system; empty when cancelled.
  virtual QString ChooseFolder(const QString& caption) { (void)caption; return {}; }
  // An input box preset with `text`; none when cancelled.
  virtual std::optional<QString> AskText(const QString& caption, const QString& label, const QString& text) {
    (void)caption; (void)label; (void)text;
    return std::nullopt;
  }
  // Yes / No / Cancel on `text` (the message reporter has only yes and no).
  virtual SaveAnswer AskSaveCurrent(const QString& text) { (void)text; return SaveAnswer::Cancel; }

  // --- the progress window --------------------------------------------------------------------
  // Shows it with `caption`, clears its cancel flag and restarts its elapsed time.
  virtual void ProgressShow(const QString& caption) { (void)caption; }
  // Bar 0..100 (a negative value leaves it), detail line; lets pending events run.
  virtual void ProgressStep(int position, const QString& detail) { (void)position; (void)detail; }
  virtual void ProgressHide() {}
  // Esc in the window (or the shutdown).
  virtual bool ProgressCancelled() { return false; }

  // --- the window ---------------------------------------------------------------------------
  // A list was renumbered; `summary` is its summary line (shown for the active list).
  virtual void ListRenumbered(PlaylistModel& list, const QString& summary) { (void)list; (void)summary; }
  // The window title to show.
  virtual void TitleChanged(const QString& title) { (void)title; }
  // The recent-playlists items changed.
  virtual void RecentChanged(const QStringList& captions) { (void)captions; }
  // The tag tab shows the selected row again.
  virtual void RefreshTagPage() {}
  // Scroll `list`'s view so that `index` is in its middle.
  virtual void CenterOn(PlaylistModel& list, int index) { (void)list; (void)index; }
  // While a drop from the file browser is added: the list's updates locked, the tabs disabled.
  virtual void LockForDrop(bool locked) { (void)locked; }
};

// The control that has the keyboard focus, for the enabling of the edit commands.
enum class FocusedControl { Other, TextField, PlaylistView, FileBrowser };

struct EditCommandsEnabled {
  bool cut = false, copy = false, paste = false, remove = false, removeAll = false, undo = false;
};
// Cut, Copy and Delete: a text field has the focus, or a playlist view has it and the active
// list has selected rows. Paste: a text field, or the row clipboard is not empty and the focused
// view is the active list's. Delete all: the active list is not empty and its view has the
// focus. Undo: the active list has an undo snapshot.
EditCommandsEnabled EditCommandsEnabling(FocusedControl focus, bool focusedViewIsActive, const PlaylistModel& active);

// What a dropped or chosen path is to the lists.
enum class PathKind { Folder, AudioFile, LineInput, Playlist, Other };
// A folder; a file with a supported extension; a file named "line.in" (any case); a file with
// the extension ".m3u" (any case); anything else.
PathKind ClassifyPath(const QString& path);

class PlaylistEditor {
 public:
  static inline const QString kNoName = QStringLiteral("noname");

  // `main` and `temp` are the two playlists; `host` (not owned) may be nullptr.
  PlaylistEditor(PlaylistModel& main, PlaylistModel& temp, PlaylistEditorHost* host = nullptr);

  void SetHost(PlaylistEditorHost* host);
  PlaylistEditorTexts& Texts() { return texts_; }
  // The program's caption, for the window title and the caption of the find message.
  void SetProgramCaption(const QString& caption) { caption_ = caption; }
  const QString& ProgramCaption() const { return caption_; }
  // The program folder (with trailing "/"), where "line.in" is taken from.
  void SetProgramFolder(const QString& folder) { programFolder_ = folder; }
  // "Клик по колонке сортирует плейлист".
  void SetAllowSort(bool on) { allowSort_ = on; }
  bool AllowSort() const { return allowSort_; }

  // --- the active list and its file ----------------------------------------------------------
  PlaylistModel& Main() { return main_; }
  PlaylistModel& Temp() { return temp_; }
  PlaylistModel& Active() { return mainActive_ ? main_ : temp_; }
  bool MainActive() const { return mainActive_; }
  // The tab changed: the title follows the new active list; a search starts again.
  void SetMainActive(bool main);
  // The playlist file of a list ("noname" while it has none).
  const QString& PlaylistName(const PlaylistModel& list) const;
  void SetPlaylistName(PlaylistModel& list, const QString& name);
  // Program caption + " - " + the file name of the active list's playlist name.
  QString Title() const;
  RecentPlaylists& Recent() { return recent_; }
  // The paths of the profile's history file (the frame reads it).
  void SetRecentPaths(const QStringList& paths);

  // --- adding rows ------------------------------------------------------------------------
  // Where AddFile puts its next row: -1 appends; after an insertion at a fixed place it moves on
  // by one, so a run of AddFile calls keeps its order.
  int InsertionIndex() const { return insertionIndex_; }
  void SetInsertionIndex(int index) { insertionIndex_ = index; }
  // A row of the file (display name and duration from its tag and length) at the insertion
  // index of the active list, or of `list`.
  void AddFile(const QString& path, int32_t image = kImagePlain);
  void AddFile(PlaylistModel& list, const QString& path, int32_t image = kImagePlain);
  // Every supported file below `folder`, subfolders where they are met, with the progress
  // window; each through AddFile. False when cancelled (the files added so far stay).
  bool AddDir(const QString& folder);
  bool AddDir(PlaylistModel& list, const QString& folder);
  // Renumbers a list and hands its summary line to the window.
  void Renumber(PlaylistModel& list);
  // True while a command with the progress window runs (other such commands wait for it).
  bool Busy() const { return busy_; }

  // --- commands of the File menu -------------------------------------------------------------
  void NewPlaylist();               // "Создать"
  void OpenPlaylist();              // "Открыть..."
  bool OpenPlaylistFile(const QString& path);  // what "Открыть..." does with the chosen file
  bool Save();                      // "Сохранить"
  bool SaveAs();                    // "Сохранить как..."
  bool SaveAsFile(const QString& path);
  bool OpenRecent(int index);       // a recent entry, 0 for the first
  void AddFiles();                  // "Добавить файл..."
  void AddFiles(const QStringList& paths);
  void AddFolder();                 // "Add Folder"
  void AddLineInput();              // "Добавить линейный вход"
  void InsertPlaylist();            // "Вставить плейлист..."
  void InsertPlaylistFile(const QString& m3uPath);
  void AddTracksFromPlaylist();     // "Добавить треки из плейлиста..."
  int AddTracksFromPlaylistFile(const QString& m3uPath);

  // --- commands of the Edit menu -------------------------------------------------------------
  void Cut();
  void Copy();
  void Paste();
  void Delete();
  void DeleteAll();
  void Undo();
  void SelectAll();
  void SlaveToMaster();             // Temp only
  void Randomize();
  void Randomize(uint32_t seed);    // the same with a given seed (tests)
  // "Поиск...": the next row after the last found one whose number, name, duration and path
  // contain `text` (any case). False when there is none (the message was shown, and the next
  // search starts at the top).
  bool FindNext(const QString& text);
  // Closing the find dialog: the next search starts at the top.
  void ResetFind();
  void DeleteMissing();             // "Удалить несуществующие"
  void DeleteFromDisk();            // "Удалить с диска"
  void RenameFile();                // "Переименовать файл..."
  void CopyToFolder();              // "Копировать в папку..."
  bool CopyToFolder(const QString& folder);
  bool RecalculateTime();           // "Recalculate time"; false when cancelled
  // A click on column `column` of the active list (only when AllowSort is on). The direction
  // starts ascending and flips after every sort.
  void SortByColumn(int column);

  // --- the search results and drops ---------------------------------------------------------
  // Search-result rows (texts 0 artist, 1 title, 2 duration, 3 path) appended to the active list
  // (a double-click on one, or "Добавить все").
  void AppendSearchResults(const QList<TVirtualItem>& results);
  // Dropped on `list` at `row` (-1: below the last row): search-result rows, or the selected
  // entries of the file browser in its order.
  void DropSearchResults(PlaylistModel& list, int row, const QList<TVirtualItem>& results);
  void DropFromBrowser(PlaylistModel& list, int row, const QStringList& paths);
  // Files dropped on the window from the desktop: each at the end of the active list.
  void DropFromDesktop(const QStringList& paths);

 private:
  PlaylistEditorHost& Host() { return *host_; }
  // False when it added a folder and that was cancelled.
  bool AddPath(PlaylistModel& list, const QString& path);
  void AddRow(PlaylistModel& list, const TVirtualItem& row);
  void InsertPlaylistRowAtIndex(PlaylistModel& list, const QString& m3uPath);
  bool WriteList(PlaylistModel& list, const QString& path);
  bool LoadInto(PlaylistModel& list, const QString& path);
  void TitleChanged();
  void RecentChanged();
  static TVirtualItem SearchResultRow(const TVirtualItem& result);

  PlaylistModel& main_;
  PlaylistModel& temp_;
  PlaylistEditorHost* host_;
  PlaylistEditorTexts texts_;
  QString caption_ = QStringLiteral("Valmora");
  QString programFolder_;
  bool allowSort_ = false;
  bool mainActive_ = true;
  QString mainName_ = kNoName;
  QString tempName_ = kNoName;
  RecentPlaylists recent_;
  int insertionIndex_ = -1;
  int sortDirection_ = 1;
  bool busy_ = false;
  // The search: the row found last (-1: none) and the list it was found in.
  int lastFound_ = -1;
  const PlaylistModel* lastFoundList_ = nullptr;
};
