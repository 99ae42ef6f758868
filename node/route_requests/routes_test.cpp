// The route-file server and the two loaders, on a running node.
#include "logging/testing/support.h"
#include "node/route_requests/route_requests.h"
#include "platform/core/node.h"

namespace qel::routes {
namespace {

class Routes : public test::NodeTest {
 protected:
  void run(std::string_view program, std::string_view parameters) {
    ASSERT_TRUE(test::wait_until_ended(program));
    ASSERT_EQ(self.start_resource(make_name(program).view(), parameters, test::patience), rc::ok);
    ASSERT_TRUE(test::wait_until_ended(program));
  }

  // The identifiers and classes of what the loaders have logged since the last call.
  std::string news() {
    std::string all;
    for (const LogRecord& record : test::log_records(self)) {
      if (record.resource.view().starts_with("QELRT"))
        all += record.identifier.str().substr(3) + record.log_class + " ";
    }
    return all.substr(std::exchange(seen_, all.size()));
  }

  void load_text() {
    std::string text = "/* destination, next node */\n";
    for (int number = 54; number >= 10; --number) text += "N" + std::to_string(number) + " HUB 1 2 3\n";
    test::write_file(node.data() / "routes.txt",
                     text + "/* by origin */ NODEA N11 VIA  NODEB N10 FAR  NODEA N10 N10");
    run("QELRTU01", "F=routes.txt");
  }

  void expect_routes_in_force() {
    EXPECT_TRUE(node.run([] {
                      RouteEntry entry;
                      int count = 0;
                      for (Result next = RT_NEXT1(nullptr, &entry); next == rc::ok;
                           next = RT_NEXT1(NodeName(entry.name1).data(), &entry)) {
                        EXPECT_EQ(entry.name1, "N" + std::to_string(10 + count++));
                      }
                      EXPECT_EQ(count, 45);
                      EXPECT_EQ(entry.values[2], 3);
                      NodeName hop;
                      EXPECT_EQ(RT_LOOKUP2("NODEA   ", "N11     ", hop.data()), rc::ok);
                      EXPECT_EQ(hop, "VIA");
                      EXPECT_EQ(RT_LOOKUP2("NODEB   ", "N10     ", hop.data()), rc::route_not_found);
                    })
                    .passed());
  }

  Result ask(RouteRequest request) {
    Call call = self.call("QELRTR01.QELNODE", test::patience);
    return rt_request_table(call, request);
  }

  std::size_t seen_ = 0;
};

TEST_F(Routes, FromTheTextFileToTheTableAndTheFallbackFile) {
  EXPECT_EQ(news(), "5540I ");
  load_text();
  run("QELRTR00", "R=RB B=Y");
  EXPECT_EQ(news(), "5525I 5540I ");
  expect_routes_in_force();
  const std::string fallback = test::read_file(node.data() / "qelrtfbk.bak");
  EXPECT_EQ(fallback.size(), 2 * 2 + (45 + 2) * sizeof(RouteEntry));

  node.define("[[program]]\nname = 'QELRTR01'\nprogram = 'qelrtr01'");
  restart();
  EXPECT_TRUE(news().ends_with("5518W 5540I "));
  expect_routes_in_force();

  test::write_file(node.data() / "qelrtfbk.bak", fallback.substr(0, fallback.size() - 1));
  run("QELRTR00", "R=BR");
  EXPECT_EQ(news(), "5517W 5518E 5511E ");
  expect_routes_in_force();

  ASSERT_EQ(self.request_start("QELRTR00.QELNODE", "T=R"), rc::ok);
  EXPECT_TRUE(test::eventually(platform::node_gone));
}

TEST_F(Routes, BadStartParametersAreAcknowledged) {
  const std::tuple<const char*, const char*, Result> cases[] = {{"QELRTR00", "N=NINECHARS", 5512},
                                                                {"QELRTR00", "R=RR", 5513},
                                                                {"QELRTR00", "T=X", 5514},
                                                                {"QELRTR00", "B=J", 5515},
                                                                {"QELRTU01", "G=routes.txt", 5524}};
  for (const auto& [program, text, result] : cases) {
    ASSERT_TRUE(test::wait_until_ended(program));
    EXPECT_EQ(self.start_resource(make_name(program).view(), text, test::patience), result) << text;
  }
}

TEST_F(Routes, SingleEntries) {
  using enum Function;
  constexpr Table first = Table::by_destination;
  RouteEntry entry{"FAR", "HUB"}, found, bad{"FAR", "H B"};
  const char* const key = entry.name1.data();
  EXPECT_EQ(ask({write, first, key, nullptr, 1, &entry}), 925);
  EXPECT_EQ(ask({add, first, key, nullptr, 1, &bad}), 5527);
  EXPECT_EQ(ask({add, first, key, nullptr, 1, &entry}), rc::ok);
  EXPECT_EQ(ask({add, first, key, nullptr, 1, &entry}), 921);
  entry.name2 = "NEAR";
  EXPECT_EQ(ask({write, first, key, nullptr, 1, &entry}), rc::ok);
  EXPECT_EQ(ask({read, first, key, nullptr, 1, &found}), rc::ok);
  EXPECT_EQ(found.name2, "NEAR");
  EXPECT_EQ(ask({list, first, key, nullptr, 1, &found}), rc::no_further_route);
  EXPECT_EQ(ask({list, first, nullptr, nullptr, 0, &found}), rc::no_further_route);
  EXPECT_EQ(ask({list, first, "ABSENT  ", nullptr, 1, &found}), rc::route_not_found);
  EXPECT_EQ(ask({list, first, nullptr, nullptr, 51, &found}), routes::msg::too_many_routes);
  EXPECT_EQ(ask({remove, first, key}), rc::ok);
  EXPECT_EQ(ask({remove, first, key}), rc::route_not_found);
}

TEST_F(Routes, MalformedRequests) {
  using enum Function;
  constexpr Table first = Table::by_destination;
  const std::pair<RouteHeader, Result> cases[] = {
      {{2, list, first}, 5535},        {{1, Function(7), first}, 5523},
      {{1, list, Table(3)}, 5522},     {{1, remove_all, Table(3)}, 0},
      {{1, read, first}, 5539},        {{1, list, first, 40}, 5539},
      {{1, list, first, 0, 32}, 5537}, {{1, list, Table::by_origin, 0, 60000}, 5537},
      {{1, add, first}, 1029},         {{1, add, first, 0, 0, 1, 32}, 1029}};
  for (const auto& [header, result] : cases) {
    const std::string data = std::string(as_text(bytes_of(header))) + "orig=NODEA   ";
    Call call = self.call("QELRTR01.QELNODE", test::patience);
    SendReceiveBlock exchange{static_cast<std::uint32_t>(data.size()), data.data()};
    EXPECT_EQ(QEL_SNDREC(&call, &exchange), rc::ok);
    EXPECT_EQ(exchange.answer_result, result);
  }
}

TEST_F(Routes, ADeleteInTransferFormKeepsItsKey) {
  OriginRouteEntry entry{"NODEA", "FAR", "HUB"};
  const char* const key = entry.name1.data();
  ASSERT_EQ(ask({Function::add, Table::by_origin, key, nullptr, 1, reinterpret_cast<RouteEntry*>(&entry)}),
            rc::ok);

  const RouteHeader header{1, Function::remove, Table::by_origin, sizeof(RouteHeader)};
  Message request = new_message(MessageType::request, self.name(), "QELRTR01.QELNODE",
                                text_bytes(std::string(as_text(bytes_of(header))).append(key, 16)));
  const Template layout = request_template(header);
  TemplateOptions options = layout.options();
  ASSERT_EQ(to_transfer_form(request, options), rc::ok);
  Call call = self.call("QELRTR01.QELNODE", test::patience);
  ASSERT_EQ(transact(call, std::move(request), nullptr), rc::ok);
  EXPECT_EQ(ask({Function::remove, Table::by_origin, key}), rc::route_not_found);
}

}  // namespace
}  // namespace qel::routes
