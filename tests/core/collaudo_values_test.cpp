// Factory settings file, general value entries, serial buttons, barcode.
#include <gtest/gtest.h>

#include <memory>

#include "memory_asset_store.h"
#include "screen/collaudo/collaudo_barcode.h"
#include "screen/collaudo/factory_settings.h"
#include "screen/collaudo/general_value.h"
#include "screen/collaudo/serial_buttons.h"
#include "utils/data_error.h"

namespace {

// Checks the factory settings file, the general value rows and their entry rules, the serial step
// buttons and the barcode text. Settings read from the JSON asset are turned into GeneralParams,
// and the rows are built from both; submitEntry then changes one row and, for SERIAL, the global
// password held in the params. Rows are found by header and returned as references into the
// caller's vector, so that vector must not grow while one is held. A header that is not there
// throws, which fails the test.
GeneralValue& rowNamed(std::vector<GeneralValue>& rows, const std::string& header) {
  for (GeneralValue& row : rows)
    if (row.header == header) return row;
  throw std::runtime_error("no row " + header);
}

}  // namespace

TEST(CollaudoSettings, ShippedFileHasTheStationLists) {
  const FactorySettings settings = FactorySettings::getFromJsonAsset();
  EXPECT_EQ(settings.operators.rows.size(), 10u);
  ASSERT_EQ(settings.benches.rows.size(), 7u);
  EXPECT_EQ(settings.benches.rows.front().label(), "[1]");
  EXPECT_EQ(settings.benches.rows.back().label(), "[7]");
  EXPECT_EQ(settings.brands.rows.size(), 6u);
  ASSERT_EQ(settings.products.rows.size(), 6u);
  for (const CodeChoice& product : settings.products.rows) EXPECT_EQ(product.code.size(), 2u);
  EXPECT_EQ(settings.defaultBarcode.size(), 19u);
  // Serials from both ends of the two-byte range and between. Whether the formula or the fallback
  // supplies the result, it has to lie within 1 to 999.
  for (int serial : {0, 1, 42, 9999, 65535}) {
    const int psw = settings.globalPsw._calcGlobalPsw(serial);
    EXPECT_GE(psw, 1);
    EXPECT_LE(psw, 999);
  }
}

TEST(CollaudoSettings, GlobalPasswordFallsBackOutsideOneTo999) {
  // Multiplier 3, offset 5, modulus 2000, fallback 77: serial 10 gives 10 * 3 + 5 = 35. A modulus
  // above 1000 lets the remainder pass 999, so the range can be missed at both ends.
  GlobalPswRule rule{3, 5, 2000, 77};
  EXPECT_EQ(rule._calcGlobalPsw(10), 35);
  EXPECT_EQ(rule._calcGlobalPsw(400), 77);   // 1205: four digits
  EXPECT_EQ(rule._calcGlobalPsw(665), 77);   // 2000 mod 2000 = 0
  EXPECT_EQ(rule._calcGlobalPsw(666), 3);    // 2003 mod 2000
}

TEST(CollaudoSettings, MalformedFileIsRejectedWithFileAndKey) {
  auto store = std::make_shared<MemoryAssetStore>();
  // From here on the path is read from the memory store, so each case can supply its own text
  // under the same file name.
  ScopedAssetStore scoped(store);
  const std::string path = "assets/configs/factory_settings.json";
  const std::string base =
      R"({"globalPassword":{"multiplier":3,"offset":5,"modulus":997,"fallback":500,"initial":1},)"
      R"("defaultBarcode":"0000000000000000000","initialUserPassword":0,"startSerial":1,)"
      R"("operators":{"start":"A","rows":[{"code":"A","name":"OPERATORE 1"}]},)"
      R"("benches":{"start":"1","rows":[{"code":"1","name":""}]},)"
      R"("brands":{"start":"O","rows":[{"code":"O","name":"MARCA A"}]},)"
      R"("products":{"start":"D1","rows":[{"code":"D1","name":"PRODOTTO 1"}]}})";
  store->put(path, base);
  // The unchanged text has to load first; only then does a refusal below come from the one
  // replacement made.
  EXPECT_NO_THROW(FactorySettings::getFromJsonAsset(path));

  // One edit of the base text: `from` is replaced by `to`, and `where` is the part of the message
  // that names the key, with list rows counted from 0.
  struct Case {
    std::string from, to, where;
  };
  const std::vector<Case> cases = {
      {R"("modulus":997)", R"("modulus":"997")", "factory_settings.json: globalPassword.modulus: expected an integer"},
      {R"("modulus":997)", R"("modulus":0)", "globalPassword.modulus"},
      {R"("fallback":500)", R"("fallback":1000)", "globalPassword.fallback"},
      {R"("defaultBarcode":"0000000000000000000")", R"("defaultBarcode":"000")", "defaultBarcode"},
      {R"("initialUserPassword":0,)", "", "initialUserPassword"},
      {R"({"code":"D1","name":"PRODOTTO 1"})", R"({"code":"D","name":"PRODOTTO 1"})", "products.rows[0].code"},
      {R"("start":"O")", R"("start":"Z")", "brands.start"},
      {R"("name":"OPERATORE 1")", R"("name":1)", "operators.rows[0].name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = base;
    // Only the first match is replaced. If `from` is no longer in the base text, find returns npos
    // and replace throws std::out_of_range, so an outdated case fails instead of passing
    // unnoticed.
    text.replace(text.find(c.from), c.from.size(), c.to);
    store->put(path, text);
    try {
      FactorySettings::getFromJsonAsset(path);
      // Reached only when the changed file loads. The failure is not fatal, so the remaining cases
      // still run; an exception other than DataError is not caught here and ends the test.
      ADD_FAILURE() << "accepted";
    } catch (const DataError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("factory_settings.json"), std::string::npos) << message;
      EXPECT_NE(message.find(c.where), std::string::npos) << message;
    }
  }
}

TEST(CollaudoEntries, IntegersAreLimitedAndTextsCut) {
  FactorySettings settings = FactorySettings::getFromJsonAsset();
  // With this rule the password is the serial's last three digits, and 321 when they are 000. It
  // is put in place before the params and rows are built from the settings.
  settings.globalPsw = GlobalPswRule{1, 0, 1000, 321};
  GeneralParams params = GeneralParams::fromSettings(settings);
  std::vector<GeneralValue> rows = generalValueRows(settings, params);

  GeneralValue& serial = rowNamed(rows, "SERIAL");
  // A number out of range is accepted and limited, not refused: 70000 becomes 65535. The 24-digit
  // entry below, too long for a 64-bit integer, ends at the same limit.
  EXPECT_TRUE(submitEntry(serial, "70000", params));
  EXPECT_EQ(serial.value, 65535);
  EXPECT_EQ(params.globalPsw, 535);  // 65535 mod 1000
  EXPECT_TRUE(submitEntry(serial, "999999999999999999999999", params));
  EXPECT_EQ(serial.value, 65535);
  EXPECT_TRUE(submitEntry(serial, "42", params));
  EXPECT_EQ(params.globalPsw, 42);
  EXPECT_TRUE(submitEntry(serial, "1000", params));
  EXPECT_EQ(params.globalPsw, 321);  // 0: outside 1..999
  // An empty entry or one with a letter returns false and leaves the row as it was, here at 1000.
  EXPECT_FALSE(submitEntry(serial, "", params));
  EXPECT_FALSE(submitEntry(serial, "12a", params));
  EXPECT_EQ(serial.value, 1000);

  // PREATT is held to 0 to 25, and a minus sign is read as part of the number: -4 is accepted and
  // becomes 0.
  GeneralValue& preatt = rowNamed(rows, "PREATT");
  EXPECT_TRUE(submitEntry(preatt, "12", params));
  EXPECT_EQ(preatt.value, 12);
  EXPECT_TRUE(submitEntry(preatt, "30", params));
  EXPECT_EQ(preatt.value, 25);
  EXPECT_TRUE(submitEntry(preatt, "-4", params));
  EXPECT_EQ(preatt.value, 0);
  EXPECT_EQ(params.globalPsw, 321) << "only SERIAL recomputes the global password";

  // Texts are cut to 19 characters, the length of a barcode: of the 25 letters A to Y, those up to
  // S remain.
  GeneralValue& barcode = rowNamed(rows, "BARCODE");
  EXPECT_TRUE(submitEntry(barcode, "ABCDEFGHIJKLMNOPQRSTUVWXY", params));
  EXPECT_EQ(barcode.text, "ABCDEFGHIJKLMNOPQRS");
  // Characters, not bytes: a two-byte character counts once.
  EXPECT_TRUE(submitEntry(barcode, "\xC3\xA8" "BCDEFGHIJKLMNOPQRSTUV", params));
  // 19 characters in 20 bytes. The literal is split because B to F are hex digits and would be
  // read as part of the \xA8 escape.
  EXPECT_EQ(barcode.text, "\xC3\xA8" "BCDEFGHIJKLMNOPQRS");
}

TEST(CollaudoEntries, RowTable) {
  const FactorySettings settings = FactorySettings::getFromJsonAsset();
  const GeneralParams params = GeneralParams::fromSettings(settings);
  const std::vector<GeneralValue> rows = generalValueRows(settings, params);
  std::vector<std::string> headers;
  for (const GeneralValue& row : rows) headers.push_back(row.header);
  // The order matters as well as the names, since the checks below pick rows by index.
  EXPECT_EQ(headers, (std::vector<std::string>{"COLLAUDO", "GBL_PSW", "SERIAL", "BARCODE", "USR_PSW", "PREATT", "TEMP",
                                               "PWM INTERST", "PWM BI", "LEGACY IN1", "LEGACY IN2", "LEGACY IN3",
                                               "LEGACY IN4", "UPGRADE", "MAX UBs AGC"}));
  EXPECT_FALSE(rows[1].modifiable);
  EXPECT_EQ(rows[1].message, "NON MODIFICABILE DA QUI!");
  // The row starts with the initial password from the file, not with one calculated from a serial.
  EXPECT_EQ(rows[1].value, settings.globalPsw.initial);
  EXPECT_TRUE(rows[6].readable);
  EXPECT_FALSE(rows[6].modifiable);
  EXPECT_EQ(rows[6].message, "LEGGI TEMPERATURA");
  EXPECT_EQ(rows[3].text, settings.defaultBarcode);
  EXPECT_EQ(rows[4].value, settings.initialUserPassword);
}

TEST(CollaudoSerialButtons, LimitsOfTheTable) {
  struct Case {
    const char* label;
    int serial;
    std::optional<int> result;
  };
  // A step that would leave the range gives no value, where a typed entry would be limited. Steps
  // of -10 and larger must also leave at least 1: -10 at 10 is refused although 0 is a valid
  // serial, while -1 at 1 gives 0.
  const std::vector<Case> cases = {
      {"-10", 10, std::nullopt},  {"-10", 11, 1},          {"+1", 65534, 65535},      {"+1", 65535, std::nullopt},
      {"-1", 0, std::nullopt},    {"-1", 1, 0},            {"+10", 65524, 65534},     {"+10", 65525, std::nullopt},
      {"+100", 65435, 65535},     {"+100", 65436, std::nullopt}, {"-100", 100, std::nullopt}, {"-100", 101, 1},
      {"+1000", 64535, 65535},    {"+1000", 64536, std::nullopt}, {"-1000", 1000, std::nullopt},
      {"+10000", 55535, 65535},   {"+10000", 55536, std::nullopt}, {"-10000", 10000, std::nullopt},
      {"-10000", 10001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.serial));
    const SerialButton* button = serialButton(c.label);
    // Fatal, because the next line goes through the pointer.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->apply(c.serial), c.result);
  }
}

TEST(CollaudoBarcode, WeekYearSerialAndReleases) {
  // The text is built as D1, 1, 00042, week 03, year 25, a dash, A, 12 and 15 joined, then O:
  // 2+1+5+2+2+1+1+4+1 = 19 characters.
  const BarcodeParts parts{"D1", "1", 42, "A", 12, 15, "O"};
  // 15 January 2025 lies in ISO week 3.
  const std::string barcode = composeBarcode(parts, {2025, 1, 15});
  ASSERT_EQ(barcode.size(), 19u);
  EXPECT_EQ(barcode, "D11000420325-A1215O");
  EXPECT_EQ(barcode.substr(3, 5), "00042");
  EXPECT_EQ(barcode.substr(8, 2), "03");
  EXPECT_EQ(barcode.substr(10, 2), "25");
  EXPECT_EQ(barcode.substr(14, 4), "1215");
}

TEST(CollaudoBarcode, IsoWeekAtYearEdges) {
  struct Case {
    CivilDate date;
    int week;
  };
  // Weeks run from Monday to Sunday across the new year: Sunday 3 January 2021 still belongs to
  // week 53 of 2020, and Monday 30 December 2024 already to week 1 of 2025.
  const std::vector<Case> cases = {
      {{2025, 1, 13}, 3}, {{2025, 1, 19}, 3}, {{2025, 1, 12}, 2}, {{2024, 12, 30}, 1},
      {{2021, 1, 3}, 53}, {{2020, 12, 31}, 53}, {{2026, 12, 31}, 53}, {{2027, 1, 4}, 1}, {{2023, 1, 1}, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" + std::to_string(c.date.day));
    EXPECT_EQ(isoWeekNumber(c.date), c.week);
  }
  // The year part is the calendar year's, also where the ISO week belongs to the next year.
  EXPECT_EQ(composeBarcode({"D1", "1", 1, "A", 10, 10, "O"}, {2024, 12, 30}).substr(8, 4), "0124");
}
