// `sql_client NAME...` keeps a list of visitors in the node's database: it adds each name with the time of
// its visit, through host variables, and prints the whole list. QEL_NODE names the node's directory.
#include <qel/resource.h>
#include <qel/sql.h>

#include <cstring>
#include <ctime>
#include <iostream>

using namespace qel::sql;

namespace {

constexpr qel::Timeout ten_seconds = 10'000;

// One visitor as the statements see it: a name of up to 30 characters and a number.
struct Visitor {
  SqlDescriptor head;
  DescriptorEntry entries[2];
  struct {
    qel::U16 length;
    char text[30];
  } name;
  qel::I32 seconds;
};

// The row of the result, as the descriptor that comes back with it lays it out.
struct Row {
  qel::I16 name_indicator;
  qel::U16 name_length;
  char name[30];
  qel::I16 seconds_indicator;
  qel::I32 seconds;
};

bool ran(qel::Result result, const Statement& statement, std::string_view what) {
  if (result == qel::rc::ok) return true;
  std::cerr << what << ": result " << result;
  if (const CommunicationArea& area = *statement.communication; area.sql_code < 0)
    std::cerr << ", SQL code " << area.sql_code << ": " << area.message.view();
  std::cerr << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  qel::Resource self;
  if (const qel::Result failure = self.open_unique("SQLC")) {
    std::cerr << "cannot join the node: result " << failure << '\n';
    return 1;
  }
  qel::Call block = self.call("QELDBR00.QELNODE", ten_seconds);
  CommunicationArea area;
  Statement statement;
  statement.communication = &area;
  if (!ran(QEL_DB_CONNECT(&block, &statement), statement, "connect")) return 1;
  statement.text = "CREATE TABLE IF NOT EXISTS VISITORS (NAME VARCHAR(30), SECONDS INTEGER)";
  if (!ran(QEL_DB_EXECIMM(&block, &statement), statement, "create")) return 1;

  Visitor visitor;
  visitor.head.used = visitor.head.provided = 2;
  visitor.entries[0] = {.type = type::varchar, .length = sizeof visitor.name.text, .data = &visitor.name};
  visitor.entries[1] = {.type = type::integer, .length = 4, .data = &visitor.seconds};
  statement.input = &visitor.head;
  statement.text = "INSERT INTO VISITORS (NAME, SECONDS) VALUES (?, ?)";
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = std::string_view(argv[i]).substr(0, sizeof visitor.name.text);
    visitor.name.length = static_cast<std::uint16_t>(name.size());
    std::memcpy(visitor.name.text, name.data(), name.size());
    visitor.seconds = static_cast<std::int32_t>(std::time(nullptr));
    if (!ran(QEL_DB_INSERT(&block, &statement), statement, "insert")) return 1;
  }
  statement.input = nullptr;
  if (!ran(QEL_DB_COMMIT(&block, &statement), statement, "commit")) return 1;

  std::byte buffer[4096];
  ResultControl result;
  result.buffer = buffer;
  result.buffer_size = sizeof buffer;
  result.rows_wanted = 20;
  statement.result = &result;
  statement.cursor = 1;
  statement.text = "SELECT NAME, SECONDS FROM VISITORS ORDER BY SECONDS, NAME";
  qel::Result fetched = QEL_DB_SELECT(&block, &statement);
  while (ran(fetched, statement, "select")) {
    for (std::uint16_t i = 0; i < result.row_count; ++i) {
      Row row;
      std::memcpy(&row, buffer + result.first_row + i * result.row_length, sizeof row);
      const std::time_t when = row.seconds;
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&when));
      std::cout << stamp << "  " << std::string_view(row.name, row.name_length) << '\n';
    }
    if (area.sql_code == no_more_rows) break;
    fetched = QEL_DB_FETCH(&block, &statement);
  }
  QEL_DB_DISCONNECT(&block, &statement);
  return fetched == qel::rc::ok ? 0 : 1;
}
