// Raising an alert.
#include "qel/alerts.h"

#include "qel/messaging.h"
#include "qel/record_template.h"
#include "runtime/services/group_delivery.h"

namespace qel {
namespace {

// Adds the field that one value takes up. Numbers of two or four bytes get a numeric type;
// everything else, a number of another length included, goes as characters. A length of 0 adds no
// field, just as it adds no bytes to the data.
void describe_value(Template& layout, const AlertInsertForm& form) {
  if (form.is_number() && form.length == sizeof(U16)) {
    layout.add<U16>();
  } else if (form.is_number() && form.length == sizeof(U32)) {
    layout.add<U32>();
  } else if (form.length != 0) {
    layout.add(DataType::characters, form.length);
  }
}

}  // namespace

Result QEL_ALERT(ParameterBlock* block, const AlertBlock* alert) noexcept {
  if (!alert) return conclude(*block, rc::bad_argument);
  // The inserts lie directly behind the alert block in the caller's memory.
  const std::span inserts(reinterpret_cast<const AlertInsert*>(alert + 1), alert->insert_count);
  std::string data(as_text(bytes_of(AlertData{.alert = *alert})));
  Template layout = Template().add<AlertData>().add(template_of<AlertInsertForm>(), inserts.size());
  // All forms come before all values: two inserts give alert, form 1, form 2, value 1, value 2.
  // The layout is built in the same order and must stay in step with the data.
  for (const AlertInsert& insert : inserts) data += as_text(bytes_of(insert.form));
  for (const auto& [value, form] : inserts) {
    if (!value && form.length != 0) return conclude(*block, rc::bad_argument);
    data += std::string_view(static_cast<const char*>(value.get()), form.length);
    describe_value(layout, form);
  }

  Message message;
  if (const Result failure = build_message(*block, MessageType::alert, data.size(), message)) {
    return conclude(*block, failure);
  }
  copy_bytes(message->data(), text_bytes(data));
  TemplateOptions options = layout.options(true);
  if (const Result failure = encode_for_destination(message, &options)) return conclude(*block, failure);
  return services::post_encoded(*block, std::move(message), &options);
}

}  // namespace qel
