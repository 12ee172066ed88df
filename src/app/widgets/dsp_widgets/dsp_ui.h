#pragma once
// Building blocks shared by the configuration panels and their editors:
// cards, the coloured name block, label/value rows, toggle symbols, percent
// bars, sliders in model units, and the editor page with CONFIRM and CANCEL.

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QString>
#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_theme.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "widgets/page_scaffold.h"

class QHBoxLayout;
class QVBoxLayout;
class QScrollArea;
class QPushButton;

namespace DspUi {

QString qs(const std::string& text);
// A switch's state in the current language (ON/OFF).
inline QString onOff(bool on) { return qs(onOffText(on)); }
// Shortest decimal form that reads back to the same value, with at least one
// digit after the point: 474 -> "474.0", 177.5 -> "177.5".
QString formatMHz(double value);
// A bar's fill: the fraction limited to 0 ... 1 (0 when it is not a number).
double clampFraction(double fraction);

// A card: a white frame lifted by its border (the style sheet's "card").
QFrame* makeCard(QWidget* parent);
// A drop-down list of an editor card, readable at a glance.
QComboBox* makeChoice(QWidget* parent);

// One line of a panel's column, as data: a label/value row (text, toggle
// symbol or percent bar), a hint in place of the rows, or an empty line.
struct PanelRow {
  enum class Kind { text, toggle, bar, hint, gap };
  // Every member has its initializer: a row names only what it uses.
  Kind kind = Kind::text;
  QString name{};      // objects are named name + "Row", "Label", "Value"; a hint is named name
  QString label{};
  QString text{};      // text, bar and hint
  bool on = false;     // toggle
  double fraction = 0; // bar
  QString icon{};      // bar
  QColor colour{};     // toggle and bar
  int pixelSize = 14;  // text and hint
  bool selectable = false;

  static PanelRow textRow(const QString& name, const QString& label, const QString& text, int pixelSize = 14,
                          bool selectable = false);
  static PanelRow toggleRow(const QString& name, const QString& label, bool on, const QColor& colour);
  static PanelRow barRow(const QString& name, const QString& label, double fraction, const QString& text,
                         const QString& icon, const QColor& colour);
  static PanelRow hintLine(const QString& name, const QString& text);
  static PanelRow emptyLine();
};

// The column of label/value rows of a panel: label two fifths, value three fifths.
// Shown again with rows of the same names and kinds, it updates the widgets it
// has instead of making new ones.
class RowsColumn : public QWidget {
  Q_OBJECT
 public:
  explicit RowsColumn(QWidget* parent = nullptr);
  void setRows(const std::vector<PanelRow>& rows);
  // Label/value rows shown (hints and empty lines do not count).
  int rowCount() const;

 private:
  QWidget* makeLine(const PanelRow& row);
  static void showValues(QWidget* line, const PanelRow& row);

  QVBoxLayout* layout_;
  std::vector<PanelRow> shown_;
  std::vector<QWidget*> lines_;
};

// A horizontal bar filled to a fraction, showing a text and a symbol after it.
class PercentBar : public QWidget {
  Q_OBJECT
 public:
  explicit PercentBar(QWidget* parent = nullptr);
  void setBar(double fraction, const QString& text, const QString& iconName, const QColor& fill);
  double fraction() const { return fraction_; }
  QString text() const { return text_; }
  QSize sizeHint() const override { return {160, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_ = 0;
  QString text_;
  QString iconName_;
  QColor fill_;
};

// A slider in model units. With divisions it stops at min + k (max - min) / n;
// without (or with none possible) it is continuous. Moving it reports the
// position as a real number, as a user sees it.
class ValueSlider : public QSlider {
  Q_OBJECT
 public:
  explicit ValueSlider(QWidget* parent = nullptr);
  void configure(double min, double max, std::optional<std::int64_t> divisions, double value);
  double minimumValue() const { return min_; }
  double maximumValue() const { return max_; }
  double position() const;
  // Number of steps, 0 for a continuous slider.
  int divisions() const { return divisions_; }
  bool isContinuous() const { return divisions_ == 0; }
  // What a drag to `target` (model units) reports: the nearest stop.
  void dragTo(double target);
  void setTrackColour(const QColor& colour);
  QColor trackColour() const { return trackColour_; }

 Q_SIGNALS:
  void moved(double position);

 private:
  // A continuous slider moves in hundredths of a unit, so every whole number is a stop.
  int steps() const;
  double toPosition(int raw) const;
  int toRaw(double position) const;

  double min_ = 0;
  double max_ = 0;
  int divisions_ = 0;
  QColor trackColour_;
};

// A Material switch: a checkable button drawn as a track with a thumb.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {52, 32}; }
  // Sets the position without reporting a change.
  void setOn(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A panel of the settings list: a card that reports a tap.
class TappableCard : public QFrame {
  Q_OBJECT
 public:
  explicit TappableCard(QWidget* parent = nullptr);
  // White, or grey for a panel whose function is off.
  void setGreyed(bool greyed);

 Q_SIGNALS:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Shows the panel's name block (named so for assistive tools) and its rows;
  // what is already shown stays, only changed texts and values are set.
  void showPanel(const QString& name, const std::vector<PanelRow>& rows, const QString& subtitle = {});

 private:
  QFrame* block_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* subtitle_ = nullptr;
  RowsColumn* rows_ = nullptr;
};

// Steps of an attenuation slider: (max - min) / step, nothing when step is 0
// (the slider is then continuous).
std::optional<std::int64_t> stepDivisions(std::int64_t min, std::int64_t max, std::int64_t step);

// A full-screen editor page: title bar with a back arrow and a scrolling
// column of cards ending in the CONFIRM / CANCEL row. The back arrow and
// CANCEL close it with no result (the back arrow asks first when it was
// edited), CONFIRM with result(). Controls are built
// once; every change of the editor's state runs refresh(), which brings texts,
// values and visibility up to date.
class DspEditorPage : public PageScaffold, public LeaveGuard {
  Q_OBJECT
 public:
  explicit DspEditorPage(const QString& title, QWidget* parent = nullptr);

  void confirm();
  void cancel();

  // The back arrow asks before edits are dropped; CANCEL and Escape do not.
  bool holdsUnsavedWork() const override { return edited(); }
  void confirmLeave(std::function<void()> leave) override;

 protected:
  virtual std::any result() const = 0;
  // The editor's state differs from what it was opened with.
  virtual bool edited() const { return false; }
  // The question asked before edits are dropped.
  virtual QString discardQuestion() const;
  QVBoxLayout* column() const { return column_; }
  // A card in the column; `layoutOut` receives its inner layout.
  QFrame* addCard(const QString& objectName, QVBoxLayout** layoutOut);
  // A title line of a card (size 16).
  QLabel* addTitle(QVBoxLayout* card, const QString& objectName);
  // A line of a card: its text (size 16) on the left, a switch or other
  // control on the right.
  void addSwitchRow(QVBoxLayout* card, QLabel* text, QWidget* control);
  // A card holding a title and a drop-down list of `choices`.
  QComboBox* addChoiceCard(const QString& cardName, QLabel** text, const QString& textName, const QString& choiceName,
                           const std::vector<std::string>& choices);
  // A card holding a title and a slider; `onMove` gets every position.
  ValueSlider* addSliderCard(const QString& cardName, QLabel** text, const QString& textName,
                             const QString& sliderName, std::function<void(double)> onMove);
  // A card holding a text and a switch; `onToggle` gets every change.
  ToggleSwitch* addSwitchCard(const QString& cardName, QLabel** text, const QString& textName,
                              const QString& switchName, std::function<void(bool)> onToggle);
  // The row of the two large buttons; call it last: it also names each
  // control for assistive tools by the title above it.
  void addButtons();
  QScrollArea* scrollArea() const { return scroll_; }

 private:
  void nameControlsByTheirTitles();

  QScrollArea* scroll_;
  QVBoxLayout* column_;
};

// Opens the page `build` makes over the page that holds `from` and hands its
// result (or an empty std::any) to `onResult` when it closes. The page is
// built inside the navigator, so the style sheet styles it once.
void openPage(QWidget* from, const std::function<QWidget*(QWidget* parent)>& build,
              std::function<void(const std::any&)> onResult);

}  // namespace DspUi
