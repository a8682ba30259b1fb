// valmora commands of the shared utilities: playlist totals and settings values.
#include <QFileInfo>

#include "cli/command.h"
#include "common/settings/ini_file.h"
#include "common/util/atomic_file.h"
#include "common/util/m3u.h"
#include "common/util/utilities.h"

namespace {

int M3uSeconds(const QStringList& args) {
  if (args.size() != 1) {
    CliErr("usage: valmora m3u-seconds FILE");
    return 2;
  }
  const QString& path = args.first();
  if (!QFileInfo(path).isFile()) {
    ListSeconds(path);  // reports the missing playlist with its own message
    return 1;
  }
  // ListSeconds gives 0 for a file it cannot read; a script must not take that for an empty list.
  QByteArray bytes;
  if (!ReadWholeFile(path, bytes)) {
    CliErr("cannot read " + path);
    return 1;
  }
  CliOut(QString::number(M3uTotalSeconds(bytes)));
  return 0;
}

int Ini(const QStringList& arguments) {
  QStringList args = arguments;
  bool hasDefault = false;
  const QString def = TakeOption(args, "--default", &hasDefault);
  if (args.size() != 4 || args.first() != "get") {
    CliErr("usage: valmora ini get FILE SECTION KEY [--default TEXT]");
    return 2;
  }
  const IniFile ini(args.at(1));
  if (!ini.HasKey(args.at(2), args.at(3))) {
    if (hasDefault) {
      CliOut(def);
      return 0;
    }
    CliErr("no key \"" + args.at(3) + "\" in section [" + args.at(2) + "] of " + args.at(1));
    return 1;
  }
  CliOut(ini.ReadString(args.at(2), args.at(3)));
  return 0;
}

}  // namespace

void RegisterUtilCommands(CliCommands& commands) {
  commands.push_back({"m3u-seconds", "m3u-seconds FILE",
                      "total of the #EXTINF seconds of an M3U playlist", M3uSeconds});
  commands.push_back({"ini", "ini get FILE SECTION KEY [--default TEXT]",
                      "a value of a settings file (or the default)", Ini});
}
