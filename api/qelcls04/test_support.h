// What the tests of the SQL library share: a client, the host variables of the table T, and the values of
// a result.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "api/qelcls04/layout.h"
#include "qel/sql.h"
#include "tests/node/node.h"

namespace qel::sql::test_support {

using Entry = Result (*)(ParameterBlock*, Statement*) noexcept;

// A program's side of one connection.
struct Client {
  // The statement keeps a pointer to this object's own area, so a client has to stay where it was
  // built: a copy's statement would still report into the first one's area.
  explicit Client(const Resource& resource, Timeout timeout = test::patience,
                  std::string_view server = "QELDBR00.QELNODE")
      : call(resource.call(server, timeout)) {
    statement.communication = &area;
  }
  // The text is replaced on every call, and a call without one sends null. Input, result, cursor
  // and handle stay in the statement from call to call, so a test that sets one must also reset
  // it.
  Result run(Entry entry, const char* text = nullptr) {
    statement.text = text;
    return entry(&call, &statement);
  }
  std::int32_t code() const { return area.sql_code; }

  Call call;
  Statement statement;
  CommunicationArea area;
};

// The host variables of one row of T.
struct Row {
  struct Varying {
    U16 length;
    char text[20];
  };
  // The entries have to follow the head directly, since a descriptor's entries are looked for
  // right behind it; nothing may be put between these two members.
  SqlDescriptor head;
  DescriptorEntry entries[7];
  char fixed[5];
  Varying varying;
  I32 integer;
  I16 small;
  Field<double> real;
  std::uint8_t decimal[4];
  char date[10];
  I16 indicators[7];

  Row() {
    head.used = head.provided = 7;
    head.size = descriptor_size(7);
    // Types, addresses and indicators go together by index, in the column order of T. A decimal's
    // length holds the precision in the low byte and the scale in the high one: 6 | 2 << 8 is 518.
    const std::pair<std::uint16_t, std::uint16_t> types[] = {
        {type::fixed_char, 5}, {type::varchar, 20},         {type::integer, 4}, {type::smallint, 2},
        {type::floating, 8},   {type::decimal, 6 | 2 << 8}, {type::date, 10}};
    void* data[] = {fixed, &varying, &integer, &small, &real, decimal, date};
    for (int i = 0; i < 7; ++i) {
      entries[i].type = static_cast<std::uint16_t>(types[i].first + type::nullable);
      entries[i].length = types[i].second;
      // The entries point into this very object, so a copied Row would still describe the
      // variables of the first.
      entries[i].data = data[i];
      entries[i].indicator = &indicators[i];
    }
  }
  // Only the indicators change; the values keep what they held, as a negative indicator alone
  // makes a column null.
  void set_null() {
    for (auto& indicator : indicators) indicator = -1;
  }
  // Lengths are not checked: c may have at most 5 bytes, v 20 and dt 10. A short c is filled with
  // blanks, so "ab" is stored as "ab" and three blanks, while a short dt would keep the end of the
  // date before it.
  void set(std::string_view c, std::string_view v, std::int32_t i, std::int16_t s, double f,
           std::array<std::uint8_t, 4> d, std::string_view dt) {
    for (auto& indicator : indicators) indicator = 0;
    std::memset(fixed, ' ', 5);
    std::memcpy(fixed, c.data(), c.size());
    varying.length = static_cast<std::uint16_t>(v.size());
    std::memcpy(varying.text, v.data(), v.size());
    integer = i;
    small = s;
    real = f;
    std::memcpy(decimal, d.data(), 4);
    std::memcpy(date, dt.data(), dt.size());
  }
};

// Packed decimals hold two digits a byte, with the sign in the last half byte, D for minus and C
// for plus. The digits 0123456 with a scale of 2 are -1234.56.
constexpr std::array<std::uint8_t, 4> minus_1234_56 = {0x01, 0x23, 0x45, 0x6D};
constexpr std::array<std::uint8_t, 4> plus_0_50 = {0x00, 0x00, 0x05, 0x0C};
// Its 20 characters fill V exactly. Passed as a host variable, it must come back unchanged as
// plain data.
inline constexpr const char* injected = "x'); DROP TABLE T;--";

// What one row of a result says, column by column.
struct Value {
  bool null;
  std::string bytes;
};

// The buffer starts with the descriptor, whose entries here hold offsets within a row instead of
// addresses. Row r begins at first_row + r * row_length.
inline std::vector<std::vector<Value>> rows_in(const ResultControl& control) {
  const auto* buffer = static_cast<const std::byte*>(control.buffer.get());
  const auto& descriptor = *reinterpret_cast<const SqlDescriptor*>(buffer);
  std::vector<std::vector<Value>> rows;
  for (std::uint16_t r = 0; r < control.row_count; ++r) {
    const std::byte* row = buffer + control.first_row + r * control.row_length;
    std::vector<Value> values;
    const RowLayout layout = lay_out(descriptor);
    for (std::uint16_t c = 0; c < descriptor.used; ++c) {
      const DescriptorEntry& entry = descriptor.entries()[c];
      std::int16_t indicator = 0;
      std::memcpy(&indicator, row + entry.indicator.value(), 2);
      const Placed& placed = layout.variables[c];
      // The bytes include the length prefix and the column's full room, so V gives 22 bytes
      // whatever its text; varying() cuts out the part in use. A null column's bytes are copied
      // too and mean nothing.
      values.push_back({indicator < 0, std::string(reinterpret_cast<const char*>(row) + entry.data.value(),
                                                   placed.prefix + placed.bytes)});
    }
    rows.push_back(values);
  }
  return rows;
}

// A result control block over a buffer of its own.
template <std::size_t Size>
struct Results {
  Results(std::int32_t rows = 1) {
    control.buffer = buffer;
    control.buffer_size = Size;
    control.rows_wanted = rows;
  }
  // The control block points at the buffer beside it, so a copy would share the first one's
  // buffer.
  Results(const Results&) = delete;

  ResultControl control;
  std::byte buffer[Size];
};

template <class Number>
Number number(const Value& value) {
  Number n{};
  std::memcpy(&n, value.bytes.data(), sizeof n);
  return n;
}

// For "hello" the prefix is 5, and the result is the 5 bytes from offset 2.
inline std::string varying(const Value& value) { return value.bytes.substr(2, number<std::uint16_t>(value)); }

// Makes T and fills it with three rows, committed.
inline void make_table(Client& client) {
  // A failed ASSERT leaves only this function, so the calling test goes on unless it checks for a
  // fatal failure itself.
  ASSERT_EQ(client.run(QEL_DB_CONNECT), rc::ok);
  ASSERT_NE(client.statement.handle, 0u);
  ASSERT_EQ(client.run(QEL_DB_CREATE_TABLE,
                       "CREATE TABLE T (C CHAR(5), V VARCHAR(20), I INTEGER, S SMALLINT, F FLOAT, "
                       "D DECIMAL(6,2), DT DATE)"),
            rc::ok)
      << client.area.message.view();
  Row row;
  client.statement.input = &row.head;
  row.set_null();
  ASSERT_EQ(client.run(QEL_DB_INSERT, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?)"), rc::ok)
      << client.area.message.view();
  row.set("ab", "hello", 42, -7, 2.5, minus_1234_56, "2026-12-29");
  ASSERT_EQ(client.run(QEL_DB_INSERT, "insert into T values (?, ?, ?, ?, ?, ?, ?)"), rc::ok);
  EXPECT_EQ(client.area.rows_changed, 1u);
  row.set("x", injected, -2147483647, 32767, -0.125, plus_0_50, "1999-01-01");
  ASSERT_EQ(client.run(QEL_DB_INSERT, "  INSERT INTO T VALUES (?, ?, ?, ?, ?, ?, ?)"), rc::ok);
  // The row is local, so the statement must let go of it before this function returns.
  client.statement.input = nullptr;
  ASSERT_EQ(client.run(QEL_DB_COMMIT), rc::ok);
}

// Counts through cursor 64, the highest valid one, which leaves lower-numbered cursors alone.
// Result and cursor are cleared afterwards, so a caller that had set them must do so again. Gives
// -1 when the SELECT fails.
inline std::int64_t count_rows(Client& client) {
  Results<200> results;
  ResultControl& control = results.control;
  control.rows_wanted = 1;
  client.statement.result = &control;
  client.statement.cursor = 64;
  const Result result = client.run(QEL_DB_SELECT, "SELECT COUNT(*) FROM T");
  client.statement.result = nullptr;
  client.statement.cursor = 0;
  if (result != rc::ok) return -1;
  return number<std::int32_t>(rows_in(control).at(0).at(0));
}

// The rows of T that a SELECT of all its columns in rowid order gave, two of them, and the third that a
// FETCH then gives, each value as make_table() inserted it.
inline void expect_t_in_two_answers(Client& client, const ResultControl& control) {
  EXPECT_EQ(client.code(), 0);
  std::vector<std::vector<Value>> rows = rows_in(control);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(control.total_size, control.first_row + 2 * control.row_length);
  const auto* descriptor = static_cast<const SqlDescriptor*>(control.buffer.get());
  EXPECT_EQ(descriptor->entries()[0].type, type::fixed_char + 1);
  EXPECT_EQ(descriptor->entries()[5].length, 6 | 2 << 8);
  EXPECT_EQ(descriptor->entries()[6].name.view(), "DT");
  for (const Value& value : rows[0]) EXPECT_TRUE(value.null);

  EXPECT_EQ(rows[1][0].bytes, "ab   ");
  EXPECT_EQ(varying(rows[1][1]), "hello");
  EXPECT_EQ(number<std::int32_t>(rows[1][2]), 42);
  EXPECT_EQ(number<std::int16_t>(rows[1][3]), -7);
  EXPECT_EQ(number<double>(rows[1][4]), 2.5);
  EXPECT_EQ(rows[1][5].bytes, std::string(reinterpret_cast<const char*>(minus_1234_56.data()), 4));
  EXPECT_EQ(rows[1][6].bytes, "2026-12-29");

  // FETCH goes on with the cursor and result still set in the statement and refills the same
  // buffer, so the rows are read out again. The end is reported together with the last row, in the
  // SQL code, while the call itself gives ok.
  ASSERT_EQ(client.run(QEL_DB_FETCH), rc::ok);
  EXPECT_EQ(client.code(), no_more_rows);
  rows = rows_in(control);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(varying(rows[0][1]), injected);
  EXPECT_EQ(number<std::int32_t>(rows[0][2]), -2147483647);
  EXPECT_EQ(rows[0][5].bytes, std::string(reinterpret_cast<const char*>(plus_0_50.data()), 4));
}

}  // namespace qel::sql::test_support
