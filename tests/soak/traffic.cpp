#include "tests/soak/traffic.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include "qel/printing.h"
#include "qel/queues.h"
#include "qel/record_files.h"
#include "qel/resource.h"

namespace qel::soak {
namespace {

constexpr std::size_t record_length = 40, request_filling = 120, shortest_job = 200, job_lengths = 300;

// Letters that follow from the name alone.
std::string filling(std::string_view name, std::size_t length) {
  std::uint64_t state = 0xcbf29ce484222325;
  for (const char letter : name) state = (state ^ static_cast<unsigned char>(letter)) * 0x100000001b3;
  std::string letters;
  while (letters.size() < length) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    letters += static_cast<char>('a' + state % 26);
  }
  return letters;
}

// Each line goes to the file at once, so that it outlives the process.
class Journal {
 public:
  explicit Journal(const std::filesystem::path& path)
      : file_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {}
  ~Journal() { ::close(file_); }
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  void write(std::string line) const {
    line += '\n';
    if (::write(file_, line.data(), line.size()) != std::ssize(line)) std::abort();
  }

 private:
  int file_;
};

// What a client has put into one store and not yet deleted, oldest first. A name in doubt may or may not be
// there, as its add or its delete was not answered; it is deleted like the others, and may then be missing.
class Holdings {
 public:
  struct Entry {
    std::string name;
    bool in_doubt = false;
  };

  // At the end, or where it is already, with what is known of it now.
  void keep(const std::string& name, bool in_doubt) {
    if (const auto found = where_.find(name); found != where_.end()) {
      found->second->in_doubt = in_doubt;
      return;
    }
    entries_.push_back({name, in_doubt});
    where_[name] = std::prev(entries_.end());
  }
  void forget(const std::string& name) {
    if (const auto found = where_.find(name); found != where_.end()) {
      entries_.erase(found->second);
      where_.erase(found);
    }
  }
  Entry take_oldest() {
    Entry oldest = std::move(entries_.front());
    where_.erase(oldest.name);
    entries_.pop_front();
    return oldest;
  }
  std::size_t size() const { return entries_.size(); }
  const std::list<Entry>& entries() const { return entries_; }

 private:
  std::list<Entry> entries_;
  std::map<std::string, std::list<Entry>::iterator> where_;
};

class Client {
 public:
  Client(const ClientPlan& plan, ClientSlot& slot)
      : plan_(plan),
        slot_(slot),
        journal_(plan.journal),
        random_(plan.seed),
        prefix_(std::string(1, static_cast<char>(plan.kind)) + std::to_string(plan.number) + "-" +
                std::to_string(plan.generation) + "-") {}

  void run() {
    const std::string name = "SOAK" + std::to_string(plan_.number);
    // The entry of a killed predecessor may not have been cleared yet.
    while (self_.open(name) != rc::ok) {
      if (slot_.stop) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    take_over();
    for (std::uint64_t count = 0; !slot_.stop; ++count) {
      const std::string operation = prefix_ + std::to_string(count);
      switch (plan_.kind) {
        case Kind::queue:
          change_queue(operation);
          break;
        case Kind::file:
          change_file(operation);
          break;
        case Kind::request:
          ask(operation);
          break;
        case Kind::spool:
          spool(operation);
          break;
      }
      slot_.call_began = 0;
    }
  }

 private:
  Holdings* queue_holdings(std::string_view node) {
    return node == plan_.own_node ? &own_elements_ : node == plan_.other_node ? &other_elements_ : nullptr;
  }

  // Takes on what the earlier generations of this client left, from the journal since their last summary,
  // and writes a summary of its own: the stores then stay bounded however often the client is killed.
  void take_over() {
    const std::filesystem::path start_file = plan_.journal.string() + ".start";
    std::uintmax_t start = 0;
    if (std::ifstream kept(start_file); kept) kept >> start;
    std::ifstream input(plan_.journal);
    input.seekg(static_cast<std::streamoff>(start));
    for (std::string line; std::getline(input, line);) {
      const std::size_t space = line.find(' ', 2);
      if (line.size() < 2 || space == std::string::npos) continue;
      const std::string node = line.substr(2, space - 2), name = line.substr(space + 1);
      Holdings* holdings = std::string_view("qQkKxX").find(line[0]) != std::string_view::npos
                               ? queue_holdings(node)
                               : &records_;
      if (!holdings) continue;
      switch (line[0]) {
        case 'q':
        case 'k':
        case 'x':
        case 'f':
        case 'g':
        case 'y':
          holdings->keep(name, true);
          break;
        case 'Q':
        case 'K':
        case 'F':
        case 'G':
          holdings->keep(name, false);
          break;
        case 'X':
        case 'Y':
          holdings->forget(name);
          break;
        default:
          break;
      }
    }
    // The summary restates what is known, so that one cut short by a kill changes nothing.
    std::error_code ignored;
    const std::uintmax_t summary =
        std::filesystem::exists(plan_.journal) ? std::filesystem::file_size(plan_.journal, ignored) : 0;
    const auto summarise = [this](char kept, char in_doubt, std::string_view node, const Holdings& holdings) {
      for (const Holdings::Entry& entry : holdings.entries()) {
        journal_.write(std::string(1, entry.in_doubt ? in_doubt : kept) + " " + std::string(node) + " " +
                       entry.name);
      }
    };
    summarise('K', 'k', plan_.own_node, own_elements_);
    summarise('K', 'k', plan_.other_node, other_elements_);
    summarise('G', 'g', plan_.own_node, records_);
    const std::filesystem::path written = start_file.string() + ".new";
    std::ofstream(written) << summary << '\n';
    std::filesystem::rename(written, start_file, ignored);
  }

  const std::string& any_node() { return random_() % 2 ? plan_.own_node : plan_.other_node; }

  void begin_call() { slot_.call_began = steady_milliseconds(); }

  void acknowledged(char letter, std::string_view node, std::string_view operation) {
    journal_.write(std::string(1, letter) + " " + std::string(node) + " " + std::string(operation));
    ++slot_.acknowledged;
  }

  void never(std::string_view what) const { journal_.write("! " + std::string(what)); }

  // Passes the result on.
  Result noted(char call, Result result) {
    if (result != rc::ok) {
      slot_.last_failure = result;
      slot_.last_failed_call = call;
    }
    return result;
  }

  std::optional<OpenQueue>& open_queue(const std::string& node) {
    std::optional<OpenQueue>& queue = node == plan_.own_node ? own_queue_ : other_queue_;
    if (!queue || queue->result() != rc::ok) {
      begin_call();
      queue.reset();
      queue.emplace(self_.name(), std::string(queue_name) + "." + node, call_timeout);
      noted('o', queue->result());
    }
    return queue;
  }

  // A handle may have died with its server; a new one is opened for the next call.
  void drop_queue(std::optional<OpenQueue>& queue) {
    begin_call();
    queue.reset();
  }

  // Adds an element, or deletes the oldest of its own once it has enough.
  void change_queue(const std::string& operation) {
    const std::string& node = any_node();
    Holdings& kept = *queue_holdings(node);
    std::optional<OpenQueue>& queue = open_queue(node);
    if (queue->result() != rc::ok) return;
    begin_call();
    if (kept.size() >= elements_kept) {
      const Holdings::Entry oldest = kept.take_oldest();
      std::string key = oldest.name;
      key.resize(queue_key_length, '\0');
      journal_.write("x " + node + " " + oldest.name);
      // One in doubt that is missing is no longer tracked, but not called deleted either: the add of a
      // killed predecessor may still be on its way to the server.
      const Result result = noted('x', queue->remove(text_bytes(key)));
      if (result == rc::ok) {
        acknowledged('X', node, oldest.name);
      } else if (result == rc::no_such_key && !oldest.in_doubt) {
        never("the queue of " + node + " had lost " + oldest.name);
      } else if (result != rc::no_such_key) {
        // Perhaps deleted: tried again later.
        kept.keep(oldest.name, true);
        drop_queue(queue);
      }
      return;
    }
    journal_.write("q " + node + " " + operation);
    const Result result = noted('q', queue->add(text_bytes(queue_element(operation))));
    if (result == rc::ok) {
      acknowledged('Q', node, operation);
      kept.keep(operation, false);
    } else if (result == rc::key_exists) {
      never("the queue of " + node + " had " + operation + " before it was added");
    } else {
      // Perhaps added.
      kept.keep(operation, true);
      drop_queue(queue);
    }
  }

  void change_file(const std::string& operation) {
    const RecordFile file(record_file_name, self_.name());
    begin_call();
    if (records_.size() >= elements_kept) {
      const Holdings::Entry oldest = records_.take_oldest();
      journal_.write("y " + plan_.own_node + " " + oldest.name);
      const Result result = noted('y', file.remove({.key = RecordKey::terminated(oldest.name)}));
      if (result == rc::ok) {
        acknowledged('Y', plan_.own_node, oldest.name);
      } else if (result == rc::key_not_found && !oldest.in_doubt) {
        never("the record file had lost " + oldest.name);
      } else if (result != rc::key_not_found) {
        records_.keep(oldest.name, true);
      }
      return;
    }
    StoredRecord record{.key = RecordKey::terminated(operation), .data = record_data(operation)};
    journal_.write("f " + plan_.own_node + " " + operation);
    const Result result = noted('f', file.add(record));
    if (result == rc::ok) {
      acknowledged('F', plan_.own_node, operation);
      records_.keep(operation, false);
    } else if (result == rc::duplicate_key) {
      never("the record file had " + operation + " before it was added");
    } else {
      records_.keep(operation, true);
    }
  }

  void ask(const std::string& operation) {
    const std::string& node = any_node();
    const std::string text = request_text(operation);
    std::string answer(text.size() + 1, '\0');
    Call block = self_.call("ECHO." + node, call_timeout);
    SendReceiveBlock exchange{static_cast<std::uint32_t>(text.size()), text.data(),
                              static_cast<std::uint32_t>(answer.size()), answer.data()};
    begin_call();
    if (noted('r', QEL_SNDREC(&block, &exchange)) != rc::ok) return;
    if (answer.substr(0, block.length) == answer_to(text)) {
      acknowledged('R', node, operation);
    } else {
      never("the answer to " + operation + " from " + node + " was \"" + answer.substr(0, block.length) +
            '"');
    }
  }

  void spool(const std::string& operation) {
    const std::string text = job_text(operation);
    const RESNAME printer = std::string(printer_name) + ".QELNODE";
    Call call = self_.call("QELPSR00.QELNODE", call_timeout);
    SpoolBlock block{};
    const auto send = [&](SpoolFunction function, std::string_view piece) {
      block.function = function;
      block.printer = printer.data();
      block.length = static_cast<std::uint32_t>(piece.size());
      block.data = piece.data();
      begin_call();
      return noted(static_cast<char>('0' + static_cast<int>(function)), QEL_SPOOL(&call, &block));
    };
    // One to three pieces, the first with the open.
    const std::string_view whole = text;
    const std::size_t first = 1 + random_() % (whole.size() - 1);
    const std::size_t second = first + random_() % (whole.size() - first);
    bool sent = send(SpoolFunction::open, whole.substr(0, first)) == rc::ok;
    for (const std::string_view piece : {whole.substr(first, second - first), whole.substr(second)}) {
      if (sent && !piece.empty()) sent = send(SpoolFunction::add, piece) == rc::ok;
    }
    if (sent && send(SpoolFunction::close_and_print, {}) == rc::ok) {
      acknowledged('S', plan_.own_node, operation);
    } else if (!block.job.blank()) {
      send(SpoolFunction::cancel, {});
    }
  }

  const ClientPlan& plan_;
  ClientSlot& slot_;
  Journal journal_;
  std::mt19937_64 random_;
  std::string prefix_;
  Resource self_;
  std::optional<OpenQueue> own_queue_, other_queue_;
  // What this client, in this process and the earlier ones, has added and not yet deleted.
  Holdings own_elements_, other_elements_, records_;
};

}  // namespace

std::string queue_element(std::string_view name) {
  std::string element(name.substr(0, queue_key_length));
  element.resize(queue_key_length, '\0');
  return element + filling(name, queue_element_size - queue_key_length);
}

std::string record_data(std::string_view name) { return filling(name, record_length); }

std::string request_text(std::string_view name) {
  return std::string(name) + ":" + filling(name, request_filling);
}

std::string job_text(std::string_view name) {
  // Of several lengths, some of which take more than one piece on their way to the printer.
  const std::size_t length = shortest_job + std::hash<std::string_view>()(name) % job_lengths;
  return job_start + std::string(name) + ":" + filling(name, length) + job_end;
}

std::string answer_to(std::string_view text) {
  std::string capitals(text);
  for (char& letter : capitals) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return capitals;
}

std::int64_t steady_milliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void run_client(const ClientPlan& plan, ClientSlot& slot) { Client(plan, slot).run(); }

}  // namespace qel::soak
