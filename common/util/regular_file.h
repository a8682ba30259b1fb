#pragma once
// Opening files that must be regular files (audio, tags, lengths). A FIFO would block the open
// or the first read for ever and a device (a link to /dev/zero) would be read without end, so
// anything but a regular file, after following links, is refused before it is opened.
#include <QString>

// What a path names, after following links.
enum class FileKind { Missing, Regular, Folder, Fifo, CharDevice, BlockDevice, Socket, DanglingLink, Other };

// Any thread; one stat (and one lstat when nothing is there).
FileKind KindOfFile(const QString& path);

// "a folder", "a FIFO", "a character device", ... for messages; "" for a regular file.
QString FileKindText(FileKind kind);

// A descriptor open for reading (blocking reads, close-on-exec) when `path` names a regular
// file, else -1 with errno set (ENOENT when nothing is there, EISDIR for a folder, EINVAL for
// any other kind). The open itself never blocks, and the kind is checked again on the open
// file, so a FIFO put in place between the check and the open is refused too. Any thread.
int OpenRegularFile(const QString& path);
