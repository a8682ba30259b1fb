// valmora generate: Weaver's "Генерировать" from the command line, for scripts and cron jobs.
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command.h"
#include "common/settings/ini_file.h"
#include "generator/generator_template.h"
#include "generator/playlist_generator.h"

namespace {

// Turns the command line into one run of PlaylistGenerator and prints its result as a line of
// compact JSON. Arguments are checked first, and a bad one ends with status 2 before the preset is
// read or the generator exists. After that the catalogue is loaded, the logs are opened and the
// list is generated, with status 0 or 1 by the result.
const char kUsage[] = "generate --db FILE.dfs --preset FILE.prs --out FILE.m3u [--options Weaver.ini] [--log FILE] [--seed N]";

int RunGenerate(const QStringList& arguments) {
  QStringList args = arguments;
  const QString db = TakeOption(args, "--db");
  const QString presetPath = TakeOption(args, "--preset");
  const QString out = TakeOption(args, "--out");
  bool haveOptions = false, haveSeed = false;
  const QString optionsPath = TakeOption(args, "--options", &haveOptions);
  const QString logPath = TakeOption(args, "--log");
  const QString seedText = TakeOption(args, "--seed", &haveSeed);
  // TakeOption leaves an option that has no value after it in args, and also the second copy of a
  // repeated one, so both are refused here as unexpected.
  if (db.isEmpty() || presetPath.isEmpty() || out.isEmpty() || !args.isEmpty()) {
    CliErr(args.isEmpty() ? QString("usage: valmora ") + kUsage : "unexpected argument \"" + args.first() + "\"");
    return 2;
  }
  if (!QFileInfo(presetPath).isFile()) {
    CliErr("no preset file \"" + presetPath + "\"");
    return 2;
  }
  if (haveOptions && !QFileInfo(optionsPath).isFile()) {
    CliErr("no options file \"" + optionsPath + "\"");
    return 2;
  }
  bool seedOk = true;
  // seedOk starts true so that a run without --seed passes the check; "-1" or "4294967296" clears
  // it.
  const uint seed = haveSeed ? seedText.toUInt(&seedOk) : 0;
  if (!seedOk) {
    CliErr("--seed needs a whole number from 0 to 4294967295, not \"" + seedText + "\"");
    return 2;
  }

  // A key missing from the preset takes its reading default; no options file gives the defaults.
  const GeneratorTemplate value = ReadPreset(IniFile(presetPath));
  const GeneratorOptions options = haveOptions ? ReadGeneratorOptions(optionsPath) : GeneratorOptions();
  GeneratorRandom random = haveSeed ? GeneratorRandom(seed) : GeneratorRandom();
  PlaylistGenerator generator(random);
  generator.LoadCatalogue(db);
  QString error;
  // A log that cannot be opened is only reported; the playlist is still generated.
  if (!generator.OpenLogs(logPath, &error))
    CliErr(generator.Strings().cannotCreate + PlaylistGenerator::ArtistLogPath(logPath) + ": " + error);

  const GenerationResult result = generator.Generate(out, value, options);
  // The JSON is printed for a failed run too, so a script can read the deviation and entry count
  // beside status 1.
  QJsonObject json;
  json["result"] = result.ok ? "OK" : "error";
  json["deviation"] = result.deviation;
  json["entries"] = result.entries;
  CliOut(QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
  return result.ok ? 0 : 1;
}

}  // namespace

void RegisterGeneratorCommands(CliCommands& commands) {
  commands.push_back({"generate", kUsage,
                      "builds a playlist from a catalogue by a generator preset (count or time mode)", RunGenerate});
}
