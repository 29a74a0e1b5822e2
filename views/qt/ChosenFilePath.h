#pragma once

#include <QString>
#include <string>

// The path of the file that Qt's file dialog shows as `chosen`, by the bytes of its name. Qt
// decodes names as UTF-8 and shows a byte that is not (a Latin-1 name from an old share) as
// U+FFFD, which names no file; such a name is found again among the entries of its folder:
// the one entry that Qt shows by that name. Otherwise (none or several) the name as shown.
std::string ChosenFilePath(const QString& chosen);
