#include "tests/network/network.h"

#include <algorithm>

#include "qel/routes.h"

namespace qel::test {
namespace {

constexpr std::string_view names[] = {"NODEA", "NODEB", "NODEC", "EARLY", "PEER", "NODED", "NODEE"};
constexpr int first_port = 13901;

}  // namespace

int port_of(std::string_view name) {
  return first_port + static_cast<int>(std::ranges::find(names, name) - names);
}

void list_addresses(const Node& node) {
  for (const std::string_view name : names) {
    node.configure("addresses", name, '"' + own_host() + ':' + std::to_string(port_of(name)) + '"');
  }
}

std::string partner(std::string_view name, std::string_view more_fields) {
  return "[[partner]]\nname = '" + std::string(name) + ".LAN0'\nadapter = 'LAN0'\n" +
         std::string(more_fields) + "\n";
}

void put_on_network(const Node& node, std::string_view partners, std::string_view adapter_fields) {
  list_addresses(node);
  node.define("[[adapter]]\nname = 'LAN0'\n" + std::string(adapter_fields) + "\n[[local_name]]\nname = '" +
              node.name() + ".LAN0'\nadapter = 'LAN0'\n" + std::string(partners));
}

int sessions_in_use() { return find_resource("LAN0")->live<AdapterRecord>()->sessions_in_use; }

void PrintTo(const Reply& reply, std::ostream* out) {
  *out << reply.result << " \"" << reply.data.substr(0, 40) << '"';
}

Reply ask(const Resource& self, std::string_view target, std::string_view data) {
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
                ASSERT_TRUE(wait_until_ended("QELRTR00"));
                ASSERT_EQ(partner.start_resource(make_name("QELRTR00").view(), "", patience), rc::ok);
                RouteEntry entry;
                EXPECT_TRUE(eventually([&] { return RT_LOOKUP1("NODEB   ", &entry) == rc::ok; }));
              }).passed());
}

}  // namespace qel::test
