#pragma once
// The desktop's shell: trash and file-type registration (freedesktop). UI thread.
#include <QString>

// Moves a file or folder to the freedesktop trash (any path length); false when it could not.
bool DeleteToRecycleBin(const QString& path);

// True unless `programPath` lies in a build tree (a folder at most four levels up holds
// "CMakeCache.txt"): a program run from its build, as every test does, never takes over the
// user's default applications. Both registrations below do nothing for such a program.
bool IsInstalledProgram(const QString& programPath);

// The player's registration of its media (".mp3", ".wav", ".wma", ".ogg") and playlist (".m3u")
// types: the desktop entries "valmora-player.desktop" running "player file %f" and
// "valmora-player-list.desktop" running "player list %f" in $XDG_DATA_HOME/applications, and
// the MIME defaults in $XDG_CONFIG_HOME/mimeapps.list (other lines of it kept). The program path
// is written as one quoted argument; no shell is involved. Errors are ignored.
void RegisterShellTypes(const QString& playerPath);

// The general one-extension registration (the catalogue uses it for ".dfs"): the MIME type
// "application/x-valmora-" + ext (package in $XDG_DATA_HOME/mime/packages), a desktop entry
// "valmora-" + ext + "file.desktop" running `programPath` with the file, and the MIME default.
// `ext` with or without its dot; only letters, digits, "_", "+" and "-". Errors are ignored.
void RegisterExtension(const QString& ext, const QString& programPath);

// "Start with the desktop session": the autostart entry "valmora.desktop" (name "Valmora") in
// $XDG_CONFIG_HOME/autostart running `programPath` with no arguments. Enabled means the entry
// exists and is not hidden.
QString AutostartEntryPath();
bool AutostartEnabled();
// Writes or removes the entry; false (with the reason) when that failed or the path cannot stand
// in an entry.
bool SetAutostart(bool on, const QString& programPath, QString* error = nullptr);
