#include "distribution/qeldsrdr/transfers.h"

#include <algorithm>
#include <chrono>

namespace qel::distribution {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

constexpr std::string_view stream_options[] = {" /F", " /V", " -F", " -V"};

bool has_stream_option(std::string_view field) {
  return std::ranges::any_of(
      stream_options, [&](std::string_view option) { return field.find(option) != std::string_view::npos; });
}

}  // namespace

FileField target_key(const FileField& field) {
  std::string text(field.raw());
  if (const std::size_t at = text.find(" /T"); at != std::string::npos) text[at + 1] = '-';
  return FileField(text);
}

TransferList::TransferList()
    : counter_(static_cast<std::uint16_t>(std::chrono::system_clock::now().time_since_epoch().count())) {}

Transfer* TransferList::find_for_block(const TransferHeader& block) {
  for (Transfer& transfer : transfers_) {
    if (!transfer.has_request() || transfer.number != block.transfer) continue;
    const std::string_view target = transfer.target.view();
    if (!has_stream_option(target)) {
      const std::string_view field = block.file.raw();
      for (std::string_view option : stream_options) {
        const std::size_t at = field.find(option);
        if (at == std::string_view::npos) continue;
        // Only what fits: the key before it stays as it was.
        std::string appended(target);
        appended += significant(field.substr(at));
        transfer.target = FileField(appended.substr(0, FileField::size()));
        break;
      }
    }
    return &transfer;
  }
  return nullptr;
}

Transfer& TransferList::find_or_add(std::string_view target, bool& added) {
  const FileField key = target_key(FileField(target));
  const std::string_view wanted = key.view();
  for (Transfer& transfer : transfers_) {
    if (equal_ignoring_case(transfer.target.raw().substr(0, transfer.key_length), wanted)) {
      added = false;
      return transfer;
    }
  }
  added = true;
  Transfer& transfer = transfers_.emplace_front();
  transfer.target = key;
  transfer.key_length = wanted.size();
  return transfer;
}

void TransferList::remove(Transfer& transfer) {
  transfers_.remove_if([&](const Transfer& listed) { return &listed == &transfer; });
}

void TransferList::fill(Transfer& transfer, std::vector<std::byte> request,
                        std::optional<TableRecord> record) {
  transfer.number = static_cast<std::int16_t>(counter_++);
  transfer.request = std::move(request);
  transfer.record = std::move(record);
  transfer.waited = 0;
  transfer.timeout = transfer_timeout;
  if (!transfer.has_request()) return;
  transfer.function = transfer.header().function;
  if (transfer.is_move()) {
    transfer.state = TransferState::member_accepted;
    transfer.expected = 0;
    if (transfer.record) {
      transfer.notify = transfer.record->notify;
      transfer.server.set(transfer.record->server.view());
    }
  } else {
    transfer.state = TransferState::receiving;
    transfer.expected = 1;
    transfer.server.set(transfer.file_request().server.view());
  }
}

}  // namespace qel::distribution
