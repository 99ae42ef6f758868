// What a routine requires of the locks that it is called with, said so that clang's thread-safety analysis
// checks it (-Wthread-safety, the tsa preset). Other compilers see nothing.
//
//   Result enqueue(DirectoryEntry& entry, MessageHeader* message) QEL_REQUIRES(entry.lock);
//   Result store_on_disk(DirectoryEntry& entry, const MessageHeader& message) QEL_EXCLUDES(entry.lock);
//   Result purge_handing_over(DirectoryEntry& entry) QEL_RELEASE(entry.lock);  // the caller hands it over
//
// A scope holds a lock with Locked (qel/semaphores.h). Only an exported entry point, which its callers may
// enter with the lock held or not, uses EnsureLocked instead. Only the lock types are capabilities; the data
// that a lock guards is named in the comment beside it.
#pragma once

#if defined(__clang__)
#define QEL_LOCK_ATTRIBUTE(attribute) __attribute__((attribute))
#else
#define QEL_LOCK_ATTRIBUTE(attribute)
#endif

// On a lock type, and on a type that holds a lock for a scope.
#define QEL_CAPABILITY(kind) QEL_LOCK_ATTRIBUTE(capability(kind))
#define QEL_SCOPED_CAPABILITY QEL_LOCK_ATTRIBUTE(scoped_lockable)

// The caller holds these locks, and holds them still on return.
#define QEL_REQUIRES(...) QEL_LOCK_ATTRIBUTE(requires_capability(__VA_ARGS__))
// The caller holds none of these, since the routine takes them.
#define QEL_EXCLUDES(...) QEL_LOCK_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// The routine takes these locks and returns with them held; the caller gives them up.
#define QEL_ACQUIRE(...) QEL_LOCK_ATTRIBUTE(acquire_capability(__VA_ARGS__))
// The same when it returns the value that comes first, and only then.
#define QEL_TRY_ACQUIRE(...) QEL_LOCK_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
// The caller holds these and hands them over: the routine releases them.
#define QEL_RELEASE(...) QEL_LOCK_ATTRIBUTE(release_capability(__VA_ARGS__))
// Checks at run time that the calling thread holds the lock, and tells the analysis so.
#define QEL_ASSERT_HELD(...) QEL_LOCK_ATTRIBUTE(assert_capability(__VA_ARGS__))
// A function that returns the lock guarding its argument.
#define QEL_RETURNS_LOCK(lock) QEL_LOCK_ATTRIBUTE(lock_returned(lock))
// A routine whose locking the analysis cannot follow; the comment beside it says why it is sound.
#define QEL_UNCHECKED_LOCKING QEL_LOCK_ATTRIBUTE(no_thread_safety_analysis)
