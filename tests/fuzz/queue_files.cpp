// A queue's files as a crash, a full disk or a stray write may have left them: the queue server opens and
// reads a keyed or a plain queue from damaged files and changes it, and the maintenance utility verifies it.
#include <fstream>
#include <map>

#include "qel/queues.h"
#include "queues/files/queue_files.h"
#include "queues/qelsurc0/verify.h"
#include "queues/qeltqr00/keyed_contents.h"
#include "queues/qeltqr00/plain_contents.h"
#include "tests/bare_node/bare_node.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

using namespace qel;
using namespace qel::queues;

// Every element is exactly this long: `element` puts together 8 bytes of first key, 4 of second
// key and 20 of filler.
constexpr std::size_t element_size = 32;
constexpr std::string_view directory = "C:\\QUEUES";

QueueDefinition definition(bool keyed) {
  QueueDefinition queue{.name = RESNAME(keyed ? "KEYED" : "PLAIN")};
  queue.flags.set(DefinitionFlag::primary_copy);
  queue.flags.set(DefinitionFlag::plain, !keyed);
  // A key's length and offset follow its name, so the first key is bytes 0 to 7 of an element and
  // the second, below, is bytes 8 to 11. They have to agree with what `element` builds.
  queue.keys[0] = {keyed ? "KEYED" : "PLAIN", keyed ? std::uint16_t{8} : std::uint16_t{0}, 0};
  if (keyed) queue.keys[1] = {"SECOND", 4, 8};
  for (std::size_t key = 0; key < queue.key_count(); ++key) {
    queue.entries_per_block[key] = static_cast<std::uint16_t>(IndexBlock::capacity(queue.keys[key].length));
  }
  queue.most_elements = 24;
  queue.element_size = element_size;
  queue.primary_directory = directory;
  return queue;
}

// Number 3 gives "KEY103", two blanks, "0ALT" and 20 times "x". The first key differs for each
// number used here, but the remainder by 3 allows only three second keys, so the second index has
// to hold duplicates.
std::string element(int number) {
  std::string text = "KEY" + std::to_string(100 + number) + "     ";
  text.resize(8);
  return text + std::to_string(number % 3) + "ALT" + std::string(element_size - 12, 'x');
}

// Files of queues that have seen some work, and their sound content.
class Queues {
 public:
  // The order matters: the files must be formatted before the fills can load them, and their bytes
  // are remembered only after both fills have put their contents away.
  Queues() {
    std::filesystem::create_directory(node_.data() / "QUEUES");
    for (const bool keyed : {true, false}) {
      const QueueDefinition queue = definition(keyed);
      for (const FileRole role : roles_of(queue)) {
        BlockFile file(path_of(queue, Copy::primary, role), platform::OpenMode::create_new);
        format(file, queue, role);
      }
    }
    fill_keyed();
    fill_plain();
    for (const bool keyed : {true, false}) {
      const QueueDefinition queue = definition(keyed);
      for (const FileRole role : roles_of(queue)) {
        const std::string path = path_of(queue, Copy::primary, role);
        sound_[keyed].push_back({path, test::read_file(linux_path(path))});
      }
    }
  }

  // Puts the sound files back, and then the damage that the input describes.
  void damage(bool keyed, fuzz::Input& input) const {
    const auto& files = sound_.at(keyed);
    for (const auto& [path, content] : files) test::write_file(linux_path(path), content);
    // Each round takes a file number, an offset and a length from the input, then that many bytes
    // to write. Rounds build on each other, so a file that was cut short can be written to again.
    while (!input.empty()) {
      const auto& [path, content] = files[input.byte() % files.size()];
      // Reaches up to 63 bytes past the sound file's end: with 4096 bytes, offsets run from 0 to
      // 4159, so a file can grow as well as shrink.
      const std::size_t offset = input.word() % (content.size() + 64);
      const std::uint8_t length = input.byte();
      if (length == 0) {
        std::filesystem::resize_file(linux_path(path), offset);
        continue;
      }
      // Opening for both reading and writing keeps the existing content; output alone would empty
      // the file first.
      std::fstream file(linux_path(path), std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(offset));
      const std::string_view bytes = input.text(length);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }

 private:
  std::filesystem::path linux_path(const std::string& path) const {
    return node_.data() / "QUEUES" / path.substr(path.rfind('\\') + 1);
  }

  // Leaves ten of twelve elements, so the files also show the traces of removals.
  void fill_keyed() {
    KeyedContents contents(definition(true));
    contents.load();
    for (int number = 0; number < 12; ++number) contents.add(element(number));
    contents.remove(element(3).substr(0, 8));
    contents.remove(element(7).substr(0, 8));
    std::string changed = element(5);
    // Byte 9 lies in the second key, which turns from "2ALT" into "2ZLT" while the first key still
    // finds the element.
    changed[9] = 'Z';
    contents.replace(changed);
    contents.put_away();
  }

  void fill_plain() {
    PlainContents contents(definition(false));
    contents.load();
    // The positions run 0, 0, 1, 1, 2, 2 and so on, so most elements go into the middle, not at
    // the end.
    for (int number = 0; number < 10; ++number) contents.insert(number / 2, element(number));
    contents.remove(4);
    contents.remove(0);
    contents.put_away();
  }

  test::BareNode node_;
  std::map<bool, std::vector<std::pair<std::string, std::string>>> sound_;
};

void use_keyed() {
  KeyedContents contents(definition(true));
  contents.load();
  for (std::size_t key = 0; key < 2; ++key) {
    std::string place;
    // The bound ends the walk even if a damaged index leads in a circle; the one extra step lets a
    // sound index report its end.
    for (std::size_t step = 0; step < contents.count() + 1; ++step) {
      const auto found = contents.find_from(key, place, false);
      if (!found) break;
      place = found->place;
    }
  }
  (void)contents.count_equal(1, "0ALT");
  if (const auto found = contents.find(element(5).substr(0, 8))) contents.replace(std::string(*found));
  contents.add(element(30));
  contents.remove(element(30).substr(0, 8));
  contents.put_away();
}

void use_plain() {
  PlainContents contents(definition(false));
  contents.load();
  for (std::size_t position = 0; position < contents.count(); ++position) (void)contents.at(position);
  contents.insert(0, element(40));
  contents.remove(contents.count() - 1);
  contents.put_away();
}

// Loads the contents afresh from the files as `use_keyed` left them, and answers the utility's
// look-ups by first key from there.
void verify() {
  KeyedContents contents(definition(true));
  contents.load();
  verify_copy(definition(true), Copy::primary, [&](ByteView key, ByteSpan answer) {
    const auto found = contents.find(std::string(as_text(key)));
    if (!found) throw Refusal{rc::no_such_key};
    copy_bytes(answer, text_bytes(*found));
  });
}

}  // namespace

// The first byte picks the queue, even for keyed. The sound files are built once and put back for
// each input, so no damage carries over. A Refusal is an accepted outcome, and one from
// `use_keyed` does not keep `verify` from running.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Queues queues;
  fuzz::Input input(data, size);
  const bool keyed = (input.byte() & 1) == 0;
  queues.damage(keyed, input);
  try {
    keyed ? use_keyed() : use_plain();
  } catch (const Refusal&) {
  }
  if (!keyed) return 0;
  try {
    verify();
  } catch (const Refusal&) {
  }
  return 0;
}
