// The library's start-up, its classes, its heap, and the entries of the processes that made notebooks.
// Linux shares no library data between processes, so all of it is the process's own.
#include <cstring>

#include "platform/processes/modules.h"
#include "ui/zufnbp/notebook.h"

namespace qel::notebook {
namespace {

// What the library asks of its heap, which gives more whatever is asked.
constexpr std::uint16_t heap_size = 4096;

// An entry's registered flag turns true only when REGISTERBOOK itself registered the class; a
// class that was already known is skipped and keeps false.
struct ClassEntry {
  const char* name;
  WindowProcedure procedure;
  std::uint32_t style;
  std::uint16_t window_bytes;
  bool registered;
};

struct Shared {
  Library library;
  FileSystemSemaphore semaphore{sizeof(FileSystemSemaphore)};
  ClassEntry classes[4] = {
      {notebook_class, book_procedure, class_style::clip_children | class_style::redraw_on_size, window_bytes,
       false},
      {notebook_page_class, book_page_procedure, 0, 0, false},
      {notebook_page_button_class, page_button_procedure, 0, 0, false},
      {notebook_scroll_class, scroll_procedure, 0, 0, false},
  };
};

// The data is built at the first call, so MODULE_START can use it whatever the order in which
// other static objects are built.
Shared& shared() {
  static Shared data;
  return data;
}

// The records live in the library heap and link to each other by heap offset, not by address; a
// next of 0 ends the list.
struct NotebookProcessEntry {
  U16 process;
  U32 device_context;
  U32 presentation_space;
  U16 next;
  U16 previous;
};

std::uint16_t this_process() {
  ProcessIds ids;
  DosGetPID(&ids);
  return ids.process;
}

// Unlinks and frees the calling process's entry; a process without one leaves the list as it was.
void release_process_entry() {
  Library& data = library();
  const std::uint16_t process = this_process();
  for (HeapOffset offset = data.first_process; offset != 0;) {
    auto* entry = at<NotebookProcessEntry>(offset);
    if (!entry) return;
    // Read before release(), since the record may not be touched once it is freed.
    const HeapOffset next = entry->next;
    if (entry->process == process) {
      // The presentation space is tied to the device context, so it has to go first.
      GpiDestroyPS(entry->presentation_space);
      DevCloseDC(entry->device_context);
      if (auto* before = at<NotebookProcessEntry>(entry->previous)) before->next = next;
      if (auto* after = at<NotebookProcessEntry>(next)) after->previous = entry->previous;
      if (data.first_process == offset) data.first_process = next;
      release(offset);
      return;
    }
    offset = next;
  }
}

// The process entry goes first because it lies in the heap that is destroyed further down.
void exit_routine(std::uint16_t) {
  release_process_entry();
  Library& data = library();
  // The test for more than 0 keeps the unsigned counter from wrapping to 65535. Going from 1 to 0
  // is what frees the bitmaps and the heap.
  if (data.startups > 0 && --data.startups == 0) {
    if (data.bitmaps_loaded) {
      for (const BitmapHandle bitmap : data.bitmaps) GpiDeleteBitmap(bitmap);
      data.bitmaps_loaded = false;
    }
    WinDestroyHeap(data.heap);
    data.heap = 0;
  }
  // An exit-list routine must end with this call rather than a plain return, so that the system
  // goes on to the next routine in the list.
  DosExitList(exit_list::done, nullptr);
}

}  // namespace

Library& library() { return shared().library; }

// The size is tested before the cast, which would otherwise turn 65537 into a request for 1 byte.
// The result is an offset for at(), with 0 for failure.
HeapOffset allocate(std::size_t size) {
  return size > 0xFFFF ? 0 : WinAllocMem(library().heap, static_cast<std::uint16_t>(size));
}

// Offset 0 counts as released, so callers need not test for a text or record that was never made.
bool release(HeapOffset offset) { return offset == 0 || WinFreeMem(library().heap, offset, 0) == 0; }

// Returns 0 and copies nothing when there is no room. The longest text is 65534 characters, as
// 65535 plus 1 exceeds what allocate() accepts. The caller owns the offset and gives it back with
// release().
HeapOffset copy_text(std::string_view text) {
  const HeapOffset offset = allocate(text.size() + 1);
  if (char* room = at<char>(offset)) std::memcpy(room, text.data(), text.size());
  return offset;
}

// The view points into the heap and holds only until the offset is released. It ends at the first
// zero byte, and a missing text looks the same as an empty one.
std::string_view text_at(HeapOffset offset) {
  const char* text = at<char>(offset);
  return text ? std::string_view(text) : std::string_view();
}

namespace {

ModuleHandle own_module() {
  ModuleHandle module = 0;
  DosGetModHandle("ZUFNBP", &module);
  return module;
}

}  // namespace

// All four bitmaps or none: bitmaps_loaded is set only at the end, so a later call after a failure
// starts again from the first.
bool load_bitmaps() {
  Library& data = library();
  if (data.bitmaps_loaded) return true;
  const ModuleHandle module = own_module();
  constexpr std::uint16_t first_bitmap = resource::next_raised;
  // The graphics engine's function that makes a bitmap usable by every process.
  constexpr std::uint32_t share_bitmap = 538;
  const PresentationSpace screen = WinGetScreenPS(desktop_window);
  for (std::uint16_t index = 0; index < 4; ++index) {
    // Index 0 takes resource 13 and index 3 takes 16, so bitmaps[2] is previous_raised, 15.
    data.bitmaps[index] =
        GpiLoadBitmap(screen, module, static_cast<std::uint16_t>(first_bitmap + index), 0, 0);
    if (data.bitmaps[index] == 0) {
      // If index 2 fails, bitmaps 0 and 1 are deleted here; exit_routine will not delete them
      // again because bitmaps_loaded is still false.
      for (std::uint16_t loaded = 0; loaded < index; ++loaded) GpiDeleteBitmap(data.bitmaps[loaded]);
      WinReleasePS(screen);
      return false;
    }
    WZGRE_ENTRY14(share_bitmap, data.bitmaps[index]);
  }
  WinReleasePS(screen);
  data.bitmaps_loaded = true;
  return true;
}

PointerHandle pointer(NotebookData& data, std::uint16_t id) {
  if (id < 1 || id > 8) return 0;
  // Identifier 1 uses element 0 and 8 uses element 7. A failed load leaves 0 in the cache, so the
  // next call tries again.
  if (data.pointers[id - 1] == 0) data.pointers[id - 1] = WinLoadPointer(desktop_window, own_module(), id);
  return data.pointers[id - 1];
}

PresentationSpace process_space() {
  const std::uint16_t process = this_process();
  for (HeapOffset offset = library().first_process; offset != 0;) {
    const auto* entry = at<NotebookProcessEntry>(offset);
    if (!entry) break;
    if (entry->process == process) return entry->presentation_space;
    offset = entry->next;
  }
  return 0;
}

// The entry joins the list only after its device context and presentation space both exist, so a
// failure leaves the list unchanged.
bool ensure_process_entry() {
  Library& data = library();
  const std::uint16_t process = this_process();
  for (HeapOffset offset = data.first_process; offset != 0;) {
    const auto* entry = at<NotebookProcessEntry>(offset);
    if (!entry) break;
    if (entry->process == process) return true;
    offset = entry->next;
  }
  const HeapOffset made = allocate(sizeof(NotebookProcessEntry));
  auto* entry = at<NotebookProcessEntry>(made);
  // Also catches a failed allocation, since at() gives null for offset 0.
  if (!entry) return false;
  entry->process = process;
  // The process's own memory space for drawing off the screen.
  constexpr std::uint32_t pixels_micro_space = 0x5008;
  entry->device_context = DevOpenDC(0, device_type::memory, "*", 0, nullptr, 0);
  const Size no_size{0, 0};
  entry->presentation_space =
      entry->device_context != 0 ? GpiCreatePS(0, entry->device_context, &no_size, pixels_micro_space) : 0;
  if (entry->presentation_space == 0) {
    if (entry->device_context != 0) DevCloseDC(entry->device_context);
    release(made);
    return false;
  }
  // The new entry goes in front: with A at the head, its next becomes A, A's previous becomes the
  // new entry, and first_process moves last.
  entry->next = data.first_process;
  if (auto* after = at<NotebookProcessEntry>(data.first_process)) after->previous = made;
  data.first_process = made;
  return true;
}

// How many process entries there are: for the tests.
std::size_t process_entries() {
  std::size_t count = 0;
  for (HeapOffset offset = library().first_process; offset != 0; ++count) {
    const auto* entry = at<NotebookProcessEntry>(offset);
    if (!entry) break;
    offset = entry->next;
  }
  return count;
}

}  // namespace qel::notebook

namespace qel {
using namespace notebook;

extern "C" {

// Can be called repeatedly, as classes already known are passed over. It stops at the first class
// that cannot be registered, and those before it stay registered.
std::uint16_t REGISTERBOOK() noexcept {
  Shared& data = shared();
  for (ClassEntry& entry : data.classes) {
    ClassInformation known;
    if (WinQueryClassInfo(0, entry.name, &known)) continue;
    // Waits without limit, and holds the semaphore only around the registration.
    DosFSRamSemRequest(&data.semaphore, -1);
    const bool registered = WinRegisterClass(0, entry.name, entry.procedure, entry.style, entry.window_bytes);
    // Cleared before the result is tested, so the early return does not leave it held.
    DosFSRamSemClear(&data.semaphore);
    if (!registered) return 0;
    entry.registered = true;
  }
  return 1;
}

// Run when the library is loaded.
std::uint16_t MODULE_START() noexcept {
  if (REGISTERBOOK() == 0) return 0;
  Library& data = library();
  // A repeated start leaves the counter at 1, so a single run of exit_routine brings it to 0.
  if (data.startups != 0) return 1;
  if (DosExitList(exit_list::add, exit_routine) != 0) return 0;
  data.heap = WinCreateHeap(0, heap_size, 0, 0, 0, 1);
  if (data.heap == 0) {
    // The routine was added before the heap was made, so it is taken off again when there is no
    // heap for it to destroy.
    DosExitList(exit_list::remove, exit_routine);
    return 0;
  }
  data.startups = 1;
  // Dialog units per pixel: fewer dialog units than pixels give 1.
  Point corner{640, 480};
  if (WinMapDlgPoints(desktop_window, &corner, 1, false)) {
    // A mapped x of 1280 gives 2, while 320 divides to 0 and is raised to 1. If the mapping fails,
    // both units keep the 1 they start with.
    data.horizontal_unit = std::max<std::int32_t>(corner.x / 640, 1);
    data.vertical_unit = std::max<std::int32_t>(corner.y / 480, 1);
  }
  return 1;
}

// This entry and the two after it only forward, under C names, to the procedures that the class
// table registers directly, so both routes run the same code.
MessageResult BOOKWNDPROC(WindowHandle window, MessageNumber message, MessageParameter first,
                          MessageParameter second) noexcept {
  return book_procedure(window, message, first, second);
}

MessageResult PAGEBUTTONWNDPROC(WindowHandle window, MessageNumber message, MessageParameter first,
                                MessageParameter second) noexcept {
  return page_button_procedure(window, message, first, second);
}

MessageResult SCROLLWNDPROC(WindowHandle window, MessageNumber message, MessageParameter first,
                            MessageParameter second) noexcept {
  return scroll_procedure(window, message, first, second);
}

}  // extern "C"

}  // namespace qel
