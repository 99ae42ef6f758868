#include "bench/queue_figures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "bench/measure.h"
#include "bench/trips.h"
#include "qel/queues.h"
#include "qel/resource.h"

namespace qel::bench {
namespace {

constexpr std::size_t key_length = 12;
constexpr int few = 1'000;
constexpr int many = 100'000;
constexpr std::string_view add_queue = "BENCHADD.QELNODE";
constexpr std::string_view few_queue = "BENCH1K.QELNODE";
constexpr std::string_view many_queue = "BENCH100.QELNODE";

// The key leads the element.
std::string element(std::string_view prefix, int number) {
  char key[key_length + 1];
  std::snprintf(key, sizeof key, "%.4s%08d", std::string(prefix).c_str(), number);
  std::string data(payload, '-');
  data.replace(0, key_length, key);
  return data;
}

void join(const BenchNode& node, Resource& self, std::string_view name) {
  node.enter();
  if (self.open(name) != rc::ok) fail("cannot open " + std::string(name));
}

class Queue {
 public:
  Queue(const Resource& self, std::string_view name) : queue_(self.name(), name) {
    if (queue_.result() != rc::ok)
      fail("cannot open " + std::string(name) + ": " + std::to_string(queue_.result()));
  }
  void add(const std::string& data) {
    QueueData record{queue_.handle(), static_cast<std::uint32_t>(data.size()),
                     const_cast<char*>(data.data())};
    if (const Result failure = QEL_TQ_ADD(&queue_.call(), &record)) fail("add: " + std::to_string(failure));
  }
  void read(const std::string& key, std::string& buffer) {
    QueueRead record{queue_.handle(),
                     static_cast<std::uint32_t>(buffer.size()),
                     buffer.data(),
                     nullptr,
                     static_cast<std::uint16_t>(key.size()),
                     const_cast<char*>(key.data()),
                     0};
    if (const Result failure = QEL_TQ_READ(&queue_.call(), &record)) fail("read: " + std::to_string(failure));
    if (!buffer.starts_with(key)) fail("a read gave another element");
  }

 private:
  OpenQueue queue_;
};

// Like a queue's data file: written in place, so that the sync need not change the file's size.
class BareFile {
 public:
  BareFile(const std::filesystem::path& path, int blocks) : path_(path) {
    descriptor_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const std::string zeros(payload * static_cast<std::size_t>(blocks), '\0');
    if (descriptor_ < 0 ||
        write(descriptor_, zeros.data(), zeros.size()) != static_cast<ssize_t>(zeros.size()) ||
        fsync(descriptor_) != 0) {
      fail("cannot make " + path.string());
    }
  }
  ~BareFile() {
    close(descriptor_);
    unlink(path_.c_str());
  }
  void write_block(int block, const std::string& data) {
    if (pwrite(descriptor_, data.data(), data.size(), static_cast<off_t>(block) * payload) !=
            static_cast<ssize_t>(data.size()) ||
        fdatasync(descriptor_) != 0) {
      fail("a bare write failed");
    }
  }

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
};

}  // namespace

std::string queue_definitions() {
  std::string toml;
  const auto queue = [&](std::string_view name, int elements) {
    toml += "[[queue]]\nname = '" + std::string(name.substr(0, name.find('.'))) +
            "'\nelements = " + std::to_string(elements) + "\nelement_size = " + std::to_string(payload) +
            "\nkey = {length = " + std::to_string(key_length) + "}\n\n";
  };
  queue(add_queue, 20'000);
  queue(few_queue, few);
  queue(many_queue, many);
  return toml;
}

std::vector<AddTimes> time_adds(const BenchNode& node, int runs, int adds_per_run) {
  Worker adder([&] {
    Resource self;
    join(node, self, "BADDER");
    Queue queue(self, add_queue);
    BareFile bare(node.directory() / "bare-sync.dat", adds_per_run);
    std::vector<double> figures;
    int number = 0;
    for (int run = 0; run < runs; ++run) {
      const std::string data = element("BARE", run);
      Clock::time_point begun = Clock::now();
      for (int block = 0; block < adds_per_run; ++block) bare.write_block(block, data);
      figures.push_back(microseconds_since(begun) / adds_per_run);
      begun = Clock::now();
      for (int add = 0; add < adds_per_run; ++add) queue.add(element("ADDS", ++number));
      figures.push_back(microseconds_since(begun) / adds_per_run);
    }
    return figures;
  });
  const std::vector<double> figures = adder.results();
  std::vector<AddTimes> times;
  for (std::size_t at = 0; at + 1 < figures.size(); at += 2) times.push_back({figures[at], figures[at + 1]});
  return times;
}

void fill_read_queues(const BenchNode& node) {
  const auto filler = [&](std::string_view queue_name, int elements) {
    return Worker([&node, queue_name, elements] {
      Resource self;
      join(node, self, "BFILL" + std::to_string(elements));
      Queue queue(self, queue_name);
      for (int number = 0; number < elements; ++number) queue.add(element("READ", number));
      return std::vector<double>{};
    });
  };
  Worker few_filler = filler(few_queue, few);
  Worker many_filler = filler(many_queue, many);
  few_filler.results();
  many_filler.results();
}

std::vector<ReadTimes> time_reads(const BenchNode& node, int runs, int reads_per_run) {
  Worker reader([&] {
    Resource self;
    join(node, self, "BREADER");
    Queue few_elements(self, few_queue), many_elements(self, many_queue);
    std::mt19937 numbers(12);
    std::string buffer(payload, '\0');
    const auto time_reads_of = [&](Queue& queue, int elements, int reads) {
      std::uniform_int_distribution<int> any(0, elements - 1);
      const Clock::time_point begun = Clock::now();
      for (int read = 0; read < reads; ++read)
        queue.read(element("READ", any(numbers)).substr(0, key_length), buffer);
      return microseconds_since(begun) / reads;
    };
    constexpr int warm_up_reads = 200;
    time_reads_of(few_elements, few, warm_up_reads);
    time_reads_of(many_elements, many, warm_up_reads);
    std::vector<double> figures;
    for (int run = 0; run < runs; ++run) {
      figures.push_back(time_reads_of(few_elements, few, reads_per_run));
      figures.push_back(time_reads_of(many_elements, many, reads_per_run));
    }
    return figures;
  });
  const std::vector<double> figures = reader.results();
  std::vector<ReadTimes> times;
  for (std::size_t at = 0; at + 1 < figures.size(); at += 2) times.push_back({figures[at], figures[at + 1]});
  return times;
}

}  // namespace qel::bench
