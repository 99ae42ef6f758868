#include "queues/testing/queue_fixture.h"

namespace qel::test {

Part part(int number, int bin, std::uint32_t stock) {
  return {"P" + std::to_string(100'000 + number), "B" + std::to_string(bin), stock};
}

TableDescription parts_table(std::int32_t elements) {
  return {.head = {.name = parts_queue,
                   .file_name = "parts",
                   .most_elements = elements,
                   .element_size = sizeof(Part),
                   .options = {QueueOption::primary_copy, QueueOption::alternate_copy}},
          .key = {sizeof Part::number, offsetof(Part, number), 'C', "Part number"},
          .alternate_keys = {{"BIN", {sizeof Part::bin, offsetof(Part, bin), 'C', "Bin"}}}};
}

Result QueueTest::set_up(SetupFunction function, TableDescription& table) {
  table.head.function = function;
  Call call = self.call(system_name::queue_setup);
  return QEL_TABLE_INIT(&call, &table);
}

void QueueTest::define(TableDescription table) { ASSERT_EQ(set_up(SetupFunction::define, table), rc::ok); }

MaintenanceRequest QueueTest::maintain(MaintenanceFunction function, std::string_view queue) {
  MaintenanceRequest request{.function = function};
  Call call = self.call(queue);
  QEL_TQ_RES_MAINT(&call, &request);
  return request;
}

void QueueTest::add_parts(int first, int last) {
  OpenQueue queue = open();
  for (int number = first; number <= last; ++number)
    ASSERT_EQ(queue.add(bytes_of(part(number, number % 3))), rc::ok);
}

std::vector<Part> QueueTest::all_parts() {
  OpenQueue queue = open();
  std::vector<Part> parts;
  Part read, key;
  while (queue.read_next(writable_bytes_of(key.number), writable_bytes_of(read), parts.empty()) == rc::ok) {
    parts.push_back(read);
  }
  return parts;
}

std::string QueueTest::enter(std::string_view utility, std::string_view view, std::string_view command,
                             std::string& panel) {
  const ScreenHeader header{
      .SDBVIEW = view, .SDBCMD = command, .SDBPDLEN = static_cast<std::uint32_t>(panel.size())};
  const std::string input = std::string(as_text(bytes_of(header))) + panel;
  Call call = self.call(utility);
  MessageHeader* received = nullptr;
  const Result result = QEL_SCRNIN(&call, record_in<ScreenHeader>(text_bytes(input)),
                                   static_cast<std::uint32_t>(input.size()), &received);
  if (result != rc::ok) return "failed with " + std::to_string(result);

  const Message answer(received);
  ScreenData& screen = *screen_data(*answer);
  panel = as_text(screen.panel());
  std::string line = std::to_string(screen.header.SDBMSGNO);
  for (ByteView rest = screen.inserts(); !rest.empty();) {
    const bool is_text = *record_in<Field<InsertType>>(rest) == InsertType::text;
    rest = rest.subspan(sizeof(InsertType));
    const std::string_view text = as_text(rest).substr(0, as_text(rest).find('\0'));
    if (is_text) line.append("|").append(text);
    rest = rest.subspan(is_text ? text.size() + 1 : sizeof(U16));
  }
  return line;
}

void QueueTest::patch(std::string_view name, std::size_t position, ByteView bytes) const {
  write_file(node.data() / name, file(name).replace(position, bytes.size(), as_text(bytes)));
}

}  // namespace qel::test
