// QELSCR00, the security server: it decides logons and the use of views, and makes every change to users,
// access categories and view sets.
#include "qel/common.h"
#include "security/qelscr00/requests.h"

namespace qel::security {
namespace {

template <class Record>
Record& record_at(MessageHeader& message, std::size_t offset = 0) {
  // The length is checked before the bytes are used as a Record. The reference leads into the
  // message itself, so what a function writes there goes back with the answer.
  if (message.data().size() < offset + sizeof(Record)) throw Refusal{rc::bad_argument};
  return *record_in<Record>(message.data().subspan(offset));
}

class SecurityServer : public Server {
 public:
  SecurityServer() : Server(security_program) {}

 private:
  Result on_start(const Start& start) override {
    const StartParameters parameters(start.text);
    rules_.lifetime_days = parameters.number("LIFETIME", rules_.lifetime_days);
    rules_.warning_days = parameters.number("WARNING", rules_.warning_days);
    // A warning of 0 days is accepted and in practice gives no warning, because log_on rounds the
    // last part of a day up to 1.
    return rules_.lifetime_days < 1 || rules_.warning_days < 0 ? rc::bad_argument : parameters.result();
  }

  void serve(Message message) override {
    if (message->MSGTYPE != MessageType::security) return Server::serve(std::move(message));
    Verdict verdict;
    // A Refusal thrown at any depth becomes the result of this one request, and the server goes on
    // to the next.
    try {
      verdict = decide(*message);
    } catch (const Refusal& refusal) {
      verdict = {refusal.result};
    }
    answer(std::move(message), verdict.result, verdict.reason);
  }

  Verdict decide(MessageHeader& message) const {
    // The function is read alone first; record_at then checks the length again for the record
    // which that function needs.
    switch (const SecurityFunction function = record_at<Field<SecurityFunction>>(message)) {
      case SecurityFunction::check_access:
        return {check_access(*this, record_at<AccessRequest>(message))};
      case SecurityFunction::log_on:
        return log_on(*this, rules_, record_at<LogonRequest>(message));
      case SecurityFunction::log_off:
        // Nothing is kept about a logon, so there is nothing to undo.
        return {};
      case SecurityFunction::change_password:
        return {change_password(*this, rules_, record_at<PasswordRequest>(message))};
      case SecurityFunction::profile:
        return {serve_profile(*this, record_at<ProfileRequest>(message))};
      case SecurityFunction::category:
      case SecurityFunction::view_set:
        // Both functions share one implementation and differ only in the family. The entries
        // follow directly after the request, hence the offset.
        return {serve_category(*this, function == view_family.function ? view_family : resource_family,
                               record_at<CategoryRequest>(message),
                               record_at<CategoryEntries>(message, sizeof(CategoryRequest)))};
      case SecurityFunction::user:
        return {serve_user(*this, rules_, record_at<UserRequest>(message))};
    }
    return {rc::unknown_function};
  }

  PasswordRules rules_;
};

}  // namespace
}  // namespace qel::security

int main(int argc, char** argv) { return qel::security::SecurityServer().run(argc, argv); }
