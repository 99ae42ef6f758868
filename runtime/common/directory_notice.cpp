/*
 * Turns a directory notice into the entry it refers to, with null for other messages and for
 * senders off this node.
 */
#include "qel/directory_notice.h"

#include "runtime/kernel/directory.h"

namespace qel {

DirectoryEntry* noticed_entry(const MessageHeader& message) noexcept {
  const auto* notice = message.body<DirectoryNotice>();
  if (!notice || message.from_other_node() || !is_on_this_node(message.MSGSRC.view())) return nullptr;
  return kernel::entry_at(notice->entry.shared());
}

}  // namespace qel
