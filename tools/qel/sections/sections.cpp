/*
 * Ties the name of each section of a definition file to the function that reads it into the plan.
 * A section is known only through its row here, so a new reader needs a declaration in sections.h
 * and a row in this table.
 */
#include "tools/qel/sections/sections.h"

namespace qel::tool {

std::span<const Section> sections() {
  static constexpr Section all[] = {
      {"node", read_node},
      {"relay", read_relay},
      {"operator", read_operator},
      {"queues", read_queue_settings},
      {"logger", read_logger},
      {"trace", read_trace},
      {"network_management", read_network_management},
      {"windows", read_windows},
      {"node_table", read_node_table_entry},
      {"record_file", read_record_file},
      {"program", read_program},
      {"message_queue", read_message_queue},
      {"alias", read_alias},
      {"ui_definition", read_ui_definition},
      {"remote", read_remote},
      {"printer", read_printer},
      {"session", read_session},
      {"adapter", read_adapter},
      {"local_name", read_local_name},
      {"partner", read_partner},
      {"line", read_line},
      {"device", read_device},
      {"queue", read_queue},
      {"screens", read_screens},
  };
  // The span owns nothing; it stays valid after the return because the table is static.
  return all;
}

}  // namespace qel::tool
