// The verbs of the `qel` command. Each works on the node that QEL_NODE names, returns the exit code, and
// throws std::runtime_error with a reason for a person.
#pragma once

#include <string>
#include <vector>

namespace qel::tool {

int init_node(const std::string& name);
int start_node(bool foreground);
int stop_node();
int start_resource(const std::string& name, const std::string& text);
int stop_resource(const std::string& name);
int show_status();
int open_session(const std::string& name);
int define(const std::vector<std::string>& files);
int undefine(const std::string& name);

}  // namespace qel::tool
