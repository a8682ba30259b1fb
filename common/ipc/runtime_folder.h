#pragma once
// The per-user runtime folder of the message layer: $XDG_RUNTIME_DIR/valmora, or, without that
// variable, <temp>/valmora-<uid>, and when that one is refused (another user made it first)
// <cache>/valmora/runtime-<host>-<uid>. It holds the window sockets, the window descriptions and
// the single-instance locks. Created with mode 0700; an existing folder is used only when it is
// a real folder (not a link) owned by this user, and its mode is narrowed to 0700. Any thread.
#include <QString>

namespace ipc {

// The folder with a trailing "/", created when missing; empty (and `error` set) when it cannot be
// created or belongs to someone else.
QString RuntimeFolder(QString* error = nullptr);

// A short tag of the runtime folder (8 hex digits), part of the shared-memory names so that two
// runtime folders of one user (a test's own, the session's) never share a block.
QString RuntimeTag();

}  // namespace ipc
