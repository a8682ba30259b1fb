#pragma once
// One player per station folder: the single-instance lock's name carries the station folder, so
// players of two stations on one machine (two channels) run side by side, and whoever looks for
// "the running player" of a station finds the one holding that station's lock. UI thread.
#include <QString>
#include <cstdint>

#include "common/ipc/message_bus.h"

namespace ipc {

// The name every player lock starts with.
inline constexpr const char* kPlayerInstanceLockBase = "valmora_unique_mutex_00010219";

// The player's single-instance lock for `stationFolder`: the base name and a digest of the
// folder's absolute path (links resolved), the same however the folder is written.
QString PlayerInstanceLockName(const QString& stationFolder);

// The process id that the holder of lock `name` wrote into it (InstanceLock does), 0 when the
// lock file is missing or holds none. Says nothing about whether that process still holds it.
int64_t InstanceLockHolder(const QString& name);

// The main window of the player running for `stationFolder` (class TForm1, held by the
// process that holds the station's lock), or 0.
WindowHandle FindStationPlayer(const MessageBus& bus, const QString& stationFolder);

}  // namespace ipc
