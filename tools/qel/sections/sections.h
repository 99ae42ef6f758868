// The readers of the sections of a definition file; docs/definitions.md describes their fields.
#pragma once

#include "tools/qel/plan.h"

namespace qel::tool {

using SectionReader = void(const Table& table, Plan& plan);

// resources.cpp
SectionReader read_program, read_message_queue, read_alias, read_remote, read_printer, read_session;
SectionReader read_adapter, read_local_name, read_partner, read_line, read_device, read_ui_definition;

// settings.cpp
SectionReader read_node, read_relay, read_operator, read_queue_settings, read_logger, read_network_management;
SectionReader read_trace, read_windows;
// A file of the windowed interface, written as a directory and a name.
UiFile read_ui_file(const Table& table, std::string_view key, const std::string& path);
SectionReader read_node_table_entry, read_record_file;

// screens.cpp
SectionReader read_screens;

// queues.cpp
SectionReader read_queue;
// The step that deletes a queue with its files.
ServerStep queue_deletion(const RESNAME& name, Kind kind);

}  // namespace qel::tool
