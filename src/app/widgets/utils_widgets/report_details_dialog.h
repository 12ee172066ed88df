#pragma once
// Asks for what the installation report says about the installation: site,
// customer, installer and notes. Only the installer's name is remembered
// between runs: the next customer's report never carries this one's details.

#include <QDialog>

#include "report/installation_report.h"

class QLineEdit;
class QPlainTextEdit;

class ReportDetailsDialog : public QDialog {
  Q_OBJECT
 public:
  // Shows `shown`; an empty installer is the one remembered.
  explicit ReportDetailsDialog(const ReportDetails& shown = {}, QWidget* parent = nullptr);

  ReportDetails details() const;
  QLineEdit* siteField() const { return site_; }
  QLineEdit* customerField() const { return customer_; }
  QLineEdit* installerField() const { return installer_; }
  QPlainTextEdit* notesField() const { return notes_; }

  static void rememberInstaller(const std::string& installer);
  static std::string rememberedInstaller();

 private:
  QLineEdit* site_;
  QLineEdit* customer_;
  QLineEdit* installer_;
  QPlainTextEdit* notes_;
};
