// The window system: windows of registered classes, each with a window procedure, arranged by parent and
// owner, with messages sent to them directly or posted to the message queue of the thread that made them.
//
// Windows are numbered by 32-bit handles that are never reused, so a stale handle fails. Positions count
// from the bottom left of the parent, in pixels. Message parameters are 32 bits; a pointer travels as a Far
// value and is followed only in the process that made it. Texts are in the process code page.
//
// WinInitialize must be called on the thread that is to run the windows, before any other call but class
// registration; windows are made and run on that thread only. WinPostMsg may be called from any thread.
#pragma once

#include <cstdint>

#include "qel/fields.h"

namespace qel {

using WindowHandle = std::uint32_t;
using MessageNumber = std::uint32_t;
using MessageParameter = std::uint32_t;
using MessageResult = std::uint32_t;
using WindowProcedure = MessageResult (*)(WindowHandle window, MessageNumber message, MessageParameter first,
                                          MessageParameter second);

// Windows that stand for all others.
inline constexpr WindowHandle desktop_window = 1;
// The parent of object windows, which are never shown and take no input.
inline constexpr WindowHandle object_window_root = 2;
// Places in the sibling order, for WinSetWindowPos.
inline constexpr WindowHandle top_of_siblings = 3;
inline constexpr WindowHandle bottom_of_siblings = 4;

// The halves of a parameter.
constexpr MessageParameter make_parameter(std::uint16_t low, std::uint16_t high) {
  return static_cast<MessageParameter>(low) | static_cast<MessageParameter>(high) << 16;
}
constexpr std::uint16_t low_word(MessageParameter parameter) { return static_cast<std::uint16_t>(parameter); }
constexpr std::uint16_t high_word(MessageParameter parameter) {
  return static_cast<std::uint16_t>(parameter >> 16);
}

namespace window_message {
inline constexpr MessageNumber create = 1;      // first: the control data given to WinCreateWindow
inline constexpr MessageNumber destroy = 2;     // the children are still there
inline constexpr MessageNumber size = 7;        // first: old width and height; second: new ones
inline constexpr MessageNumber set_focus = 15;  // first: the other window; second: 1 gained, 0 lost
inline constexpr MessageNumber help = 34;       // F1 on the focus window
inline constexpr MessageNumber paint = 35;
inline constexpr MessageNumber close = 41;
inline constexpr MessageNumber quit = 42;                  // ends WinGetMsg
inline constexpr MessageNumber presentation_changed = 47;  // first: the attribute
inline constexpr MessageNumber control = 48;               // first: id and notification code
inline constexpr MessageNumber draw_item = 54;
inline constexpr MessageNumber control_pointer = 56;
// Mouse: first the pointer's position in the window, x low and y high (signed); second high word the keys.
inline constexpr MessageNumber mouse_move = 112;
inline constexpr MessageNumber button1_down = 113;
inline constexpr MessageNumber button1_up = 114;
inline constexpr MessageNumber button1_double_click = 115;
// Keyboard: first low word the key flags, then a repeat count and the scan code; second low word the
// character (two bytes of a double-byte one), high word the virtual key.
inline constexpr MessageNumber character = 122;
// From here on the numbers are the programs' own.
inline constexpr MessageNumber first_of_user = 4096;
}  // namespace window_message

namespace key_flag {
inline constexpr std::uint16_t character = 0x0001;
inline constexpr std::uint16_t virtual_key = 0x0002;
inline constexpr std::uint16_t shift = 0x0008;
inline constexpr std::uint16_t control = 0x0010;
inline constexpr std::uint16_t alt = 0x0020;
inline constexpr std::uint16_t key_up = 0x0040;
}  // namespace key_flag

namespace virtual_key {
inline constexpr std::uint16_t backspace = 5;
inline constexpr std::uint16_t tab = 6;
inline constexpr std::uint16_t back_tab = 7;
inline constexpr std::uint16_t new_line = 8;
inline constexpr std::uint16_t escape = 15;
inline constexpr std::uint16_t space = 16;
inline constexpr std::uint16_t page_up = 17;
inline constexpr std::uint16_t page_down = 18;
inline constexpr std::uint16_t end = 19;
inline constexpr std::uint16_t home = 20;
inline constexpr std::uint16_t left = 21;
inline constexpr std::uint16_t up = 22;
inline constexpr std::uint16_t right = 23;
inline constexpr std::uint16_t down = 24;
inline constexpr std::uint16_t insert = 26;
inline constexpr std::uint16_t erase = 27;
inline constexpr std::uint16_t f1 = 32;
}  // namespace virtual_key

// Window styles: the high 16 bits are the system's, the low ones the class's.
namespace window_style {
inline constexpr std::uint32_t visible = 0x8000'0000;
inline constexpr std::uint32_t disabled = 0x4000'0000;
inline constexpr std::uint32_t clip_children = 0x2000'0000;
inline constexpr std::uint32_t minimized = 0x0100'0000;
inline constexpr std::uint32_t tab_stop = 0x0002'0000;
}  // namespace window_style

namespace class_style {
inline constexpr std::uint32_t redraw_on_size = 0x0004;
inline constexpr std::uint32_t clip_children = 0x2000'0000;
}  // namespace class_style

// WinSetWindowPos.
namespace position_change {
inline constexpr std::uint32_t size = 0x0001;
inline constexpr std::uint32_t move = 0x0002;
inline constexpr std::uint32_t order = 0x0004;
inline constexpr std::uint32_t show = 0x0008;
inline constexpr std::uint32_t hide = 0x0010;
inline constexpr std::uint32_t activate = 0x0080;
}  // namespace position_change

// WinQueryWindow.
enum class Relative : std::int32_t {
  next_sibling = 0,
  previous_sibling = 1,
  first_child = 2,
  last_child = 3,
  owner = 4,
  parent = 5,
};

// Window words below 0 are the system's.
namespace window_word {
inline constexpr std::int32_t identifier = -1;  // 16 bits
inline constexpr std::int32_t style = -2;       // 32 bits
}  // namespace window_word

// Presentation parameters of a window, which its owned windows inherit.
namespace presentation {
inline constexpr std::uint32_t foreground_colour = 1;
inline constexpr std::uint32_t foreground_colour_index = 2;
inline constexpr std::uint32_t background_colour = 3;
inline constexpr std::uint32_t background_colour_index = 4;
inline constexpr std::uint32_t highlight_background_colour = 7;
inline constexpr std::uint32_t highlight_background_colour_index = 8;
inline constexpr std::uint32_t border_colour = 13;
inline constexpr std::uint32_t border_colour_index = 14;
inline constexpr std::uint32_t font_name_and_size = 15;  // "10.Helv": the point size, a dot, the face
}  // namespace presentation

// WinQueryPresParam: where a value may come from, and which of the two attributes asked for holds an
// index that is given as its colour.
namespace presentation_query {
inline constexpr std::uint32_t not_inherited = 0x0001;
inline constexpr std::uint32_t first_is_index = 0x0002;
inline constexpr std::uint32_t second_is_index = 0x0004;
}  // namespace presentation_query

// WinQuerySysValue of the desktop.
enum class SystemValue : std::int32_t {
  screen_width = 20,
  screen_height = 21,
  pointer_width = 22,
  pointer_height = 23,
  icon_size = 30,
};

// Colour indexes; an RGB colour is 0x00RRGGBB.
using ColourIndex = std::int32_t;
namespace colour {
inline constexpr ColourIndex window_text = -17;
inline constexpr ColourIndex window_frame = -19;
inline constexpr ColourIndex window_background = -20;
inline constexpr ColourIndex default_button = -38;
inline constexpr ColourIndex white = -2;
inline constexpr ColourIndex black = -1;
inline constexpr ColourIndex background = 0;
inline constexpr ColourIndex blue = 1;
inline constexpr ColourIndex red = 2;
inline constexpr ColourIndex pink = 3;
inline constexpr ColourIndex green = 4;
inline constexpr ColourIndex cyan = 5;
inline constexpr ColourIndex yellow = 6;
inline constexpr ColourIndex neutral = 7;
inline constexpr ColourIndex dark_grey = 8;
inline constexpr ColourIndex dark_blue = 9;
inline constexpr ColourIndex dark_red = 10;
inline constexpr ColourIndex dark_pink = 11;
inline constexpr ColourIndex dark_green = 12;
inline constexpr ColourIndex dark_cyan = 13;
inline constexpr ColourIndex brown = 14;
inline constexpr ColourIndex pale_grey = 15;
}  // namespace colour

struct Point {
  I32 x;
  I32 y;
};
QEL_ASSERT_SIZE(Point, 8);

// Left and bottom lie inside, right and top just outside.
struct Rectangle {
  I32 left;
  I32 bottom;
  I32 right;
  I32 top;
};
QEL_ASSERT_SIZE(Rectangle, 16);

// What WinQueryClassInfo gives.
struct ClassInformation {
  U32 style;
  U32 procedure;  // Far of the window procedure
  U16 window_bytes;
};
QEL_ASSERT_SIZE(ClassInformation, 10);

// One message as WinGetMsg takes it from the queue.
struct QueuedMessage {
  WindowHandle window = 0;
  MessageNumber message = 0;
  MessageParameter first = 0;
  MessageParameter second = 0;
};

// The anchor block and the message queue of the thread; both are 1 on success.
using AnchorBlock = std::uint32_t;
using QueueHandle = std::uint32_t;

extern "C" {
// 0 when there is no display to show windows on; the process goes on.
AnchorBlock WinInitialize(std::uint32_t options) noexcept;
bool WinTerminate(AnchorBlock anchor) noexcept;
// The queue grows as needed, so that no post is lost; the size is only recorded.
QueueHandle WinCreateMsgQueue(AnchorBlock anchor, std::int32_t size) noexcept;
bool WinDestroyMsgQueue(QueueHandle queue) noexcept;
// False once a quit message was taken.
bool WinGetMsg(AnchorBlock anchor, QueuedMessage* message, WindowHandle window, MessageNumber first,
               MessageNumber last) noexcept;
MessageResult WinDispatchMsg(AnchorBlock anchor, const QueuedMessage* message) noexcept;
// A queue that was told to shut down goes on.
bool WinCancelShutdown(QueueHandle queue, bool cancel_always) noexcept;

// A class may be registered before WinInitialize, and again with another procedure, which windows made
// after that get.
bool WinRegisterClass(AnchorBlock anchor, const char* name, WindowProcedure procedure, std::uint32_t style,
                      std::uint16_t window_bytes) noexcept;
bool WinQueryClassInfo(AnchorBlock anchor, const char* name, ClassInformation* information) noexcept;

// The window is hidden unless the style has window_style::visible. 0 when the class or the parent is not
// known, or WM_CREATE answered non-zero.
WindowHandle WinCreateWindow(WindowHandle parent, const char* class_name, const char* text,
                             std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                             std::int32_t height, WindowHandle owner, WindowHandle behind,
                             std::uint16_t identifier, void* control_data,
                             void* presentation_parameters) noexcept;
// With its children and the windows it owns. Its resources are freed after the message that destroyed it.
bool WinDestroyWindow(WindowHandle window) noexcept;
bool WinIsWindow(AnchorBlock anchor, WindowHandle window) noexcept;
WindowProcedure WinSubclassWindow(WindowHandle window, WindowProcedure procedure) noexcept;

MessageResult WinSendMsg(WindowHandle window, MessageNumber message, MessageParameter first,
                         MessageParameter second) noexcept;
// Window 0 posts to the calling thread's queue.
bool WinPostMsg(WindowHandle window, MessageNumber message, MessageParameter first,
                MessageParameter second) noexcept;
// Closing posts a quit message with the window as its first parameter; destroying a window whose
// procedure gave it no answer; everything else answers 0.
MessageResult WinDefWindowProc(WindowHandle window, MessageNumber message, MessageParameter first,
                               MessageParameter second) noexcept;

WindowHandle WinQueryWindow(WindowHandle window, Relative relative) noexcept;
WindowHandle WinWindowFromID(WindowHandle parent, std::uint16_t identifier) noexcept;
bool WinSetParent(WindowHandle window, WindowHandle parent, bool redraw) noexcept;
bool WinSetOwner(WindowHandle window, WindowHandle owner) noexcept;

std::uint16_t WinQueryWindowUShort(WindowHandle window, std::int32_t index) noexcept;
bool WinSetWindowUShort(WindowHandle window, std::int32_t index, std::uint16_t value) noexcept;
std::uint32_t WinQueryWindowULong(WindowHandle window, std::int32_t index) noexcept;
bool WinSetWindowULong(WindowHandle window, std::int32_t index, std::uint32_t value) noexcept;

// Gives the length of the text without its end, or what fits in `size` with an end.
std::int32_t WinQueryWindowText(WindowHandle window, std::int32_t size, char* text) noexcept;
bool WinSetWindowText(WindowHandle window, const char* text) noexcept;

bool WinSetWindowPos(WindowHandle window, WindowHandle behind, std::int32_t x, std::int32_t y,
                     std::int32_t width, std::int32_t height, std::uint32_t changes) noexcept;
// The window's own rectangle: 0, 0, width, height.
bool WinQueryWindowRect(WindowHandle window, Rectangle* rectangle) noexcept;
// Its place in its parent.
bool WinQueryWindowPos(WindowHandle window, Rectangle* rectangle) noexcept;
bool WinShowWindow(WindowHandle window, bool show) noexcept;
// Only when it and all its parents are shown.
bool WinIsWindowVisible(WindowHandle window) noexcept;
bool WinEnableWindow(WindowHandle window, bool enable) noexcept;
bool WinIsWindowEnabled(WindowHandle window) noexcept;

bool WinSetFocus(WindowHandle desktop, WindowHandle window) noexcept;
WindowHandle WinQueryFocus(WindowHandle desktop) noexcept;
// The top-level window that holds the focus.
WindowHandle WinQueryActiveWindow(WindowHandle desktop) noexcept;
bool WinSetActiveWindow(WindowHandle desktop, WindowHandle window) noexcept;
// Window 0 releases the mouse.
bool WinSetCapture(WindowHandle desktop, WindowHandle window) noexcept;
WindowHandle WinQueryCapture(WindowHandle desktop) noexcept;
bool WinQueryPointerPos(WindowHandle desktop, Point* position) noexcept;

bool WinMapWindowPoints(WindowHandle from, WindowHandle to, Point* points, std::int32_t count) noexcept;
// Dialog units: a quarter of the default font's average width, an eighth of its height. True maps dialog
// units to pixels, false the reverse.
bool WinMapDlgPoints(WindowHandle window, Point* points, std::uint32_t count, bool to_window) noexcept;

// Sends WM_PRESPARAMCHANGED to the window and to those it owns that have no value of their own.
bool WinSetPresParam(WindowHandle window, std::uint32_t attribute, std::uint32_t length,
                     const void* value) noexcept;
bool WinRemovePresParam(WindowHandle window, std::uint32_t attribute) noexcept;
// Looks for either attribute in the window and then in its owners; gives the length copied, 0 when none.
std::uint32_t WinQueryPresParam(WindowHandle window, std::uint32_t first, std::uint32_t second,
                                std::uint32_t* found, std::uint32_t length, void* value,
                                std::uint32_t options) noexcept;

std::int32_t WinQuerySysValue(WindowHandle desktop, SystemValue value) noexcept;
// The colour that a colour index stands for, 0x00RRGGBB.
std::int32_t WinQuerySysColor(WindowHandle desktop, ColourIndex index, std::int32_t reserved) noexcept;
bool WinAlarm(WindowHandle desktop, std::uint32_t kind) noexcept;
}

// Drawing. A window draws into an image of its own, which the display shows; a presentation space draws
// into it with the origin at the window's bottom left. Colours are colour indexes.
using PresentationSpace = std::uint32_t;

// GpiBox.
namespace box {
inline constexpr std::int32_t outline = 1;
inline constexpr std::int32_t fill = 2;
inline constexpr std::int32_t fill_and_outline = 3;
}  // namespace box

namespace line_type {
inline constexpr std::int32_t solid = 0;
inline constexpr std::int32_t dotted = 1;
}  // namespace line_type

// WinDrawText: placing, and what else it does.
namespace text_flag {
inline constexpr std::uint32_t left = 0x0000;
inline constexpr std::uint32_t centre = 0x0100;
inline constexpr std::uint32_t right = 0x0200;
inline constexpr std::uint32_t top = 0x0000;
inline constexpr std::uint32_t vertical_centre = 0x0400;
inline constexpr std::uint32_t bottom = 0x0800;
// Underlines the character after the first "~", which is not drawn.
inline constexpr std::uint32_t mnemonic = 0x2000;
inline constexpr std::uint32_t erase_rectangle = 0x8000;
}  // namespace text_flag

namespace border_flag {
inline constexpr std::uint32_t standard = 0x0000;
inline constexpr std::uint32_t fill_inside = 0x0100;
}  // namespace border_flag

extern "C" {
// Takes the region that is to be painted, which `update` receives, and leaves nothing to paint.
PresentationSpace WinBeginPaint(WindowHandle window, PresentationSpace given, Rectangle* update) noexcept;
bool WinEndPaint(PresentationSpace space) noexcept;
// Draws outside painting; the display shows it on release.
PresentationSpace WinGetPS(WindowHandle window) noexcept;
// A space of the whole screen, for what needs one to load pictures; nothing can be drawn in it, since the
// screen is the display's.
PresentationSpace WinGetScreenPS(WindowHandle desktop) noexcept;
bool WinReleasePS(PresentationSpace space) noexcept;
// Null is the whole window. Children are included with theirs.
bool WinInvalidateRect(WindowHandle window, const Rectangle* rectangle, bool include_children) noexcept;
// Sends WM_PAINT now when the window has a region to paint.
bool WinUpdateWindow(WindowHandle window) noexcept;

bool WinFillRect(PresentationSpace space, const Rectangle* rectangle, ColourIndex colour) noexcept;
bool GpiSetColor(PresentationSpace space, ColourIndex colour) noexcept;
ColourIndex GpiQueryColor(PresentationSpace space) noexcept;
bool GpiSetLineType(PresentationSpace space, std::int32_t type) noexcept;
bool GpiMove(PresentationSpace space, const Point* point) noexcept;
// 1 when drawn, 0 on failure.
std::int32_t GpiLine(PresentationSpace space, const Point* point) noexcept;
// A box from the current position to the corner, the corners rounded by the two diameters.
std::int32_t GpiBox(PresentationSpace space, std::int32_t control, const Point* corner,
                    std::int32_t horizontal, std::int32_t vertical) noexcept;
// Lines drawn between the two make the outline of an area, which the end fills in the current colour.
bool GpiBeginArea(PresentationSpace space, std::uint32_t options) noexcept;
std::int32_t GpiEndArea(PresentationSpace space) noexcept;
// An arc from the current position through points[0] to points[1], which becomes the current position; a
// part of the area while one is open, else drawn. Three points on a line give two lines.
std::int32_t GpiPointArc(PresentationSpace space, const Point* points) noexcept;

// Fonts. A space draws its texts in the logical font selected into it, else in its window's font (the
// presentation parameter font_name_and_size, through the owners), else in the default one.
struct FontMetrics {
  char face[32];
  U16 registry;
  U16 code_page;
  I32 max_baseline_extent;  // the height of a line
  I32 average_char_width;
  U16 selection;  // font_selection
  I32 match;
};
QEL_ASSERT_SIZE(FontMetrics, 50);
struct FontAttributes {
  U16 length;
  U16 selection;
  I32 match;
  char face[32];
  U16 registry;
  U16 code_page;
  I32 max_baseline_extent;  // 0 for the face's own size
  I32 average_char_width;
};
QEL_ASSERT_SIZE(FontAttributes, 52);
namespace font_selection {
inline constexpr std::uint16_t italic = 0x0001;
inline constexpr std::uint16_t underscore = 0x0002;
inline constexpr std::uint16_t bold = 0x0020;
}  // namespace font_selection
namespace font_match {
inline constexpr std::int32_t error = 0;
inline constexpr std::int32_t near = 1;   // another face stands in
inline constexpr std::int32_t exact = 2;  // the face asked for
}  // namespace font_match
// Makes logical font `id` (1 to 254) of the space, known by `name` too; a font of that id goes first.
std::int32_t GpiCreateLogFont(PresentationSpace space, const char* name, std::int32_t id,
                              const FontAttributes* attributes) noexcept;
// Selects logical font `id`, or 0 for the window's own.
bool GpiSetCharSet(PresentationSpace space, std::int32_t id) noexcept;
bool GpiDeleteSetId(PresentationSpace space, std::int32_t id) noexcept;
// The font that the space draws in.
bool GpiQueryFontMetrics(PresentationSpace space, std::int32_t length, FontMetrics* metrics) noexcept;
// The nearest colour index to an RGB colour.
ColourIndex GpiQueryColorIndex(PresentationSpace space, std::uint32_t options, std::int32_t rgb) noexcept;
// `length` -1 for a text with an end. Gives the number of characters drawn.
std::int32_t WinDrawText(PresentationSpace space, std::int32_t length, const char* text, Rectangle* rectangle,
                         ColourIndex foreground, ColourIndex background, std::uint32_t flags) noexcept;
// A border `width` and `height` pixels wide just inside the rectangle; the inside is filled with the
// background with border_flag::fill_inside.
bool WinDrawBorder(PresentationSpace space, const Rectangle* rectangle, std::int32_t width,
                   std::int32_t height, ColourIndex foreground, ColourIndex background,
                   std::uint32_t flags) noexcept;
}

// Bitmaps, drawn into through a memory presentation space that they are selected into, and copied into
// any space.
using BitmapHandle = std::uint32_t;
using DeviceContext = std::uint32_t;
inline constexpr BitmapHandle bitmap_error = 0xFFFF'FFFF;

namespace device_type {
inline constexpr std::int32_t memory = 8;
}  // namespace device_type

namespace raster_operation {
inline constexpr std::int32_t source_copy = 204;
// With the halftone pattern: the source greyed.
inline constexpr std::int32_t pattern_paint = 252;
}  // namespace raster_operation

namespace fill_pattern {
inline constexpr std::int32_t halftone = 17;
}  // namespace fill_pattern

namespace bitmap_flag {
inline constexpr std::uint32_t stretch = 0x0004;  // the place is a rectangle to fill
inline constexpr std::uint32_t halftone = 0x0100;
}  // namespace bitmap_flag

struct Size {
  I32 width;
  I32 height;
};
QEL_ASSERT_SIZE(Size, 8);

struct BitmapHeader {
  U32 length;
  U16 width;
  U16 height;
  U16 planes;
  U16 bits_per_pixel;
};
QEL_ASSERT_SIZE(BitmapHeader, 12);

extern "C" {
DeviceContext DevOpenDC(AnchorBlock anchor, std::int32_t type, const char* token, std::int32_t count,
                        const void* data, DeviceContext compatible) noexcept;
bool DevCloseDC(DeviceContext context) noexcept;
// A space of the context, which draws into the bitmap selected into it.
PresentationSpace GpiCreatePS(AnchorBlock anchor, DeviceContext context, const Size* size,
                              std::uint32_t options) noexcept;
bool GpiDestroyPS(PresentationSpace space) noexcept;
// Black, of the header's size.
BitmapHandle GpiCreateBitmap(PresentationSpace space, const BitmapHeader* header, std::uint32_t options,
                             const void* data, const void* information) noexcept;
// Gives the bitmap selected before, bitmap_error when it cannot be selected.
BitmapHandle GpiSetBitmap(PresentationSpace space, BitmapHandle bitmap) noexcept;
// Not while a space holds it.
bool GpiDeleteBitmap(BitmapHandle bitmap) noexcept;
bool GpiQueryBitmapParameters(BitmapHandle bitmap, BitmapHeader* header) noexcept;
bool GpiSetPattern(PresentationSpace space, std::int32_t pattern) noexcept;
// Points: the target's bottom left and top right (outside), the source's bottom left, and with four
// points the source's top right, to which it is stretched.
std::int32_t GpiBitBlt(PresentationSpace target, PresentationSpace source, std::int32_t count,
                       const Point* points, std::int32_t operation, std::uint32_t options) noexcept;
// `place` is a Point, or a Rectangle with bitmap_flag::stretch; `part` null for the whole bitmap.
bool WinDrawBitmap(PresentationSpace target, BitmapHandle bitmap, const Rectangle* part, const void* place,
                   ColourIndex foreground, ColourIndex background, std::uint32_t flags) noexcept;
}

// Clip regions: rectangles that limit what a space draws, and a space's state saved and restored.
using RegionHandle = std::uint32_t;
inline constexpr std::int32_t restore_last = -1;

extern "C" {
RegionHandle GpiCreateRegion(PresentationSpace space, std::int32_t count,
                             const Rectangle* rectangles) noexcept;
bool GpiDestroyRegion(PresentationSpace space, RegionHandle region) noexcept;
// Region 0 draws everywhere; the region before goes to `previous`. A region in use is the space's.
std::int32_t GpiSetClipRegion(PresentationSpace space, RegionHandle region, RegionHandle* previous) noexcept;
// Colour, line type, pattern and clip region; gives the level saved, 0 on failure.
std::int32_t GpiSavePS(PresentationSpace space) noexcept;
// A level, or restore_last for the one saved last.
bool GpiRestorePS(PresentationSpace space, std::int32_t level) noexcept;
}

// Pictures that a code module carries: it exports `MODULE_RESOURCES`, which gives a table ending with a
// resource of kind 0. Each row of a picture is a text, one letter a pixel from the top: a colour index as
// a letter of colour_letters, or a blank, which a pointer leaves transparent (a bitmap shows it white).
namespace resource_kind {
inline constexpr std::uint16_t end = 0;
inline constexpr std::uint16_t bitmap = 2;
inline constexpr std::uint16_t pointer = 1;
}  // namespace resource_kind
// Letter n stands for colour index n - 2: "a" white (-2), "b" black (-1), "c" the background (0), "d" blue,
// "e" red, and so on to "r" pale grey (15).
inline constexpr const char* colour_letters = "abcdefghijklmnopqr";

struct ModuleResource {
  std::uint16_t kind;
  std::uint16_t id;
  std::int32_t width;
  std::int32_t height;
  const char* const* rows;
};
using ModuleResources = const ModuleResource*() noexcept;
inline constexpr const char* module_resources_entry = "MODULE_RESOURCES";

using PointerHandle = std::uint32_t;
namespace pointer_flag {
inline constexpr std::uint32_t halftone = 0x0002;  // greyed in the space's colour
}  // namespace pointer_flag

extern "C" {
// A bitmap of the module's resources, stretched to the size when it is not 0 by 0; 0 when there is none.
BitmapHandle GpiLoadBitmap(PresentationSpace space, std::uint16_t module, std::uint16_t id,
                           std::int32_t width, std::int32_t height) noexcept;
PointerHandle WinLoadPointer(WindowHandle desktop, std::uint16_t module, std::uint16_t id) noexcept;
bool WinDestroyPointer(PointerHandle pointer) noexcept;
// At the pointer's size, the system value; its bottom left at the point.
bool WinDrawPointer(PresentationSpace space, std::int32_t x, std::int32_t y, PointerHandle pointer,
                    std::uint32_t flags) noexcept;
// The graphics engine's entry 14: with function 538 it takes a bitmap for every process, which it already is.
std::uint32_t WZGRE_ENTRY14(std::uint32_t function, std::uint32_t value) noexcept;
}

// Heaps of small blocks named by 16-bit offsets, 1 to 65534, whatever size the heap was asked for.
using HeapHandle = std::uint32_t;
using HeapOffset = std::uint16_t;

// The task list of the desktop, where windows are offered to the user by their titles.
using SwitchHandle = std::uint32_t;
struct SwitchControl {
  WindowHandle window;
  WindowHandle icon;
  std::uint32_t program;
  std::uint32_t process;
  std::uint32_t session;
  std::uint32_t visibility;
  std::uint32_t jump;
  char title[61];
};

using ProfileHandle = std::uint32_t;
inline constexpr ProfileHandle user_profile = 0xFFFF'FFFF;

extern "C" {
HeapHandle WinCreateHeap(std::uint16_t selector, std::uint16_t size, std::uint16_t growth, std::uint16_t,
                         std::uint16_t, std::uint16_t options) noexcept;
bool WinDestroyHeap(HeapHandle heap) noexcept;
// 0 when the heap is full.
HeapOffset WinAllocMem(HeapHandle heap, std::uint16_t size) noexcept;
// Gives 0 on success, else the offset.
HeapOffset WinFreeMem(HeapHandle heap, HeapOffset block, std::uint16_t size) noexcept;

// The entries are only recorded.
SwitchHandle WinAddSwitchEntry(const SwitchControl* entry) noexcept;
std::uint16_t WinRemoveSwitchEntry(SwitchHandle entry) noexcept;

// Nothing is kept in the profiles; a write succeeds.
bool PrfWriteProfileData(ProfileHandle profile, const char* application, const char* key, const void* data,
                         std::uint32_t length) noexcept;
}

namespace platform {
// Where a block of a heap lies in this process; null for an offset that the heap did not give.
void* heap_address(HeapHandle heap, HeapOffset block) noexcept;
}  // namespace platform

}  // namespace qel
