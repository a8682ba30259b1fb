#pragma once
// TFileBrowserPanel: the player's built-in file browser: a folder box over a file list of the
// file system that shows folders and the files of the mask "*.mp3;*.ogg;*.wma;*.wav;*.m3u;
// line.in;*.cda" (without regard to case), several entries selectable. Dragging selected entries
// out carries their paths in the list's order under a format of its own (so that a list can tell
// a drag from the browser from one from the desktop) and as URLs. What a drop of them does
// belongs to the window's owner. UI thread only.
#include <QStringList>
#include <QWidget>

class QComboBox;
class QFileSystemModel;
class QListView;
class QMimeData;

class TFileBrowserPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kMimeType = "application/x-valmora-file-browser";
  static constexpr const char* kMask = "*.mp3;*.ogg;*.wma;*.wav;*.m3u;line.in;*.cda";

  explicit TFileBrowserPanel(QWidget* parent = nullptr);

  // The mask as name filters.
  static QStringList NameFilters();
  // The drag data of `paths` (in this order), and the paths of a drop that came from a browser
  // panel (empty for any other drop).
  static QMimeData* MakeMimeData(const QStringList& paths);
  static QStringList DroppedPaths(const QMimeData* data);

  // Shows `folder` (an existing folder; anything else is ignored).
  void SetFolder(const QString& folder);
  QString Folder() const { return folder_; }
  // The selected entries, full paths, in the order the list shows them.
  QStringList SelectedPaths() const;
  void SelectAll();
  bool HasFocus() const;

  QComboBox* FolderBox() const { return folderBox_; }
  QListView* FileList() const { return fileList_; }
  QFileSystemModel* Model() const { return model_; }

 signals:
  void FolderChanged(const QString& folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillFolderBox();
  void OpenEntry(const QModelIndex& index);

  QComboBox* folderBox_;
  QListView* fileList_;
  QFileSystemModel* model_;
  QString folder_;
};
