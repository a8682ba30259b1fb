// The tag editor's rules on real files: edits of several MP3/WAV rows field by field, the multi-row
// Ogg/WMA case that must keep what is not edited, genres ("<none>", "Не изменять", a new tag),
// removing the tags of several files only after asking.
#include <QFile>
#include <gtest/gtest.h>

#include "common/tags/file_info.h"
#include "common/tags/tests/fixtures.h"
#include "common/testsupport/testsupport.h"
#include "database/catalogue/catalogue.h"
#include "database/operations/tag_edit.h"

namespace {

using tagfixtures::CopyTo;

// A WAV file with an ID3v1 tag at its end.
QString TaggedWav(const QString& name, const QByteArray& title, const QByteArray& artist, unsigned char genre) {
  // The tag goes after the sound data, which makes its genre the last byte of the file. The QFile
  // closes on return, so the tag is on disk before a test reads it.
  const QString path = CopyTo(tagfixtures::ToneWav(8000, 1, 0.05), name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::Append));
  f.write(tagfixtures::Id3v1(title, artist, "Old Album", "1999", "old comment", genre));
  return path;
}

// Only the path is set, so a title or album seen in the row later can only come from reading the
// file back.
void AddRow(Catalogue& catalogue, const QString& path) {
  CatalogueRecord r;
  r.Clear();
  r.file.SetText(path);
  catalogue.Add(r);
}

TagRecord Read(const QString& path) {
  TagRecord t = EmptyTagRecord();
  GetFileInfo(path, t);
  return t;
}

// Only meaningful for a file that ends in an ID3v1 tag, where the genre is the last byte; an empty
// file has no byte to take.
unsigned char Id3v1GenreByte(const QString& path) {
  return static_cast<unsigned char>(tagfixtures::ReadAll(path).right(1).at(0));
}

TEST(TagEdit, OpeningOneRowShowsItsTextsAndSeveralRowsShowNothing) {
  Catalogue catalogue;
  CatalogueRecord r;
  r.Clear();
  r.file.Set("/m/a.mp3");
  r.title.SetRaw("Title\0\0\0", 8);
  r.genre.Set("jazz");
  catalogue.Add(r);
  // The same record twice: several rows open with empty fields even when their texts agree.
  catalogue.Add(r);
  const TagEditorInput one = TagEditorInputFor(catalogue, {0});
  EXPECT_EQ(one.title, "Title");
  EXPECT_EQ(one.file, "/m/a.mp3");
  EXPECT_EQ(GenreItemFor(one.genre), GenreNames().indexOf("Jazz") + 1);
  EXPECT_EQ(GenreItemFor(""), 0);
  EXPECT_EQ(GenreItemFor("Chiptune"), -1);
  const TagEditorInput several = TagEditorInputFor(catalogue, {0, 1});
  EXPECT_TRUE(several.several);
  EXPECT_TRUE(several.file.isEmpty() && several.title.isEmpty());
}

TEST(TagEdit, GenreBytesOfTheChoice) {
  // Items 1 and 148 are the two ends of the list and give bytes 0 and 147. The last case has both
  // an item and the keep flag, and the flag wins over byte 4.
  const struct { int item; bool keep; uint8_t byte; } cases[] = {
      {0, false, kGenreNone}, {1, false, 0}, {148, false, 147}, {-1, false, 254}, {5, true, kGenreKeep}};
  for (const auto& c : cases) {
    TagEditorChoice choice;
    choice.genreItem = c.item;
    choice.noChangeGenre = c.keep;
    choice.genreText = c.item == 0 ? "<none>" : "Something";
    const TagEdit edit = MakeTagEdit(choice);
    EXPECT_EQ(edit.genreByte, c.byte) << c.item;
    if (c.item == 0) {
      EXPECT_TRUE(TagGenreText(edit.record).isEmpty());  // "<none>" is an empty genre
    }
  }
  TagEditorChoice removal;
  removal.id3v1 = false;
  // The length is given because the three marker bytes have no closing zero.
  EXPECT_EQ(QByteArray(MakeTagEdit(removal).record.marker, 3), "000");
}

// One edit with only the album filled goes to three files with different titles. ApplyTagEdit
// fills in nothing for ID3v1 files, so it is the tag writer that has to keep the empty fields.
TEST(TagEdit, SeveralId3v1FilesChangeOnlyTheFieldThatWasFilled) {
  testsupport::CapturedMessages messages;
  Catalogue catalogue;
  const QStringList files = {TaggedWav("a.wav", "One", "A1", 8), TaggedWav("b.wav", "Two", "B1", 8),
                             TaggedWav("c.wav", "Three", "C1", 8)};
  for (const QString& f : files) AddRow(catalogue, f);
  TagEditorChoice choice;
  choice.album = "New Album";
  choice.noChangeGenre = true;
  ASSERT_TRUE(ApplyTagEdit(catalogue, {0, 1, 2}, MakeTagEdit(choice)));
  const char* titles[] = {"One", "Two", "Three"};
  for (int i = 0; i < 3; ++i) {
    const TagRecord t = Read(files[i]);
    EXPECT_EQ(TagFieldText(t.title), titles[i]);
    EXPECT_EQ(TagFieldText(t.album), "New Album");
    EXPECT_EQ(TagFieldText(t.comment), "old comment");
    EXPECT_EQ(Id3v1GenreByte(files[i]), 8);  // kept
    // The rows show what was read back.
    EXPECT_EQ(catalogue.Row(i).album.Text(), "New Album");
    EXPECT_EQ(catalogue.Row(i).title.Text(), titles[i]);
  }
  EXPECT_TRUE(catalogue.Modified());
}

// The file has no tag yet, so HasId3v1Tag is false and ApplyTagEdit turns the keep byte into
// kGenreNone before writing.
TEST(TagEdit, ANewId3v1TagGetsNoGenreInsteadOfTheKeepByte) {
  testsupport::CapturedMessages messages;
  Catalogue catalogue;
  const QString plain = CopyTo(tagfixtures::ToneWav(8000, 1, 0.05), "plain.wav");
  AddRow(catalogue, plain);
  TagEditorChoice choice;
  choice.title = "Fresh";
  choice.noChangeGenre = true;
  ASSERT_TRUE(ApplyTagEdit(catalogue, {0}, MakeTagEdit(choice)));
  // Checked first because without a tag the last byte would be sound data, not a genre.
  ASSERT_TRUE(HasId3v1Tag(plain));
  EXPECT_EQ(Id3v1GenreByte(plain), 255);
  EXPECT_EQ(catalogue.Row(0).title.Text(), "Fresh");
}

TEST(TagEdit, SeveralOggAndWmaRowsKeepWhatWasNotEdited) {
  const QString oggSource = tagfixtures::OggTagged();
  const QString wmaSource = tagfixtures::WmaTagged();
  REQUIRE_FIXTURE(oggSource);
  REQUIRE_FIXTURE(wmaSource);
  testsupport::CapturedMessages messages;
  const QString ogg = CopyTo(oggSource, "a.ogg");
  const QString wma = CopyTo(wmaSource, "b.wma");
  // Read before the edit, since ApplyTagEdit writes into these same files.
  const TagRecord oggBefore = Read(ogg), wmaBefore = Read(wma);
  Catalogue catalogue;
  AddRow(catalogue, ogg);
  AddRow(catalogue, wma);
  TagEditorChoice choice;
  choice.comment = "Edited";
  choice.genreText = "Rock";
  choice.genreItem = GenreItemFor("Rock");
  choice.noChangeGenre = true;  // wins over the chosen genre
  // Two rows are needed here: only then are an empty title and artist filled in from each file.
  // The genre text "Rock" is replaced by the file's own because of the keep flag.
  ASSERT_TRUE(ApplyTagEdit(catalogue, {0, 1}, MakeTagEdit(choice)));
  const TagRecord oggAfter = Read(ogg), wmaAfter = Read(wma);
  EXPECT_EQ(TagFieldText(oggAfter.title), TagFieldText(oggBefore.title));
  EXPECT_EQ(TagFieldText(oggAfter.artist), TagFieldText(oggBefore.artist));
  EXPECT_EQ(TagGenreText(oggAfter), TagGenreText(oggBefore));
  EXPECT_EQ(TagFieldText(oggAfter.comment), "Edited");
  EXPECT_EQ(TagFieldText(wmaAfter.title), TagFieldText(wmaBefore.title));
  EXPECT_EQ(TagFieldText(wmaAfter.artist), TagFieldText(wmaBefore.artist));
  EXPECT_EQ(TagGenreText(wmaAfter), TagGenreText(wmaBefore));
  EXPECT_EQ(TagFieldText(wmaAfter.comment), "Edited");
  EXPECT_EQ(catalogue.Row(0).title.Text(), QString::fromUtf8(TagFieldText(oggBefore.title)));

  // "<none>" empties the genre.
  TagEditorChoice none;
  none.genreItem = 0;
  // A single row this time, so the empty title and artist are taken as given too; only the genre
  // is checked.
  ASSERT_TRUE(ApplyTagEdit(catalogue, {0}, MakeTagEdit(none)));
  EXPECT_TRUE(TagGenreText(Read(ogg)).isEmpty());
}

TEST(TagEdit, RemovingTheTagsOfSeveralFilesAsksFirst) {
  testsupport::CapturedMessages messages;
  Catalogue catalogue;
  const QString a = TaggedWav("a.wav", "One", "A", 1), b = TaggedWav("b.wav", "Two", "B", 1);
  AddRow(catalogue, a);
  AddRow(catalogue, b);
  TagEditorChoice choice;
  // This gives the marker "000", which ApplyTagEdit takes as a removal.
  choice.id3v1 = false;
  messages.answer = false;
  // The question comes before the first file is touched, so after a no both tags are still there.
  EXPECT_FALSE(ApplyTagEdit(catalogue, {0, 1}, MakeTagEdit(choice)));
  EXPECT_TRUE(HasId3v1Tag(a) && HasId3v1Tag(b));
  // One question covers both files; it is not repeated for each row.
  ASSERT_EQ(messages.messages.size(), 1);
  messages.answer = true;
  EXPECT_TRUE(ApplyTagEdit(catalogue, {0, 1}, MakeTagEdit(choice)));
  EXPECT_FALSE(HasId3v1Tag(a) || HasId3v1Tag(b));
  EXPECT_TRUE(catalogue.Row(0).title.Text().isEmpty());
}

}  // namespace
