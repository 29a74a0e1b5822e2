// Texts and file names into Qt and back, unchanged: valid UTF-8 is decoded as such, and each
// byte that is no part of it (a Latin-1 file name from an old share) is carried as a lone
// surrogate and turned back into that byte. Qt's own local 8-bit names (QFile::decodeName)
// are UTF-8 and replace such bytes, so that the file could no longer be opened by its name.
#pragma once

#include <QString>
#include <string>

QString ToQString(const std::string& text);
std::string FromQString(const QString& text);
