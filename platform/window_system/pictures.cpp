/*
 * Reads the list of pictures that a panel file declares in JSON and loads their images.
 * module_picture goes the whole way from a module and an id to an image: it finds the module's
 * panel file, has read_pictures check the list and passes the matching path to load_picture.
 * Failures there end in an empty result without a reason; read_pictures alone tells what was
 * wrong.
 */
#include "platform/window_system/pictures.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "platform/files/file.h"
#include "platform/files/paths.h"
#include "platform/processes/modules.h"

namespace qel::platform::windowing {

// An empty result means success. On a fault, the entries read before it stay in the map.
std::optional<PictureFault> read_pictures(const QJsonArray& list, std::string_view panel_file,
                                          std::map<std::uint16_t, PictureFile>& pictures) {
  const std::string_view name = file_name(panel_file);
  // Keeps the separator at its end, since file names are appended to it directly.
  const std::string directory(panel_file.substr(0, panel_file.size() - name.size()));
  for (const QJsonValue& value : list) {
    const QJsonObject object = value.toObject();
    const auto id = static_cast<std::uint16_t>(object.value("id").toInt());
    if (id == 0) return PictureFault{"a picture without an id"};
    const std::string file = object.value("file").toString().toStdString();
    // A picture lies beside its panel file, never elsewhere.
    if (file.empty() || file.find_first_of("\\/:") != std::string::npos || file == "." || file == "..") {
      return PictureFault{"picture " + std::to_string(id) + " names no file of its own directory", id};
    }
    const int kinds = object.value("kind").toInt(1);
    // Kinds are bits that may be combined, so 6 stands for 2 and 4; a missing kind counts as 1.
    if (kinds <= 0 || kinds > 7)
      return PictureFault{"picture " + std::to_string(id) + " has no kind of 1, 2 and 4", id};
    // emplace leaves an existing entry alone, so a repeated id is reported and the first one
    // stays.
    if (!pictures.emplace(id, PictureFile{directory + file, static_cast<std::uint16_t>(kinds)}).second) {
      return PictureFault{"picture " + std::to_string(id) + " stands twice", id};
    }
  }
  return std::nullopt;
}

std::optional<QImage> load_picture(std::string_view system_path) {
  const std::optional<std::string> path = linux_path(system_path);
  if (!path) return std::nullopt;
  QImage image(QString::fromStdString(*path));
  if (image.isNull()) return std::nullopt;
  // One pixel format for callers, whatever the file held.
  return image.convertToFormat(QImage::Format_ARGB32);
}

std::optional<QImage> module_picture(std::uint16_t module, std::uint16_t id) {
  const std::optional<std::string> panel_file = resource_file(module);
  if (!panel_file) return std::nullopt;
  const std::optional<std::string> text = read_whole_file(*panel_file);
  if (!text) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(*text));
  std::map<std::uint16_t, PictureFile> pictures;
  // A returned fault counts as true here, so one bad entry makes the lookup fail for every id of
  // the module.
  if (!document.isObject() ||
      read_pictures(document.object().value("pictures").toArray(), *panel_file, pictures))
    return std::nullopt;
  const auto found = pictures.find(id);
  return found == pictures.end() ? std::nullopt : load_picture(found->second.system_path);
}

}  // namespace qel::platform::windowing
