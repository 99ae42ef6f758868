#include "api/qeldbr00/request_reader.h"

#include <cstring>

#include "api/qelcls04/layout.h"
#include "api/qelcls04/transfer.h"

namespace qel::sql::server {
namespace {

// The `size` bytes at `offset`, or nothing when they leave the data part.
std::optional<ByteView> span_at(ByteView data, std::uint64_t offset, std::uint64_t size) {
  if (offset > data.size() || size > data.size() - offset) return std::nullopt;
  return data.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

template <class Record>
std::optional<Record> record_at(ByteView data, std::uint64_t offset) {
  const auto bytes = span_at(data, offset, sizeof(Record));
  if (!bytes) return std::nullopt;
  Record record;
  std::memcpy(&record, bytes->data(), sizeof record);
  return record;
}

bool read_values(ByteView data, const SqlHeader& header, ReadRequest& request) {
  const auto head = record_at<SqlDescriptor>(data, header.descriptor);
  if (!head) return false;
  const auto whole = span_at(data, header.descriptor, descriptor_size(head->used));
  if (!whole) return false;
  // A copy, so that the layout is worked out on what was checked and nothing in the message changes.
  std::vector<std::byte> copy(whole->begin(), whole->end());
  auto& descriptor = *reinterpret_cast<SqlDescriptor*>(copy.data());
  for (std::uint16_t i = 0; i < descriptor.used; ++i) {
    if (QEL_DB_VALTYPE(descriptor.entries()[i].type, own_representation) != rc::ok) return false;
    if (descriptor.entries()[i].subtype > 1) return false;
  }
  const RowLayout layout = lay_out(descriptor);
  const auto row = span_at(data, header.data, layout.length);
  if (header.data == 0 || !row) return false;
  for (std::uint16_t i = 0; i < descriptor.used; ++i) {
    const DescriptorEntry& entry = descriptor.entries()[i];
    const Placed& placed = layout.variables[i];
    HostValue value{.type = entry.type, .length = entry.length, .subtype = entry.subtype};
    if (QEL_DB_CHKNULL(entry.type)) {
      std::int16_t indicator = 0;
      std::memcpy(&indicator, row->data() + placed.indicator, sizeof indicator);
      value.null = indicator < 0;
    }
    value.bytes = row->subspan(placed.data, placed.prefix + placed.bytes);
    request.values.push_back(value);
  }
  return true;
}

}  // namespace

std::optional<ReadStatus> read_status(ByteView data) {
  const auto body = record_at<StatusBody>(data, 0);
  if (!body) return std::nullopt;
  const auto names = span_at(data, sizeof(StatusBody), std::uint64_t{body->name_count} * status_name_size);
  if (!names) return std::nullopt;
  ReadStatus status{.body = *body};
  for (std::size_t at = 0; at < names->size(); at += status_name_size)
    status.names.push_back(significant(as_text(names->subspan(at, status_name_size))));
  return status;
}

Result decode_status(ByteView data, std::vector<std::byte>& local) {
  local.clear();
  transfer::Elements elements;
  StatusBody body;
  std::uint32_t consumed = 0, size = 0;
  // The body says how many names follow it.
  if (transfer::status_elements(0, elements) != rc::ok ||
      transfer::decode(elements, data, writable_bytes_of(body), consumed) != rc::ok)
    return rc::bad_argument;
  if (transfer::status_elements(body.name_count, elements) != rc::ok ||
      transfer::internal_size(elements, size) != rc::ok)
    return rc::bad_argument;
  local.resize(size);
  return transfer::decode(elements, data, local, consumed) == rc::ok ? rc::ok : rc::bad_argument;
}

std::optional<ReadRequest> read_request(MessageType code, ByteView data, std::uint32_t base) {
  ReadRequest request{.code = code};
  auto header = record_at<SqlHeader>(data, 0);
  if (!header || header->length != data.size()) return std::nullopt;
  for (U32* offset : {&header->text, &header->result_control, &header->descriptor, &header->data}) {
    if (*offset == 0) continue;
    if (*offset <= base) return std::nullopt;
    *offset = *offset - base;
  }
  request.header = *header;
  if (header->text_length != 0) {
    const auto text = span_at(data, header->text, header->text_length);
    if (header->text == 0 || !text) return std::nullopt;
    const std::string_view raw = as_text(*text);
    request.text = raw.substr(0, raw.find('\0'));
  }
  if (header->result_control != 0) {
    request.control = record_at<ResultControl>(data, header->result_control);
    if (!request.control) return std::nullopt;
  }
  if (header->descriptor != 0 && !read_values(data, *header, request)) return std::nullopt;
  return request;
}

}  // namespace qel::sql::server
