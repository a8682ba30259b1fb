#pragma once
// The desktop's shell: trash and file-type registration (freedesktop).
#include <QString>

// Moves a file or folder to the freedesktop trash; false when it could not.
bool DeleteToRecycleBin(const QString& path);

// The player's registration of its media (".mp3", ".wav", ".wma", ".ogg") and playlist (".m3u")
// types: a desktop entry "valmora-player.desktop" running "player file %f" / "player list %f"
// and the MIME defaults, in the user's data folder. Errors are ignored.
void RegisterShellTypes(const QString& playerPath);

// The general one-extension registration (the catalogue uses it for ".dfs"): a desktop entry for
// `programPath` opening files of that extension, with a MIME type of its own. Errors are ignored.
void RegisterExtension(const QString& ext, const QString& programPath);
