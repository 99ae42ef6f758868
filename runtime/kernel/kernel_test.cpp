/*
 * Runs names, directory, heap, queues, requests in flight and remembered departures against a bare
 * node that the fixture sets up anew for each test. The tests that kill share one path: a child
 * process signals that it is at work or has reached a chosen state, is killed, and is polled until
 * the platform no longer counts it as alive. Only then does the parent clean up after that process
 * number and check what is left. Where blocks are at stake, heap use is taken at the start and
 * compared at the end, so a lost block shows as a difference. What a child reports back goes
 * through blocks in core memory.
 */
#include <mutex>
#include <random>

#include "qel/record_files.h"
#include "runtime/kernel/bare_requests.h"
#include "runtime/kernel/entry_ref.h"
#include "runtime/kernel/interactions.h"
#include "runtime/kernel/node_state.h"
#include "runtime/kernel/queue.h"
#include "tests/bare_node/bare_node.h"

namespace qel::kernel {
namespace {

class Kernel : public testing::Test {
 protected:
  // A name that is already in the directory fails the test here, as insert_entry() then answers
  // name_exists.
  static DirectoryEntry& define(std::string_view name, Kind kind = Kind::message_queue) {
    DirectoryEntry* entry = nullptr;
    EXPECT_EQ(insert_entry({.kind = kind, .name = name}, entry), rc::ok);
    return *entry;
  }
  // Requests as their maker has them, under the lock of its home.
  static ICB* create_request(DirectoryEntry& caller, std::uint32_t sequence) {
    const Locked lock(home_of(caller).lock);
    return create_icb(caller, MessageType::data, sequence);
  }
  // The answer, if there is one, comes back still allocated, and the test has to free it or heap
  // use will not return to its start.
  static MessageHeader* delete_request(DirectoryEntry& caller, ICB& icb) {
    const Locked lock(home_of(caller).lock);
    return delete_icb(caller, icb);
  }
  // free_entry() wants the lock of the entry itself, not that of a home as requests do.
  static Result free_locked(DirectoryEntry& entry) {
    const Locked lock(entry.lock);
    return free_entry(entry);
  }

  // Must stay above heap_: members are initialised in the order of their declaration, and heap_ is
  // bound to the state of the node that this one brings up.
  test::BareNode node_;
  Heap& heap_ = node_state().heap;
};

TEST_F(Kernel, EverySpellingOfANameIsTheSameName) {
  for (const std::string_view spelling : {"ABC.BARE", "ABC     .QELNODE ", "abc.qelnode", "ABC.BARE\0junk"}) {
    // raw() has the blanks up to the full 17 characters, so the expected text needs them too.
    EXPECT_EQ(canonical_name(spelling).raw(), "ABC.BARE         ") << spelling;
  }
  // Without a dot no node name is added.
  EXPECT_EQ(canonical_name("SECURITY"), "SECURITY");
  // Each part is cut, trimmed and raised on its own; a part with other characters than ASCII stays as it is.
  const std::pair<std::string_view, std::string_view> spellings[] = {
      {"abcdefghijklmnopq.x", "ABCDEFGHIJKLMNOPQ"},
      {"ABCDEFGHIJKLMNOP .X", "ABCDEFGHIJKLMNOP."},
      {"Ab\xe9.qelnode", "Ab\xe9.BARE         "},
      {"abc.Ab\xe9", "ABC.Ab\xe9          "},
      {"abc   .  ", "ABC              "},
      {"a.b.c", "A.B.C            "},
      {"x.qelnode12345678901", "X.QELNODE12345678"},
      {"abcdefghijklmn.qelnode", "ABCDEFGHIJKLMN.BA"},
  };
  // The whole name has 17 characters, so the node gets what the resource and the dot leave: 14
  // letters and the dot leave two, and BARE becomes BA. With 16 letters the dot is the last
  // character, with 17 not even that fits. Only the first dot divides, which makes "b.c" the node
  // of "a.b.c".
  for (const auto& [spelling, canonical] : spellings)
    EXPECT_EQ(canonical_name(spelling).raw(), canonical) << spelling;
  // What "QELNODE" stands for is the node's name as it is now, however often the name was made before.
  NodeSegment& node = *locate_segment<NodeSegment>();
  node.name = "OTHER";
  EXPECT_EQ(canonical_name("abc.qelnode"), "ABC.OTHER");
  // The call above left "abc.qelnode" among this thread's recent names, made while the node was
  // OTHER. The next call must see that the node's name has changed and not return that result.
  node.name = "BARE";
  EXPECT_EQ(canonical_name("abc.qelnode"), "ABC.BARE");
  EXPECT_FALSE(same_name("ABC.BARE", "ABC.BARE2"));
  EXPECT_FALSE(is_on_this_node("ABC.OTHER"));
}

TEST_F(Kernel, AnAliasIsFollowedAsFarAsItsCallerSays) {
  // A chain one alias longer than a route follows, from ALIAS1 down to ALIAS9 and the queue.
  DirectoryEntry* next = &define("QUEUE");
  // chain[0] is ALIAS1 and chain.back() is ALIAS9, the one that points at the queue.
  std::vector<DirectoryEntry*> chain(whole_alias_chain + 1);
  // Built from the far end, because an alias is inserted with the entry that it leads to.
  for (int link = whole_alias_chain + 1; link >= 1; --link) {
    EXPECT_EQ(insert_entry({.kind = Kind::alias, .name = "ALIAS" + std::to_string(link), .owner = next},
                           chain[link - 1]),
              rc::ok);
    next = chain[link - 1];
  }
  // ALIAS2 reaches the queue in exactly eight steps. ALIAS1 would need nine, so the walk ends on
  // ALIAS9, which is still an alias: a caller that gets an alias back knows that the chain was too
  // long.
  EXPECT_EQ(follow_alias(chain[1], whole_alias_chain)->name, "QUEUE");
  EXPECT_EQ(follow_alias(chain[0], whole_alias_chain), chain.back());
  EXPECT_EQ(follow_alias(chain[0], one_alias), chain[1]);
  EXPECT_EQ(follow_alias(chain.back(), one_alias)->name, "QUEUE");
  // An entry that is no alias is its own result.
  EXPECT_EQ(follow_alias(&define("PLAIN"), one_alias)->name, "PLAIN");

  // An alias without an owner leads to null, not to itself.
  DirectoryEntry* dangling = nullptr;
  EXPECT_EQ(insert_entry({.kind = Kind::alias, .name = "NOWHERE"}, dangling), rc::ok);
  EXPECT_EQ(follow_alias(dangling, whole_alias_chain), nullptr);
  EXPECT_EQ(follow_alias(static_cast<DirectoryEntry*>(nullptr), one_alias), nullptr);
}

TEST_F(Kernel, BlocksAreAlignedBoundedAndFreedOnlyOnce) {
  const std::size_t before = heap_.in_use();
  // Size 0 gives a block as well, whose end is its beginning.
  for (const std::size_t size : {0, 1, 32, 33, 4000, 70'000}) {
    std::byte* block = allocate<std::byte>(size).release();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Far<void>(block).value() % 16, 0U);
    // An address in the middle must lead to the end of the size asked for, not of a size rounded
    // up: for 33 bytes, block + 16 gives block + 33.
    EXPECT_EQ(block_end(block + size / 2), block + size);
    // Aligned as a block would be, yet not the start of one. The refusal must leave the block
    // alone, since the next line still frees it.
    EXPECT_EQ(QEL_FREEMAIN(block + 16), rc::not_a_block);
    EXPECT_EQ(QEL_FREEMAIN(block), rc::ok);
    EXPECT_EQ(QEL_FREEMAIN(block), rc::not_a_block);
    EXPECT_EQ(block_end(block), nullptr);
  }
  EXPECT_EQ(heap_.in_use(), before);
}

TEST_F(Kernel, FullMemoryStillServesUrgentNeedsAndJoinsAgain) {
  // Holds the blocks so that memory stays full; each is freed when its pointer goes.
  std::vector<CorePtr<std::byte>> blocks;
  while (auto block = allocate<std::byte>(400)) blocks.push_back(std::move(block));
  void* block = nullptr;
  // Ordinary requests are refused first. Those for the log then go on until they fail too, and a
  // vital one must still succeed after that.
  EXPECT_EQ(QEL_GETMAIN(MemoryKind::message, 400, &block), rc::no_memory);
  while ((block = allocate_block(400, Urgency::log))) blocks.emplace_back(static_cast<std::byte*>(block));
  EXPECT_EQ(QEL_FREEMAIN(allocate_block(400, Urgency::vital)), rc::ok);
  blocks.clear();
  // A third of the heap in one piece can be had only if the many small blocks were joined with
  // their neighbours when they were freed.
  EXPECT_TRUE(allocate<std::byte>(heap_.capacity() / 3));
}

TEST_F(Kernel, DirectoryGrowsAndReusesFreedSlots) {
  // So many entries that the directory has to grow while earlier ones are in use.
  for (int i = 0; i < 200; ++i) define("Q" + std::to_string(i) + ".QELNODE");
  DirectoryEntry* entry = find_entry("Q150.BARE");
  ASSERT_NE(entry, nullptr);
  DirectoryEntry* again = nullptr;
  // The kind does not matter: a program may not take the name of a queue, and the two spellings
  // are one name.
  EXPECT_EQ(insert_entry({.kind = Kind::program, .name = "Q150.QELNODE"}, again), rc::name_exists);

  {
    const Locked lock(entry->lock);
    hang_record(*entry);
    // An entry with a record hung on it is refused; once the pointer is null the same call
    // succeeds.
    EXPECT_EQ(free_entry(*entry), rc::entry_in_use);
    entry->record = nullptr;
    EXPECT_EQ(free_entry(*entry), rc::ok);
  }
  EXPECT_EQ(find_entry("Q150.BARE"), nullptr);
  EXPECT_EQ(all_entries().size(), 199U);
  // The freed slot is used again before a new one, so the address is that of the old Q150.
  EXPECT_EQ(&define("NEW.QELNODE"), entry);
  // Looks each entry up by its stored name, which shows that growth and reuse left none
  // unreachable.
  for (DirectoryEntry* each : all_entries()) EXPECT_EQ(find_canonical(each->name), each);
}

TEST_F(Kernel, AKeptEntryIsGoneOnceItsSlotIsFreedOrHandedOutAgain) {
  DirectoryEntry& first = define("FIRST.QELNODE");
  const EntryRef kept(first);
  EXPECT_EQ(kept.get(), &first);
  EXPECT_EQ(EntryRef().get(), nullptr);
  ASSERT_EQ(free_locked(first), rc::ok);
  EXPECT_EQ(kept.get(), nullptr);
  // The same name in the same slot is another entry.
  DirectoryEntry& again = define("FIRST.QELNODE");
  // The rest proves something only if the slot was really reused. The address is then equal, and
  // the kept reference must tell the two entries apart by something else.
  ASSERT_EQ(&again, &first);
  EXPECT_EQ(kept.get(), nullptr);
  EXPECT_EQ(EntryRef(again).get(), &again);

  EntryCache<2> cache;
  // Makes the test that the cache applies to its entries. It captures a view, so the name must
  // outlive it, as a literal does.
  const auto named = [](std::string_view name) {
    return [name](const DirectoryEntry& entry) { return entry.name == canonical_name(name); };
  };
  DirectoryEntry& second = define("SECOND.QELNODE");
  DirectoryEntry& third = define("THIRD.QELNODE");
  // Three entries for two places.
  for (DirectoryEntry* entry : {&again, &second, &third}) cache.keep(*entry);
  EXPECT_EQ(cache.find(named("FIRST.QELNODE")), nullptr);  // the oldest made room
  EXPECT_EQ(cache.find(named("SECOND.QELNODE")), &second);
  ASSERT_EQ(free_locked(second), rc::ok);
  EXPECT_EQ(cache.find(named("SECOND.QELNODE")), nullptr);
  // The name exists again, but the cache may not find it: what it kept was the freed entry, and
  // the new one was never given to it.
  define("SECOND.QELNODE");
  EXPECT_EQ(cache.find(named("SECOND.QELNODE")), nullptr);
  EXPECT_EQ(cache.find(named("THIRD.QELNODE")), &third);
}

// Wherever a process that hands a slot out again is killed, what another process kept of the entry before
// never leads to the entry after.
TEST_F(Kernel, AKeptEntryNeverLeadsToAStrangerWhenItsSlotsReuserIsKilled) {
  struct Kept {
    EntryRef entry;
    RESNAME name;
  };
  // Lies in core memory, where the child writes it and the parent reads it after the kill.
  struct Shared {
    std::atomic<ProcessNumber> churner;
    // The index in kept of the last pair written in full, -1 before the first. The child writes
    // the pair that is not published, so a kill in the middle of a write spoils only the other
    // one.
    std::atomic<int> published;
    Kept kept[2];
  };
  const CorePtr<Shared> shared = allocate<Shared>();
  // A fixed seed repeats the delays from run to run, though not the instruction at which the kill
  // strikes.
  std::mt19937 random(13);
  for (int round = 0; round < 150; ++round) {
    shared->published = -1;
    test::Signal running;
    const Far<Shared> cell(shared.get());
    test::Child child([&] {
      ASSERT_TRUE(platform::attach());
      Shared& area = *cell.get();
      // Stored before the signal, so that the parent never reads a number left from the round
      // before.
      area.churner = platform::this_process();
      running.post();
      for (int turn = 0;; ++turn) {
        DirectoryEntry* entry = nullptr;
        if (insert_entry({.kind = Kind::message_queue, .name = "TURN" + std::to_string(turn % 100)}, entry) !=
            rc::ok)
          continue;
        // Kept while the entry still exists, and published before it is freed: the reference is
        // meant to go stale in the turns that follow.
        area.kept[turn % 2] = {EntryRef(*entry), entry->name};
        area.published = turn % 2;
        (void)free_locked(*entry);
      }
    });
    ASSERT_TRUE(running.wait());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));  // picks the instruction
    child.kill();
    const ProcessNumber dead = shared->churner;
    ASSERT_TRUE(test::eventually([&] { return !platform::process_alive(dead); }));
    if (const int published = shared->published; published >= 0) {
      const Kept& kept = shared->kept[published];
      // Null is a good result, as the entry was freed. If the reference still leads somewhere, it
      // must be to the entry of the name noted with it.
      if (const DirectoryEntry* entry = kept.entry.get()) {
        ASSERT_EQ(entry->name, kept.name) << "round " << round;
      }
    }
    // Frees what the child left, so that its names are free in the next round. The child may have
    // died holding one of these locks, and taking it must work all the same.
    for (DirectoryEntry* entry : all_entries()) {
      if (entry->name.view().starts_with("TURN")) {
        ASSERT_EQ(free_locked(*entry), rc::ok);
      }
    }
  }
}

TEST_F(Kernel, HeapAndQueueSurviveKillsAtAnyInstruction) {
  DirectoryEntry& entry = define("WORK.QELNODE");
  const std::size_t before = heap_.in_use();
  std::mt19937 random(7);
  for (int round = 0; round < 150; ++round) {
    test::Signal running;
    const auto churn = [&] {
      DirectoryEntry& own = *find_entry("WORK.QELNODE");
      running.post();
      for (;;) {
        // Until it is appended the message belongs to the child alone, and reclaim_blocks() has to
        // free it if the kill comes in between.
        MessageHeader* message = allocate<MessageHeader>(110 + random() % 5000).release();
        const Locked lock(own.lock);
        Queue queue(own);
        queue.append(message);
        while (queue.length() > 3) QEL_FREEMAIN(queue.remove_after(random() % 2 ? queue.first() : nullptr));
      }
    };
    // Two at once, so that one may also be killed while it waits for the other's lock.
    test::Child first(churn), second(churn);
    ASSERT_TRUE(running.wait() && running.wait());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));  // picks the instruction
    first.kill();
    second.kill();
    // Counts on this process having number 1 and on each child taking the next: 2 and 3 in round
    // 0, 4 and 5 in round 1. Another process attached in this test would shift them.
    for (const ProcessNumber dead : {2 * round + 2, 2 * round + 3}) {
      ASSERT_TRUE(test::eventually([&] { return !platform::process_alive(dead); }));
      reclaim_blocks(dead);
    }
  }
  const Locked lock(entry.lock);
  Queue queue(entry);
  // The length is read once and bounds the loop, so a damaged chain cannot keep it running; that
  // the queue is empty is checked afterwards.
  for (std::size_t left = queue.length(); left > 0; --left)
    EXPECT_EQ(QEL_FREEMAIN(queue.remove_after(nullptr)), 0);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(heap_.in_use(), before);
}

// Every answer reaches its requester or comes back, wherever its answerer is killed: the clean-up after that
// death here is the supervisor's.
TEST_F(Kernel, AnAnswerIsNeitherLostNorFreedTwiceWhenItsAnswererIsKilled) {
  DirectoryEntry& asker = define("ASKER.QELNODE");
  const CorePtr<std::atomic<ProcessNumber>> answerer = allocate<std::atomic<ProcessNumber>>();
  const std::size_t before = heap_.in_use();
  std::mt19937 random(11);
  // Below the 2048 slots of the table, so that create_icb() does not run out. Each round deletes
  // all its requests before the next.
  constexpr int requests = 1500;
  for (int round = 0; round < 100; ++round) {
    std::vector<std::uint32_t> sequences;
    std::vector<ICB*> icbs;
    for (int i = 0; i < requests; ++i) {
      sequences.push_back(next_sequence());
      icbs.push_back(create_request(asker, sequences.back()));
      ASSERT_NE(icbs.back(), nullptr);
    }
    test::Signal running;
    const Far<std::atomic<ProcessNumber>> number_cell(answerer.get());
    test::Child child([&] {
      const RESNAME requester = find_entry("ASKER.QELNODE")->name;
      number_cell.get()->store(platform::this_process());
      running.post();
      for (;;) {
        for (const std::uint32_t sequence : sequences) {
          MessageHeader* answer = allocate<MessageHeader>(200).release();
          answer->MSGDST = requester;
          answer->sequence = sequence;
          // After the first pass all requests have been answered, and the call returns false. The
          // answer is then still the child's to free, so later passes strain the refusal instead.
          if (!complete_request(answer)) QEL_FREEMAIN(answer);
        }
      }
    });
    ASSERT_TRUE(running.wait());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));  // picks the instruction
    child.kill();
    const ProcessNumber dead = *answerer;
    ASSERT_TRUE(test::eventually([&] { return !platform::process_alive(dead); }));
    // The order matters: answers already stored are handed over before reclaim_blocks() frees what
    // the dead process still holds.
    delete_requests_of(dead);
    hand_over_answers_of(dead);
    reclaim_blocks(dead);
    cancel_requests_taken_by(dead);
    for (ICB* icb : icbs) {
      // Null where the child did not get that far. A block that the clean-up had freed already
      // would fail here as not_a_block.
      if (MessageHeader* answer = delete_request(asker, *icb)) {
        ASSERT_EQ(QEL_FREEMAIN(answer), rc::ok);
      }
    }
    ASSERT_EQ(heap_.in_use(), before) << "round " << round;
  }
}

// The two states in which an answerer can die while it stores an answer: the answer is then the dead
// process's block, which its clean-up must free, or hand over to the requester that can already see it.
TEST_F(Kernel, TheCleanUpFinishesAnAnswerThatItsDeadAnswererHadBegunToStore) {
  DirectoryEntry& asker = define("ASKER.QELNODE");
  const CorePtr<Far<MessageHeader>> cell = allocate<Far<MessageHeader>>();
  const std::size_t before = heap_.in_use();
  for (const bool visible : {false, true}) {
    ICB* icb = create_request(asker, next_sequence());
    ASSERT_NE(icb, nullptr);
    test::Signal made;
    const Far<Far<MessageHeader>> answer_cell(cell.get());
    test::Child answerer([&] {
      ASSERT_TRUE(platform::attach());
      *answer_cell.get() = allocate<MessageHeader>(200).release();
      made.post();
      test::wait_to_be_killed();
    });
    ASSERT_TRUE(made.wait());
    // The holder in the block's prefix tells the child's number.
    const ProcessNumber dead = prefix_of(cell->get()).held_by();
    {
      const Locked lock(asker.lock);
      // Plays the answerer's steps by hand: first the pointer, then the flag that lets the
      // requester see it. Without the flag the clean-up frees the block and the delete returns
      // null; with it the requester gets the block and frees it.
      icb->answer = *cell;
      if (visible) icb->flags.set(InteractionFlag::answered);
    }
    answerer.kill();
    ASSERT_TRUE(test::eventually([&] { return !platform::process_alive(dead); }));
    hand_over_answers_of(dead);
    reclaim_blocks(dead);
    cancel_requests_taken_by(dead);
    MessageHeader* answer = delete_request(asker, *icb);
    EXPECT_EQ(answer != nullptr, visible);
    if (answer) {
      EXPECT_EQ(QEL_FREEMAIN(answer), rc::ok);
    }
    EXPECT_EQ(heap_.in_use(), before) << visible;
  }
}

// The same for a file server that dies while it hands back a request with its answer.
TEST_F(Kernel, AFileRequestComesBackWithoutTheAnswerThatItsDeadServerHadBegunToGive) {
  const std::size_t before = heap_.in_use();
  const ProcessNumber requester = platform::this_process();
  for (const bool handed_over : {false, true}) {
    CorePtr<FileRequest> request = allocate<FileRequest>();
    *request = {.flags =
                    Flags<MessageFlag>::from_word(static_cast<std::uint16_t>(MessageClass::file_request))};
    prepare_bare_request(request.get());
    const Far<FileRequest> shared(request.get());
    test::Signal serving;
    test::Child server([&] {
      ASSERT_TRUE(platform::attach());
      FileRequest& taken = *shared.get();
      // Takes the request as a server would, so that the death finds it in the server's hands.
      prefix_of(&taken).hand_to(platform::this_process());
      void* answer = allocate<std::byte>(300).release();
      taken.record = answer;
      // In one case the answer dies as the server's block, in the other it already belongs to the
      // requester while the request does not.
      if (handed_over) prefix_of(answer).hand_to(requester);
      serving.post();
      test::wait_to_be_killed();
    });
    ASSERT_TRUE(serving.wait());
    const ProcessNumber dead = prefix_of(request.get()).held_by();
    server.kill();
    ASSERT_TRUE(test::eventually([&] { return !platform::process_alive(dead); }));
    // A bare request is not in the table of interactions, so reclaiming the blocks is the whole
    // clean-up and must itself give the request back.
    reclaim_blocks(dead);
    ASSERT_TRUE(await_bare_request(request.get()));
    EXPECT_EQ(request->result, rc::no_file_server);
    // The record is gone in both cases. Only the request is freed below, so the heap count also
    // shows that the answer was released without the test's help.
    EXPECT_EQ(request->record.get(), nullptr);
    request.reset();
    EXPECT_EQ(heap_.in_use(), before) << handed_over;
  }
}

// A requester that builds its requests step by step may free the answer before it deletes the request, and
// may die between the two. Neither the delete nor the clean-up after that death touches the block again,
// which by then may be another's.
TEST_F(Kernel, ARequestDeletedAfterItsAnswerWasFreedLeavesThatBlockAlone) {
  DirectoryEntry& asker = define("ASKER.QELNODE");
  struct Cell {
    Far<MessageHeader> answer;
    ProcessNumber requester;
  };
  const CorePtr<Cell> cell = allocate<Cell>();
  const std::size_t before = heap_.in_use();
  // Leaves an open request whose stored answer is a freed block. Runs in this process or in the
  // child, and notes in the cell which one it was.
  const auto answered_and_freed = [&asker, &cell] {
    ICB* icb = create_request(asker, next_sequence());
    MessageHeader* answer = allocate<MessageHeader>(200).release();
    answer->MSGDST = asker.name;
    answer->sequence = icb->sequence;
    EXPECT_TRUE(complete_request(answer));
    EXPECT_EQ(QEL_FREEMAIN(answer), rc::ok);
    *cell = {answer, platform::this_process()};
    return icb;
  };
  // The freed block, given out again.
  const auto taken_again = [&cell](std::vector<CorePtr<MessageHeader>>& blocks) -> MessageHeader* {
    // Allocates the same size until the old address comes up, for at most 4096 blocks. The wrong
    // ones are kept meanwhile, or the heap could give the same one again and again.
    while (blocks.size() < 4096 && (blocks.empty() || blocks.back().get() != cell->answer.get()))
      blocks.push_back(allocate<MessageHeader>(200));
    return blocks.back().get() == cell->answer.get() ? blocks.back().get() : nullptr;
  };

  for (const bool requester_dies : {false, true}) {
    std::vector<CorePtr<MessageHeader>> blocks;
    MessageHeader* other = nullptr;
    if (!requester_dies) {
      ICB* icb = answered_and_freed();
      ASSERT_NE(other = taken_again(blocks), nullptr);
      // Another holder than this process, so that a delete which took the block over would show in
      // the prefix.
      prefix_of(other).hand_to(node_holder);
      // The request still has the old address and returns it, without a look at whose block it is
      // now.
      EXPECT_EQ(delete_request(asker, *icb), other);
      EXPECT_EQ(prefix_of(other).held_by(), node_holder);
      prefix_of(other).hand_to(platform::this_process());
    } else {
      test::Signal freed;
      test::Child requester([&] {
        ASSERT_TRUE(platform::attach());
        answered_and_freed();
        freed.post();
        test::wait_to_be_killed();
      });
      ASSERT_TRUE(freed.wait());
      ASSERT_NE(other = taken_again(blocks), nullptr);
      const ProcessNumber dead = cell->requester;
      requester.kill();
      ASSERT_TRUE(test::eventually([&] { return !platform::process_alive(dead); }));
      delete_requests_of(dead);
      hand_over_answers_of(dead);
      reclaim_blocks(dead);
      cancel_requests_taken_by(dead);
      // The dead process's request pointed at a block that is now this process's: it must be
      // neither freed nor handed on.
      EXPECT_TRUE(heap_.is_block(other));
      EXPECT_EQ(prefix_of(other).held_by(), platform::this_process());
    }
    blocks.clear();
    EXPECT_EQ(heap_.in_use(), before) << requester_dies;
  }
}

// A hand-back is believed only for a departure to that partner, once, and while it is among the last ones.
TEST_F(Kernel, ADepartureIsTakenBackOnceFromItsOwnPartnerWhileItIsRemembered) {
  // Refusals must not use the note up: the partner, the number and the destination are each wrong
  // once before the right departure is still found.
  Departures& departures = node_state().departures;
  const auto departure = [](std::uint32_t sequence, std::string_view partner = "NODEB") {
    return Departure{
        .sender = "SENDER.NODEA", .destination = "CREW.NODEB", .partner = partner, .sequence = sequence};
  };
  departures.note(departure(7));
  EXPECT_FALSE(departures.take(departure(7, "PEER")));
  EXPECT_FALSE(departures.take(departure(8)));
  Departure elsewhere = departure(7);
  elsewhere.destination = "R1.NODEB";
  EXPECT_FALSE(departures.take(elsewhere));
  EXPECT_TRUE(departures.take(departure(7)));
  EXPECT_FALSE(departures.take(departure(7))) << "once";

  departures.note(departure(0));
  EXPECT_FALSE(departures.take(departure(0))) << "0 is no sequence number";
  // One more than there is room for: number 100 is pushed out, while 101 and the newest stay.
  for (std::uint32_t sequence = 100; sequence < 100 + Departures::capacity + 1; ++sequence)
    departures.note(departure(sequence));
  EXPECT_FALSE(departures.take(departure(100))) << "the oldest made room for the newest";
  EXPECT_TRUE(departures.take(departure(101)));
  EXPECT_TRUE(departures.take(departure(100 + Departures::capacity)));
}

}  // namespace
}  // namespace qel::kernel
