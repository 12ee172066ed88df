/*
 * Builds a dialog with a message, the address in a read-only field, and buttons to copy it or
 * close. showAddress returns while the dialog is still open; the dialog deletes itself once
 * closed, and its finished signal passes the parent to Navigator::takeKeys.
 */
#include "widgets/utils_widgets/address_dialog.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "i18n/strings.h"
#include "navigator.h"
#include "qt_text.h"

void showAddress(QWidget* parent, const QString& message, const QString& address) {
  auto* dialog = new QDialog(parent);
  dialog->setObjectName("addressDialog");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(q(t().info));
  auto* column = new QVBoxLayout(dialog);
  auto* text = new QLabel(message, dialog);
  text->setObjectName("addressText");
  text->setWordWrap(true);
  column->addWidget(text);
  auto* field = new QLineEdit(address, dialog);
  field->setObjectName("addressField");
  field->setReadOnly(true);
  field->setMinimumWidth(360);
  column->addWidget(field);
  auto* buttons = new QDialogButtonBox(dialog);
  // ActionRole triggers neither accepted nor rejected, so the dialog stays open after copying.
  QPushButton* copy = buttons->addButton(q(t().copy), QDialogButtonBox::ActionRole);
  copy->setObjectName("addressCopy");
  QPushButton* close = buttons->addButton(q(t().close), QDialogButtonBox::RejectRole);
  close->setObjectName("addressClose");
  close->setDefault(true);
  // The address is captured by value because the click comes after showAddress has returned.
  QObject::connect(copy, &QPushButton::clicked, dialog, [copy, address] {
    QGuiApplication::clipboard()->setText(address);
    copy->setText(q(t().copied));
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(dialog, &QDialog::finished, parent, [parent] { Navigator::takeKeys(parent); });
  column->addWidget(buttons);
  // A read-only field can still be selected, so the address is ready for the copy shortcut.
  field->selectAll();
  dialog->open();
}
