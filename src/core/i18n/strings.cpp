#include "i18n/strings.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace {

// One locale's data file: a text per key, or nothing where the locale leaves
// the key to English. Generated from the same key list as Translations, so a
// data file naming a key that is not in the catalogue does not compile.
struct LocaleTexts {
  std::optional<std::string> helloPrefix{};
  std::optional<std::string> versionPrefix{};
#define ORV_TEXT_KEY(key) std::optional<std::string> key{};
#include "i18n/strings_keys.def"
#undef ORV_TEXT_KEY
};

const LocaleTexts& localeTexts(AppLocale locale) {
  switch (locale) {
    case AppLocale::fr: {
      static const LocaleTexts french{
#include "i18n/strings_fr.inc"
      };
      return french;
    }
    case AppLocale::it: {
      static const LocaleTexts italian{
#include "i18n/strings_it.inc"
      };
      return italian;
    }
    case AppLocale::en:
      break;
  }
  static const LocaleTexts english{
#include "i18n/strings_en.inc"
  };
  return english;
}

// The plain keys by name, for lookups by key name.
struct KeyEntry {
  std::string_view name;
  std::string Translations::*text;
  std::optional<std::string> LocaleTexts::*own;
};

constexpr KeyEntry kKeys[] = {
#define ORV_TEXT_KEY(key) {#key, &Translations::key, &LocaleTexts::key},
#include "i18n/strings_keys.def"
#undef ORV_TEXT_KEY
};

const KeyEntry* findKey(std::string_view name) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

Translations buildTranslations(AppLocale locale) {
  const LocaleTexts& own = localeTexts(locale);
  const LocaleTexts& english = localeTexts(AppLocale::en);
  const auto pick = [&](std::optional<std::string> LocaleTexts::*member) {
    // English carries every key; value() rather than a silent empty text if
    // its data file ever misses one.
    return (own.*member).has_value() ? *(own.*member) : (english.*member).value();
  };
  Translations result;
  result.locale = locale;
  result.helloPrefix = pick(&LocaleTexts::helloPrefix);
  result.versionPrefix = pick(&LocaleTexts::versionPrefix);
  for (const KeyEntry& entry : kKeys) result.*entry.text = pick(entry.own);
  return result;
}

AppLocale currentAppLocale = AppLocale::en;

}  // namespace

std::string toString(AppLocale locale) {
  switch (locale) {
    case AppLocale::en: return "AppLocale.en";
    case AppLocale::fr: return "AppLocale.fr";
    case AppLocale::it: return "AppLocale.it";
  }
  return "AppLocale.en";
}

std::string_view languageCode(AppLocale locale) {
  switch (locale) {
    case AppLocale::en: return "en";
    case AppLocale::fr: return "fr";
    case AppLocale::it: return "it";
  }
  return "en";
}

std::optional<std::string> Translations::operator[](std::string_view key) const {
  const KeyEntry* entry = findKey(key);
  if (entry == nullptr) return std::nullopt;
  return this->*entry->text;
}

const Translations& translationsFor(AppLocale locale) {
  switch (locale) {
    case AppLocale::fr: {
      static const Translations french = buildTranslations(AppLocale::fr);
      return french;
    }
    case AppLocale::it: {
      static const Translations italian = buildTranslations(AppLocale::it);
      return italian;
    }
    case AppLocale::en:
      break;
  }
  static const Translations english = buildTranslations(AppLocale::en);
  return english;
}

const Translations& t() { return translationsFor(currentAppLocale); }

bool translatesKey(AppLocale locale, std::string_view key) {
  const LocaleTexts& own = localeTexts(locale);
  if (key == "hello") return own.helloPrefix.has_value();
  if (key == "version") return own.versionPrefix.has_value();
  const KeyEntry* entry = findKey(key);
  return entry != nullptr && (own.*entry->own).has_value();
}

namespace LocaleSettings {

namespace {

struct LocaleTagParts {
  std::string_view language;  // may be empty
  std::string_view region;    // may be empty
};

// A system locale tag as language[-Script][-REGION] (or with "_", or the
// region right after the language); nothing for another shape ("C",
// "fr_FR.UTF-8"). Read by hand: a regular expression would set up the C++
// locale at start-up, which nothing else in the window needs.
std::optional<LocaleTagParts> splitLocaleTag(std::string_view tag) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto separator = [](char c) { return c == '_' || c == '-'; };

  std::size_t end = 0;
  while (end < tag.size() && lower(tag[end])) ++end;
  if (end == 1 || end > 8) return std::nullopt;
  LocaleTagParts parts{tag.substr(0, end), {}};
  std::string_view rest = tag.substr(end);
  if (rest.size() >= 5 && separator(rest[0]) &&
      std::all_of(rest.begin() + 1, rest.begin() + 5, [&](char c) { return lower(c) || upper(c); })) {
    rest.remove_prefix(5);  // the script, which no choice here depends on
  }
  if (rest.empty()) return parts;
  if (separator(rest.front())) rest.remove_prefix(1);
  const bool letters = rest.size() == 2 && upper(rest[0]) && upper(rest[1]);
  const bool digits = rest.size() == 3 && std::all_of(rest.begin(), rest.end(), digit);
  if (!letters && !digits) return std::nullopt;
  parts.region = rest;
  return parts;
}

}  // namespace

AppLocale localeForTag(std::string_view systemTag) {
  const std::optional<LocaleTagParts> parts = splitLocaleTag(systemTag);
  if (!parts) return AppLocale::en;

  std::string dashed(systemTag);
  for (char& c : dashed) {
    if (c == '_') c = '-';
  }
  for (AppLocale locale : supportedLocales) {
    if (languageCode(locale) == dashed) return locale;
  }
  if (!parts->language.empty()) {
    for (AppLocale locale : supportedLocales) {
      if (languageCode(locale).starts_with(parts->language)) return locale;
    }
  }
  if (!parts->region.empty()) {
    for (AppLocale locale : supportedLocales) {
      if (languageCode(locale).find(parts->region) != std::string_view::npos) return locale;
    }
  }
  return AppLocale::en;
}

AppLocale useDeviceLocale(std::string_view systemTag) { return setLocale(localeForTag(systemTag)); }

AppLocale setLocale(AppLocale locale) {
  currentAppLocale = locale;
  return locale;
}

AppLocale currentLocale() { return currentAppLocale; }

}  // namespace LocaleSettings

std::string fill(std::string_view text, std::initializer_list<std::string> values) {
  std::string result(text);
  std::size_t n = 0;
  for (const std::string& value : values) {
    std::string mark("{");
    mark += std::to_string(n++);
    mark += '}';
    for (std::size_t at = result.find(mark); at != std::string::npos; at = result.find(mark, at + value.size())) {
      result.replace(at, mark.size(), value);
    }
  }
  return result;
}
