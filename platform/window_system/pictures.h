// Pictures of panel files: image files that lie beside the panel file, which Qt reads. The toolkit reads
// them for its connections, the window system for a panel file loaded as a module of resources alone.
#pragma once

#include <QImage>
#include <QJsonArray>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel::platform::windowing {

struct PictureFile {
  std::string system_path;
  std::uint16_t kinds = 1;  // the picture kinds that it serves, as bits: 1 image, 2 icon, 4 graphics
};

// A panel file's "pictures": [{"id": N, "file": "NAME.PNG", "kind": K}], each file a name alone, beside
// the panel file at `panel_file`. A fault gives the reason, and the id where it shows.
struct PictureFault {
  std::string reason;
  std::uint16_t id = 0;
};
std::optional<PictureFault> read_pictures(const QJsonArray& list, std::string_view panel_file,
                                          std::map<std::uint16_t, PictureFile>& pictures);
// The image of a file by system path; nothing when it is missing or no image that Qt reads.
std::optional<QImage> load_picture(std::string_view system_path);
// The picture of that id in the panel file of a module of resources alone.
std::optional<QImage> module_picture(std::uint16_t module, std::uint16_t id);

}  // namespace qel::platform::windowing
