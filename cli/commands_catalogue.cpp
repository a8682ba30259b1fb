// valmora commands of the catalogue: scanning a folder into a ".dfs" file, dumping one and the
// player's search over it.
#include <QFileInfo>
#include <vector>

#include "cli/command.h"
#include "common/settings/ini_file.h"
#include "database/catalogue/catalogue.h"
#include "database/catalogue/catalogue_dump.h"
#include "database/catalogue/catalogue_file.h"

namespace {

// Works on catalogue files for three commands. Scan holds a lock while it loads the file, adds a
// folder and saves; Dump reads the records straight from the file; Search loads a Catalogue and
// asks it the way the player does. Dump and Search take no lock, and both print through this one
// function, so their lines have the same form. Exit codes are 2 for wrong usage, 1 for a failure
// and 0 otherwise.
void PrintRecord(const CatalogueRecord& record) { CliOut(QString::fromUtf8(CatalogueRecordJson(record))); }

int Scan(const QStringList& arguments) {
  QStringList args = arguments;
  bool hasDb = false;
  bool hasOptions = false;
  const QString db = TakeOption(args, "--db", &hasDb);
  const QString optionsFile = TakeOption(args, "--options", &hasOptions);
  if (args.size() != 1 || !hasDb || db.isEmpty()) {
    CliErr("usage: valmora scan FOLDER --db FILE.dfs [--options Base.ini]");
    return 2;
  }
  const QString folder = args.first();
  if (!QFileInfo(folder).isDir()) {
    CliErr("no such folder: " + folder);
    return 1;
  }
  // From loading to saving no other program changes the file: a scan running meanwhile would
  // otherwise lose the records of the one that saves first.
  CatalogueFileLock lock;
  QString error;
  // The first attempt does not wait, so the user can be told why the command pauses before Lock
  // blocks. A result other than Busy skips the wait and is judged below.
  CatalogueFileLock::Result locked = lock.TryLock(db, &error);
  if (locked == CatalogueFileLock::Result::Busy) {
    CliErr(db + ": another program is changing it; waiting until it has finished");
    locked = lock.Lock(db, &error);
  }
  if (locked != CatalogueFileLock::Result::Locked) {
    CliErr(error);
    return 1;
  }
  Catalogue catalogue;
  // The options are set before AddFolder, so they are in place when the folder is scanned.
  if (hasOptions) catalogue.SetOptions(ReadCatalogueOptions(IniFile(optionsFile)));
  // A failed load ends the command here, before Save could replace the existing file with an
  // incomplete catalogue.
  if (!catalogue.Load(db)) return 1;  // a missing file is an empty catalogue
  catalogue.AddFolder(folder);
  if (!catalogue.Save(db)) return 1;
  // This is the size of the whole catalogue, not the number added: 100 records that grow by 20
  // print 120.
  CliOut(QString::number(catalogue.Count()));
  return 0;
}

int Dump(const QStringList& args) {
  if (args.size() != 1) {
    CliErr("usage: valmora dump FILE.dfs");
    return 2;
  }
  std::vector<CatalogueRecord> records;
  QString error;
  // Everything is read before the first line is printed, so a file that fails halfway gives an
  // error and no partial output.
  switch (ReadCatalogueFile(args.first(), records, -1, &error)) {
    case CatalogueReadResult::Missing:
      CliErr("no such file: " + args.first());
      return 1;
    case CatalogueReadResult::Failed:
      CliErr(args.first() + ": " + error);
      return 1;
    case CatalogueReadResult::Read:
      break;
  }
  for (const CatalogueRecord& record : records) PrintRecord(record);
  return 0;
}

int Search(const QStringList& arguments) {
  QStringList args = arguments;
  bool hasField = false;
  bool hasText = false;
  const QString fieldText = TakeOption(args, "--field", &hasField);
  const QString text = TakeOption(args, "--text", &hasText);
  bool numeric = false;
  const int field = fieldText.toInt(&numeric);
  // numeric is needed besides the range check: toInt returns 0 for text that is not a number, and
  // 0 is a valid field.
  if (args.size() != 1 || !hasField || !hasText || !numeric || field < 0 || field >= Catalogue::kSearchFields) {
    CliErr("usage: valmora search FILE.dfs --field N --text T   (N 0..7)");
    return 2;
  }
  // Load accepts a missing file as an empty catalogue, so without this check a mistyped name would
  // look like a search with no results.
  if (!QFileInfo::exists(args.first())) {
    CliErr("no such file: " + args.first());
    return 1;
  }
  Catalogue catalogue;
  if (!catalogue.Load(args.first())) return 1;
  // The text travels as the player sends it: the length-prefixed string of the request slot.
  ShortText<30> slot;
  slot.SetText(text);
  // The slot is passed as raw bytes with its full size, length prefix included, not just the
  // characters in use.
  const QString request = SearchRequestText(reinterpret_cast<const char*>(&slot), sizeof slot);
  // The buffer has exactly as many places as the limit passed to PlayerSearch. Only the first
  // count entries are results; the rest are still default records and must not be printed.
  std::vector<CatalogueRecord> results(static_cast<size_t>(Catalogue::kPlayerResultSlots));
  const qsizetype count = catalogue.PlayerSearch(field, request, results.data(), Catalogue::kPlayerResultSlots);
  for (qsizetype i = 0; i < count; ++i) PrintRecord(results[static_cast<size_t>(i)]);
  return 0;
}

}  // namespace

void RegisterCatalogueCommands(CliCommands& commands) {
  commands.push_back({"scan", "scan FOLDER --db FILE.dfs [--options Base.ini]",
                      "adds the audio files of a folder tree to a catalogue file and prints its record count",
                      Scan});
  commands.push_back({"dump", "dump FILE.dfs", "one JSON line per catalogue record", Dump});
  commands.push_back({"search", "search FILE.dfs --field N --text T",
                      "the player's search (field 0 title .. 7 file name), results as dump prints them", Search});
}
