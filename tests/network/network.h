// Putting test nodes on a loopback network of their own.
#pragma once

#include "tests/node/node.h"
#include "tests/raw_peer/raw_peer.h"

namespace qel::test {

// For NODEA to NODEE, and for EARLY and PEER, which tests play themselves.
int port_of(std::string_view name);
// Writes the addresses of all these into the node's settings.
void list_addresses(const Node& node);

// The definition of a partner under `adapter`.
std::string partner_of(std::string_view adapter, std::string_view name, std::string_view more_fields = {});
// Under the adapter LAN0.
std::string partner(std::string_view name, std::string_view more_fields = {});
// Writes `nodes` into the settings' `table`, each at a port of its own from `first_port` on; `numbered` puts
// its number, from 1, before each address.
void list_nodes(const Node& node, std::string_view table, std::span<const std::string_view> nodes,
                int first_port, bool numbered = false);
// Defines `adapter` with `adapter_fields`, and under it the node's own name and `partners`.
void define_adapter(const Node& node, std::string_view adapter, std::string_view adapter_fields,
                    std::string_view partners);
// Lists the addresses, and defines LAN0 with the node's own name and `partners`.
void put_on_network(const Node& node, std::string_view partners, std::string_view adapter_fields = {});
// Starts the transport on the joined node and waits until its `adapter` has started.
void start_transport(const Resource& self, std::string_view transport, std::string_view adapter);

// Of the adapter on the joined node.
int sessions_in_use(std::string_view adapter = "LAN0");

struct Reply {
  Result result = rc::ok;
  std::string data;
  bool operator==(const Reply&) const = default;
};
void PrintTo(const Reply& reply, std::ostream* out);
// QEL_SNDREC.
Reply ask(const Resource& self, std::string_view target, std::string_view data);

// Runs `body` as the resource PARTNER of `node`.
Child run_on(Node& node, const std::function<void(const Resource&)>& body);
// Runs `exchange` at the same moment from PARTNER of NODEB towards ECHO.NODEA and from `self`, on NODEA,
// towards ECHO.NODEB; true when the partner's side passed.
bool exchange_at_once(const Resource& self, Node& other,
                      const std::function<void(const Resource& from, const char* target)>& exchange);
// `size` characters that begin with their number.
std::string text_of(std::size_t size);
// Stores the routes of a route text file on the node, and puts them in force.
void load_routes(Node& member, const std::filesystem::path& file);

inline constexpr std::string_view echo_definition =
    "[[program]]\nname = 'ECHO'\nprogram = 'echo_server'\non_demand = true\n";

}  // namespace qel::test
