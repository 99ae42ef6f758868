#include "queues/service/serving.h"

namespace qel::queues {

std::string four_wide(std::uint16_t number, char fill) {
  const std::string digits = std::to_string(number);
  return std::string(4 - std::min<std::size_t>(digits.size(), 4), fill) + digits;
}

void serve_in_place(Message request, const Template& layout, std::size_t body_size,
                    const std::function<Outcome(MessageHeader&)>& handler) {
  TemplateOptions options = layout.options();
  const bool foreign = request->needs_conversion();
  // The transfer form of these bodies is as long as the internal one.
  Result failure = request->data().size() < body_size ? rc::bad_argument : rc::ok;
  if (!failure && foreign) failure = to_internal_form(request, options);

  Outcome outcome;
  if (!failure) outcome = handler(*request);
  if (!failure && foreign) failure = to_transfer_form(request, options);
  if (failure) {
    acknowledge(std::move(request), failure);
  } else {
    answer(std::move(request), outcome.result, outcome.reason);
  }
}

}  // namespace qel::queues
