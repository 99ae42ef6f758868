#include "spool/common/start_numbers.h"

#include "qel/common.h"

namespace qel::spool {
namespace {

constexpr std::size_t longest_text = 64;

}  // namespace

StartNumbers::StartNumbers(const Start& start, std::initializer_list<const char*> keywords)
    : starter_(start.sender) {
  const StartParameters parameters(std::string_view(start.text).substr(0, longest_text));
  if (const Result failure = start.text_result != rc::ok ? start.text_result : parameters.result()) {
    remarks_.push_back({failure});
    return;
  }
  for (const char* keyword : keywords) {
    const Result status = parameters.status(keyword);
    if (status == rc::ok) values_[keyword] = static_cast<std::uint16_t>(parameters.number(keyword, 0));
    if (status != rc::ok && status != rc::keyword_absent) remarks_.push_back({status});
  }
}

std::optional<std::uint16_t> StartNumbers::value(const char* keyword) const {
  const auto found = values_.find(keyword);
  return found == values_.end() ? std::nullopt : std::optional(found->second);
}

void StartNumbers::note_taken(const char* keyword) {
  remarks_.push_back(StartRemark::taken(keyword, values_[keyword]));
}

void StartNumbers::note_refused(const char* keyword) { remarks_.push_back(StartRemark::refused(keyword)); }

void StartNumbers::log(const Resource& self) const {
  for (const StartRemark& remark : remarks_) remark.log(self, starter_.view());
}

}  // namespace qel::spool
