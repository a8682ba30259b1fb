#pragma once
// The station (program) folder every relative path is taken from. Computed the same way by all
// four programs: VALMORA_STATION when set; else the folder of the executable when writable; else
// $XDG_DATA_HOME/Valmora (default ~/.local/share/Valmora), filled from the skeleton beside the
// executable on first use. A VALMORA_STATION folder that does not exist yet is filled the same
// way. Filling never overwrites a file that is already there. All folders end in "/".
#include <QString>

// The folder with a trailing "/". Any thread (computed once, then cached).
QString ProgramFolder();
// Names the station folder explicitly (valmora --station DIR, tests); overrides the rules above.
// An empty string clears the override, and the rules are asked again at the next call.
void SetProgramFolder(const QString& folder);
// The folder of the running executable with a trailing "/" (works without a QCoreApplication).
QString ExecutableFolder();

// The rules of ProgramFolder for an executable in `executableFolder`, reading VALMORA_STATION
// and XDG_DATA_HOME now and filling a new folder from the skeleton beside the executable (its
// own folder, or ../share/valmora/station). Not cached; ProgramFolder calls it once.
QString ResolveProgramFolder(const QString& executableFolder, bool executableFolderWritable);

// A path as the station's files name it: an absolute path as it is; a relative one, also one
// written with "\" on Windows, below ProgramFolder() (not the folder the program was started
// in). Empty stays empty.
QString StationFilePath(const QString& path);
