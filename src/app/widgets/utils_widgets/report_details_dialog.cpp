/*
 * Lets the user edit the details of a report and keeps the installer's name in an INI file. The
 * constructor fills the fields from the given details, taking the stored name when the installer
 * is empty, and details reads them back after the dialog is accepted. Storing is a separate step:
 * OK does not call rememberInstaller, so the caller has to.
 */
#include "widgets/utils_widgets/report_details_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>

#include "i18n/strings.h"
#include "qt_text.h"

namespace {

QString storePath() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/report.ini"; }

}  // namespace

ReportDetailsDialog::ReportDetailsDialog(const ReportDetails& shown, QWidget* parent)
    : QDialog(parent),
      site_(new QLineEdit(this)),
      customer_(new QLineEdit(this)),
      installer_(new QLineEdit(this)),
      notes_(new QPlainTextEdit(this)) {
  setObjectName("reportDetailsDialog");
  setWindowTitle(q(t().report_details));
  site_->setObjectName("reportSite");
  customer_->setObjectName("reportCustomer");
  installer_->setObjectName("reportInstaller");
  notes_->setObjectName("reportNotes");
  // Tab moves on to the next field instead of putting a tab character into the notes.
  notes_->setTabChangesFocus(true);
  notes_->setMinimumHeight(90);

  site_->setText(q(shown.site));
  customer_->setText(q(shown.customer));
  installer_->setText(q(shown.installer.empty() ? rememberedInstaller() : shown.installer));
  notes_->setPlainText(q(shown.notes));

  auto* form = new QFormLayout(this);
  form->addRow(q(t().report_site), site_);
  form->addRow(q(t().report_customer), customer_);
  form->addRow(q(t().report_installer), installer_);
  form->addRow(q(t().report_notes), notes_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(q(t().cancel), QDialogButtonBox::RejectRole)->setObjectName("reportCancel");
  QPushButton* ok = buttons->addButton(q(t().ok), QDialogButtonBox::AcceptRole);
  ok->setObjectName("reportOk");
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  setMinimumWidth(420);
}

// Blanks at both ends are dropped, but line breaks inside the notes stay. The values are given by
// position and must follow the order of the fields in ReportDetails.
ReportDetails ReportDetailsDialog::details() const {
  return {site_->text().trimmed().toStdString(), customer_->text().trimmed().toStdString(),
          installer_->text().trimmed().toStdString(), notes_->toPlainText().trimmed().toStdString()};
}

void ReportDetailsDialog::rememberInstaller(const std::string& installer) {
  QSettings settings(storePath(), QSettings::IniFormat);
  // An empty name is stored as well and replaces the earlier one. The settings are written out at
  // the latest when the object is destroyed.
  settings.setValue("installer", q(installer));
  // A customer's details are never kept on disk (earlier versions kept them).
  for (const char* key : {"site", "customer", "notes"}) settings.remove(key);
}

// Gives an empty string when there is no file or no name in it yet.
std::string ReportDetailsDialog::rememberedInstaller() {
  const QSettings settings(storePath(), QSettings::IniFormat);
  return settings.value("installer").toString().toStdString();
}
