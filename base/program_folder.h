#pragma once

#include <QString>

namespace zv {

// The folder of the running launcher, always ending in "/": where zelvio.ini,
// error.log, "__temp__" and downloads are.
QString GetProgramFolder();

// Points the program folder elsewhere for the rest of the run (tests); an
// empty text goes back to the launcher's folder.
void SetProgramFolderForTesting(const QString& folder);

} // namespace zv
