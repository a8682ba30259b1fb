// Language files as data (sizes, bytes, code pages), control sections applied by name, and the
// choice of the language folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "common/testsupport/gui_application.h"
#include "common/util/codepage.h"
#include "ui/language_texts.h"

namespace {

using language::LanguageFile;

// Makes the parent folders first, because QFile creates none. The file closes when the helper
// returns, so the bytes are written before the code under test reads them. A failed ASSERT_TRUE
// leaves only this helper, not the calling test.
void Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

LanguageFile Parse(const QByteArray& bytes) {
  LanguageFile file;
  file.FromBytes(bytes);
  return file;
}

TEST(LanguageFile, ReadsAnyBytesAsText) {
  // Parse is given no code page, so the choice reaches FromBytes through shared state. UTF-8 is
  // selected again after the parsing checks, so that later tests do not read with CP1251.
  ASSERT_TRUE(codepage::Select("CP1251"));
  // One buffer serves two cases: s1 starts inside the first MiB and is cut short, while s2 follows
  // 10 MiB of text and is not reached, so it answers with the default.
  const QByteArray hugeLine = "[Strings]\r\ns1=" + QByteArray(10 * 1024 * 1024, 'x') + "\r\ns2=after\r\n";
  // The NUL row passes its length, since QByteArray would otherwise stop at the first NUL. Its 17
  // bytes are 11 for the section line, 3 for "s1=" and 3 for a, NUL and b, so this value ends with
  // the data, without a line break.
  const struct {
    const char* what;
    QByteArray bytes;
    const char* key;
    QString expected;
  } cases[] = {
      {"missing key keeps the default", "[Strings]\r\ns0=a\r\n", "s9", "default"},
      {"format characters stay text", "[Strings]\r\ns1=%s%n 100%\r\n", "s1", "%s%n 100%"},
      {"CP1251 bytes in the station code page", "[Strings]\r\ns1=\xCF\xF0\xE8\xE2\xE5\xF2\r\n", "s1", "Привет"},
      {"a BOM means UTF-8 whatever the code page", "\xEF\xBB\xBF[Strings]\r\ns1=Привет\r\n", "s1", "Привет"},
      {"NUL bytes are dropped", QByteArray("[Strings]\r\ns1=a\0b\r\n", 17), "s1", "ab"},
      {"a 10 MB line is cut to 4096 characters", hugeLine, "s1", QString(language::kMaxValueChars, 'x')},
      {"past 1 MiB nothing is read", hugeLine, "s2", "default"},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.bytes).Text("Strings", c.key, "default"), c.expected) << c.what;
  // Broken UTF-8 behind a BOM reads as replacement characters, not as nothing.
  EXPECT_EQ(Parse("\xEF\xBB\xBF[S]\r\nk=a\xFF\r\n").Text("S", "k"), QString("a") + QChar(0xFFFD));
  codepage::Select("UTF-8");

  LanguageFile missing;
  EXPECT_FALSE(missing.Load("/nonexistent/lang.ini"));
  EXPECT_FALSE(missing.Found());
  // Both ends of the range count, so 0 to 4 gives five entries, each a dash when its key is
  // missing.
  EXPECT_EQ(missing.List("PlaylistColumns", "c", 0, 4), QStringList(5, "-"));
  QString kept = "built-in";
  // A missing key leaves the variable untouched, so a caller can fill in the built-in text
  // beforehand.
  missing.Take("Strings", "s0", &kept);
  EXPECT_EQ(kept, "built-in");
  EXPECT_EQ(Parse("[L]\r\nc1=One\r\n").List("L", "c", 0, 2), (QStringList{"-", "One", "-"}));
}

TEST(LanguageFile, ControlSectionReachesEveryKindOfComponentByName) {
  testsupport::GuiApplication();
  QMainWindow window;
  window.setObjectName("Form1");
  auto* central = new QWidget(&window);
  window.setCentralWidget(central);
  auto* button = new QPushButton("old", central);
  button->setObjectName("btnPlay");
  auto* label = new QLabel("old", central);
  label->setObjectName("Label1");
  auto* group = new QGroupBox("old", central);
  group->setObjectName("GroupBox1");
  auto* tabs = new QTabWidget(central);
  auto* page = new QWidget;
  // The name belongs to the page, but the caption is the tab's text, which the QTabWidget holds,
  // so a match on the page has to change its tab.
  page->setObjectName("TabSheet1");
  tabs->addTab(page, "old");
  QMenu* menu = window.menuBar()->addMenu("old");
  menu->setObjectName("File1");
  QAction* action = menu->addAction("old");
  action->setObjectName("Exit1");

  const LanguageFile file = Parse(
      "[Form1.Captions]\r\nForm1=Player\r\nbtnPlay=Play\r\nNoSuchControl=x\r\nLabel1=100% %s\r\n"
      "GroupBox1=Group\r\nTabSheet1=Page\r\nFile1=File\r\nExit1=Exit\r\n"
      "[Form1.Hints]\r\nbtnPlay=Start playing\r\nExit1=Leave\r\n");
  // Eight lines give seven changes: the window itself, button, label, group box, tab page, menu
  // and action. NoSuchControl matches no object and is not counted.
  EXPECT_EQ(language::ApplyControlSection(&window, file, "Form1.Captions", language::TextProperty::Caption), 7);
  EXPECT_EQ(window.windowTitle(), "Player");
  EXPECT_EQ(button->text(), "Play");
  EXPECT_EQ(label->text(), "100% %s");
  EXPECT_EQ(group->title(), "Group");
  EXPECT_EQ(tabs->tabText(0), "Page");
  EXPECT_EQ(menu->title(), "File");
  EXPECT_EQ(action->text(), "Exit");
  // The same property lands in different places: the tool tip of a button, the status tip of an
  // action.
  language::ApplyControlSection(&window, file, "Form1.Hints", language::TextProperty::Hint);
  EXPECT_EQ(button->toolTip(), "Start playing");
  EXPECT_EQ(action->statusTip(), "Leave");
  EXPECT_EQ(language::ApplyControlSection(&window, file, "Missing.Section", language::TextProperty::Caption), 0);
}

TEST(LanguageFolder, OnlySafeNamesAndFoldersWithTheirFile) {
  // A refused name comes back empty, and so does one made of blanks; blanks around a usable name
  // are trimmed.
  for (const char* refused : {"..", "../RU", "RU/../..", "/etc", "a/b", "a\\b", "/", "", "  "})
    EXPECT_EQ(language::SafeFolderName(refused), "") << refused;
  EXPECT_EQ(language::SafeFolderName(" EN "), "EN");

  QTemporaryDir station;
  const QString root = station.path() + "/";
  // An empty lang.ini is enough here: the folder choice depends on the file being present, not on
  // its texts.
  Write(root + "Lang/ru/lang.ini", "");
  Write(root + "Lang/ru/name", "\xEF\xBB\xBFРусский\r\nsecond line\r\n");
  Write(root + "Lang/UA/name", "Українська\n");  // no lang.ini
  QDir().mkpath(root + "Lang/XX");                // neither
  Write(root + "Lang/ru/index.htm", "<html/>");

  // The answer is the name as it stands on disk, because a path built from the requested spelling
  // would fail on a case-sensitive file system.
  EXPECT_EQ(language::ExistingFolder(root, "RU"), "ru");
  EXPECT_EQ(language::ExistingFolder(root, "UA", "lang.ini"), "");
  const struct {
    const char* langDir;
    const char* locale;
    const char* folder;
  } cases[] = {
      {"/", "ru_RU", "ru"},     // the real name of the folder
      {"/", "uk_UA", "ru"},     // "UA" has no lang.ini: EN, then RU
      {"..", "de_DE", "ru"},    // refused: the default language, never the parent
      {"Ru", "en_US", "ru"},    // a stored name in another case
      {"UA", "en_US", "UA"},    // stored and present without lang.ini: kept (lists show "-")
      {"DE", "en_US", "DE"},    // stored but missing: kept, the built-in texts stay
  };
  for (const auto& c : cases)
    EXPECT_EQ(language::ResolveFolder(root, c.langDir, c.locale), c.folder) << c.langDir << " " << c.locale;
  QTemporaryDir empty;
  EXPECT_EQ(language::ResolveFolder(empty.path() + "/", "/", "ru_RU"), "");

  // Folders without lang.ini are listed too. The order fits folder names compared by case, where
  // capitals come first: UA, XX, ru. Sorting by the displayed names would put XX before UA.
  const QList<language::Choice> choices = language::AvailableLanguages(root);
  ASSERT_EQ(choices.size(), 3);
  EXPECT_EQ(choices[0].folder, "UA");
  EXPECT_EQ(choices[0].name, "Українська");
  EXPECT_EQ(choices[1].folder, "XX");
  EXPECT_EQ(choices[1].name, "XX");  // no "name" file: the folder's name
  EXPECT_EQ(choices[2].name, "Русский");

  EXPECT_EQ(language::HelpPage(root + "Lang/ru/", "index.htm"), root + "Lang/ru/index.htm");
  EXPECT_EQ(language::HelpPage(root + "Lang/ru/", "settings.htm"), "");  // F1 opens nothing
  // This path leads to a page that exists, so the empty answer comes from refusing the step to the
  // parent folder.
  EXPECT_EQ(language::HelpPage(root + "Lang/ru/", "../ru/index.htm"), "");
}

}  // namespace
