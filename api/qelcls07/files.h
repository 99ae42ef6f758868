// What the transaction calls share of file lists and of the files that travel with a transaction: the
// entries of a list, and the roads through the distribution requester and server that carry the files and
// delete them. Every road records its failure in the caller's blocks, as TXESETERRORINFO does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qel/transaction.h"

namespace qel::transaction {

inline constexpr std::uint16_t most_files = 9;
inline constexpr char local_separator = '\\';
// What a file field of the distribution requests holds, and what TXEGETFILENAME gives.
inline constexpr std::size_t longest_specification = 83, longest_file_name = 49;

// What the server node's paths end with, set by TXERDSAUDIT: 0 when its kind has none.
char server_separator();

// The entries of a file list: what follows each "!F" up to the next one.
std::vector<std::string_view> entries_of(std::string_view list);
// The first blank-delimited word of an entry.
std::string_view qualified_name(std::string_view entry);
// What follows the last "/", blank or "\" of a qualified name.
std::string_view listed_file_name(std::string_view qualified);
// What follows the last separator of any node kind, ":" included; ".", ".." and nothing are no names.
std::string_view plain_file_name(std::string_view qualified);
bool has_separator(std::string_view name);

// The registration id of the node that `name` lies on or is reached through; a failure is the core's.
Result registration_id(std::string_view name, std::string& id);

// Sends the block's input files to the server's node, each to the name that `server_names` (a file list)
// then holds for it. 0, or 2820 with the failure recorded.
Result send_files(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own,
                  std::string& server_names);
// Fetches the response files, named as the server node holds them, into the local directory.
Result fetch_files(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own,
                   const std::vector<std::string>& server_names);
// Has the distribution server of this node (input files) or of the server's node (response files) delete
// the files, and takes the answer of every request that went out.
enum class FilesAt { this_node, server_node };
Result delete_files(ParameterBlock& block, TransactionBlock& transaction, DirectoryEntry& own,
                    const std::vector<std::string>& names, FilesAt place);

}  // namespace qel::transaction
