#pragma once

#include <QString>

namespace zv {

// The folder of the running launcher, always ending in "/": where zelvio.ini
// and the imaging module are.
QString GetProgramFolder();

// Whether the program may change its own folder: a per-user install, not a
// package's. A folder below /usr belongs to the package manager even for
// root, and any other must be writable.
bool IsProgramFolderWritable(const QString& folder);
// The same for the running program.
bool ProgramFolderWritable();

// Where error.log goes, ending in "/": the program folder, or when that is
// read-only the user's XDG state folder ($XDG_STATE_HOME/zelvio/).
QString GetLogFolder();
// Where "__temp__" and downloads go, ending in "/": the program folder, or
// when that is read-only the user's XDG cache folder ($XDG_CACHE_HOME/zelvio/).
// Made when missing.
QString GetWorkFolder();

// Points the program folder elsewhere for the rest of the run (tests); an
// empty text goes back to the launcher's folder.
void SetProgramFolderForTesting(const QString& folder);

} // namespace zv
