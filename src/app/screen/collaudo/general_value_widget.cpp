/*
 * Shows one setting and edits it in place, working on the screen's row and parameters by
 * reference. Enter in the field runs submit, which passes the text to submitEntry, refreshes the
 * label and emits valueSubmitted if the value changed. The buttons call the action supplied by the
 * screen and pass this widget along. The field and the buttons exist only where the row allows
 * them, so their accessors can return null.
 */
#include "screen/collaudo/general_value_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "qt_text.h"
#include "utils/debug_console.h"

namespace {
constexpr char kTag[] = "general_value_widget";

// Letters typed into the barcode come out upper case, as on the factory's keyboards.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Accepts any text but rewrites it first. QLineEdit takes the altered string back, so typing
  // "ab12" shows "AB12".
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};
}  // namespace

GeneralValueWidget::GeneralValueWidget(GeneralValue& row, GeneralParams& params, Action selectAction, QWidget* parent)
    : QFrame(parent), _row(row), _generalParams(params), action_(std::move(selectAction)) {
  setObjectName("generalValue_" + q(row.header));
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 8, 0);
  layout->setSpacing(12);
  layout->addWidget(makeHeader());

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->setContentsMargins(0, 6, 0, 6);
  column->addWidget(new QLabel("Valore da inviare (max " + QString::number(row.maxval) + "):", this));
  value_ = new QLabel(this);
  value_->setObjectName("rowValue");
  column->addWidget(value_);
  if (row.modifiable) column->addLayout(makeEntryLine());
  // The row's note, then what became of its last command.
  message_ = new QLabel(q(row.message), this);
  message_->setObjectName("rowMessage");
  message_->setWordWrap(true);
  column->addWidget(message_);
  column->addLayout(makeButtons());
  layout->addLayout(column, 1);
  // Comes last because value_ is still empty, and a GBL_PSW row takes its value from the
  // parameters here.
  refresh();
}

QLabel* GeneralValueWidget::makeHeader() {
  auto* header = new QLabel(q(_row.header), this);
  header->setObjectName("rowHeader");
  header->setFixedWidth(140);
  header->setMinimumHeight(60);
  header->setAlignment(Qt::AlignCenter);
  header->setWordWrap(true);
  QFont bold = header->font();
  bold.setPixelSize(18);
  bold.setBold(true);
  header->setFont(bold);
  header->setProperty("valueHeader", true);
  return header;
}

QHBoxLayout* GeneralValueWidget::makeEntryLine() {
  auto* entryLine = new QHBoxLayout;
  entryLine->addWidget(new QLabel("New value: ", this));
  entry_ = new QLineEdit(this);
  entry_->setObjectName("rowEntry");
  if (_row.type == valueType::typeSTRING) {
    entry_->setValidator(new UpperCaseValidator(entry_));
  } else {
    // Lets digits through but does not check the row's maximum. An empty field matches too, so
    // Enter on it still reaches submit.
    entry_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), entry_));
    entry_->setInputMethodHints(Qt::ImhDigitsOnly);
  }
  // A password being typed is not shown either (nor copied out of the field).
  if (_row.secret()) entry_->setEchoMode(QLineEdit::Password);
  connect(entry_, &QLineEdit::returnPressed, this, &GeneralValueWidget::submit);
  entryLine->addWidget(entry_);
  return entryLine;
}

QHBoxLayout* GeneralValueWidget::makeButtons() {
  auto* buttons = new QHBoxLayout;
  if (_row.modifiable) {
    send_ = new QPushButton("Send to device", this);
    send_->setObjectName("sendButton");
    // Sending and getting share one slot that does not say which button was pressed; the receiver
    // of the action has only the row to decide by.
    connect(send_, &QPushButton::clicked, this, &GeneralValueWidget::_selectAction);
    buttons->addWidget(send_);
  }
  if (_row.readable) {
    get_ = new QPushButton("Get From device", this);
    get_->setObjectName("getButton");
    connect(get_, &QPushButton::clicked, this, &GeneralValueWidget::_selectAction);
    buttons->addWidget(get_);
  }
  buttons->addStretch();
  return buttons;
}

void GeneralValueWidget::refresh() {
  // The parameters overwrite the row's value on each refresh. After globalPsw changes this row
  // must be refreshed, or its label keeps the old text.
  if (_row.header == "GBL_PSW") _row.value = _generalParams.globalPsw;
  value_->setText(q(_row.valueText()));
}

void GeneralValueWidget::setMessage(const QString& message) {
  _row.message = message.toStdString();
  message_->setText(message);
}

void GeneralValueWidget::submit() {
  // Rows that cannot be modified have no field, and submit is public.
  if (!entry_) return;
  const bool changed = submitEntry(_row, entry_->text().toStdString(), _generalParams);
  // Emptied whether or not the entry was taken, so a refused one has to be typed again.
  entry_->clear();
  if (!changed) return;
  logInfo(_row.header + " <- " + _row.valueText(), kTag);
  refresh();
  Q_EMIT valueSubmitted();
}

void GeneralValueWidget::_selectAction() {
  if (action_) action_(*this);
}
