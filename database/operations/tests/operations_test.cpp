// The database window's operations without the window: options file, list model, copying.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/settings/ini_file.h"
#include "common/testsupport/testsupport.h"
#include "database/catalogue/catalogue.h"
#include "database/operations/base_options.h"
#include "database/operations/catalogue_table_model.h"
#include "database/operations/copy_files.h"

namespace {

// Parent folders are made first, so a test can name a nested path at once. A failed ASSERT_TRUE
// leaves only this helper, not the test that called it.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An empty IniFile gives the defaults. The flags, monType and lastBaseName set afterwards all
// differ from those defaults, so a key that was not written or not read would fall back and fail
// the comparison.
TEST(BaseOptions, FirstStartDefaultsAndARoundTripOfEveryKey) {
  const BaseOptions defaults = ReadBaseOptions(IniFile());
  EXPECT_TRUE(defaults.catalogue.noEmpty && defaults.catalogue.noError && defaults.catalogue.checkTimeOnce &&
              defaults.catalogue.countTime && defaults.catalogue.qSearch && defaults.catalogue.parseFN);
  EXPECT_FALSE(defaults.catalogue.overwriteOnCopy || defaults.catalogue.openLastBase || defaults.tagNoChangeGenre);
  EXPECT_EQ(defaults.monType, BaseOptions::Normal);
  EXPECT_EQ(defaults.lastBaseName, "---");

  BaseOptions o;
  o.catalogue.overwriteOnCopy = true;
  o.catalogue.qSearch = false;
  o.tagNoChangeGenre = true;
  o.volume = 40;
  o.monType = BaseOptions::RearChannel;
  // The twelve colour bytes all differ, so a swapped byte or a swapped slot would show in the hex
  // text.
  o.colours = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  o.fontName = "DejaVu Sans";
  o.fontSize = 11;
  // Two separate bits, read back together as 10.
  o.fontStyle = 2 | 8;
  o.lastBaseName = "/st/Database/Base.dfs";
  IniFile ini;
  WriteBaseOptions(ini, o);
  // Colours in byte order: 33 22 11 00 first.
  EXPECT_EQ(ini.ReadString("Options", "Colors"), "332211006655440099887700CCBBAA00");
  EXPECT_FALSE(ini.HasKey("Options", "Color1"));  // read only
  const BaseOptions back = ReadBaseOptions(ini);
  EXPECT_EQ(back.catalogue.overwriteOnCopy, true);
  EXPECT_EQ(back.catalogue.qSearch, false);
  EXPECT_TRUE(back.tagNoChangeGenre);
  EXPECT_EQ(back.volume, 40);
  EXPECT_EQ(back.monType, BaseOptions::RearChannel);
  EXPECT_EQ(back.colours, o.colours);
  EXPECT_EQ(back.fontName, o.fontName);
  EXPECT_EQ(back.fontSize, 11);
  EXPECT_EQ(back.fontStyle, 10);
  EXPECT_EQ(back.lastBaseName, o.lastBaseName);
}

// The mixed-case extensions check that case is ignored, and the flac row checks that an extension
// without a slot of its own takes the MP3 colour.
TEST(CatalogueTableModel, TextsColoursByExtensionAndCaptions) {
  Catalogue catalogue;
  const struct { const char* file; int slot; } rows[] = {
      {"/a/x.mp3", BaseOptions::ColourMp3}, {"/a/x.WMA", BaseOptions::ColourWma}, {"/a/x.ogg", BaseOptions::ColourOgg},
      {"/a/x.Wav", BaseOptions::ColourWav}, {"/a/x.flac", BaseOptions::ColourMp3}};
  for (const auto& r : rows) {
    CatalogueRecord record;
    record.Clear();
    record.file.Set(r.file);
    // The length is given because the text has zeros inside: 5 letters, 2 zeros and 4 more letters
    // make 11 bytes.
    record.title.SetRaw("Title\0\0junk", 11);  // the text ends at the first zero byte
    // 4,503,000 ms. The expected "75:03" shows that minutes run past 59 and are not turned into
    // hours.
    record.duration = 75 * 60000 + 3000;
    // Above 2,147,483,647, so a size passing through a signed 32-bit number would come out
    // negative.
    record.size = 4000000000u;
    catalogue.Add(record);
  }
  CatalogueTableModel model(catalogue);
  model.Refresh();
  ASSERT_EQ(model.rowCount(), 5);
  // Four different colours, so a row that takes the wrong slot cannot pass by chance.
  model.SetColours({Qt::black, Qt::red, Qt::blue, Qt::green});
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(model.data(model.index(i, 0), Qt::ForegroundRole).value<QColor>(), model.Colours()[rows[i].slot]) << i;
  EXPECT_EQ(model.CellText(0, Catalogue::ColTitle), "Title");
  EXPECT_EQ(model.CellText(0, Catalogue::ColTime), "75:03");
  EXPECT_EQ(model.CellText(0, Catalogue::ColSize), "4000000000");
  // Only two captions are given, so column 1 has a text and column 5 falls back to "-".
  model.SetCaptions({"A", "B"});
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "B");
  EXPECT_EQ(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "-");
}

// Each source but the first meets one reason for refusal: a name already used in the batch, an
// existing target, a source that is its own target, and a missing file.
TEST(CopyFiles, NeverOverwritesTheSourceABatchNameOrAnExistingFile) {
  QTemporaryDir dir;
  const QString src = dir.filePath("src"), dst = dir.filePath("dst");
  WriteFile(src + "/a.mp3", "A");
  WriteFile(src + "/sub/a.mp3", "A2");   // same name as the first: refused in the same batch
  WriteFile(src + "/b.mp3", "B");
  WriteFile(dst + "/b.mp3", "old B");    // existing target
  WriteFile(dst + "/c.mp3", "C");        // the source is the target itself
  QStringList reported;
  const QStringList sources = {src + "/a.mp3", src + "/sub/a.mp3", src + "/b.mp3", dst + "/c.mp3", src + "/gone.mp3"};
  // With overwriting off, the five sources split into one copy and four reports, and the reports
  // keep the order of the sources.
  CopyOutcome outcome = CopyFilesToFolder(sources, dst, false, nullptr, [&](const QString& s) { reported << s; });
  EXPECT_EQ(outcome.copied, 1);
  EXPECT_EQ(reported, QStringList({src + "/sub/a.mp3", src + "/b.mp3", dst + "/c.mp3", src + "/gone.mp3"}));
  EXPECT_EQ(ReadFile(dst + "/a.mp3"), "A");
  // The count alone would not show a damaged target, so the contents are compared as well.
  EXPECT_EQ(ReadFile(dst + "/b.mp3"), "old B");
  EXPECT_EQ(ReadFile(dst + "/c.mp3"), "C");
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dst).entryList(QDir::Files | QDir::Hidden).size(), 3);

  // With OverwriteOnCopy an existing file is replaced; the source itself still is not.
  outcome = CopyFilesToFolder({src + "/b.mp3", dst + "/c.mp3"}, dst, true);
  // Only b.mp3 counts. For c.mp3 source and target are one file, and overwriting it would destroy
  // what is being copied.
  EXPECT_EQ(outcome.copied, 1);
  EXPECT_EQ(ReadFile(dst + "/b.mp3"), "B");
  EXPECT_EQ(ReadFile(dst + "/c.mp3"), "C");
}

}  // namespace

namespace {

CatalogueRecord FileRecord(const QString& path) {
  CatalogueRecord r;
  r.Clear();
  r.file.SetText(path);
  r.title.Set("t");
  return r;
}

// The two records part ways: the file that cannot be removed keeps its record, while the record
// whose file is already gone is dropped.
TEST(CatalogueMends, DeleteWithTheFileKeepsTheRecordWhenTheTrashRefuses) {
  // A file of /proc exists but can be neither moved nor deleted, whoever runs the test.
  const QString stuck = QStringLiteral("/proc/version");
  ASSERT_TRUE(QFile::exists(stuck));
  testsupport::CapturedMessages messages;
  messages.answer = true;
  Catalogue catalogue;
  catalogue.Add(FileRecord(stuck));
  catalogue.Add(FileRecord(QStringLiteral("/nonexistent/already-gone.mp3")));
  catalogue.SetSelection({0, 1});
  // True although one of the two selected records stays, so the result does not mean that
  // everything was deleted.
  EXPECT_TRUE(catalogue.DeleteSelected(true));
  ASSERT_EQ(catalogue.Count(), 1);
  EXPECT_EQ(catalogue.Record(0).file.Text(), stuck);
  // Stops the test here if nothing was reported, because last() needs a list that is not empty.
  ASSERT_FALSE(messages.messages.isEmpty());
  EXPECT_TRUE(messages.messages.last().text.contains(stuck));
}

// A missing file in an existing folder is dropped without a further question. When the folder is
// missing too, as with a disk that is not mounted, the operator decides.
TEST(CatalogueMends, CheckBaseAsksBeforeDroppingAFolderThatIsMissingAltogether) {
  QTemporaryDir dir;
  WriteFile(dir.filePath("here/a.mp3"), "x");
  Catalogue catalogue;
  catalogue.Add(FileRecord(dir.filePath("here/a.mp3")));
  catalogue.Add(FileRecord(dir.filePath("here/deleted.mp3")));       // its folder is there: removed
  catalogue.Add(FileRecord(dir.filePath("mnt/disk/x/1.mp3")));       // "mnt" is missing altogether
  catalogue.Add(FileRecord(dir.filePath("mnt/disk/y/2.mp3")));
  testsupport::CapturedMessages messages;
  // Yes to the check itself, No to the missing folder.
  int asked = 0;
  // Declared after `messages`, this object is the one that receives the questions. It holds a
  // pointer to the counter because a local class cannot use the function's own variables.
  struct Answers : testsupport::CapturedMessages {
    int* asked;
    bool AskYesNo(const QString& caption, const QString& text, bool) override {
      messages.append({MessageKind::Question, caption, text});
      // The old count is compared before it goes up: the first question gets yes, every later one
      // no.
      return (*asked)++ == 0;
    }
  } answers;
  answers.asked = &asked;
  // Only deleted.mp3 goes; a.mp3 exists, and the two records under "mnt" stay because of the no.
  EXPECT_EQ(catalogue.CheckBase(), 1);
  EXPECT_EQ(asked, 2);  // one question for the whole missing tree
  // Index 0 is the question about the check itself, index 1 the one about the missing folder.
  EXPECT_TRUE(answers.messages[1].text.contains(dir.filePath("mnt")));
  EXPECT_EQ(catalogue.Count(), 3);
  // Saying yes removes them.
  asked = 0;
  struct AllYes : testsupport::CapturedMessages {} yes;
  yes.answer = true;
  // The two "mnt" records go now, which leaves a.mp3 alone.
  EXPECT_EQ(catalogue.CheckBase(), 2);
  EXPECT_EQ(catalogue.Count(), 1);
}

}  // namespace
