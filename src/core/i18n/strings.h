#pragma once
// The text catalogue: 182 keys in English, French and Italian. Screens read a
// text as t().password_wrong; t().hello(name) and t().version(release) build
// theirs; t()[key] finds a text by its key name.

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

enum class AppLocale { en, fr, it };

// "AppLocale.en" and so on.
std::string toString(AppLocale locale);
// "en", "fr", "it".
std::string_view languageCode(AppLocale locale);

struct Translations {
  AppLocale locale = AppLocale::en;
  std::string helloPrefix;    // hello(name) = helloPrefix + name
  std::string versionPrefix;  // version(release) = versionPrefix + release
#define ORV_TEXT_KEY(key) std::string key;
#include "i18n/strings_keys.def"
#undef ORV_TEXT_KEY

  std::string hello(std::string_view name) const { return helloPrefix + std::string(name); }
  std::string version(std::string_view release) const { return versionPrefix + std::string(release); }
  // The text of a plain key by its name; nothing for an unknown name or for
  // the two function keys.
  std::optional<std::string> operator[](std::string_view key) const;
};

// The translations of the current locale (English until a locale is chosen).
const Translations& t();
// The translations of one locale, built on first use; keys a locale does not
// translate answer the English text.
const Translations& translationsFor(AppLocale locale);
// Whether a locale has a text of its own for a key (a plain key, "hello" or
// "version") rather than answering the English one. English translates every
// key; an unknown key name is translated by no locale.
bool translatesKey(AppLocale locale, std::string_view key);

namespace LocaleSettings {
// The three locales in enumeration order.
inline constexpr std::array<AppLocale, 3> supportedLocales{AppLocale::en, AppLocale::fr, AppLocale::it};
// The locale a system language tag (fr-FR, en_GB, it) selects.
AppLocale localeForTag(std::string_view systemTag);
// Chooses from the operating system's locale tag, makes it current, returns it.
AppLocale useDeviceLocale(std::string_view systemTag);
AppLocale setLocale(AppLocale locale);
AppLocale currentLocale();
}  // namespace LocaleSettings

// A catalogue text with its {0}, {1} … replaced by `values`, in order.
std::string fill(std::string_view text, std::initializer_list<std::string> values);

// A switch's state in the current language.
inline const std::string& onOffText(bool on) { return on ? t().on : t().off; }
