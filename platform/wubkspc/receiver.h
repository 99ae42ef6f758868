// The stand-in receiver of the host's network-management product; see main.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wubva00/protocol.h"

namespace qel::host_product {

struct ReceiverOptions {
  std::string file;
  WireAnswer answer_to_sends{};  // all zero: sends are taken
};

// Nothing for a command line that it cannot use.
std::optional<ReceiverOptions> receiver_options(const std::vector<std::string_view>& arguments);

// The line that the file gets for one vector.
std::string file_line(char destination, std::string_view vector);

int run_receiver(int argc, char** argv);

}  // namespace qel::host_product
