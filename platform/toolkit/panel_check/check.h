// The build's check of the panel files that the system ships: each file is read as a connection reads it,
// every picture that it names lies beside it, and every panel template that a control or menu item opens
// or a notebook shows stands in one of the files.
#pragma once

#include <string>
#include <vector>

namespace qel::platform::toolkit {

// The faults found, each as "file: reason"; none when the files are sound. Reading faults also go to the
// standard error with their line, as a connection reports them.
std::vector<std::string> check_panel_files(const std::vector<std::string>& paths);

}  // namespace qel::platform::toolkit
