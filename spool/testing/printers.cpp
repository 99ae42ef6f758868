/*
 * Gives each test printer a file as its device, so that what is printed can be read back and
 * compared, and wraps the print, encode and restart calls for tests.
 */
#include "spool/testing/printers.h"

#include "qel/record_template.h"

namespace qel::test {

void PrintersTest::prepare() {
  for (const std::string_view printer : {first_printer, second_printer}) {
    const std::string name(resource_part(printer));
    write_file(device(printer), "");
    node.configure("devices", name, "'" + device(printer).string() + "'");
    node.define("[[printer]]\nname = '" + name + "'\ndevice = '" + name + "'\nautomatic = true\n");
  }
}

std::filesystem::path PrintersTest::device(std::string_view printer) const {
  return node.directory() / resource_part(printer);
}

bool PrintersTest::comes_out(std::string_view text, std::string_view printer) const {
  // Waiting for the length, not for equal text, lets wrong output fail as soon as it is long
  // enough, with both texts shown, instead of using up the patience.
  const bool came = eventually([&] { return printed(printer).size() >= text.size(); });
  EXPECT_EQ(printed(printer), text);
  return came && printed(printer) == text;
}

void PrintersTest::restart_with(std::string_view program, std::string_view parameters) {
  const RESNAME name = make_name(program);
  ASSERT_EQ(self.stop_resource(name.view(), patience), rc::ok);
  ASSERT_EQ(self.start_resource(name.view(), parameters, patience), rc::ok);
}

Result print(const Resource& sender, PrintState state, std::string_view text, std::string_view printer,
             Timeout timeout) {
  Call call = sender.call(printer, timeout);
  // The block only points at the text, which has to stay alive until QEL_PRINT returns.
  const PrintBlock block{state, static_cast<std::uint32_t>(text.size()), text.data()};
  return QEL_PRINT(&call, &block);
}

std::string described(std::string_view text) {
  const Template layout = Template().add(DataType::characters, text.size());
  TemplateOptions options = layout.options(true);
  // Sixteen bytes beyond the text leave room for the descriptors; the stream is then cut to the
  // size produced.
  std::string stream(text.size() + 16, '\0');
  EXPECT_EQ(QEL_ENCODE(&options, text.data(), stream.data(), stream.size()), rc::ok);
  stream.resize(options.produced);
  return stream;
}

}  // namespace qel::test
