// Motion action script files (".mas"): plain text, one script line per line.
//
// Reading: a line ends at CR, LF or CRLF. The bytes are taken as UTF-8 when the
// whole file is valid UTF-8 (an initial byte order mark is skipped); otherwise
// as Latin-1, so files written by an 8-bit editor still load, accents intact.
// Writing: UTF-8, every line followed by CRLF, the last one too.
#pragma once
#include <QString>
#include <optional>
#include <string>
#include <vector>

// The file's lines (UTF-8), or nothing when it cannot be read as a whole.
std::optional<std::vector<std::string>> readScriptFile(const QString& path);

// Replaces the file atomically: on failure the old file (if any) is left as
// it was and false is returned.
bool writeScriptFile(const QString& path, const std::vector<std::string>& lines);

// The dialogs' filter for script files.
QString scriptFileFilter();
