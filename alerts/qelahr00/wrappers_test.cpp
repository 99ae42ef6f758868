/*
 * Runs the wrappers against a test node and looks for their effects where they end up: in the log,
 * in the printer's file and in the alert text queue. Checking the result codes alone would not
 * show a name or number put in the wrong place, so the fields of the log request get values that
 * differ from each other.
 */
#include "alerts/qelahr00/wrappers.h"

#include "alerts/qelahr00/alert_text.h"
#include "alerts/tables/messages.h"
#include "distribution/support/request_blocks.h"
#include "logging/testing/support.h"
#include "qel/alerts/msg.h"
#include "qel/templates.h"
#include "tests/node/node.h"

namespace qel::alerts {
namespace {

class Wrappers : public test::NodeTest {};

TEST_F(Wrappers, ALogRequestCarriesItsNamesNumberAndInsertsInTheirPlaces) {
  const Insert inserts[] = {Insert::text("PUMP.QELNODE"), Insert::text("VALVE.QELNODE")};
  ASSERT_EQ(CLM_LOG(operation::read_record.code, msg::forward_skipped, LogClass::error, "FIRST.QELNODE",
                    "SECOND.QELNODE", "THIRD.QELNODE", 0, 0, 4711, 2, inserts),
            rc::ok);
  // No inserts are taken from a null pointer, whatever the count says.
  ASSERT_EQ(CLM_LOG(operation::read_record.code, rc::no_such_key, LogClass::error, "FIRST.QELNODE",
                    "SECOND.QELNODE", "THIRD.QELNODE", 0, 0, 0, 2, nullptr),
            rc::ok);
  // The request without inserts has a message of its own, so the search for forward_skipped still
  // finds exactly one record.
  ASSERT_TRUE(test::gets_logged(self, rc::no_such_key));

  const std::vector<LogRecord> records = test::logged(self, msg::forward_skipped);
  ASSERT_EQ(records.size(), 1U);
  const LogRecord& record = records.front();
  // In the resource, origin and destination, QELNODE has become the name of the node, NODEA. The
  // inserts further down are plain text and keep QELNODE.
  EXPECT_TRUE(record.resource.view().starts_with("FIRST.NODEA")) << record.resource.view();
  EXPECT_TRUE(record.origin.view().starts_with("SECOND.NODEA")) << record.origin.view();
  EXPECT_TRUE(record.destination.view().starts_with("THIRD.NODEA")) << record.destination.view();
  EXPECT_EQ(record.log_class, 'E');
  EXPECT_NE(record.number.view().find("4711"), std::string_view::npos) << record.number.view();
  EXPECT_NE(record.text.view().find("PUMP.QELNODE"), std::string_view::npos) << record.text.view();
  EXPECT_NE(record.text.view().find("VALVE.QELNODE"), std::string_view::npos) << record.text.view();
}

TEST_F(Wrappers, APrintReachesItsPrinterAndAnAddItsQueue) {
  // As the handler prints: no template.
  TemplateOptions area{.aligned = 1};
  Call print(self.name(), "PRINTER1.QELNODE");
  print.work_area = &area;
  const std::string text = "Pump 7 of 42 stopped\r\n";
  ASSERT_EQ(CLM_PRINT(&print, &print.target_block, PrintState::whole_job,
                      static_cast<std::uint32_t>(text.size()), text.data()),
            rc::ok);
  // An ok result does not yet mean that the text is in the printer's file, hence the repeated
  // look.
  EXPECT_TRUE(test::eventually(
      [&] { return test::read_file(node.directory() / "lpt1.txt").find(text) != std::string::npos; }));

  Call queue(self.name(), "QELAHTQ0.QELNODE");
  std::uint32_t handle = 0;
  ASSERT_EQ(distribution::CLM_TQ_OPEN(&queue, &queue.target_block, &handle, 0), rc::ok);
  AlertTextRecord record = AHR_ROWS("TST1234: added");
  // The whole record of 1280 bytes is added, however short its text.
  ASSERT_EQ(CLM_TQ_ADDQ(&queue, &queue.target_block, handle, sizeof record, &record), rc::ok);
  EXPECT_EQ(distribution::CLM_TQ_CLOSE(&queue, &queue.target_block, handle), rc::ok);

  // The entry is read through a second opening of the queue, after the handle that added it was
  // closed.
  OpenQueue texts(self.name(), "QELAHTQ0.QELNODE");
  AlertTextRecord entry{};
  ASSERT_EQ(texts.next_entry(writable_bytes_of(entry), true), rc::ok);
  // Only the beginning is compared, since a zero byte and the unused rows follow the text.
  EXPECT_TRUE(as_text(bytes_of(entry)).starts_with("TST1234: added"));
}

}  // namespace
}  // namespace qel::alerts
