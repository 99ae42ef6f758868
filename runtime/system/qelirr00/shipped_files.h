// The files that a node gets from the installation when it is made, into its data folder. An installation
// that mends one keeps each earlier version under share/qel/earlier/N/, and a node's copy that is byte for
// byte one of those is replaced at the node's start. A copy that differs from all of them is its user's,
// and stays.
#pragma once

#include <filesystem>

namespace qel::system {

// Says on standard error which it replaced. Throws std::filesystem::filesystem_error when one cannot be.
void renew_shipped_files(const std::filesystem::path& data_folder);

}  // namespace qel::system
