/*
 * Writes the settings and definitions that link test nodes over loopback, and runs exchanges
 * across them. Ports follow from a fixed list of names, so a node can be given the addresses of
 * all the others before any of them runs. put_on_network() joins that list with an adapter, the
 * node's own name and its partners; ask(), run_on() and exchange_at_once() then work through
 * resources on the nodes.
 */
#include "tests/network/network.h"

#include <algorithm>

#include "qel/routes.h"

namespace qel::test {
namespace {

// The position gives the port: NODEA has 13901, PEER 13905 and NODEE 13907. A name added at the
// end leaves the others' ports as they are.
constexpr std::string_view names[] = {"NODEA", "NODEB", "NODEC", "EARLY", "PEER", "NODED", "NODEE"};
constexpr int first_port = 13901;

}  // namespace

int port_of(std::string_view name) {
  return first_port + static_cast<int>(std::ranges::find(names, name) - names);
}

// The parameter hides the constant `first_port`, so a caller can choose other ports. With 14000
// and `numbered`, the second node gets "2 host:14001", where host is what own_host() returns.
void list_nodes(const Node& node, std::string_view table, std::span<const std::string_view> nodes,
                int first_port, bool numbered) {
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const std::string number = numbered ? std::to_string(index + 1) + ' ' : std::string();
    node.configure(
        table, nodes[index],
        '"' + number + own_host() + ':' + std::to_string(first_port + static_cast<int>(index)) + '"');
  }
}

void list_addresses(const Node& node) { list_nodes(node, "addresses", names, first_port); }

// For LAN0 and NODEB the name becomes NODEB.LAN0. `more_fields` comes last, while the partner's
// table is still open.
std::string partner_of(std::string_view adapter, std::string_view name, std::string_view more_fields) {
  return "[[partner]]\nname = '" + std::string(name) + '.' + std::string(adapter) + "'\nadapter = '" +
         std::string(adapter) + "'\n" + std::string(more_fields) + "\n";
}

std::string partner(std::string_view name, std::string_view more_fields) {
  return partner_of("LAN0", name, more_fields);
}

// `adapter_fields` must follow the adapter's name directly, before the next table opens;
// `partners` open tables of their own and so come last.
void define_adapter(const Node& node, std::string_view adapter, std::string_view adapter_fields,
                    std::string_view partners) {
  node.define("[[adapter]]\nname = '" + std::string(adapter) + "'\n" + std::string(adapter_fields) +
              "\n[[local_name]]\nname = '" + node.name() + '.' + std::string(adapter) + "'\nadapter = '" +
              std::string(adapter) + "'\n" + std::string(partners));
}

void put_on_network(const Node& node, std::string_view partners, std::string_view adapter_fields) {
  list_addresses(node);
  define_adapter(node, "LAN0", adapter_fields, partners);
}

void start_transport(const Resource& self, std::string_view transport, std::string_view adapter) {
  ASSERT_EQ(self.start_resource(make_name(transport).view(), "", patience), rc::ok);
  // The adapter may lag behind its transport, so each try looks it up afresh and takes a missing
  // entry as not yet.
  ASSERT_TRUE(eventually([adapter] {
    const DirectoryEntry* block = find_resource(adapter);
    return block && block->started();
  }));
}

int sessions_in_use(std::string_view adapter) {
  return find_resource(adapter)->live<AdapterRecord>()->sessions_in_use;
}

void PrintTo(const Reply& reply, std::ostream* out) {
  *out << reply.result << " \"" << reply.data.substr(0, 40) << '"';
}

Reply ask(const Resource& self, std::string_view target, std::string_view data) {
  // There is room for an answer as long as the request, which is enough for an echo; the call's
  // length then cuts it to what came.
  std::string answer(data.size(), 0);
  Call block = self.call(target, patience);
  const auto size = static_cast<std::uint32_t>(data.size());
  SendReceiveBlock exchange{size, data.data(), size, answer.data()};
  const Result result = QEL_SNDREC(&block, &exchange);
  return {result, answer.substr(0, block.length)};
}

Child run_on(Node& node, const std::function<void(const Resource&)>& body) {
  return node.run([&] {
    Resource self;
    ASSERT_EQ(self.open("PARTNER"), rc::ok);
    body(self);
  });
}

bool exchange_at_once(const Resource& self, Node& other,
                      const std::function<void(const Resource& from, const char* target)>& exchange) {
  // The other side signals once PARTNER is open, so that neither side runs through its exchange
  // before the other can begin.
  Signal ready;
  Child there = run_on(other, [&](const Resource& partner) {
    ready.post();
    exchange(partner, "ECHO.NODEA");
  });
  EXPECT_TRUE(ready.wait());
  exchange(self, "ECHO.NODEB");
  return there.passed();
}

// text_of(5) is "5:234": each filler is the last digit of its own position. The final cut matters
// for sizes shorter than the prefix, so 1 gives "1" and 0 gives an empty text.
std::string text_of(std::size_t size) {
  std::string text = std::to_string(size) + ":";
  while (text.size() < size) text += static_cast<char>('0' + text.size() % 10);
  return text.substr(0, size);
}

void load_routes(Node& member, const std::filesystem::path& file) {
  const std::string name = file.filename();
  write_file(member.data() / name, read_file(file));
  EXPECT_TRUE(run_on(member, [&name](const Resource& partner) {
                ASSERT_EQ(partner.start_resource(make_name("QELRTU01").view(), "F=" + name, patience),
                          rc::ok);
                ASSERT_TRUE(wait_until_ended("QELRTU01"));
                // QELRTR00 has to be gone before it is started again.
                ASSERT_TRUE(wait_until_ended("QELRTR00"));
                ASSERT_EQ(partner.start_resource(make_name("QELRTR00").view(), "", patience), rc::ok);
                RouteEntry entry;
                // The route to NODEB is the sign that the routes are in force, so a file loaded
                // here needs one.
                EXPECT_TRUE(eventually([&] { return RT_LOOKUP1("NODEB   ", &entry) == rc::ok; }));
              }).passed());
}

}  // namespace qel::test
