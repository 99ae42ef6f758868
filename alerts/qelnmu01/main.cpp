// QELNMU01, the alert-definition utility: operators keep the records of an alert-definition table, whose
// default is the node's. A definition is shown on three pages, which Enter and Esc turn; a command is taken
// on the first page only, and a record is checked as the network-management resource reads it before it is
// written.
#include "alerts/qelnmu01/qelnmu01_screens.h"
#include "alerts/table_utility/table_utility.h"
#include "alerts/tables/conversions.h"
#include "alerts/tables/definition.h"
#include "alerts/tables/messages.h"

namespace qel::alerts {
namespace {

using Panel = screen::QELNMD01;
// The fields from PRIMKEY up to reserved_1754 are handed on as one block, so a panel whose layout
// no longer fits the table's conversion must fail to compile.
static_assert(offsetof(Panel, OVER) - offsetof(Panel, PRIMKEY) == definition_screen::override);
static_assert(offsetof(Panel, reserved_1754) - offsetof(Panel, PRIMKEY) == definition_screen_length);

using F = Panel::field;
// Each entry gives a field, the page that shows it and the insert that names it in a message, or
// zero for none. The page must agree with the panels in pages; OVER stands last here although it
// is on page 1.
constexpr ErrorField error_fields[] = {
    {F::RESNAME, 1, 0},
    {F::PRIMKEY, 1, insert::alert_key},
    {F::SECKEY1, 1, 0},
    {F::SECKEY2, 1, 0},
    {F::SECKEY3, 1, 0},
    {F::SECKEY4, 1, 0},
    {F::SECKEY5, 1, 0},
    {F::ALTYPE, 2, insert::alert_type},
    {F::ALDES, 2, insert::description_code},
    {F::PCAUSE, 2, insert::probable_causes},
    {F::UCAUSE, 2, insert::user_causes},
    {F::URECACT, 2, insert::user_actions},
    {F::ICAUSE, 2, insert::install_causes},
    {F::IRECACT, 2, insert::install_actions},
    {F::FCAUSE, 3, insert::failure_causes},
    {F::FRECACT, 3, insert::failure_actions},
    {F::RECACT, 3, insert::undetermined_actions},
    {F::ALRES, 3, insert::alert_text_entry},
    {F::RESTYPE, 3, insert::resource_type},
    {F::ALDEV, 3, insert::hardware_entry},
    {F::DDATA, 3, insert::detailed_data},
    {F::OVER, 1, 0},
};

constexpr std::string_view pages[] = {screen::panel::QELNMT01, screen::panel::QELNMT02,
                                      screen::panel::QELNMT03};

// Joins the conversion between screen and record with the key length, the check and the error
// fields, which is what the shared table utility needs to know of this table.
class DefinitionTable final
    : public ConvertedTable<AlertDefinitionRecord, definition_screen_length, nm_definition_convert> {
 public:
  std::size_t key_length() const override { return definition_queue_key_length; }
  // The error number is written only when a problem is found; on ok the caller's value is left as
  // it was.
  Result check(ByteView record, std::uint16_t& error) const override {
    const auto problem = check_definition_record(record_of(record));
    if (!problem) return rc::ok;
    error = problem->error_number;
    return problem->result;
  }
  std::span<const ErrorField> fields() const override { return error_fields; }
};

// At namespace scope, so it exists before main constructs the utility that is given it and
// outlives that utility.
const DefinitionTable definition_table;

class DefinitionUtility final : public TableUtility {
 public:
  DefinitionUtility()
      : TableUtility("QELNMU01.QELNODE", definition_table, &NetworkManagementSegment::definition_table) {}

 private:
  // Names the converted block by its start and length, and the place just after it where the
  // trailing part of the panel begins; layout_ describes the same panel in the same order.
  void serve_screen(Message input) override {
    serve_panel_of<Panel>(
        std::move(input),
        {offsetof(Panel, PRIMKEY), definition_screen_length, offsetof(Panel, reserved_1754)}, layout_);
  }

  // Leaving the panel outranks everything else, and a command outranks the key: Enter with a
  // command typed gives the command's code, and Enter alone turns the page. The header is not
  // const because the beep is cleared here.
  InputCode classify(ScreenHeader& header) const override {
    header.SDBBEEP = 0;
    if (header.SDBFUNC == ScreenFunction::left) return InputCode::exit;
    InputCode code = InputCode::no_command;
    if (header.SDBKEY == screen_key::escape) code = InputCode::escape;
    if (header.SDBKEY == screen_key::enter) code = InputCode::enter;
    return header.SDBCMD.blank() ? code : code_of_command(header.SDBCMD);
  }
  // The first input shows the menu, whatever classify made of it.
  InputCode first_input_code(InputCode) const override { return InputCode::menu; }
  bool shows_empty_field(InputCode command) const override {
    return command != InputCode::display && command != InputCode::next;
  }
  bool paged() const override { return true; }
  // Pages count from 1, so page 3 is pages[2]; a page of 0 or above 3 would read outside the
  // array.
  std::string_view page_panel(std::uint16_t page) const override { return pages[page - 1]; }
  // Besides a malformed or empty field, a definition whose fields do not agree with each other
  // counts as a field failure here.
  bool field_failure(Result result) const override {
    return result == msg::malformed_field || result == msg::required_field_empty ||
           result == msg::inconsistent_definition;
  }
  void set_answer_flags(screen::PanelFlags& flags) const override {
    using enum PanelFlag;
    // Flags in neither list keep the value they came with.
    flags.clear({enter_stays_in_session, may_not_leave, stack_once});
    flags.set({tell_of_leaving, remove_panel});
  }

  // The panel data as a node of another representation converts them.
  const Template layout_ = Template()
                               .add(DataType::characters, sizeof(Panel::RESNAME))
                               .add(DataType::octets, 1)
                               .add(DataType::characters, definition_screen_length)
                               .add(DataType::i16, 1, 2)
                               .add(DataType::octets, sizeof(Panel::flags));
};

}  // namespace
}  // namespace qel::alerts

int main(int argc, char** argv) { return qel::alerts::DefinitionUtility().run(argc, argv); }
