// A small application of the dialog manager, for its tests. It shows the panel FORM of C:\PROBE.LIB, and on
// the message line how each read ended. A command is the name of a panel, %TIMER, or %DO
// and a request. When it ends it writes the last code to C:\ENDED.
#include <cstdio>

#include "platform/dialog/dialog_manager.h"
#include "platform/files/file.h"

namespace {

using namespace qel;
using namespace qel::dialog;

// The binary tail follows the words after tail_mark, and request_length covers all three. Together
// they must fit in area.request.
std::uint16_t request(std::string_view text, ByteView tail = {}) {
  std::string bytes(text);
  if (!tail.empty()) bytes.append(tail_mark).append(as_text(tail));
  ParameterArea area{.request_length = static_cast<std::uint16_t>(bytes.size()),
                     .request_offset = offsetof(ParameterArea, request),
                     .option = standard_option};
  bytes.copy(area.request, sizeof area.request);
  TRVPSRV(&area, &area.return_code, &area.option);
  return area.return_code;
}

template <class Storage>
struct Bound {
  // Hands the dialog manager the address of value, which it reads and writes from then on. The
  // object must therefore stay where it is, which is why these are globals.
  Bound(const std::string& name, Storage start = {}) : value(start) {
    request("VDEFINE " + name + (std::is_same_v<Storage, U16> ? " I" : " C"),
            bytes_of(DefineTail{sizeof value, &value}));
  }
  Storage value;
};

struct Column {
  Column(const std::string& name, const std::string& prefix) {
    for (int line = 0; line < 12; ++line) lines[line] = prefix + std::to_string(line);
    // All 20 elements are defined but 12 have text, so a list of 4 rows scrolls to top 8 at most.
    // The dialog manager keeps the first row and column shown in top and left.
    request("vdefarr " + name + " C",
            bytes_of(ArrayTail{sizeof lines[0], lines, std::size(lines), &top, &left}));
  }
  Text<16> lines[20];
  U16 top, left;
};

// These constructors run before main, in this order, so every variable is defined by the time the
// first panel is written.
Bound<Text<80>> window("%WINDOW"), message("%MESSAGE"), keys("%KEYS", "F1=Help F10=Actions");
Bound<Text<66>> command_line("%COMMAND");
Bound<Text<14>> command("ZCMD");
Bound<Text<8>> f1("ZF01", "HELP"), f3("ZF03", "%QUIT"), f10("ZF10", "AAB"), field("ZFLD");
Bound<Text<8>> name("NAME"), note("NOTE", "a\x1B[2J\x81"), secret("SECRET");
// The length is given because the keys contain a zero byte, at which a plain literal would end.
Bound<Text<5>> count("COUNT", "  120"), stack("ZKEYS", std::string_view("\x04\x00\x44\x0D\x1C", 5));
Bound<Text<2>> response("ZRSP");
Bound<U16> row("ZROW"), position("ZCRS"), timer("ZTMO"), action("%AAB"), menu("%MENU"), size("SIZE"),
    rush("RUSH");
Column jobs("JOB", "job"), owners("OWNER", "owned by nr ");

// The tests match this layout. After "at" come field, row and position, as in "at SECRET,0,3"; the
// choices are those of the action bar and the menu.
std::string outcome(std::uint16_t code) {
  char text[100];
  std::snprintf(text, sizeof text, "code %d key %02X [%s] at %s,%d,%d choice %d,%d top %d,%d", code,
                response.value[0], command.value.str().c_str(), field.value.str().c_str(), row.value.get(),
                position.value.get(), action.value.get(), menu.value.get(), jobs.top.get(), owners.top.get());
  return text;
}

std::string values() {
  return "[" + name.value.str() + "|" + secret.value.str() + "|" + count.value.str() + "|" +
         std::to_string(size.value) + "|" + std::to_string(rush.value) + "]";
}

}  // namespace

int main() {
  WakeUpName wake_up;
  U16 length = wake_up.size();
  request("VOBTAIN ZTMS S", bytes_of(ValueTail{&length, &wake_up}));
  request("LIBRARY G C:\\probe.lib");
  request("PANWRT form");
  std::uint16_t code = code::ok;
  // Goes on until F3 gives %QUIT, the terminal hangs up, or a read ends without a key while no
  // time-out is set. The last case is how a wake-up ends the probe.
  do {
    // Set before each read, so the screen shows what the previous read stored.
    window.value = values() + " " + wake_up.str();
    code = request("PANREAD");
    message.value = outcome(code);
    // Emptying the command line here keeps the same command from being run again after the next
    // read.
    const std::string typed = std::exchange(command_line.value, "").str();
    // %TIMER sets 1. A time-out with nothing typed keeps the value, so timed reads repeat; any
    // other outcome sets 0.
    timer.value = typed == "%TIMER" ? 1 : typed.empty() && code == code::no_key ? timer.value.get() : 0;
    if (typed.starts_with("%DO ")) {
      // This replaces the outcome of the read on the message line.
      message.value = typed.substr(4) + " gives " + std::to_string(request(typed.substr(4)));
    } else if (!typed.empty() && typed[0] != '%') {
      request("PANDEL");
      request("PANWRT " + typed);
    }
  } while (command.value != "%QUIT" && (code != code::no_key || timer.value != 0) && !terminal_hung_up());
  const std::string last = std::to_string(code) + (terminal_hung_up() ? " hung up" : "");
  platform::File::open("ENDED", platform::OpenMode::replace).write(text_bytes(last));
}
