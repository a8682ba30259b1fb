#pragma once
// The station (program) folder every relative path is taken from. Computed the same way by all
// four programs: VALMORA_STATION when set; else the folder of the executable when writable; else
// $XDG_DATA_HOME/Valmora, filled from the skeleton beside the executable on first use.
#include <QString>

// The folder with a trailing "/". UI thread (computed once, then cached).
QString ProgramFolder();
// Names the station folder explicitly (valmora --station DIR, tests); overrides the rules above.
void SetProgramFolder(const QString& folder);
// The folder of the running executable with a trailing "/".
QString ExecutableFolder();
