// The sections that define resources.
#include <algorithm>

#include "platform/processes/programs.h"
#include "qel/nls.h"
#include "qel/security.h"
#include "runtime/kernel/directory.h"
#include "tools/qel/sections/sections.h"

namespace qel::tool {
namespace {

// Used for a program whose section gives no start_order.
constexpr std::uint16_t application_start_order = 100;
constexpr std::size_t line_setting_count = 8;
constexpr std::string_view decnet_transport = "QELDNR00";
constexpr std::uint16_t default_sessions = 32, most_sessions = 254, last_representation = 5,
                        last_coprocessor = 15;

using NamedBit = std::pair<std::string_view, Status>;
// The words that a section may list under "trace", each with the status bit it sets.
constexpr NamedBit trace_points[] = {{"sent", Status::trace_sent},
                                     {"queued", Status::trace_queued},
                                     {"taken", Status::trace_taken},
                                     {"arrived", Status::trace_arrived},
                                     {"answered", Status::trace_answered}};
constexpr NamedBit exception_classes[] = {{"process", Status::wants_process_exceptions},
                                          {"node", Status::wants_node_exceptions},
                                          {"coprocessor", Status::wants_coprocessor_exceptions}};

// Sets the bit of each listed word and clears none, so several lists can be read into one status,
// and a word given twice does no harm. With trace holding "sent" and "taken", trace_sent and
// trace_taken are set and the other bits stay as they were.
void read_bits(const Table& table, std::string_view key, std::span<const NamedBit> bits,
               Flags<Status>& status) {
  for (const std::string& name : table.texts(key)) {
    const auto found = std::ranges::find(bits, name, &NamedBit::first);
    // This must not return for an unknown word, because the next line reads through found.
    if (found == bits.end()) table.fail(key, "cannot hold \"" + name + "\"");
    status.set(found->second);
  }
}

// Adapters and network names pass true here, so they are automatic unless their section says
// otherwise; the other kinds have to ask for it.
Flags<Status> read_status(const Table& table, bool automatic_by_default = false) {
  Flags<Status> status;
  status.set(Status::automatic, table.flag("automatic", automatic_by_default));
  read_bits(table, "trace", trace_points, status);
  return status;
}

// For the kinds that receive messages in their own name.
Flags<Status> read_receiver_status(const Table& table) {
  Flags<Status> status = read_status(table);
  status.set(Status::disk_queued, table.flag("disk_queued"));
  read_bits(table, "exceptions", exception_classes, status);
  return status;
}

// Refuses a name on another node. Names that refer to other resources, such as owners and targets,
// go through read_name() alone and are not held to this.
RESNAME read_own_name(const Table& table) {
  const RESNAME name = read_name(table, "name");
  if (!is_on_this_node(name.view())) table.fail("name", "must be on this node");
  return name;
}

// A program or queue that lies on a co-processor; its other resources take the placement from their owner.
template <class Definition>
void read_placement(const Table& table, Definition& definition) {
  // The presence of the key decides, not its value, because 0 is a valid number: "coprocessor = 0"
  // places the resource on co-processor 0, while leaving the key out keeps the definition's own
  // placement.
  if (!table.has("coprocessor")) return;
  definition.coprocessor = static_cast<std::uint16_t>(table.number("coprocessor", 0, last_coprocessor, 0));
  definition.place = Place::coprocessor;
}

std::uint16_t read_priority(const Table& table) {
  return table.number("priority", lowest_priority_word, highest_priority_word, ordinary_priority);
}

// Shared by local names and partners; more_status carries the bits that tell the two apart.
NetworkNameDefinition read_network_name(const Table& table, Flags<Status> more_status) {
  // Only the transport that sends it reads it back.
  const Text<10> password(table.text("password", 10, ""));
  // A blank password stays blank instead of being scrambled; any other is stored in its scrambled
  // form. The bit_cast compiles only while Scrambled<10> and Text<10> have the same size.
  NetworkNameDefinition definition{
      .id = {{Kind::network_name}, read_status(table, true), read_name(table, "name")},
      .adapter = read_name(table, "adapter"),
      .password = password.blank() ? password : std::bit_cast<Text<10>>(Scrambled<10>(password))};
  definition.id.status.set(more_status);
  return definition;
}

// Whether the adapter, as the plan defines it or else as the node already has it, belongs to the DECnet
// transport.
bool is_decnet_adapter(const Plan& plan, const RESNAME& adapter) {
  // Compares the resource parts only, so the node on which the transport lies makes no difference.
  const auto is_decnet = [](const RESNAME& owner) {
    return resource_part(owner) == resource_part(decnet_transport);
  };
  // Sees just the definitions that are in the plan at this moment. An adapter whose section is
  // read after the partner's is not found here, and the node's directory then decides.
  const auto planned = std::ranges::find_if(plan.definitions, [&](const system::Definition& defined) {
    return defined.kind() == Kind::adapter && defined.name() == adapter;
  });
  // A planned adapter settles the question alone, even if the node has one of the same name with
  // another owner.
  if (planned != plan.definitions.end()) return is_decnet(planned->related_name());
  // No entry, an entry of another kind or an adapter without an owner all count as not DECnet.
  const DirectoryEntry* existing = kernel::find_canonical(adapter);
  return existing && existing->kind == Kind::adapter && existing->owner && is_decnet(existing->owner->name);
}

}  // namespace

// Gathers the definition, checks what can be checked without starting the program, and hands it to
// the plan as the last act, so that a section that fails adds nothing.
void read_program(const Table& table, Plan& plan) {
  ProgramDefinition definition{.id = {{Kind::program}, read_receiver_status(table), read_own_name(table)},
                               .program = table.text("program", 48),
                               .priority = read_priority(table),
                               .start_order = table.word("start_order", application_start_order)};
  if (definition.program.view().find('/') != std::string_view::npos) {
    table.fail("program", "must be a file name; its directory goes into node.toml");
  }
  // Only a warning: the definition is made all the same, and the program file can be put in place
  // later.
  if (!platform::find_program(definition.program.view())) {
    table.warn("program",
               "names " + definition.program.str() +
                   ", which is neither in a program directory of node.toml nor in the installation: " +
                   definition.id.name.str() + " cannot start until it is");
  }
  read_placement(table, definition);
  definition.id.status.set(Status::on_demand, table.flag("on_demand"));
  definition.options.set(ProgramOption::told_of_deaths, table.flag("told_of_deaths"));
  // Because of this check at most one of the two strings joined below is not empty, so the joined
  // data cannot exceed the room that each was limited to.
  if (table.has("start_text") && table.has("start_bytes"))
    table.fail("start_bytes", "cannot stand beside start_text");
  const std::size_t room = sizeof definition.start_data;
  const std::string data = table.text("start_text", room, "") + table.bytes("start_bytes", room);
  // The length is the number of bytes copied, so a start_text of "ABC" gives 3 and no start data
  // gives 0.
  definition.start_data_length = copy_bytes(writable_bytes_of(definition.start_data), text_bytes(data));
  plan.define(table, definition);
}

void read_message_queue(const Table& table, Plan& plan) {
  MessageQueueRecord record{.head = {Kind::message_queue},
                            .status = read_receiver_status(table),
                            .name = read_own_name(table),
                            .priority = read_priority(table)};
  read_placement(table, record);
  plan.define(table, record);
}

// An alias is looked up as it is written: it needs no node part, and may have any.
void read_alias(const Table& table, Plan& plan) {
  const std::string name = table.text("name", RESNAME::size());
  // Only an invalid name is refused. Other results of the check, such as the one for a system
  // name, are let through here, unlike in read_printer().
  if (QEL_VARN(name.c_str()) == rc::invalid_name) table.fail("name", "is not a valid name");
  // The alias is stored in canonical form but without a node part being added from here, whereas
  // the target is read as an ordinary resource name.
  plan.define(table, AliasDefinition{{{Kind::alias}, {}, canonical_name(name)}, read_name(table, "target")});
}

// The reverse of read_own_name(): a remote resource that lay on this node would be refused. The
// partner may be left out and is then blank.
void read_remote(const Table& table, Plan& plan) {
  const RESNAME name = read_name(table, "name");
  if (is_on_this_node(name.view())) table.fail("name", "must be on another node");
  plan.define(table,
              RemoteDefinition{.id = {{Kind::remote}, {}, name}, .partner = read_name(table, "partner", "")});
}

void read_ui_definition(const Table& table, Plan& plan) {
  static constexpr std::uint16_t toolkits_set_word = 200;
  UiDefinitionRecord record{.id = {{Kind::ui_definition}, {}, read_own_name(table)}};
  record.owner = read_name(table, "server", "QELUIR00");
  // Fills a whole set from two keys: for "set_a" the files come from "set_a" and the word from
  // "set_a_word". With one file given, entry 0 holds it and the entries after it are blank.
  const auto read_set = [&table](std::string_view key, UiFileSet& set) {
    set.word = table.word(std::string(key) + "_word", toolkits_set_word);
    const std::vector<std::string> files = table.texts(key);
    // Checked before the loop, which stops at the size of the array and would leave out further
    // files without a word.
    if (files.size() > std::size(set.files)) table.fail(key, "names at most three files");
    for (std::size_t i = 0; i < std::size(set.files); ++i)
      set.files[i] = i < files.size() ? read_ui_file(table, key, files[i]) : UiFile{"", ""};
  };
  read_set("set_a", record.set_a);
  read_set("set_b", record.set_b);
  const std::string library = table.text("library", UiFile().directory.size() + UiFile().name.size(), "");
  // An empty path must not reach read_ui_file(), which refuses a path without a file name, so a
  // section without a library gets a blank one here.
  record.library = library.empty() ? UiFile{"", ""} : read_ui_file(table, "library", library);
  record.further_name = table.text("further_name", RESNAME::size(), "");
  plan.define(table, record);
}

void read_printer(const Table& table, Plan& plan) {
  PrinterRecord record{.head = {Kind::printer},
                       .status = read_status(table),
                       .name = read_own_name(table),
                       .owner = read_name(table, "owner", "QELPSR01"),
                       .device = table.text("device", 8)};
  // QEL_VARN() is asked about the finished name in the record, after read_own_name() has already
  // made sure that it lies on this node.
  if (QEL_VARN(record.name.data()) == rc::system_name) table.fail("name", "must not begin with QEL");
  // The printer resource serves only printers that have this bit.
  record.status.set(Status::defined_at_run_time);
  plan.define(table, record);
}

// A session without owner, configuration or profile gets the defaults written here; it counts as
// primary only when the flag says so.
void read_session(const Table& table, Plan& plan) {
  SessionRecord session{.kind = Kind::session,
                        .status = read_status(table),
                        .name = read_own_name(table),
                        .related = read_name(table, "owner", "QELOIR00"),
                        .configuration = table.text("configuration", 8, "QELOI"),
                        .profile = table.text("profile", 8, "QELOI")};
  session.flags.set(SessionFlag::primary, table.flag("primary"));
  plan.define(table, session);
}

// The number of sessions is held to 1 to 254, so the cast to 16 bits loses nothing; without the
// key it is 32.
void read_adapter(const Table& table, Plan& plan) {
  plan.define(table,
              AdapterDefinition{.id = {{Kind::adapter}, read_status(table, true), read_own_name(table)},
                                .owner = read_name(table, "owner", "QELNBR00"),
                                .number = table.word("number", 0),
                                .most_sessions = static_cast<std::uint16_t>(
                                    table.number("sessions", 1, most_sessions, default_sessions))});
}

void read_local_name(const Table& table, Plan& plan) { plan.define(table, read_network_name(table, {})); }

void read_partner(const Table& table, Plan& plan) {
  // The added bit marks the name as that of a partner; read_local_name() passes none.
  NetworkNameDefinition definition = read_network_name(table, Status::remote_partner);
  // Worked out before the fields below, because it decides both the default receiver and whether
  // names_exchanged is allowed.
  const bool decnet = is_decnet_adapter(plan, definition.adapter);
  definition.data_only = table.flag("data_only");
  definition.outbound = read_name(table, "outbound", "");
  // Without a "receiver" key, a partner that is data-only or reached over DECnet gets QELICR00,
  // and any other gets QELICR01.
  definition.receiver =
      read_name(table, "receiver", definition.data_only || decnet ? "QELICR00" : "QELICR01");
  definition.representation = table.number("representation", 0, last_representation, own_representation);
  definition.code_page = table.word("code_page", 0);
  // The word that says how a DECnet partner frames its messages.
  if (decnet && table.has("names_exchanged")) table.fail("names_exchanged", "is not for a DECnet partner");
  // Both keys write the same field, so only one of them may be given.
  if (table.has("framing") && table.has("names_exchanged"))
    table.fail("framing", "cannot stand beside names_exchanged");
  // The field takes a framing of 0 to 2 or, without that key, the flag as 0 or 1. So
  // "names_exchanged = true" stores the same value as "framing = 1".
  definition.names_exchanged =
      table.has("framing") ? table.number("framing", 0, 2, 0) : table.flag("names_exchanged");
  definition.access_user = table.text("user", 10, "");
  plan.define(table, definition);
}

// A line of a co-processor and its devices belong to a program that talks to the line's partner program
// through the mailbox that the line names.
void read_line(const Table& table, Plan& plan) {
  // The owner has a default, but the mailbox has none, as it is what connects the line with its
  // partner program.
  LineRecord line{.id = {{Kind::line}, read_status(table), read_own_name(table)},
                  .owner = read_name(table, "owner", "QELMBXGW"),
                  .mailbox = table.text("mailbox", RESNAME::size()),
                  .address = table.text("address", RESNAME::size(), "")};
  // In the order in which the partner gets them: the five of the line, two further and the last.
  const std::vector<std::uint16_t> settings = table.words("settings", line_setting_count);
  // Spreads the flat list over three members of the record. The sixth value, at index 5, goes to
  // further_settings[0] and the eighth to last_setting, so reordering these pointers would change
  // what the partner gets.
  U16* const fields[line_setting_count] = {
      &line.settings[0], &line.settings[1],         &line.settings[2],         &line.settings[3],
      &line.settings[4], &line.further_settings[0], &line.further_settings[1], &line.last_setting};
  // Runs over the values given; fields beyond the end of a shorter list keep their initial values.
  for (std::size_t i = 0; i < settings.size(); ++i) *fields[i] = settings[i];
  // The size of the field is also the limit for the text, so a longer one does not get as far as
  // the copy.
  copy_bytes(writable_bytes_of(line.parameters),
             text_bytes(table.text("parameters", sizeof line.parameters, "")));
  plan.define(table, line);
}

// A device has to name its line, for which there is no default. Address and parameters are byte
// fields, filled like the parameters of a line, each limited to its own size.
void read_device(const Table& table, Plan& plan) {
  DeviceRecord device{.head = {Kind::device},
                      .status = read_status(table),
                      .name = read_own_name(table),
                      .line = read_name(table, "line"),
                      .number = table.word("number", 0)};
  copy_bytes(writable_bytes_of(device.address), text_bytes(table.text("address", sizeof device.address, "")));
  copy_bytes(writable_bytes_of(device.parameters),
             text_bytes(table.text("parameters", sizeof device.parameters, "")));
  plan.define(table, device);
}

}  // namespace qel::tool
