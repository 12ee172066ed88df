#pragma once
// A program's output for tests that check what a file says: a PDF's text
// through pdftotext, or a command's standard output, error and status.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>

inline QString runProgram(const QString& program, const QStringList& arguments, int* status = nullptr,
                          QString* errors = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return "<" + program + " did not finish>";
  if (status) *status = process.exitCode();
  if (errors) *errors = QString::fromLocal8Bit(process.readAllStandardError());
  return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString pdfText(const std::filesystem::path& pdf) {
  return runProgram("pdftotext", {"-layout", QString::fromStdString(pdf.string()), "-"});
}
