// The file browser panel's mask and drag data, and the tag page's fields, genre box and Enter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "common/testsupport/gui_application.h"
#include "ui/file_browser_panel.h"
#include "ui/tag_page.h"

namespace {

// Each test calls this first, since no widget can be made before a QApplication exists.
QApplication& App() { return testsupport::GuiApplication(); }

TEST(TFileBrowserPanel, MaskAndDragDataKeepTheBrowsersOrder) {
  App();
  EXPECT_EQ(TFileBrowserPanel::NameFilters(),
            (QStringList{"*.mp3", "*.ogg", "*.wma", "*.wav", "*.m3u", "line.in", "*.cda"}));
  // Out of alphabetical order and with a space and an accented letter, so sorting or a lossy
  // encoding on the way through would show.
  const QStringList paths{"/music/b.mp3", "/music/Folder", "/music/a é.mp3"};
  // No QDrag takes the data over here, so the test has to free it.
  std::unique_ptr<QMimeData> data(TFileBrowserPanel::MakeMimeData(paths));
  EXPECT_EQ(TFileBrowserPanel::DroppedPaths(data.get()), paths);
  EXPECT_EQ(data->urls().size(), 3);
  // A drop from anywhere else (the desktop) is not the browser's.
  QMimeData desktop;
  // Carries URLs but not the browser's own format, which is what DroppedPaths goes by.
  desktop.setUrls({QUrl::fromLocalFile("/music/b.mp3")});
  EXPECT_TRUE(TFileBrowserPanel::DroppedPaths(&desktop).isEmpty());
  EXPECT_TRUE(TFileBrowserPanel::DroppedPaths(nullptr).isEmpty());
}

TEST(TFileBrowserPanel, FolderBoxListsTheFolderAndThoseAboveIt) {
  App();
  // Declared before the panel, so the folder is removed only after the panel and its model are
  // gone.
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("a/b"));
  TFileBrowserPanel panel;
  // Attached after construction, so the constructor's own move to the home folder is not counted;
  // the single signal expected below is the move to "a/b".
  QSignalSpy changed(&panel, &TFileBrowserPanel::FolderChanged);
  panel.SetFolder(dir.filePath("a/b"));
  EXPECT_EQ(panel.Folder(), QDir::cleanPath(dir.filePath("a/b")));
  EXPECT_EQ(changed.count(), 1);
  QComboBox* box = panel.FolderBox();
  // The chain runs from the root down, so the last item is the folder itself, the one before it
  // its parent and item 0 the root.
  EXPECT_EQ(box->itemData(box->count() - 1).toString(), panel.Folder());
  EXPECT_EQ(box->itemData(box->count() - 2).toString(), QDir::cleanPath(dir.filePath("a")));
  EXPECT_EQ(box->itemData(0).toString(), "/");
  panel.SetFolder(dir.filePath("missing"));  // ignored
  EXPECT_EQ(panel.Folder(), QDir::cleanPath(dir.filePath("a/b")));
}

TEST(TTagPage, ShowsFieldsAndAsksToSaveOnEnterOrTheButton) {
  App();
  TTagPage page;
  page.resize(300, 400);
  page.SetGenres({"<none>", "Blues", "Classic Rock"});
  const QString longPath = "/very/long/folder/name/that/does/not/fit/into/a/small/label/track.mp3";
  // Values follow the order of the struct's members: path, title, artist, album, year, comment,
  // genre, tag, description.
  page.SetFields({longPath, "Title", "Artist", "Album", "1999", "Comment", "Blues", true, "Stereo   128kbit   44100Hz"});
  page.FileLabel()->resize(120, 20);
  EXPECT_EQ(page.FileLabel()->toolTip(), longPath);
  EXPECT_NE(page.FileLabel()->text(), longPath);  // shortened to the label
  // "Blues" is the second item, found by its text.
  EXPECT_EQ(page.GenreIndex(), 1);
  TagPageFields f = page.Fields();
  EXPECT_EQ(f.path, longPath);
  EXPECT_EQ(f.year, "1999");
  EXPECT_TRUE(f.tag);

  // A genre text that is no item: no choice, the text kept for the tag.
  page.SetFields({"/x.ogg", "", "", "", "", "", "Chiptune", false, ""});
  // The edit keeps the text while no item is selected, so the index and the genre text are checked
  // separately.
  EXPECT_EQ(page.GenreIndex(), -1);
  EXPECT_EQ(page.Fields().genre, "Chiptune");
  EXPECT_FALSE(page.Fields().tag);
  // No row: everything empty.
  page.SetFields({});
  EXPECT_TRUE(page.FileLabel()->text().isEmpty());
  EXPECT_TRUE(page.Fields().genre.isEmpty());

  // Created after all SetFields calls, so it records only what the key presses cause.
  QSignalSpy save(&page, &TTagPage::SaveRequested);
  for (const char* name : {"Title", "Artist", "Album", "Year", "Comment"})
    QTest::keyClick(page.Field(name), Qt::Key_Return);
  // The key goes to the box's inner edit, because that is the object the page's event filter
  // watches.
  QTest::keyClick(page.GenreBox()->lineEdit(), Qt::Key_Return);
  // Five line edits and the genre box give 6; handling Enter twice in the box would give 7.
  EXPECT_EQ(save.count(), 6);
  // Starts the count again, so the click below is measured alone.
  save.clear();
  EXPECT_EQ(page.GenreBox()->count(), 3);  // Enter in the genre box adds no item
  page.findChild<QPushButton*>("SaveButton")->click();
  EXPECT_EQ(save.count(), 1);
}

}  // namespace
