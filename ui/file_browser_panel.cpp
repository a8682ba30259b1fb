/*
 * Shows one folder at a time in a list backed by a file system model, under an editable box for
 * typing a path or picking a folder above. Typed paths, picked folders, opened entries and
 * Backspace all end in SetFolder, which alone changes folder_, re-roots the list and has the box
 * refilled. Drags start in the list view, which asks the panel for its selection and packs it with
 * MakeMimeData; DroppedPaths unpacks the same format on the receiving side.
 */
#include "ui/file_browser_panel.h"

#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The list view whose drags carry the browser's own format.
class BrowserListView : public QListView {
 public:
  BrowserListView(TFileBrowserPanel* panel, QWidget* parent) : QListView(parent), panel_(panel) {}

 protected:
  // Replaces the view's own drag so that the data comes from the panel's sorted selection. Copy is
  // the one action offered, so a target cannot ask for a move of the files.
  void startDrag(Qt::DropActions) override {
    const QStringList paths = panel_->SelectedPaths();
    if (paths.isEmpty()) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(TFileBrowserPanel::MakeMimeData(paths));
    drag->exec(Qt::CopyAction, Qt::CopyAction);
  }

 private:
  TFileBrowserPanel* panel_;
};

}  // namespace

TFileBrowserPanel::TFileBrowserPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FileBrowser"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  folderBox_ = new QComboBox(this);
  folderBox_->setObjectName(QStringLiteral("FolderBox"));
  folderBox_->setEditable(true);
  // Keeps typed text out of the items, which FillFolderBox reserves for the current folder and its
  // ancestors.
  folderBox_->setInsertPolicy(QComboBox::NoInsert);
  layout->addWidget(folderBox_);

  model_ = new QFileSystemModel(this);
  // AllDirs exempts folders from the name filters; without it a folder would have to match the
  // mask to be listed.
  model_->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
  model_->setNameFilters(NameFilters());
  model_->setNameFilterDisables(false);  // entries outside the mask are hidden, not greyed
  model_->setReadOnly(true);

  fileList_ = new BrowserListView(this, this);
  fileList_->setObjectName(QStringLiteral("FileList"));
  fileList_->setModel(model_);
  fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  fileList_->setDragEnabled(true);
  fileList_->setDragDropMode(QAbstractItemView::DragOnly);
  fileList_->setUniformItemSizes(true);
  // Lets the panel's eventFilter see Backspace before the list does.
  fileList_->installEventFilter(this);
  layout->addWidget(fileList_, 1);

  connect(fileList_, &QListView::activated, this, &TFileBrowserPanel::OpenEntry);
  connect(folderBox_, &QComboBox::activated, this, [this](int index) {
    // The item data holds the path in Qt's form, while the item text has native separators.
    SetFolder(folderBox_->itemData(index).toString());
  });
  connect(folderBox_->lineEdit(), &QLineEdit::returnPressed, this, [this] { SetFolder(folderBox_->currentText()); });
  // Comes last because SetFolder uses the box, the list and the model.
  SetFolder(QDir::homePath());
}

QStringList TFileBrowserPanel::NameFilters() { return QString::fromLatin1(kMask).split(QLatin1Char(';')); }

// The caller owns the result until it hands it on, as startDrag does to its QDrag. The browser's
// own format is UTF-8 with one path per line; the URLs serve targets that do not know it.
QMimeData* TFileBrowserPanel::MakeMimeData(const QStringList& paths) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), paths.join(QLatin1Char('\n')).toUtf8());
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  data->setUrls(urls);
  return data;
}

QStringList TFileBrowserPanel::DroppedPaths(const QMimeData* data) {
  const QString format = QString::fromLatin1(kMimeType);
  if (!data || !data->hasFormat(format)) return {};
  // Skipping empty parts makes an empty payload give an empty list, not a list with one empty
  // path.
  return QString::fromUtf8(data->data(format)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TFileBrowserPanel::SetFolder(const QString& folder) {
  const QFileInfo info(folder);
  if (folder.isEmpty() || !info.isDir()) {
    // A rejected path is replaced in the edit by the folder still shown.
    folderBox_->setEditText(QDir::toNativeSeparators(folder_));
    return;
  }
  // One spelling per folder makes the comparison below work: with "/music" shown, "/music/."
  // becomes "/music" and counts as no change.
  const QString path = QDir::cleanPath(info.absoluteFilePath());
  const bool changed = path != folder_;
  folder_ = path;
  fileList_->setRootIndex(model_->setRootPath(path));
  // The selection model is not tied to the root index, so without this SelectedPaths could still
  // return entries of the folder just left.
  fileList_->clearSelection();
  FillFolderBox();
  // Emitted last, so listeners find the list and the box already updated. Setting the same folder
  // again refreshes both without a signal.
  if (changed) emit FolderChanged(path);
}

void TFileBrowserPanel::FillFolderBox() {
  // The folder and the folders above it, the root first, as the shell's folder box lists them.
  QStringList chain;
  // For "/a/b" the passes prepend "/a/b", "/a" and "/", giving "/", "/a", "/a/b". A failing cdUp
  // ends the chain early, so the loop always stops.
  for (QDir dir(folder_);; ) {
    chain.prepend(dir.absolutePath());
    if (dir.isRoot() || !dir.cdUp()) break;
  }
  // Clearing and refilling changes the current index several times; blocking hides these
  // in-between states from anything connected to the box.
  folderBox_->blockSignals(true);
  folderBox_->clear();
  for (const QString& p : chain) folderBox_->addItem(QDir::toNativeSeparators(p), p);
  folderBox_->setCurrentIndex(static_cast<int>(chain.size()) - 1);
  folderBox_->blockSignals(false);
}

// Activating a file does nothing here; only folders are entered.
void TFileBrowserPanel::OpenEntry(const QModelIndex& index) {
  if (index.isValid() && model_->isDir(index)) SetFolder(model_->filePath(index));
}

QStringList TFileBrowserPanel::SelectedPaths() const {
  QModelIndexList rows = fileList_->selectionModel()->selectedIndexes();
  // Selected indexes come in the order of selection, not of the rows, so they are sorted to match
  // the list.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList paths;
  for (const QModelIndex& i : rows)
    if (i.column() == 0) paths << model_->filePath(i);
  return paths;
}

void TFileBrowserPanel::SelectAll() { fileList_->selectAll(); }

bool TFileBrowserPanel::HasFocus() const { return fileList_->hasFocus() || folderBox_->hasFocus(); }

bool TFileBrowserPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fileList_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Backspace) {  // up one folder
      QDir dir(folder_);
      if (dir.cdUp()) SetFolder(dir.absolutePath());
      // Consumed even at the root, where cdUp fails, so the list itself does not get the key.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
