/*
 * Checks the string, translation and validation functions through their public calls. A fixture
 * test writes a configuration, builds and shares the segment from it, and then calls functions
 * that take the code page from that segment, so load has to come first. Expected values come
 * partly from iconv and partly from literals. The shipped tables are also checked straight from
 * their files, and the validation tests load no configuration.
 */
#include "qel/nls.h"

#include <algorithm>
#include <set>

#include "platform/national/national.h"
#include "qel/segments.h"
#include "tests/bare_node/bare_node.h"

namespace qel {
namespace {

constexpr std::string_view western = "COUNTRY=49\r\nPCCODE=437\r\nHOSTCODE=37\r\nAETBL=AE437037.TBL\r\n";
// Lower-case keys and bare line feeds must load as well as the capitals and CR LF above.
constexpr std::string_view japanese =
    "country=81 pccode=932\nhostcode=930\naetbl=AE932930.TBL\ndbcscnvtbl=DB932930.TBL";
// The second byte of this character is the letter A.
const std::string kana = "\x83\x41", full_width_a = "\x82\x60", wide_blank = "\x81\x40";

class Nls : public testing::Test {
 protected:
  // The configurations name their table files without a directory, so the shipped ones are copied
  // to where load writes test.cfg.
  Nls() { std::filesystem::copy(platform::installation_directory() + "/share/qel/files", node_.data()); }

  // Builds and shares in two calls of QEL_INLS and returns the result of the first. The second has
  // to succeed even after a failed build, for a segment marked as not valid is shared too.
  Result load(std::string_view configuration) {
    test::write_file(node_.data() / "test.cfg", configuration);
    const Result result = QEL_INLS("TEST.CFG", failed_file_);
    EXPECT_EQ(QEL_INLS(nullptr, failed_file_), rc::ok);
    return result;
  }

  struct Translated {
    Result result;
    std::string text;
  };
  static Translated translate(std::uint16_t from, std::string_view text, std::uint16_t to,
                              std::uint16_t room = 200) {
    std::string target(room, '\0');
    std::uint16_t written = 0;
    const Result result = QEL_XLAT_SOSI(from, text.data(), text.size(), to, room, target.data(), &written,
                                        nullptr, TextLength::given);
    return {result, target.substr(0, written)};
  }

  test::BareNode node_;
  char failed_file_[failed_file_size]{};
};

TEST_F(Nls, BadConfigurationsAreNamedAndLeaveTheSegmentInvalid) {
  // One byte short of the two halves of 256 that load_ae_tables needs.
  test::write_file(node_.data() / "short.tbl", std::string(511, 'x'));
  // The 3200 blanks use up all that is read of the file, so the COUNTRY key behind them counts as
  // absent.
  const std::pair<std::string, Result> cases[] = {
      {"PCCODE=437", rc::country_absent},
      {"COUNTRY=1X PCCODE=437", rc::country_not_numeric},
      {"COUNTRY=1 HOSTCODE=37", rc::pc_code_absent},
      {"COUNTRY=1 PCCODE=437", rc::host_code_absent},
      {"COUNTRY=1 PCCODE=852 HOSTCODE=37", rc::no_country_information},
      {"COUNTRY=1 PCCODE=437 HOSTCODE=37 AETBL=NONE", rc::no_ae_table_file},
      {std::string(3200, ' ') + "COUNTRY=1", rc::country_absent},
      {"COUNTRY=1 PCCODE=437 HOSTCODE=37 AETBL=short.tbl", rc::ae_table_too_short},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(load(text), expected) << text;
    EXPECT_EQ(QEL_GTCP(), nls_rc::not_loaded);
  }
  // Left by the last case, and in capitals because the name was taken from the upper-cased
  // configuration.
  EXPECT_STREQ(failed_file_, "SHORT.TBL");
}

TEST_F(Nls, WesternCountryDataCaseAndOrder) {
  // SCRMODE has 18 characters here, of which the first 14 are kept.
  ASSERT_EQ(load(std::string(western) + "xcode=zor-eucjp scrmode=0123456789ABCDEFGH"), rc::ok);
  CountryRecord country;
  ASSERT_EQ(QEL_CTRY(&country), rc::ok);
  EXPECT_EQ(country.date_order, DateOrder::day_month_year);
  EXPECT_EQ(country.exchange_code_set, 4280);
  char mode[20]{};
  QEL_GTSCR(mode);
  EXPECT_STREQ(mode, "MODE 0123456789ABCD");

  char accented[] = "\x84\x82\xA0z";  // a umlaut, e acute, and a acute, whose capital 437 lacks
  QEL_S2UP(accented, -1);
  // The literal is split because a hex escape takes in every hex digit that follows, and A is one.
  EXPECT_STREQ(accented,
               "\x8E\x90"
               "AZ");
  // There is no terminator, so the length of 2 must bound the reading. By collation a umlaut
  // weighs the same as A, so C against b decides and gives 1; by bytes 0x41 against 0x84 gives -1.
  const char unterminated[2] = {'\x84', 'b'};
  EXPECT_EQ(QEL_NCMP("AC", 0, unterminated, 0, 2, Comparison::collation), 1);
  EXPECT_EQ(QEL_NCMP("AC", 0, unterminated, 0, 2, Comparison::bytes), -1);
  // The comparison goes on behind the zero, where B sorts before C.
  EXPECT_EQ(QEL_MICM("a\0b", "A\0C", 3), -1);
  // Four records of two bytes, sorted by the second byte. Records 2 and 4 tie, as a umlaut weighs
  // like a, and stay in their order.
  char table[] =
      "1b2\x84"
      "3B4a";
  EXPECT_EQ(QEL_SORT(table, 4, 1, 1, 2, SortOrder::ascending), rc::ok);
  EXPECT_STREQ(table,
               "2\x84"
               "4a1b3B");
}

TEST_F(Nls, SingleByteTranslationAgreesWithIconvAndLosesNothing) {
  ASSERT_EQ(load(western), rc::ok);
  const platform::Converter expected("CP437", "CP037");
  for (int byte = 0; byte < 256; ++byte) {
    const std::string pc(1, static_cast<char>(byte)), host = translate(437, pc, 37).text;
    // Where iconv has no answer the host byte is compared with itself; the round trip below still
    // covers it.
    EXPECT_EQ(host, expected(pc).value_or(host));
    EXPECT_EQ(translate(37, host, 437).text, pc);
  }
  EXPECT_EQ(translate(437, "ABC", 37, 2).result, rc::translation_too_long);
  EXPECT_EQ(translate(37, "A", 932).result, rc::code_sets_not_supported);
  EXPECT_EQ(translate(1, "A", 2).result, nls_rc::unknown_source_code_set);
  // The pair stands in the accepted table, yet no text comes out.
  EXPECT_EQ(translate(37, "A", 8591).text, "");
  char field[] = "AB      ";
  EXPECT_EQ(QEL_XLAT_TBLNK(field, field, 8, 437, 37, FieldFill::blanks), rc::ok);
  EXPECT_STREQ(field, "\xC1\xC2@@@@@@");
}

// iconv's one byte for another, unless it is the substitute for something else.
std::optional<std::uint8_t> iconv_byte(const platform::Converter& convert, int byte, int own_substitute,
                                       int substitute) {
  const auto converted = convert(std::string(1, static_cast<char>(byte)));
  // A conversion that fails or gives more than one byte says nothing about a single-byte table.
  if (!converted || converted->size() != 1) return std::nullopt;
  const auto result = static_cast<std::uint8_t>(converted->front());
  if (result == substitute && byte != own_substitute) return std::nullopt;
  return result;
}

TEST(ShippedTables, AgreeWithIconvLoseNoPcByteAndMakeNoLeadByte) {
  constexpr int pc_substitute = 0x1A, host_substitute = 0x3F;
  const struct {
    std::uint16_t pc, host;
    const char* file;
  } tables[] = {{437, 37, "ae437037.tbl"}, {932, 930, "ae932930.tbl"}};
  for (const auto& [pc, host, file] : tables) {
    SCOPED_TRACE(file);
    const std::string content =
        test::read_file(platform::installation_directory() + "/share/qel/files/" + file);
    ASSERT_EQ(content.size(), 512U);
    const auto pc_to_host = [&](int byte) { return static_cast<std::uint8_t>(content[byte]); };
    const auto host_to_pc = [&](int byte) { return static_cast<std::uint8_t>(content[256 + byte]); };
    const auto ranges = platform::lead_byte_ranges(pc);
    const auto is_lead = [&](int byte) {
      return std::ranges::any_of(
          ranges, [&](const auto& range) { return byte >= range.first && byte <= range.last; });
    };
    const platform::Converter to_host(platform::character_set_of(pc), platform::character_set_of(host));
    const platform::Converter to_pc(platform::character_set_of(host), platform::character_set_of(pc));
    std::set<int> partners;
    for (int byte = 0; byte < 256; ++byte) {
      if (is_lead(byte)) continue;
      const auto expected = iconv_byte(to_host, byte, pc_substitute, host_substitute);
      if (expected) {
        EXPECT_EQ(pc_to_host(byte), *expected) << "PC " << byte;
      }
      // Going there and back must give the same byte, which means that no two of these PC bytes
      // share a host byte.
      EXPECT_EQ(host_to_pc(pc_to_host(byte)), byte) << "PC " << byte;
      partners.insert(pc_to_host(byte));
    }
    for (int byte = 0; byte < 256; ++byte) {
      // A host byte that turned into a lead byte would make the character behind it look like a
      // second byte.
      EXPECT_FALSE(is_lead(host_to_pc(byte))) << "host " << byte;
      const auto expected = iconv_byte(to_pc, byte, host_substitute, pc_substitute);
      // iconv's answer holds if it is no lead byte. Failing that, a host byte that is some PC
      // byte's partner was checked by the round trip above, and what is left must give the
      // substitute 0x1A.
      if (expected && !is_lead(*expected)) {
        EXPECT_EQ(host_to_pc(byte), *expected) << "host " << byte;
      } else if (!partners.contains(byte)) {
        EXPECT_EQ(host_to_pc(byte), pc_substitute) << "host " << byte;
      }
    }
    EXPECT_EQ(host_to_pc(host_substitute), pc_substitute);
    EXPECT_EQ(pc_to_host(pc_substitute), host_substitute);
  }
}

TEST_F(Nls, DoubleByteTranslationAgreesWithIconv) {
  ASSERT_EQ(load(japanese), rc::ok);
  const std::string text = "A" + kana + "\x88\x9F\xE0\x40" + "1" + full_width_a;
  const Translated host = translate(932, text, 930);
  EXPECT_EQ(host.text, platform::Converter("CP932", "CP930")(text));
  EXPECT_EQ(translate(930, host.text, 932).text, text);
  // A cent sign, which the PC page has only as a double-byte character, takes no letter along.
  const std::string cent_a_b = translate(930, "\x4A\xC1\xC2", 932).text;
  EXPECT_EQ(cent_a_b,
            "\x1A"
            "AB");
  EXPECT_EQ(QEL_MBCNUM(cent_a_b.data(), cent_a_b.size()), 3);
  // Goes in as the length of the source and comes out as that of the translation.
  std::uint16_t length = text.size();
  EXPECT_EQ(QEL_COUNT_XLATSTR(932, text.data(), 930, &length, TextLength::given), rc::ok);
  EXPECT_EQ(length, host.text.size());

  // The A takes one byte and the kana four with its two shifts; that makes 5, so with room for 4
  // only the A is written.
  EXPECT_EQ(translate(932, "A" + kana, 930, 4).text, "\xC1");
  EXPECT_EQ(translate(932, "A\x83", 930).result, rc::character_cut);
  // This pair comes out as two host blanks, 0x40 each, between the shifts.
  EXPECT_EQ(translate(932, "\x81\x01", 930).text, "\x0E@@\x0F");
  EXPECT_EQ(translate(930, "\x0E\x0E", 932).result, rc::shifts_out_of_turn);
  EXPECT_EQ(translate(930, "\x0E\x42", 932).result, rc::character_cut);
  EXPECT_EQ(translate(930, "\x0E\x42\xC1", 932).result, rc::shift_in_missing);
  EXPECT_EQ(translate(930, "\x0E\xFF\xFF\x0F", 932).text, "  ");
}

TEST_F(Nls, StringsNeverSplitADoubleByteCharacter) {
  ASSERT_EQ(load(japanese), rc::ok);
  const std::string text = "x" + kana + "A";
  char target[8]{};
  CopyStatus copied;
  // Two bytes would end on the lead byte of the kana, so a blank takes its place.
  EXPECT_STREQ(QEL_NCPY(target, 0, text.c_str(), 0, 2, &copied), "x ");
  EXPECT_EQ(copied, CopyStatus::cut_at_end);
  // Offset 2 is the second byte of the kana; it becomes a blank and the copy goes on with the A.
  EXPECT_STREQ(QEL_STRCPY(target, 0, text.c_str(), 2, &copied), " A");
  EXPECT_EQ(copied, CopyStatus::split_at_start);
  std::strcpy(target, "y\x83");
  EXPECT_STREQ(QEL_STRCAT(target, "z", 0, &copied), "y z");
  char exact[] = {'\x83', '\0', '?', '!'};
  // exact[1] is the terminator behind a lead byte and becomes a blank. The source starts on a
  // second byte, so the one byte copied is a blank too, and the exclamation mark stays.
  QEL_MOVECHR(exact, 2, text.c_str(), 2, 1, &copied);
  EXPECT_EQ(std::string_view(exact + 1, 3), "  !");

  // The kana's second byte at index 2 is also 0x41, but no character starts there.
  EXPECT_EQ(QEL_CHR(text.c_str(), 'A', nullptr), &text[3]);
  EXPECT_EQ(QEL_STR(text.c_str(), "AA", nullptr), nullptr);
  EXPECT_EQ(QEL_MCHR(text.c_str(), 0x8341, 4, nullptr), &text[1]);
  EXPECT_EQ(QEL_MCHR("A", 'A', 1, nullptr), nullptr);
  EXPECT_EQ(QEL_NCMP("z ", 0, full_width_a.c_str(), 0, 2, Comparison::collation), -1);
  EXPECT_EQ(QEL_ALFA(full_width_a.c_str(), 0, 2), CharacterClass::double_byte_letter);

  // Both bytes of the second wide blank are overwritten with zeros, so the next token starts at b.
  std::string list = wide_blank + kana + "A" + wide_blank + "b";
  char* saved = nullptr;
  EXPECT_EQ(QEL_TOK(list.data(), wide_blank.c_str(), &saved), kana + "A");
  EXPECT_STREQ(QEL_TOK(nullptr, wide_blank.c_str(), &saved), "b");
  EXPECT_EQ(QEL_TOK(nullptr, wide_blank.c_str(), &saved), nullptr);

  WideChar wide[12];
  EXPECT_EQ(QEL_MBSTOWC(wide, text.c_str(), 10), 3);
  EXPECT_EQ(QEL_MBCLEN(text.c_str(), 4), 6);
  EXPECT_EQ(QEL_WCSNUM(wide, 3), 2);
  QEL_WCSTOMBC(target, wide, 3);
  EXPECT_EQ(target, text);
  EXPECT_EQ(QEL_WCSCMP(u"\x8342", u"\x8441"), 1);
  EXPECT_EQ(QEL_MBCNUM("a\x83", 9), 0);
}

TEST(Validation, NamesAndFields) {
  const std::pair<const char*, Result> names[] = {{"APP.NODE1        ", rc::ok},
                                                  {"QELBLR00.QELNODE", rc::system_name},
                                                  {"ABCDEFGHIJKLMNOPQR", rc::name_without_node},
                                                  {"APP     .NODE1", rc::invalid_name},
                                                  {"A.B.C", rc::invalid_name},
                                                  {"A.1B", rc::invalid_name},
                                                  {"ABCDEFGHI.N", rc::invalid_name},
                                                  {".N", rc::invalid_name},
                                                  {"A.", rc::invalid_name},
                                                  {"", rc::invalid_name}};
  for (const auto& [name, expected] : names) EXPECT_EQ(QEL_VARN(name), expected) << name;

  const std::pair<const char*, std::string> splits[] = {{"QELUIAQ0.QELNODE", "QELUIAQ0|QELNODE "},
                                                        {"AB.N1\0XYZ", "AB      |N1      "},
                                                        {"ABCDEFGHIJKLMNOPQR", "1650"},
                                                        {"A.B.C", "1653"}};
  // A failure is shown as the result's number instead of the two parts. The zero inside the second
  // name ends it, and each part is filled to 8 with blanks.
  for (const auto& [name, expected] : splits) {
    char resource[8], node[8];
    std::ranges::fill(resource, '*');
    const Result result = _QEL_SPLIT_RSN(name, resource, node);
    EXPECT_EQ(
        result == rc::ok ? std::string(resource, 8) + "|" + std::string(node, 8) : std::to_string(result),
        expected)
        << name;
  }
  EXPECT_EQ(QEL_VAFN("config", -1), 0);
  EXPECT_EQ(QEL_VAFN("LPT", -1), 1);
  // The result is the check that failed, or 0.
  EXPECT_EQ(QEL_CHECK_STRING(6, "AB CD", -1), check::no_embedded_blank);
  EXPECT_EQ(QEL_CHECK_STRING(6, "   ", -1), check::not_blank);
  EXPECT_EQ(QEL_CHECK_STRING(check::upper_case_set, "A1@ ", -1), 0);
  EXPECT_EQ(QEL_CHECK_STRING(check::upper_case_set, "Aa", -1), check::upper_case_set);

  char field[9];
  QEL_NULL_TERM(field, "ABC     ", 8, FieldForm::terminated);
  EXPECT_STREQ(field, "ABC");
  // Without a target the source field itself is rewritten.
  QEL_NULL_TERM(nullptr, field, 8, FieldForm::blank_filled_terminated);
  EXPECT_STREQ(field, "ABC     ");
}

}  // namespace
}  // namespace qel
