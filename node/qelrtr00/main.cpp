// QELRTR00 loads the node's route table and ends.
#include "node/qelrtr00/sources.h"
#include "qel/common.h"
#include "qel/nls.h"
#include "qel/routes.h"
#include "qel/routes/msg.h"

namespace qel::routes {
namespace {

constexpr char from_server = 'R';

struct Parameters {
  std::string node;
  std::string order;         // the letters of the sources
  std::string vital_source;  // the one whose failure stops the node, if any
  bool refresh_fallback = false;
};

// Checks the values after the defaults are in: this node, the server before the fallback, and no
// refresh. A bad value ends the start with a message of its own.
Result QELRTR00_PARMS(std::string_view text, Parameters& parameters) {
  const StartParameters given(text);
  if (given.result() != rc::ok) return given.result();
  // Kept as text until the end, since a bool could not tell a bad value from N.
  const std::string refresh = given.text("B", "N");
  parameters = {given.text("N", this_node_alias), given.text("R", "RB"),
                std::string(significant(given.text("T"))), refresh == "Y"};
  const auto& [node, order, vital_source, _] = parameters;
  if (node.size() > NodeName::size() || QEL_VARN(node.c_str()) == rc::invalid_name) return msg::bad_node;
  if (order != "RB" && order != "R" && order != "BR" && order != "B") return msg::bad_order;
  if (!vital_source.empty() && vital_source != "R" && vital_source != "B") return msg::bad_vital_source;
  return refresh == "Y" || refresh == "N" ? rc::ok : msg::bad_refresh;
}

// Loads the table once, either before the start is acknowledged or after it, and then ends in both
// cases.
class Loader : public Server {
 public:
  Loader() : Server("QELRTR00") {}

 private:
  Result on_start(const Start& start) override {
    starter_ = start.sender;
    if (const Result failure = QELRTR00_PARMS(start.text, parameters_)) return failure;
    // The node's start goes on after the acknowledgement, and what it starts next should find the routes.
    // That is safe only when the load needs no other node and cannot stop this one.
    loaded_early_ = start.cause == StartCause::with_node && parameters_.vital_source.empty() &&
                    is_on_this_node(make_name("X", parameters_.node).view());
    if (loaded_early_) load();
    return rc::ok;
  }

  void on_started() override {
    if (!loaded_early_) load();
    end();
  }

  // Tries the sources in their order until one succeeds. With order RB and vital source R, a
  // failed fetch starts the stopper and the fallback is not tried.
  void load() const {
    Result result = rc::ok;
    for (const char source : parameters_.order) {
      result = source == from_server ? RT_FETCH(*this, parameters_.node) : RT_LOAD_FALLBACK();
      if (result == rc::ok) return finish(source);
      const std::uint16_t failed = source == from_server ? msg::fetch_failed : msg::fallback_not_read;
      const bool first = source == parameters_.order.front(),
                 vital = parameters_.vital_source.starts_with(source);
      // A first source that fails is a warning, as another may follow; a later or vital one is an
      // error. With RB and no vital source, R gives the warning and B the error. A source that is
      // both first and vital gets both notes.
      if (first) note(failed, LogClass::warning, result);
      if (!first || vital) note(failed, LogClass::error, result);
      if (vital) {
        QELRTR00_START_IRR10();
        break;
      }
    }
    // Reached only without a table. The order is never empty, so the result is the failure of the
    // last source tried.
    note(rc::no_route_table, LogClass::error, result);
  }

  void finish(char source) const {
    note(msg::table_loaded, LogClass::information, rc::ok);
    // A table that came from the fallback is not written back to it. A failed write is only a
    // warning, because the table is already loaded.
    if (source != from_server || !parameters_.refresh_fallback) return;
    if (const Result failure = RT_WRITE_FALLBACK())
      note(msg::fallback_not_written, LogClass::warning, failure);
  }

  void QELRTR00_START_IRR10() const {
    if (const Result failure = request_start(system_name::stopper))
      note(msg::node_not_stopped, LogClass::warning, failure);
  }

  void note(std::uint16_t message, LogClass log_class, Result number) const {
    log(MessageType::start, message, {.log_class = log_class, .origin = starter_.view(), .number = number});
  }

  Parameters parameters_;
  RESNAME starter_;
  bool loaded_early_ = false;
};

}  // namespace
}  // namespace qel::routes

int main(int argc, char** argv) { return qel::routes::Loader().run(argc, argv); }
