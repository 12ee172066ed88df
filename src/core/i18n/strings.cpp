#include "i18n/strings.h"

#include <regex>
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

AppLocale localeForTag(std::string_view systemTag) {
  static const std::regex pattern("^([a-z]{2,8})?([_-]([A-Za-z]{4}))?([_-]?([A-Z]{2}|[0-9]{3}))?$");
  const std::string tag(systemTag);
  std::smatch match;
  if (!std::regex_match(tag, match, pattern)) return AppLocale::en;

  std::string dashed = tag;
  for (char& c : dashed) {
    if (c == '_') c = '-';
  }
  for (AppLocale locale : supportedLocales) {
    if (languageCode(locale) == dashed) return locale;
  }
  if (match[1].matched) {
    const std::string language = match[1].str();
    for (AppLocale locale : supportedLocales) {
      if (languageCode(locale).starts_with(language)) return locale;
    }
  }
  if (match[5].matched) {
    const std::string region = match[5].str();
    for (AppLocale locale : supportedLocales) {
      if (languageCode(locale).find(region) != std::string_view::npos) return locale;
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
