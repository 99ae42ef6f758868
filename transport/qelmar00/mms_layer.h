// The MMS library's calls as the transport makes them on one CACB: each with the retries and pauses that
// the library's busy codes ask for. The codes are the library's; the callers log what has failed.
#pragma once

#include "platform/mms/mms.h"
#include "transport/common/link_layer.h"

namespace qel::transport {

// The largest message that goes out on an association, and the pieces in which it is transferred.
inline constexpr std::size_t largest_message = 60'154;
inline constexpr std::size_t piece_size = 10'000;

class Mms final : public LinkLayer {
 public:
  // The library needs nothing opened for a CACB; its associations end with their names.
  LinkCode open(std::size_t, std::size_t) override { return {}; }
  void close() override {}

  // Aborts the association.
  void hang_up(SessionId association) override;
  // Transfers the message in pieces, the last one flagged as last. A result that leaves the association in
  // doubt aborts it.
  LinkCode send(SessionId association, ByteView message) override;
  std::size_t longest_message() const override { return largest_message; }

  Result log_failure(const LogNames& names, LinkOperation operation, LinkCode code) const override;
  std::string number_text(std::uint16_t number) const override { return std::to_string(number); }

  static mms::Code activate(std::string_view name, mms::EntityHandle& entity);
  static mms::Code deactivate(mms::EntityHandle entity);
  static mms::Code reset(mms::EntityHandle entity);
  // Waits for a call; only a busy library that outlasts the tries gives mms::Code::busy.
  static mms::Code listen(mms::ListenBlock& block);
  static mms::Code connect(std::string_view calling, std::string_view called,
                           mms::AssociationId& association);
  static mms::Code answer(mms::AssociationId association, bool accepted);
  static mms::Code receive(mms::AssociationId association, mms::ReceiveBlock& block);
  static mms::Code release_request(mms::AssociationId association);
  static mms::Code release_response(mms::AssociationId association);
};

LinkCode link_code(mms::Code code);

}  // namespace qel::transport
