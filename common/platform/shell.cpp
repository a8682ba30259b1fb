#include "common/platform/shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the default below home.
QString XdgFolder(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  const QString folder = value.isEmpty() || QDir::isRelativePath(value) ? QDir::homePath() + "/" + fallback : value;
  return QDir::cleanPath(folder) + "/";
}

QString DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
QString ConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

// One argument of a desktop entry's Exec key: always quoted, with the characters the quoting
// rules reserve escaped, "%" doubled, then the backslashes escaped once more for the string
// value. Empty when the text cannot stand in a desktop entry at all (line breaks, controls).
QString ExecArgument(const QString& argument) {
  QString quoted;
  for (const QChar c : argument) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return QString();
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted.replace('\\', QLatin1String("\\\\"));
  return '"' + quoted + '"';
}

// Writes the file when its content differs; false when nothing changed or it failed.
bool WriteIfChanged(const QString& path, const QByteArray& content) {
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) return false;
  existing.close();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(content);
  return file.commit();
}

// Refreshes a desktop cache in the background; a missing tool is no error, only a slower lookup.
void RunTool(const QString& tool, const QStringList& args) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (!program.isEmpty()) QProcess::startDetached(program, args);
}

struct DesktopEntry {
  QString id;           // file name in applications/, e.g. "valmora-player.desktop"
  QString name;
  QString comment;
  QString exec;         // already quoted
  QStringList mimeTypes;
  bool noDisplay = false;
};

QByteArray DesktopEntryText(const DesktopEntry& e) {
  QString text = "[Desktop Entry]\n"
                 "Type=Application\n"
                 "Name=" + e.name + "\n"
                 "Comment=" + e.comment + "\n"
                 "Exec=" + e.exec + "\n"
                 "MimeType=" + e.mimeTypes.join(';') + ";\n"
                 "Terminal=false\n"
                 "Categories=AudioVideo;Audio;\n";
  if (e.noDisplay) text += "NoDisplay=true\n";
  return text.toUtf8();
}

// Makes `desktopId` the default application of each MIME type in mimeapps.list and adds it to
// the type's associations, keeping every other line of the file as it stands.
void SetDefaultApplications(const QStringList& mimeTypes, const QString& desktopId) {
  const QString path = ConfigHome() + "mimeapps.list";
  QFile file(path);
  QStringList lines;
  if (file.open(QIODevice::ReadOnly)) {
    lines = QString::fromUtf8(file.readAll()).split('\n');
    file.close();
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  }
  const auto setKey = [&](const QString& section, const QString& key, const auto& valueFor) {
    const QString header = "[" + section + "]";
    qsizetype start = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
      if (lines[i].trimmed() == header) {
        start = i;
        break;
      }
    if (start < 0) {
      lines.append(header);
      start = lines.size() - 1;
    }
    qsizetype insertAt = start + 1;
    for (qsizetype i = start + 1; i < lines.size() && !lines[i].trimmed().startsWith('['); ++i) {
      const qsizetype eq = lines[i].indexOf('=');
      if (eq < 0) continue;
      insertAt = i + 1;
      if (lines[i].left(eq).trimmed() == key) {
        lines[i] = key + "=" + valueFor(lines[i].mid(eq + 1).trimmed());
        return;
      }
    }
    lines.insert(insertAt, key + "=" + valueFor(QString()));
  };
  for (const QString& mime : mimeTypes) {
    setKey("Default Applications", mime, [&](const QString&) { return desktopId; });
    setKey("Added Associations", mime, [&](const QString& old) {
      QStringList ids = old.split(';', Qt::SkipEmptyParts);
      ids.removeAll(desktopId);
      ids.prepend(desktopId);
      return ids.join(';') + ";";
    });
  }
  WriteIfChanged(path, (lines.join('\n') + '\n').toUtf8());
}

void Install(const DesktopEntry& entry) {
  const QString applications = DataHome() + "applications";
  if (WriteIfChanged(applications + "/" + entry.id, DesktopEntryText(entry)))
    RunTool("update-desktop-database", {applications});
  SetDefaultApplications(entry.mimeTypes, entry.id);
}

}  // namespace

bool DeleteToRecycleBin(const QString& path) {
  if (path.isEmpty() || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())) return false;
  // Qt only makes the Trash folder itself; on a fresh account the data folder above it may be
  // missing, and Qt then falls back to a trash relative to the working folder.
  QDir().mkpath(DataHome());
  return QFile::moveToTrash(path);
}

bool IsInstalledProgram(const QString& programPath) {
  if (programPath.isEmpty()) return false;
  QDir folder = QFileInfo(programPath).absoluteDir();
  for (int level = 0; level < 5; ++level) {
    if (QFileInfo::exists(folder.filePath(QStringLiteral("CMakeCache.txt")))) return false;
    if (!folder.cdUp()) break;
  }
  return true;
}

void RegisterShellTypes(const QString& playerPath) {
  if (!IsInstalledProgram(playerPath)) return;
  const QString program = ExecArgument(QFileInfo(playerPath).absoluteFilePath());
  if (playerPath.isEmpty() || program.isEmpty()) return;
  Install({"valmora-player.desktop", "Valmora", "Media File", program + " file %f",
           {"audio/mpeg", "audio/x-wav", "audio/x-ms-wma", "audio/ogg", "audio/x-vorbis+ogg"}, false});
  Install({"valmora-player-list.desktop", "Valmora", "Playlist File", program + " list %f",
           {"audio/x-mpegurl", "audio/mpegurl"}, true});
}

void RegisterExtension(const QString& ext, const QString& programPath) {
  if (!IsInstalledProgram(programPath)) return;
  QString name = ext.startsWith('.') ? ext.mid(1) : ext;
  name = name.toLower();
  // The extension becomes part of file names and of the MIME type: plain characters only.
  static const QRegularExpression plain(QStringLiteral("^[a-z0-9_+-]{1,32}$"));
  const QString program = ExecArgument(QFileInfo(programPath).absoluteFilePath());
  if (!plain.match(name).hasMatch() || programPath.isEmpty() || program.isEmpty()) return;

  const QString mime = "application/x-valmora-" + name;
  const QString mimeFolder = DataHome() + "mime";
  const QByteArray package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" + mime.toUtf8() + "\">\n"
      "    <comment>" + name.toUtf8() + " file</comment>\n"
      "    <glob pattern=\"*." + name.toUtf8() + "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  if (WriteIfChanged(mimeFolder + "/packages/valmora-" + name + ".xml", package))
    RunTool("update-mime-database", {mimeFolder});
  Install({"valmora-" + name + "file.desktop", QFileInfo(programPath).fileName(), name + " file",
           program + " %f", {mime}, true});
}

QString AutostartEntryPath() { return ConfigHome() + "autostart/valmora.desktop"; }

bool AutostartEnabled() {
  QFile entry(AutostartEntryPath());
  if (!entry.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = entry.read(64 * 1024);
  return !text.contains("\nHidden=true");
}

bool SetAutostart(bool on, const QString& programPath, QString* error) {
  const QString path = AutostartEntryPath();
  if (!on) {
    if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
    if (error) *error = QStringLiteral("cannot remove ") + path;
    return false;
  }
  const QString program = ExecArgument(QFileInfo(programPath).absoluteFilePath());
  if (programPath.isEmpty() || program.isEmpty()) {
    if (error) *error = QStringLiteral("the program path cannot be written in an autostart entry");
    return false;
  }
  const QByteArray text = "[Desktop Entry]\nType=Application\nName=Valmora\nExec=" + program.toUtf8() +
                          "\nX-GNOME-Autostart-enabled=true\n";
  QFile existing(path);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return true;
  existing.close();
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    if (error) *error = QStringLiteral("cannot write ") + path;
    return false;
  }
  return true;
}
