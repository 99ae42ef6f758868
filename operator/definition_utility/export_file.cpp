#include "operator/definition_utility/export_file.h"

#include <cerrno>

#include "platform/files/file.h"
#include "qel/segments.h"

namespace qel::definitions {

using platform::File;
using platform::OpenMode;

ExportFile::ExportFile(const Name& name, std::string_view extension, std::uint16_t kind)
    : name_(name.view()),
      path_(locate_segment<NodeSegment>()->directory.str() + name_ + std::string(extension)),
      kind_(kind) {}

// The name was typed, and must not lead to another directory or drive.
void ExportFile::require_plain_name(Result otherwise) const {
  const bool leads_away = name_.find_first_of("\\/:") != name_.npos || (name_ + '.').find("..") != name_.npos;
  if (leads_away) throw Refusal{otherwise, {kind_, path_}};
}

std::string ExportFile::read(std::size_t length) const {
  require_plain_name(msg::export_not_opened);
  if (!platform::file_exists(path_)) throw Refusal{rc::item_not_found};
  const File file = File::open(path_, OpenMode::update);
  if (!file) throw Refusal{msg::export_not_opened, {kind_, path_}};
  std::string image(length, ' ');
  errno = 0;
  if (!file.read_exactly(0, std::as_writable_bytes(std::span(image)))) {
    throw Refusal{msg::export_not_read, {kind_, std::to_string(errno)}};
  }
  return image;
}

void ExportFile::require_absent() const {
  require_plain_name(msg::export_not_opened);
  if (platform::file_exists(path_)) throw Refusal{msg::export_exists};
}

void ExportFile::create(std::string_view image) const {
  require_absent();
  const File file = File::open(path_, OpenMode::create_new);
  if (!file) throw Refusal{msg::export_not_opened, {kind_, path_}};
  if (file.write(text_bytes(image))) return;
  const int reason = errno;
  platform::remove_file(path_);
  throw Refusal{msg::export_not_written, {kind_, std::to_string(reason)}};
}

void ExportFile::remove() const {
  require_plain_name(msg::export_not_deleted);
  if (platform::remove_file(path_)) return;
  if (errno == EACCES || errno == EPERM) throw Refusal{msg::export_protected};
  throw Refusal{msg::export_not_deleted, {kind_, path_}};
}

}  // namespace qel::definitions
