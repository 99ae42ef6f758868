// Presentation spaces that draw into a window's image, with the origin at its bottom left.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "platform/national/national.h"
#include "platform/processes/modules.h"
#include "platform/window_system/desktop.h"
#include "platform/window_system/pictures.h"
#include "platform/window_system/widgets.h"

namespace qel {
using namespace platform::windowing;

namespace {

constexpr std::uint32_t area_with_boundary = 0x0001;

// What lasts between calls. The painter does not last: a Drawing makes a new one for each call and
// sets clip, pen and font again from these fields.
struct Space {
  WindowHandle window = 0;
  // A memory space draws into the bitmap selected into it instead.
  bool memory = false;
  // While this is 0 a memory space has no image, and drawing into it fails.
  BitmapHandle bitmap = 0;
  std::int32_t pattern = 0;
  // Only the handle is kept and looked up at each drawing; 0 means no clipping.
  RegionHandle clip = 0;
  // What GpiSavePS kept, the last saved last.
  struct Saved {
    ColourIndex colour;
    std::int32_t line_type;
    std::int32_t pattern;
    RegionHandle clip;
  };
  std::vector<Saved> saved;
  ColourIndex colour = colour::neutral;
  std::int32_t line_type = line_type::solid;
  Point current{0, 0};
  // Present from GpiBeginArea to GpiEndArea. Meanwhile moves, lines and arcs extend this path
  // instead of painting.
  std::optional<QPainterPath> area;
  std::uint32_t area_options = 0;
  // Logical fonts by id, and the one selected (0: the window's own).
  std::map<std::int32_t, QFont> fonts;
  std::int32_t char_set = 0;
};

// The spaces of this process, which only the thread of the windows uses.
class Spaces {
 public:
  PresentationSpace open(WindowHandle window) {
    // Handles count up from 1 and are not given out again after a space is gone, so 0 can stand
    // for failure.
    spaces_[next_] = Space{window};
    return next_++;
  }
  PresentationSpace open_memory() {
    Space space;
    space.memory = true;
    spaces_[next_] = space;
    return next_++;
  }
  // Unlike close, this leaves the widgets alone, as a memory space has nothing on the screen.
  bool destroy(PresentationSpace handle) { return spaces_.erase(handle) == 1; }

  BitmapHandle add_bitmap(QImage image) {
    bitmaps_[next_bitmap_] = std::move(image);
    return next_bitmap_++;
  }
  QImage* bitmap(BitmapHandle handle) {
    const auto found = bitmaps_.find(handle);
    // An unordered_map does not move its elements when it grows, so the pointer holds until this
    // bitmap is deleted. The same goes for regions and spaces.
    return found == bitmaps_.end() ? nullptr : &found->second;
  }
  bool delete_bitmap(BitmapHandle handle) {
    for (auto& [id, space] : spaces_) {
      // A bitmap selected into a space cannot be deleted. GpiSetBitmap with 0 or another bitmap
      // releases it first.
      if (space.bitmap == handle) return false;
    }
    return bitmaps_.erase(handle) == 1;
  }

  // A context carries no state; its number only shows GpiCreatePS that one was opened.
  DeviceContext open_context() { return next_context_++; }

  RegionHandle add_region(std::vector<Rectangle> rectangles) {
    regions_[next_region_] = std::move(rectangles);
    return next_region_++;
  }
  const std::vector<Rectangle>* region(RegionHandle handle) const {
    const auto found = regions_.find(handle);
    return found == regions_.end() ? nullptr : &found->second;
  }
  bool destroy_region(RegionHandle handle) { return regions_.erase(handle) == 1; }
  Space* find(PresentationSpace handle) {
    const auto found = spaces_.find(handle);
    return found == spaces_.end() ? nullptr : &found->second;
  }
  // Shows what was drawn.
  bool close(PresentationSpace handle) {
    const auto found = spaces_.find(handle);
    if (found == spaces_.end()) return false;
    // The window may have been destroyed since the space was opened; the space is dropped all the
    // same. The update only asks Qt for a paint event, in which the widget copies the image.
    if (const std::shared_ptr<Window> window = Desktop::instance().find(found->second.window)) {
      if (window->widget) window->widget->update();
    }
    spaces_.erase(found);
    return true;
  }

 private:
  std::unordered_map<PresentationSpace, Space> spaces_;
  PresentationSpace next_ = 1;
  std::unordered_map<BitmapHandle, QImage> bitmaps_;
  BitmapHandle next_bitmap_ = 1;
  DeviceContext next_context_ = 1;
  std::unordered_map<RegionHandle, std::vector<Rectangle>> regions_;
  RegionHandle next_region_ = 1;
};

Spaces& spaces() {
  static Spaces all;
  return all;
}

// An index without a colour is painted black.
QColor colour_of(ColourIndex index) { return QColor::fromRgb(colour_of_index(index).value_or(0)); }

// A painter on the space's image that takes our coordinates to the middle of their pixels.
struct Drawing {
  Space* space = nullptr;
  std::shared_ptr<Window> window;
  QImage* image = nullptr;
  int height = 0;
  // Declared after the window, so destroyed before it: the painter has to end while the window
  // that holds its image is still there.
  std::optional<QPainter> painter;

  // Leaves the painter out, which makes the drawing false, for an unknown space, a window of
  // another thread, a memory space without a bitmap or an empty image. Callers test this before
  // they touch space or painter.
  explicit Drawing(PresentationSpace handle) : space(spaces().find(handle)) {
    if (!space) return;
    if (space->memory) {
      image = spaces().bitmap(space->bitmap);
    } else if ((window = Desktop::instance().find_on_this_thread(space->window))) {
      image = &window->image;
    }
    if (!image || image->isNull()) return;
    height = image->height();
    painter.emplace(image);
    if (const std::vector<Rectangle>* clip = spaces().region(space->clip)) {
      QRegion inside;
      // The rectangles are joined in image pixels, so the clip is set while the painter still has
      // no transform.
      for (const Rectangle& rectangle : *clip) inside += image_rectangle(rectangle);
      painter->setClipRegion(inside);
    }
  }
  explicit operator bool() const { return painter.has_value(); }

  // Turns y upwards and adds half a pixel. In an image 100 high, y = 0 lands on 99.5, the middle
  // of the lowest row, and y = 99 on 0.5.
  void in_window_coordinates() { painter->setTransform(QTransform(1, 0, 0, -1, 0.5, height - 0.5)); }
  // Right and top lie outside the rectangle. With a height of 100, left 10, bottom 20, right 30
  // and top 50 give column 10, row 50, width 20 and height 30: rows 50 to 79, which are our 49
  // down to 20. These are plain image pixels, for use without in_window_coordinates.
  QRect image_rectangle(const Rectangle& rectangle) const {
    return QRect(rectangle.left, height - rectangle.top, rectangle.right - rectangle.left,
                 rectangle.top - rectangle.bottom);
  }
  QPen pen() const {
    QPen pen(colour_of(space->colour));
    pen.setCosmetic(true);
    // Line types other than dotted come out solid.
    if (space->line_type == line_type::dotted) pen.setStyle(Qt::DotLine);
    return pen;
  }
};

QPointF point_of(const Point& point) { return QPointF(point.x, point.y); }

// The font that a space draws its texts in.
QFont font_of(const Space& space) {
  if (const auto found = space.fonts.find(space.char_set); space.char_set != 0 && found != space.fonts.end())
    return found->second;
  // A memory space has no window to ask, so it falls back to the application's font.
  return space.window != 0 ? platform::windowing::window_font(space.window) : QApplication::font();
}

// Copies an image into the space's rectangle, stretched to it. Painting with the halftone pattern greys
// every other pixel in the space's colour.
bool draw_image(PresentationSpace target, const QImage& image, const Rectangle& to, std::int32_t operation) {
  Drawing drawing(target);
  // An empty or reversed rectangle is refused, not mirrored.
  if (!drawing || to.right <= to.left || to.top <= to.bottom) return false;
  const QRect place = drawing.image_rectangle(to);
  drawing.painter->drawImage(place, image);
  if (operation == raster_operation::pattern_paint) {
    const QColor grey = colour_of(drawing.space->colour);
    for (int y = place.top(); y <= place.bottom(); ++y) {
      // The start shifts by one on odd rows, which makes a chequerboard: from column 10, an even
      // row gets 10, 12, 14 and an odd row 11, 13, 15.
      for (int x = place.left() + (y & 1); x <= place.right(); x += 2)
        drawing.painter->fillRect(x, y, 1, 1, grey);
    }
  }
  return true;
}

// A picture of a module's resources; blanks are transparent.
std::optional<QImage> resource_image(std::uint16_t module, std::uint16_t kind, std::uint16_t id) {
  void* entry = nullptr;
  // A module offers its pictures through an exported function, which returns a table closed by an
  // entry of kind end.
  if (DosGetProcAddr(module, module_resources_entry, &entry) != 0 || !entry) return std::nullopt;
  const std::string_view letters = colour_letters;
  for (const ModuleResource* resource = reinterpret_cast<ModuleResources*>(entry)();
       resource && resource->kind != resource_kind::end; ++resource) {
    if (resource->kind != kind || resource->id != id) continue;
    QImage image(resource->width, resource->height, QImage::Format_ARGB32);
    // The ground on which the letters are set. Pointers need the alpha channel, so that what lies
    // below shows around them.
    image.fill(kind == resource_kind::pointer ? Qt::transparent : Qt::white);
    for (int y = 0; y < resource->height; ++y) {
      const std::string_view row = resource->rows[y];
      // A row shorter than the picture is wide leaves the rest as ground.
      for (int x = 0; x < resource->width && x < static_cast<int>(row.size()); ++x) {
        const std::size_t letter = letters.find(row[x]);
        if (letter == std::string_view::npos) continue;
        // The place of a letter in colour_letters, less 2, is its colour index: the first letter
        // means -2, the third 0. A letter not in the list leaves the ground. The value from rgb()
        // is opaque.
        image.setPixel(x, y, colour_of(static_cast<ColourIndex>(letter) - 2).rgb());
      }
    }
    return image;
  }
  return std::nullopt;
}

}  // namespace

namespace platform::windowing {

QFont window_font(WindowHandle window) {
  // Filled with zeros and offered one byte short, so the text stays terminated even when it fills
  // the rest.
  char value[64] = {};
  if (WinQueryPresParam(window, presentation::font_name_and_size, 0, nullptr, sizeof value - 1, value, 0) >
      0) {
    // "10.DejaVu Sans": the size in points, a dot, the face.
    const QString given = QString::fromLatin1(value);
    // In "10.DejaVu Sans" the dot is at 2, which gives 10 points and the face after it. Without a
    // dot the place is -1, and with nothing before it 0; both end at the default font.
    const qsizetype dot = given.indexOf('.');
    bool sized = false;
    const int points = given.left(dot).toInt(&sized);
    if (dot > 0 && sized && points > 0) {
      QFont font(given.mid(dot + 1));
      font.setPointSize(points);
      return font;
    }
  }
  return QApplication::font();
}

std::optional<QImage> bitmap_image(BitmapHandle bitmap) {
  const QImage* image = spaces().bitmap(bitmap);
  if (!image) return std::nullopt;
  // The copy shares its pixels until one side changes, and it stays valid after the bitmap is
  // deleted.
  return *image;
}

BitmapHandle add_bitmap(QImage image) { return spaces().add_bitmap(std::move(image)); }

}  // namespace platform::windowing

extern "C" {

PresentationSpace WinBeginPaint(WindowHandle handle, PresentationSpace given, Rectangle* update) noexcept {
  const std::shared_ptr<Window> window = Desktop::instance().find_on_this_thread(handle);
  if (!window || !window->widget) return 0;
  // Handed out and cleared at the start, so that an invalidation made while painting counts
  // towards the next paint. With nothing invalid the caller gets an empty rectangle.
  if (update) *update = window->invalid.value_or(Rectangle{0, 0, 0, 0});
  window->invalid.reset();
  // A space the caller brought is used as it is, with its colour, font and clip; an unknown one is
  // replaced by a new space.
  if (given != 0 && spaces().find(given)) return given;
  return spaces().open(handle);
}

bool WinEndPaint(PresentationSpace space) noexcept { return spaces().close(space); }

PresentationSpace WinGetPS(WindowHandle handle) noexcept {
  const std::shared_ptr<Window> window = Desktop::instance().find_on_this_thread(handle);
  if (!window || !window->widget) return 0;
  return spaces().open(handle);
}

bool WinReleasePS(PresentationSpace space) noexcept { return spaces().close(space); }

PresentationSpace WinGetScreenPS(WindowHandle desktop) noexcept {
  return desktop == desktop_window ? spaces().open(desktop_window) : 0;
}

bool WinInvalidateRect(WindowHandle handle, const Rectangle* rectangle, bool include_children) noexcept {
  const std::shared_ptr<Window> window = Desktop::instance().find_on_this_thread(handle);
  if (!window || !window->widget) return false;
  // No rectangle means the whole window. An empty one adds nothing, yet the call succeeds.
  Rectangle added = rectangle ? *rectangle : Rectangle{0, 0, window->width, window->height};
  if (added.left < added.right && added.bottom < added.top) {
    if (const std::optional<Rectangle> old = window->invalid) {
      // One rectangle is kept, the smallest around both: (0, 0, 10, 10) and (20, 20, 30, 30)
      // become (0, 0, 30, 30), the gap included. Nothing is painted here; that waits for WinGetMsg
      // or WinUpdateWindow.
      added = Rectangle{std::min(old->left, added.left), std::min(old->bottom, added.bottom),
                        std::max(old->right, added.right), std::max(old->top, added.top)};
    }
    window->invalid = added;
  }
  if (include_children) {
    // Children are invalidated as a whole, whatever part of the parent was given, and a child
    // without a widget is passed over.
    for (const WindowHandle child : window->children) WinInvalidateRect(child, nullptr, true);
  }
  return true;
}

bool WinUpdateWindow(WindowHandle handle) noexcept {
  const std::shared_ptr<Window> window = Desktop::instance().find_on_this_thread(handle);
  if (!window) return false;
  // Sent, not posted, so the window has painted when the call returns. A hidden window keeps its
  // invalid rectangle for later.
  if (window->invalid && WinIsWindowVisible(handle)) WinSendMsg(handle, window_message::paint, 0, 0);
  return true;
}

bool WinFillRect(PresentationSpace handle, const Rectangle* rectangle, ColourIndex colour) noexcept {
  Drawing drawing(handle);
  if (!drawing || !rectangle) return false;
  drawing.painter->fillRect(drawing.image_rectangle(*rectangle), colour_of(colour));
  return true;
}

bool GpiSetColor(PresentationSpace handle, ColourIndex colour) noexcept {
  Space* space = spaces().find(handle);
  // An unknown index is refused and the old colour stays, so a space's own colour is one that
  // colour_of_index knows.
  if (!space || !colour_of_index(colour)) return false;
  space->colour = colour;
  return true;
}

ColourIndex GpiQueryColor(PresentationSpace handle) noexcept {
  const Space* space = spaces().find(handle);
  return space ? space->colour : colour::black;
}

bool GpiSetLineType(PresentationSpace handle, std::int32_t type) noexcept {
  Space* space = spaces().find(handle);
  if (!space) return false;
  space->line_type = type;
  return true;
}

bool GpiMove(PresentationSpace handle, const Point* point) noexcept {
  Space* space = spaces().find(handle);
  if (!space || !point) return false;
  space->current = *point;
  // In an open area a move begins a new figure of the path.
  if (space->area) space->area->moveTo(point_of(*point));
  return true;
}

std::int32_t GpiLine(PresentationSpace handle, const Point* point) noexcept {
  Drawing drawing(handle);
  // A space that cannot be drawn in fails here even while an area is open, when nothing would be
  // painted yet.
  if (!drawing || !point) return 0;
  Space& space = *drawing.space;
  if (space.area) {
    space.area->lineTo(point_of(*point));
  } else {
    drawing.in_window_coordinates();
    drawing.painter->setPen(drawing.pen());
    drawing.painter->drawLine(point_of(space.current), point_of(*point));
  }
  // The end becomes the next start, so lines chain: after a move to (0, 0), lines to (10, 0) and
  // (10, 5) draw two sides of a box.
  space.current = *point;
  return 1;
}

std::int32_t GpiBox(PresentationSpace handle, std::int32_t control, const Point* corner,
                    std::int32_t horizontal, std::int32_t vertical) noexcept {
  Drawing drawing(handle);
  if (!drawing || !corner) return 0;
  const Point& from = drawing.space->current;
  // The two corners may come in any order: from (30, 5) to (10, 20) the box runs from (10, 5) to
  // (30, 20). The current position is not moved.
  const QRectF box(QPointF(std::min(from.x, corner->x), std::min(from.y, corner->y)),
                   QPointF(std::max(from.x, corner->x), std::max(from.y, corner->y)));
  drawing.in_window_coordinates();
  drawing.painter->setPen((control & box::outline) != 0 ? drawing.pen() : QPen(Qt::NoPen));
  drawing.painter->setBrush((control & box::fill) != 0 ? QBrush(colour_of(drawing.space->colour)) : QBrush());
  // The caller gives the full axes of the corner ellipse and Qt wants radii, so 12 becomes 6. Zero
  // gives square corners.
  drawing.painter->drawRoundedRect(box, horizontal / 2.0, vertical / 2.0);
  return 1;
}

bool GpiBeginArea(PresentationSpace handle, std::uint32_t options) noexcept {
  Space* space = spaces().find(handle);
  // Areas do not nest; a second begin fails and leaves the open one as it was.
  if (!space || space->area) return false;
  space->area.emplace();
  space->area->moveTo(point_of(space->current));
  space->area_options = options;
  return true;
}

std::int32_t GpiEndArea(PresentationSpace handle) noexcept {
  Drawing drawing(handle);
  if (!drawing || !drawing.space->area) return 0;
  // Taken out of the space before it is painted, which ends the area: lines after this are drawn
  // at once again.
  QPainterPath area = *std::exchange(drawing.space->area, std::nullopt);
  area.closeSubpath();
  drawing.in_window_coordinates();
  drawing.painter->setPen((drawing.space->area_options & area_with_boundary) != 0 ? drawing.pen()
                                                                                  : QPen(Qt::NoPen));
  // The path keeps Qt's odd-even rule, so a figure inside another leaves a hole.
  drawing.painter->setBrush(colour_of(drawing.space->colour));
  drawing.painter->drawPath(area);
  return 1;
}

std::int32_t GpiPointArc(PresentationSpace handle, const Point* points) noexcept {
  Drawing drawing(handle);
  if (!drawing || !points) return 0;
  Space& space = *drawing.space;
  // Takes three points: the current position, the one to pass through and the end. The arc is
  // built as a path of its own first, because it may be painted or joined to an area.
  QPainterPath arc(point_of(space.current));
  const QPointF a = point_of(space.current);
  const QPointF b = point_of(points[0]);
  const QPointF c = point_of(points[1]);
  // The circle through the three points.
  const double d = 2 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
  // d is 0 when the points lie on one line or two coincide, and no circle can be worked out. Two
  // straight lines through the middle point take its place, and the division by d is avoided.
  if (std::abs(d) < 1e-9) {
    arc.lineTo(b);
    arc.lineTo(c);
  } else {
    const auto square = [](QPointF p) { return p.x() * p.x() + p.y() * p.y(); };
    const QPointF centre(
        (square(a) * (b.y() - c.y()) + square(b) * (c.y() - a.y()) + square(c) * (a.y() - b.y())) / d,
        (square(a) * (c.x() - b.x()) + square(b) * (a.x() - c.x()) + square(c) * (b.x() - a.x())) / d);
    const double radius = std::hypot(a.x() - centre.x(), a.y() - centre.y());
    const auto angle = [&](QPointF p) {
      return std::atan2(p.y() - centre.y(), p.x() - centre.x()) * 180 / std::numbers::pi;
    };
    // Adding 720 keeps the difference of two angles positive, so the result lies from 0 to below
    // 360 degrees, counted anticlockwise.
    const auto turning = [](double from, double to) { return std::fmod(to - from + 720, 360); };
    const double start = angle(a);
    const double through = turning(start, angle(b));
    // From (10, 0) through (0, 10) to (-10, 0), the middle is passed at 90 and the end is at 180,
    // so the sweep stays 180. Through (0, -10) the middle would come at 270, after the end, so the
    // arc goes the other way, by -180.
    double sweep = turning(start, angle(c));
    // The way round that passes the middle point; Qt counts its angles with y downwards.
    if (through > sweep) sweep -= 360;
    arc.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -start, -sweep);
  }
  if (space.area) {
    // Joined to the path without a new figure, so the arc becomes part of the outline begun with
    // the lines before it.
    space.area->connectPath(arc);
  } else {
    drawing.in_window_coordinates();
    drawing.painter->setPen(drawing.pen());
    drawing.painter->drawPath(arc);
  }
  space.current = points[1];
  return 1;
}

std::int32_t GpiCreateLogFont(PresentationSpace handle, const char*, std::int32_t id,
                              const FontAttributes* attributes) noexcept {
  Space* space = spaces().find(handle);
  constexpr std::int32_t most_fonts = 254;
  // Id 0 stands for the window's own font, so it cannot be given to another.
  if (!space || !attributes || id < 1 || id > most_fonts) return font_match::error;
  // A face that fills its array has no closing zero, so the length is bounded by the array.
  const std::string face(attributes->face, strnlen(attributes->face, sizeof attributes->face));
  QFont font(QString::fromStdString(face));
  font.setItalic((attributes->selection & font_selection::italic) != 0);
  font.setUnderline((attributes->selection & font_selection::underscore) != 0);
  font.setBold((attributes->selection & font_selection::bold) != 0);
  // With a height of 0 or less the font keeps Qt's default size.
  if (const std::int32_t height = attributes->max_baseline_extent; height > 0) {
    // The largest size whose lines are no higher than asked.
    int pixels = height;
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > height) font.setPixelSize(--pixels);
  }
  space->fonts[id] = font;
  // Qt puts another font in place of a face it does not have. Comparing the family it really uses
  // tells whether the match is exact.
  return QFontInfo(font).family().compare(QString::fromStdString(face), Qt::CaseInsensitive) == 0
             ? font_match::exact
             : font_match::near;
}

bool GpiSetCharSet(PresentationSpace handle, std::int32_t id) noexcept {
  Space* space = spaces().find(handle);
  // 0 goes back to the window's own font; other ids must have been created in this space.
  if (!space || (id != 0 && !space->fonts.contains(id))) return false;
  space->char_set = id;
  return true;
}

bool GpiDeleteSetId(PresentationSpace handle, std::int32_t id) noexcept {
  Space* space = spaces().find(handle);
  // The selected font stays, so that char_set does not point at a font that is gone. Select
  // another or 0 before deleting it.
  if (!space || id == space->char_set) return false;
  return space->fonts.erase(id) == 1;
}

bool GpiQueryFontMetrics(PresentationSpace handle, std::int32_t length, FontMetrics* metrics) noexcept {
  const Space* space = spaces().find(handle);
  // The length is the room the caller has, and one too small for the whole structure is refused,
  // not filled in part.
  if (!space || !metrics || length < static_cast<std::int32_t>(sizeof(FontMetrics))) return false;
  const QFont font = font_of(*space);
  const QFontMetrics measured(font);
  const QFontInfo shown(font);
  *metrics = FontMetrics{};
  const std::string face = shown.family().toStdString();
  // The structure was cleared before, and one byte is left free, so a long family name is cut and
  // still ends in zero.
  std::memcpy(metrics->face, face.data(), std::min(face.size(), sizeof metrics->face - 1));
  metrics->code_page = platform::process_code_page();
  metrics->max_baseline_extent = measured.height();
  metrics->average_char_width = measured.averageCharWidth();
  // Italic and bold come from the font Qt found, which may differ from the one asked for; the
  // underline comes from the request.
  metrics->selection = static_cast<std::uint16_t>((shown.italic() ? font_selection::italic : 0) |
                                                  (font.underline() ? font_selection::underscore : 0) |
                                                  (shown.bold() ? font_selection::bold : 0));
  metrics->match = font_match::exact;
  return true;
}

ColourIndex GpiQueryColorIndex(PresentationSpace, std::uint32_t, std::int32_t rgb) noexcept {
  const QColor wanted = QColor::fromRgb(static_cast<QRgb>(rgb));
  ColourIndex nearest = colour::black;
  int distance = std::numeric_limits<int>::max();
  for (ColourIndex index = colour::white; index <= colour::pale_grey; ++index) {
    const QColor colour = colour_of(index);
    const int red = colour.red() - wanted.red();
    const int green = colour.green() - wanted.green();
    const int blue = colour.blue() - wanted.blue();
    // The squared distance between the colours: 0xFF1010 is 16 * 16 + 16 * 16 = 512 away from
    // 0xFF0000. The largest, 3 * 255 * 255, fits an int.
    const int here = red * red + green * green + blue * blue;
    // Strictly less, so of two indices with the same colour the lower one wins.
    if (here < distance) {
      distance = here;
      nearest = index;
    }
  }
  return nearest;
}

std::int32_t WinDrawText(PresentationSpace handle, std::int32_t length, const char* text,
                         Rectangle* rectangle, ColourIndex foreground, ColourIndex background,
                         std::uint32_t flags) noexcept {
  Drawing drawing(handle);
  if (!drawing || !text || !rectangle) return 0;
  // A negative length means the text ends at its zero byte.
  const std::string_view bytes = length < 0 ? std::string_view(text) : std::string_view(text, length);
  QString shown = to_unicode(bytes);
  int alignment = Qt::TextSingleLine;
  if ((flags & text_flag::mnemonic) != 0) {
    // Qt marks the mnemonic with "&".
    shown.replace('&', "&&");
    // The "&" signs are doubled before the marker is set, or the marker would be doubled too: "R&D
    // ~Open" becomes "R&&D &Open". Only the first "~" is a marker; later ones are drawn as they
    // are.
    if (const qsizetype marker = shown.indexOf('~'); marker >= 0) shown[marker] = '&';
    alignment |= Qt::TextShowMnemonic;
  }
  // Centre wins over right, and vertical centre over bottom, when both flags are given.
  alignment |= (flags & text_flag::centre) != 0  ? Qt::AlignHCenter
               : (flags & text_flag::right) != 0 ? Qt::AlignRight
                                                 : Qt::AlignLeft;
  alignment |= (flags & text_flag::vertical_centre) != 0 ? Qt::AlignVCenter
               : (flags & text_flag::bottom) != 0        ? Qt::AlignBottom
                                                         : Qt::AlignTop;
  // Text is placed in image pixels, because under in_window_coordinates the letters would stand on
  // their heads.
  const QRect place = drawing.image_rectangle(*rectangle);
  if ((flags & text_flag::erase_rectangle) != 0) drawing.painter->fillRect(place, colour_of(background));
  drawing.painter->setFont(font_of(*drawing.space));
  drawing.painter->setPen(colour_of(foreground));
  drawing.painter->drawText(place, alignment, shown);
  // The count is in bytes of the caller's text, which can be more than the characters shown.
  return static_cast<std::int32_t>(bytes.size());
}

bool WinDrawBorder(PresentationSpace handle, const Rectangle* rectangle, std::int32_t width,
                   std::int32_t height, ColourIndex foreground, ColourIndex background,
                   std::uint32_t flags) noexcept {
  Drawing drawing(handle);
  if (!drawing || !rectangle || width < 0 || height < 0) return false;
  const QRect outside = drawing.image_rectangle(*rectangle);
  // What the border leaves. It is filled first, and the four strips are laid along the outer edge
  // after it.
  const QRect inside = outside.adjusted(width, height, -width, -height);
  if ((flags & border_flag::fill_inside) != 0) drawing.painter->fillRect(inside, colour_of(background));
  const QColor colour = colour_of(foreground);
  drawing.painter->fillRect(QRect(outside.left(), outside.top(), outside.width(), height), colour);
  // QRect's bottom() is the last row inside it. For rows 50 to 79 and a border of 2 the strip
  // starts at 79 + 1 - 2 = 78 and covers 78 and 79. The right side is worked out the same way.
  drawing.painter->fillRect(QRect(outside.left(), outside.bottom() + 1 - height, outside.width(), height),
                            colour);
  drawing.painter->fillRect(QRect(outside.left(), outside.top(), width, outside.height()), colour);
  drawing.painter->fillRect(QRect(outside.right() + 1 - width, outside.top(), width, outside.height()),
                            colour);
  return true;
}

DeviceContext DevOpenDC(AnchorBlock, std::int32_t type, const char*, std::int32_t, const void*,
                        DeviceContext) noexcept {
  // Only memory contexts exist here, so other device types give 0, and GpiCreatePS then refuses
  // that context.
  return type == device_type::memory ? spaces().open_context() : 0;
}

bool DevCloseDC(DeviceContext context) noexcept { return context != 0; }

PresentationSpace GpiCreatePS(AnchorBlock, DeviceContext context, const Size*, std::uint32_t) noexcept {
  return context != 0 ? spaces().open_memory() : 0;
}

bool GpiDestroyPS(PresentationSpace space) noexcept { return spaces().destroy(space); }

BitmapHandle GpiCreateBitmap(PresentationSpace, const BitmapHeader* header, std::uint32_t, const void*,
                             const void*) noexcept {
  if (!header || header->width == 0 || header->height == 0) return 0;
  QImage image(header->width, header->height, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it is filled before anything can read it.
  image.fill(Qt::black);
  return spaces().add_bitmap(std::move(image));
}

BitmapHandle GpiSetBitmap(PresentationSpace handle, BitmapHandle bitmap) noexcept {
  Space* space = spaces().find(handle);
  if (!space || !space->memory || (bitmap != 0 && !spaces().bitmap(bitmap))) return bitmap_error;
  // Gives back the bitmap that was selected, 0 if there was none, which is why failure has
  // bitmap_error as its own value. Selecting 0 frees the old bitmap for deletion.
  return std::exchange(space->bitmap, bitmap);
}

bool GpiDeleteBitmap(BitmapHandle bitmap) noexcept { return spaces().delete_bitmap(bitmap); }

bool GpiQueryBitmapParameters(BitmapHandle bitmap, BitmapHeader* header) noexcept {
  const QImage* image = spaces().bitmap(bitmap);
  if (!image || !header) return false;
  header->width = static_cast<std::uint16_t>(image->width());
  header->height = static_cast<std::uint16_t>(image->height());
  header->planes = 1;
  header->bits_per_pixel = 24;
  return true;
}

bool GpiSetPattern(PresentationSpace handle, std::int32_t pattern) noexcept {
  Space* space = spaces().find(handle);
  if (!space) return false;
  space->pattern = pattern;
  return true;
}

std::int32_t GpiBitBlt(PresentationSpace target, PresentationSpace source, std::int32_t count,
                       const Point* points, std::int32_t operation, std::uint32_t) noexcept {
  // The first two points are the target's corners, the third and fourth the source's. With three,
  // the source is as large as the target and nothing is stretched.
  if (!points || (count != 3 && count != 4)) return 0;
  const Space* from = spaces().find(source);
  if (!from) return 0;
  QImage copied;
  {
    Drawing reading(source);
    if (!reading) return 0;
    // Ends the painter on the source at once: source and target may be the same image, and Qt
    // allows one painter on an image at a time.
    reading.painter.reset();
    const int width = count == 4 ? points[3].x - points[2].x : points[1].x - points[0].x;
    const int height = count == 4 ? points[3].y - points[2].y : points[1].y - points[0].y;
    // A copy of its own, so an overlapping move within one image reads the old pixels. With points
    // (0, 0), (20, 10) and (5, 5) it takes the rectangle from (5, 5) to (25, 15).
    copied = reading.image->copy(reading.image_rectangle(
        Rectangle{points[2].x, points[2].y, points[2].x + width, points[2].y + height}));
  }
  return draw_image(target, copied, Rectangle{points[0].x, points[0].y, points[1].x, points[1].y}, operation)
             ? 1
             : 0;
}

bool WinDrawBitmap(PresentationSpace target, BitmapHandle bitmap, const Rectangle* part, const void* place,
                   ColourIndex, ColourIndex, std::uint32_t flags) noexcept {
  const QImage* image = spaces().bitmap(bitmap);
  if (!image || !place) return false;
  // The part counts from the bottom left too: of an image 32 high, bottom 0 and top 16 take the 16
  // rows from row 16 on, its lower half.
  QImage shown = part ? image->copy(QRect(part->left, image->height() - part->top, part->right - part->left,
                                          part->top - part->bottom))
                      : *image;
  Rectangle to;
  // The flag decides what the untyped place points to: a rectangle to stretch into, or else a
  // point for the bottom left corner at the picture's own size. The caller has to pass the
  // matching kind.
  if ((flags & bitmap_flag::stretch) != 0) {
    to = *static_cast<const Rectangle*>(place);
  } else {
    const auto* at = static_cast<const Point*>(place);
    to = Rectangle{at->x, at->y, at->x + shown.width(), at->y + shown.height()};
  }
  return draw_image(
      target, shown, to,
      (flags & bitmap_flag::halftone) != 0 ? raster_operation::pattern_paint : raster_operation::source_copy);
}

RegionHandle GpiCreateRegion(PresentationSpace, std::int32_t count, const Rectangle* rectangles) noexcept {
  if (count < 0 || (count > 0 && !rectangles)) return 0;
  // A count of 0 needs no array and makes a region without rectangles.
  return spaces().add_region(std::vector<Rectangle>(rectangles, rectangles + count));
}

bool GpiDestroyRegion(PresentationSpace, RegionHandle region) noexcept {
  return spaces().destroy_region(region);
}

std::int32_t GpiSetClipRegion(PresentationSpace handle, RegionHandle region,
                              RegionHandle* previous) noexcept {
  Space* space = spaces().find(handle);
  if (!space || (region != 0 && !spaces().region(region))) return 0;
  // The space does not take the region over. The caller still owns it and can get the old one back
  // through previous to select it again or destroy it.
  const RegionHandle before = std::exchange(space->clip, region);
  if (previous) *previous = before;
  return 1;
}

std::int32_t GpiSavePS(PresentationSpace handle) noexcept {
  Space* space = spaces().find(handle);
  if (!space) return 0;
  space->saved.push_back({space->colour, space->line_type, space->pattern, space->clip});
  // The result is the level to give GpiRestorePS, 1 for the first. Position, area, fonts and
  // selected font are not part of what is saved.
  return static_cast<std::int32_t>(space->saved.size());
}

bool GpiRestorePS(PresentationSpace handle, std::int32_t level) noexcept {
  Space* space = spaces().find(handle);
  if (!space || space->saved.empty()) return false;
  // Level n is entry n - 1. With three saved, restore_last takes the third and keeps two, while
  // level 1 takes the first and drops all three.
  const std::size_t keep =
      level == restore_last ? space->saved.size() - 1 : static_cast<std::size_t>(level - 1);
  // A level of 0 or less has wrapped round to a huge number above, and is refused here before
  // anything is read with it.
  if (level != restore_last && (level < 1 || keep >= space->saved.size())) return false;
  // Copied out first, because the next line removes the entry.
  const Space::Saved restored = space->saved[keep];
  space->saved.resize(keep);
  space->colour = restored.colour;
  space->line_type = restored.line_type;
  space->pattern = restored.pattern;
  space->clip = restored.clip;
  return true;
}

BitmapHandle GpiLoadBitmap(PresentationSpace, std::uint16_t module, std::uint16_t id, std::int32_t width,
                           std::int32_t height) noexcept {
  // A module opened as a resource file has its pictures read by module_picture; for others the
  // module's own table is asked.
  std::optional<QImage> image = platform::resource_file(module)
                                    ? module_picture(module, id)
                                    : resource_image(module, resource_kind::bitmap, id);
  if (!image) return 0;
  // Stretched only when both sizes are given, without keeping the proportions; otherwise the
  // picture keeps its own size.
  if (width > 0 && height > 0) *image = image->scaled(width, height);
  return spaces().add_bitmap(std::move(*image));
}

PointerHandle WinLoadPointer(WindowHandle, std::uint16_t module, std::uint16_t id) noexcept {
  std::optional<QImage> image = platform::resource_file(module)
                                    ? module_picture(module, id)
                                    : resource_image(module, resource_kind::pointer, id);
  // Pointers are kept among the bitmaps and share their numbers, which is why WinDestroyPointer
  // and WinDrawPointer work on the bitmap table.
  return image ? spaces().add_bitmap(std::move(*image)) : 0;
}

bool WinDestroyPointer(PointerHandle pointer) noexcept { return spaces().delete_bitmap(pointer); }

bool WinDrawPointer(PresentationSpace target, std::int32_t x, std::int32_t y, PointerHandle pointer,
                    std::uint32_t flags) noexcept {
  const QImage* image = spaces().bitmap(pointer);
  if (!image) return false;
  const std::int32_t width = WinQuerySysValue(desktop_window, SystemValue::pointer_width);
  const std::int32_t height = WinQuerySysValue(desktop_window, SystemValue::pointer_height);
  // The point is the bottom left corner, and the picture is stretched to the system's pointer size
  // whatever its own. Transparent pixels leave the target as it is.
  return draw_image(target, *image, Rectangle{x, y, x + width, y + height},
                    (flags & pointer_flag::halftone) != 0 ? raster_operation::pattern_paint
                                                          : raster_operation::source_copy);
}

std::uint32_t WZGRE_ENTRY14(std::uint32_t, std::uint32_t) noexcept { return 1; }

}  // extern "C"

}  // namespace qel
