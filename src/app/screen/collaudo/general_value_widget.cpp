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

  auto* header = new QLabel(q(row.header), this);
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
  layout->addWidget(header);

  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  column->setContentsMargins(0, 6, 0, 6);
  column->addWidget(new QLabel("Valore da inviare (max " + QString::number(row.maxval) + "):", this));
  value_ = new QLabel(this);
  value_->setObjectName("rowValue");
  column->addWidget(value_);
  if (row.modifiable) {
    auto* entryLine = new QHBoxLayout;
    entryLine->addWidget(new QLabel("New value: ", this));
    entry_ = new QLineEdit(this);
    entry_->setObjectName("rowEntry");
    if (row.type == valueType::typeSTRING) {
      entry_->setValidator(new UpperCaseValidator(entry_));
    } else {
      entry_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), entry_));
      entry_->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    connect(entry_, &QLineEdit::returnPressed, this, &GeneralValueWidget::submit);
    entryLine->addWidget(entry_);
    column->addLayout(entryLine);
  } else {
    message_ = new QLabel(q(row.message), this);
    message_->setObjectName("rowMessage");
    message_->setWordWrap(true);
    column->addWidget(message_);
  }
  auto* buttons = new QHBoxLayout;
  if (row.modifiable) {
    send_ = new QPushButton("Send to device", this);
    send_->setObjectName("sendButton");
    connect(send_, &QPushButton::clicked, this, &GeneralValueWidget::_selectAction);
    buttons->addWidget(send_);
  }
  if (row.readable) {
    get_ = new QPushButton("Get From device", this);
    get_->setObjectName("getButton");
    connect(get_, &QPushButton::clicked, this, &GeneralValueWidget::_selectAction);
    buttons->addWidget(get_);
  }
  buttons->addStretch();
  column->addLayout(buttons);
  layout->addLayout(column, 1);
  refresh();
}

void GeneralValueWidget::refresh() {
  if (_row.header == "GBL_PSW") _row.value = _generalParams.globalPsw;
  value_->setText(q(_row.valueText()));
}

void GeneralValueWidget::setMessage(const QString& message) {
  _row.message = message.toStdString();
  if (message_) message_->setText(message);
}

void GeneralValueWidget::submit() {
  if (!entry_) return;
  const bool changed = submitEntry(_row, entry_->text().toStdString(), _generalParams);
  entry_->clear();
  if (!changed) return;
  logInfo(_row.header + " <- " + (_row.secret() ? std::string("***") : _row.valueText()), kTag);
  refresh();
  Q_EMIT valueSubmitted();
}

void GeneralValueWidget::_selectAction() {
  if (action_) action_(*this);
}
