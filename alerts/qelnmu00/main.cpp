// QELNMU00, the message-filter utility: operators keep the records of a message-filter table, whose default
// is the node's, on one panel.
#include "alerts/qelnmu00/qelnmu00_screens.h"
#include "alerts/table_utility/table_utility.h"
#include "alerts/tables/conversions.h"
#include "alerts/tables/messages.h"

namespace qel::alerts {
namespace {

using Panel = screen::QELNMD00;
static_assert(offsetof(Panel, OVER) - offsetof(Panel, MSGID) == filter_screen::override);
static_assert(offsetof(Panel, MSGVAR1) - offsetof(Panel, MSGID) == filter_screen::positions);
static_assert(offsetof(Panel, reserved_48) - offsetof(Panel, MSGID) == filter_screen_length);

using F = Panel::field;
constexpr ErrorField error_fields[] = {
    {F::RESNAME, 1, 0},
    {F::MSGID, 1, insert::alert_number},
    {F::OVER, 1, 0},
    {F::MSGVAR1, 1, insert::position_code},
    {F::MSGVAR2, 1, insert::position_code},
    {F::MSGVAR3, 1, insert::position_code},
    {F::MSGVAR4, 1, insert::position_code},
    {F::MSGVAR5, 1, insert::position_code},
    {F::MSGVAR6, 1, insert::position_code},
    {F::MSGVAR7, 1, insert::position_code},
    {F::MSGVAR8, 1, insert::position_code},
    {F::MSGVAR9, 1, insert::position_code},
    {F::OSRETCD, 1, insert::position_code},
};

class FilterTable final
    : public ConvertedTable<MessageFilterRecord, filter_screen_length, nm_filter_convert> {
 public:
  std::size_t key_length() const override { return filter_key_length; }
  // A filter has no rules beyond those of its conversion.
  Result check(ByteView, std::uint16_t&) const override { return rc::ok; }
  std::span<const ErrorField> fields() const override { return error_fields; }
};

const FilterTable filter_table;

class FilterUtility final : public TableUtility {
 public:
  FilterUtility() : TableUtility("QELNMU00.QELNODE", filter_table, &NetworkManagementSegment::filter_table) {}

 private:
  void serve_screen(Message input) override {
    serve_panel_of<Panel>(std::move(input),
                          {offsetof(Panel, MSGID), filter_screen_length, offsetof(Panel, reserved_48)},
                          layout_);
  }

  // Only the command counts: Enter and Esc without one show the panel again.
  InputCode classify(ScreenHeader& header) const override {
    if (header.SDBFUNC == ScreenFunction::left) return InputCode::exit;
    return code_of_command(header.SDBCMD);
  }
  InputCode first_input_code(InputCode classified) const override { return classified; }
  bool shows_empty_field(InputCode command) const override { return command != InputCode::next; }
  bool field_failure(Result result) const override {
    return result == msg::malformed_field || result == msg::required_field_empty;
  }
  // Enter without a command comes here too, where it shows the panel again: the session would otherwise
  // keep it for its pull-down.
  void set_answer_flags(screen::PanelFlags& flags) const override {
    flags.set(PanelFlag::tell_of_leaving);
    flags.clear({PanelFlag::may_not_leave, PanelFlag::enter_stays_in_session});
  }

  const Template layout_ = Template()
                               .add(DataType::double_byte_field, sizeof(Panel::RESNAME))
                               .add(DataType::octets, 1)
                               .add(DataType::double_byte_field, filter_screen_length)
                               .add(DataType::i16, 1, 2)
                               .add(DataType::octets, sizeof(Panel::flags));
};

}  // namespace
}  // namespace qel::alerts

int main(int argc, char** argv) { return qel::alerts::FilterUtility().run(argc, argv); }
