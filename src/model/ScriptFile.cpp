/*
 * Loads script files as UTF-8 lines with a Latin-1 fallback, and saves them with CRLF endings
 * through QSaveFile, so a failed write leaves the old file in place.
 */
#include "model/ScriptFile.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "engine/ScriptText.h"

std::optional<std::vector<std::string>> readScriptFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;

  // Stateless, so a sequence cut off at the end of the file counts as invalid.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8.decode(bytes);
  // One invalid sequence anywhere makes the whole file be taken as Latin-1. Re-encoding to UTF-8
  // hands splitLines the same encoding either way.
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  const QByteArray normalised = text.toUtf8();
  return script::splitLines(std::string_view(normalised.constData(), static_cast<size_t>(normalised.size())));
}

bool writeScriptFile(const QString& path, const std::vector<std::string>& lines) {
  QByteArray bytes;
  for (const std::string& line : lines) {
    bytes.append(line.data(), static_cast<qsizetype>(line.size()));
    bytes.append("\r\n", 2);
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A short write cancels, discarding the temporary file rather than committing part of it.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString scriptFileFilter() { return QStringLiteral("Motion Action Scripts (.mas) (*.mas)"); }
