#pragma once
// Asks for what the installation report says about the installation: site,
// customer, installer and notes. What was typed last comes back the next time.

#include <QDialog>

#include "report/installation_report.h"

class QLineEdit;
class QPlainTextEdit;

class ReportDetailsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ReportDetailsDialog(QWidget* parent = nullptr);

  ReportDetails details() const;
  QLineEdit* siteField() const { return site_; }
  QLineEdit* customerField() const { return customer_; }
  QLineEdit* installerField() const { return installer_; }
  QPlainTextEdit* notesField() const { return notes_; }

  // Keeps the details for the next report.
  static void remember(const ReportDetails& details);
  static ReportDetails remembered();

 private:
  QLineEdit* site_;
  QLineEdit* customer_;
  QLineEdit* installer_;
  QPlainTextEdit* notes_;
};
