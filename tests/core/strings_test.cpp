/*
 * Checks the text catalogue from three sides: how a system language tag selects a locale, how the
 * current locale decides what t() returns, and what each language holds for each key. Texts are
 * read as members, through functions that take an argument, and by key name, which gives an
 * optional. Calls to translationsFor read one language without switching, while t() follows the
 * last setLocale or useDeviceLocale. The catalogue-wide tests walk the key list built by
 * plainKeys, so they rest on its definition file.
 */
#include "i18n/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The macro turns each entry of the definition file into a quoted string, so including the file
// inside the braces fills the list. A key added there enters the loops below without a change
// here. The list is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const std::vector<std::string>& plainKeys() {
  static const std::vector<std::string> keys{
#define ORV_TEXT_KEY(key) #key,
#include "i18n/strings_keys.def"
#undef ORV_TEXT_KEY
  };
  return keys;
}

// Texts are global state: every test starts and ends in English.
class StringsTest : public ::testing::Test {
 protected:
  void SetUp() override { LocaleSettings::setLocale(AppLocale::en); }
  void TearDown() override { LocaleSettings::setLocale(AppLocale::en); }
};

// English is both a supported language and the answer when nothing matches. Rows such as "de-DE"
// or "fr_fr" therefore show the fallback, while "fr-Latn-FR" shows a tag with extra parts still
// matched by its language.
TEST_F(StringsTest, SystemTagSelectsLocale) {
  struct Case {
    const char* tag;
    AppLocale expected;
  };
  const Case cases[] = {
      {"fr-FR", AppLocale::fr},
      {"fr", AppLocale::fr},
      {"fr_FR", AppLocale::fr},  // the form Qt's system locale name has
      {"it-CH", AppLocale::it},
      {"it_IT", AppLocale::it},
      {"it", AppLocale::it},
      {"de-DE", AppLocale::en},
      {"pt", AppLocale::en},
      {"EN", AppLocale::en},     // matches only as a region, which no code contains
      {"en_GB", AppLocale::en},  // en-GB exactly: none; then by language
      {"en-US", AppLocale::en},
      {"", AppLocale::en},
      {"fra", AppLocale::en},          // no code starts with "fra"
      {"zh-Hant-TW", AppLocale::en},   // script and region, unknown language
      {"fr_fr", AppLocale::en},        // lower-case region: no match at all
      {"fr-FR.UTF-8", AppLocale::en},  // encoding suffix: no match
      {"C", AppLocale::en},
      {"fr-Latn-FR", AppLocale::fr},   // script and region, by language
      {"frFR", AppLocale::fr},         // region without a separator
      {"it-419", AppLocale::it},       // a numeric region
      {"fr-ABCDEF", AppLocale::fr},    // a four-letter script, then a region
      {"it-", AppLocale::en},          // a separator with nothing after it
      {"it-Latnx", AppLocale::en},     // a script with a stray letter
      {"itabcdefgh", AppLocale::en},   // a language longer than eight letters
      {"fr_F", AppLocale::en},         // a one-letter region
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleSettings::localeForTag(c.tag), c.expected) << "tag \"" << c.tag << "\"";
  }
}

TEST_F(StringsTest, DeviceLocaleBecomesCurrentAndSetLocaleSwitchesTexts) {
  EXPECT_EQ(LocaleSettings::currentLocale(), AppLocale::en);
  EXPECT_EQ(t().read, "READ");

  // The call returns the locale it chose and also makes it current, so the return value, the
  // stored locale and the texts are each checked.
  EXPECT_EQ(LocaleSettings::useDeviceLocale("it-CH"), AppLocale::it);
  EXPECT_EQ(LocaleSettings::currentLocale(), AppLocale::it);
  EXPECT_EQ(t().locale, AppLocale::it);
  EXPECT_EQ(t().read, "LEGGI");

  EXPECT_EQ(LocaleSettings::useDeviceLocale("fr_FR"), AppLocale::fr);
  EXPECT_EQ(t().write, "ECRIRE");

  // French is current at this point, so an unsupported tag has to switch back to English, not
  // leave the previous language in place.
  EXPECT_EQ(LocaleSettings::useDeviceLocale("de-DE"), AppLocale::en);
  EXPECT_EQ(t().read, "READ");

  EXPECT_EQ(LocaleSettings::setLocale(AppLocale::fr), AppLocale::fr);
  EXPECT_EQ(LocaleSettings::currentLocale(), AppLocale::fr);
  EXPECT_EQ(t().read, "LIRE");
}

TEST_F(StringsTest, FrenchPleaseRebootFallsBackToEnglish) {
  LocaleSettings::setLocale(AppLocale::fr);
  EXPECT_EQ(t().pleasereboot, "PLEASE: \n1. REBOOT DEVICE, or \n2. WRITE A CONFIG");
  EXPECT_EQ(t()["pleasereboot"], "PLEASE: \n1. REBOOT DEVICE, or \n2. WRITE A CONFIG");
  // The text alone cannot show whether it was translated or borrowed from English; translatesKey
  // can.
  EXPECT_FALSE(translatesKey(AppLocale::fr, "pleasereboot"));
  // The current locale is French, so t() gives the borrowed English text here, and the difference
  // proves that Italian has its own.
  EXPECT_NE(translationsFor(AppLocale::it).pleasereboot, t().pleasereboot);
}

TEST_F(StringsTest, HelloAndVersionInEachLanguage) {
  struct Case {
    AppLocale locale;
    const char* hello;
    const char* version;
  };
  const Case cases[] = {
      {AppLocale::en, "Hello Anna", "Version: 1.2.3"},
      {AppLocale::fr, "Salut Anna", "VERSION: 1.2.3"},
      {AppLocale::it, "Ciao Anna", "Versione: 1.2.3"},
  };
  for (const Case& c : cases) {
    LocaleSettings::setLocale(c.locale);
    EXPECT_EQ(t().hello("Anna"), c.hello) << toString(c.locale);
    EXPECT_EQ(t().version("1.2.3"), c.version) << toString(c.locale);
  }
  // An empty name leaves the greeting with its trailing space; nothing is trimmed.
  EXPECT_EQ(translationsFor(AppLocale::en).hello(""), "Hello ");
}

TEST_F(StringsTest, TextsGivenForEachLanguage) {
  struct Case {
    AppLocale locale;
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {AppLocale::en, "loading", "Loading..."},
      {AppLocale::en, "password_wrong", "Wrong Password!"},
      {AppLocale::en, "different_device",
       "The device is different! \n1.Please change device, or\n2.Try again, or\n3.Reboot device"},
      {AppLocale::en, "outputs", "Output"},
      {AppLocale::en, "device_requested", "Requested Device: "},
      {AppLocale::en, "or_unknown", " (or unknown)"},
      {AppLocale::en, "newlibsupported", "Op NOT executed! \nTry device [V2] version"},
      {AppLocale::fr, "loading", "Chargement en cours..."},
      {AppLocale::fr, "read", "LIRE"},
      {AppLocale::fr, "write", "ECRIRE"},
      {AppLocale::fr, "passcode", "MDP"},
      {AppLocale::fr, "password_wrong", "Mauvais mot de passe!"},
      {AppLocale::fr, "no_nfc_device", "ACTIVER LA FONCTION NFC"},
      {AppLocale::fr, "slot", "FILTRE"},
      {AppLocale::fr, "stayclose", "RESTER PROCHE DU LOGO NFC"},
      {AppLocale::fr, "newlibnotsupported", "Opération non exécuté!\nVersion de l'appareil pas [V2]"},
      {AppLocale::it, "loading", "Caricamento..."},
      {AppLocale::it, "read", "LEGGI"},
      {AppLocale::it, "write", "SCRIVI"},
      {AppLocale::it, "passcode", "PSW"},
      {AppLocale::it, "password_wrong", "Password Errata!"},
      {AppLocale::it, "no_nfc_device", "Device non ha NFC"},
      {AppLocale::it, "slot", "Filtro"},
      {AppLocale::it, "stayclose", "APPOGGIA IL DISPOSITIVO"},
      {AppLocale::it, "newlibnotsupported", "Operazione NON eseguita!\nDispositivo NON [V2]"},
  };
  for (const Case& c : cases) {
    // The lookup gives an optional, so a missing key compares unequal to the expected text and is
    // reported with its locale and key. The current locale stays English throughout.
    EXPECT_EQ(translationsFor(c.locale)[c.key], c.text) << toString(c.locale) << " " << c.key;
  }
  EXPECT_EQ(translationsFor(AppLocale::fr).password_wrong, "Mauvais mot de passe!");
}

TEST_F(StringsTest, LookupByKeyName) {
  EXPECT_EQ(t()["password_wrong"], "Wrong Password!");
  EXPECT_EQ(t()["loading"], "Loading...");           // first plain key
  EXPECT_EQ(t()["newlibsupported"], t().newlibsupported);  // last plain key
  EXPECT_EQ(t()["no_such_key"], std::nullopt);
  EXPECT_EQ(t()["Password_wrong"], std::nullopt);
  EXPECT_EQ(t()[""], std::nullopt);
  // These two need an argument and are not plain keys, so lookup by name gives nothing, although
  // translatesKey knows both.
  EXPECT_EQ(t()["hello"], std::nullopt);
  EXPECT_EQ(t()["version"], std::nullopt);
  EXPECT_EQ(t()["helloPrefix"], std::nullopt);
  EXPECT_FALSE(translatesKey(AppLocale::en, "no_such_key"));
}

// The catalogue is complete: English has every key, French every key but
// pleasereboot, Italian every key; and by-name lookup reaches the same text as
// the member for every key.
TEST_F(StringsTest, EveryLocaleCarriesTheWholeCatalogue) {
  // The loops cannot notice a key that vanished from the definition file, so the count is pinned.
  // Adding or removing a key means changing this number too.
  ASSERT_EQ(plainKeys().size(), 282u);
  for (AppLocale locale : LocaleSettings::supportedLocales) {
    EXPECT_TRUE(translatesKey(locale, "hello")) << toString(locale);
    EXPECT_TRUE(translatesKey(locale, "version")) << toString(locale);
  }
  const Translations& en = translationsFor(AppLocale::en);
  for (const std::string& key : plainKeys()) {
    EXPECT_TRUE(translatesKey(AppLocale::en, key)) << key;
    // A missing key becomes an empty string here, so one check catches both an absent and a blank
    // text.
    EXPECT_FALSE(en[key].value_or("").empty()) << key;
    // Two booleans are compared: French must lack pleasereboot and have all the other keys.
    // Translating it into French breaks this line and the fallback test above.
    EXPECT_EQ(translatesKey(AppLocale::fr, key), key != "pleasereboot") << key;
    EXPECT_TRUE(translatesKey(AppLocale::it, key)) << key;
    for (AppLocale locale : {AppLocale::fr, AppLocale::it}) {
      // French pleasereboot needs no exception here, because the lookup falls back to the English
      // text, which is not empty.
      EXPECT_FALSE(translationsFor(locale)[key].value_or("").empty()) << toString(locale) << " " << key;
    }
  }
  EXPECT_EQ(en["slot"], en.slot);
  EXPECT_EQ(en["slots"], en.slots);
  EXPECT_EQ(en["comeback"], en.comeback);
}

// Texts that screens join to other texts or split into lines keep the shape
// of the English one in every language: the same line breaks and the same
// leading and trailing space.
TEST_F(StringsTest, TranslationsKeepTheShapeOfTheEnglishText) {
  const Translations& en = translationsFor(AppLocale::en);
  for (AppLocale locale : {AppLocale::fr, AppLocale::it}) {
    const Translations& other = translationsFor(locale);
    for (const std::string& key : plainKeys()) {
      const std::string english = en[key].value_or("");
      const std::string text = other[key].value_or("");
      // This must stop the test, since front() and back() below are undefined on an empty string.
      ASSERT_FALSE(text.empty()) << toString(locale) << " " << key;
      // For example, the English different_device text holds three line breaks, so its French and
      // Italian texts must hold three as well.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(english.begin(), english.end(), '\n'))
          << toString(locale) << " " << key;
      // Each side is a yes or no, so both texts have the space or neither has. English or_unknown,
      // " (or unknown)", starts with one; a translation without it would run into the text before
      // it.
      EXPECT_EQ(text.front() == ' ', english.front() == ' ') << toString(locale) << " " << key;
      EXPECT_EQ(text.back() == ' ', english.back() == ' ') << toString(locale) << " " << key;
    }
  }
}

TEST_F(StringsTest, LocaleNamesAndCodes) {
  // Comparing whole arrays pins the order of the locales as well as their number.
  EXPECT_EQ(LocaleSettings::supportedLocales,
            (std::array<AppLocale, 3>{AppLocale::en, AppLocale::fr, AppLocale::it}));
  EXPECT_EQ(toString(AppLocale::en), "AppLocale.en");
  EXPECT_EQ(toString(AppLocale::fr), "AppLocale.fr");
  EXPECT_EQ(toString(AppLocale::it), "AppLocale.it");
  EXPECT_EQ(languageCode(AppLocale::en), "en");
  EXPECT_EQ(languageCode(AppLocale::fr), "fr");
  EXPECT_EQ(languageCode(AppLocale::it), "it");
  EXPECT_EQ(translationsFor(AppLocale::it).locale, AppLocale::it);
}

}  // namespace
