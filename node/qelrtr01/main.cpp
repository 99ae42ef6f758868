// QELRTR01, the route-file server.
#include "node/qelrtr01/route_files.h"
#include "qel/resource.h"

namespace qel::routes {
namespace {

// Which parts follow is known only once the header is decoded.
Result decode(Message& request) {
  if (!request->form.has(FormFlag::transfer) || !request->body<RouteHeader>()) return rc::ok;
  RouteHeader encoded = *request->body<RouteHeader>(), header;
  TemplateOptions options = template_of<RouteHeader>().options();
  if (const Result failure = QEL_DECODE(&options, &encoded, &header, sizeof header)) return failure;
  const Template layout = request_template(header);
  options = layout.options();
  if (const Result failure = QEL_GET_TBUF_SIZE(&options, Direction::encode, nullptr, nullptr)) return failure;
  return options.produced <= request->data().size() ? to_internal_form(request, options) : rc::bad_stream;
}

class RouteServer : public Server {
 public:
  RouteServer() : Server(route_server) {}

 private:
  Result on_start(const Start& start) override {
    on_demand_ = start.cause == StartCause::on_demand;
    files_.emplace(name());
    const Result result = files_->open();
    if (result != rc::ok) files_->close();
    return result;
  }

  Timeout wait_time() const override { return on_demand_ ? usual_idle_time : forever; }

  Result on_stop() override {
    if (const Result failure = files_->close()) log(MessageType::stop, failure);
    return rc::ok;
  }

  void serve(Message request) override {
    if (request->MSGTYPE != MessageType::request) return Server::serve(std::move(request));
    std::vector<RouteEntry> entries;
    Result result = decode(request);
    if (result == rc::ok) result = files_->QELRTR01_DISPATCH(request->data(), entries);
    if (result != rc::ok) entries.clear();
    if (const Result failure = reply(*request, result, entries)) {
      log(MessageType::request, failure, {.origin = request->MSGSRC.view()});
    }
  }

  Result reply(const MessageHeader& request, Result result, std::span<const RouteEntry> entries) const {
    std::string data;
    Template layout;
    if (!entries.empty()) {
      const RouteHeader& asked = *request.body<RouteHeader>();
      const std::uint16_t count = asked.function == Function::list ? entries.size() : 0;
      data = as_text(bytes_of(RouteHeader{.count = count, .entry_offset = sizeof(RouteHeader)}));
      data += as_text(std::as_bytes(entries));
      layout = answer_template(asked.table, entries.size());
    }
    TemplateOptions options = layout.options();
    Call block = call(request.MSGSRC.view());
    block.sequence = request.sequence;
    block.work_area = &options;
    const ReplyBlock answer{result, static_cast<std::uint32_t>(data.size()), data.data()};
    return QEL_REPLY(&block, &answer);
  }

  std::optional<RouteFiles> files_;
  bool on_demand_ = false;
};

}  // namespace
}  // namespace qel::routes

int main(int argc, char** argv) { return qel::routes::RouteServer().run(argc, argv); }
