#pragma once
// What the two NFC service screens share: the page with the side menu, their
// own NfcBloc for the page's lifetime, a scrollable body that embeds at most
// one WaitAlert chosen by the controller's state, and leaving the page.

#include "screen/nfc/bloc_nfc.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "route_arguments.h"
#include "widgets/nfc_widgets/result_alert.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include "widgets/page_scaffold.h"
#include "app_theme.h"

class Navigator;
class QVBoxLayout;

// The waiting notice a state shows in the page.
struct EmbeddedWait {
  QString title;
  QString message;
  QColor background;
  QColor text;
  QString image;  // "none": no picture and no cancel button
  bool operator==(const EmbeddedWait&) const = default;
};

class NfcServicePage : public PageScaffold, public NfcBlocProvider {
  Q_OBJECT
 public:
  ~NfcServicePage() override;

  NfcBloc* nfcBloc() const override { return bloc_.get(); }
  // The newest state the page received.
  const NfcState& nfcState() const { return state_; }
  // The embedded notice, if the state shows one.
  WaitAlert* waitAlert() const { return wait_; }
  // The open result dialog, if any.
  ResultAlert* resultAlert() const { return result_; }

 protected:
  NfcServicePage(const RouteArguments& arguments, NfcState initial, QWidget* parent);

  // Starts hearing the controller (each new state once) and sends `start`.
  // While the page says NFC is missing, a reader plugged in starts it again.
  void start(NfcEvent start);
  virtual void onNfcState(const NfcState& state) = 0;

  void showWait(const std::optional<EmbeddedWait>& wait);
  // A result dialog over the page, not yet shown; its buttons are the caller's.
  ResultAlert* openResult(const QString& title, const QString& text, const QString& iconName,
                          const QColor& background, int titleSize, int textSize);
  // Closes the controller and pops this page when it is the top one. The
  // navigator it was in (nullptr when none); `popped` tells whether it went.
  Navigator* leave(bool* popped = nullptr);

  const RouteArguments& arguments() const { return arguments_; }
  std::string argumentsText() const;

  RouteArguments arguments_;
  std::unique_ptr<NfcBloc> bloc_;
  NfcState state_;

 private:
  void closeBloc();
  // Starts again, when a reader arrives, what found none.
  void followReaders();

  int listener_ = 0;
  std::optional<NfcEvent> startEvent_;
  std::optional<NfcTagService::AvailabilityWatch> readersWatch_;
  QVBoxLayout* column_ = nullptr;
  QPointer<WaitAlert> wait_;
  std::optional<EmbeddedWait> shownWait_;
  QPointer<ResultAlert> result_;
};

