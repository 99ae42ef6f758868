// QELRTU01 replaces the node's route definitions with those of a text file, and ends.
#include "node/qelrtu01/route_text.h"
#include "platform/files/file.h"
#include "qel/common.h"
#include "qel/resource.h"
#include "qel/routes/msg.h"

namespace qel::routes {
namespace {

constexpr std::size_t longest_file_name = 32;

class TextLoader : public Server {
 public:
  TextLoader() : Server("QELRTU01") {}

 private:
  Result on_start(const Start& start) override {
    file_ = StartParameters(start.text).text("F").substr(0, longest_file_name);
    return file_.empty() ? msg::file_not_named : rc::ok;
  }

  void on_started() override {
    const Result result = load();
    if (result == rc::ok) {
      log(MessageType::start, msg::routes_stored, {.log_class = LogClass::information});
    } else {
      log(MessageType::start, result);
    }
    end(result);
  }

  Result load() const {
    const auto text = platform::read_whole_file(file_);
    if (!text) return routes::msg::route_file_not_opened;
    Call block = call(make_name(route_server).view(), route_server_wait);
    RouteRequest remove_all{Function::remove_all, Table::by_destination};
    if (const Result failure = rt_request_table(block, remove_all)) return failure;
    return read_route_text(*text, [&block](Table table, RouteEntry& entry) {
      RouteRequest add{Function::add, table, key_of(entry, table).data(), nullptr, 1, &entry};
      return rt_request_table(block, add);
    });
  }

  std::string file_;
};

}  // namespace
}  // namespace qel::routes

int main(int argc, char** argv) { return qel::routes::TextLoader().run(argc, argv); }
