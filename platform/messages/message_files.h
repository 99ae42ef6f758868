// The names of the merged message files, and the head that begins their texts. Apart from messages.h, since
// the tool that writes these files must build before the result names that it generates.
#pragma once

#include <cstddef>

namespace qel {

namespace message_file {
inline constexpr const char* labels = "QELCOMSG.MSG";
inline constexpr const char* results = "VOM.MSG";
inline constexpr const char* help = "VOMH.MSG";
inline constexpr const char* inserts = "VOMINS.MSG";
inline constexpr const char* operations = "VOMOPS.MSG";
}  // namespace message_file

// The length of "VOM0016: ", with which each text of the result, help and operation files begins.
inline constexpr std::size_t message_head_length = 9;

}  // namespace qel
