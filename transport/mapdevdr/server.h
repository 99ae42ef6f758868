// The device "MAPDRVR" on a Unix socket: one connection is one open, whose process the socket's
// credentials tell; its end is the open's close. Each request runs on a thread of its own, so that one
// that blocks holds up no other.
#pragma once

#include <string>

#include "transport/mapdevdr/driver.h"

namespace qel::map {

// Serves until `stop` becomes readable and the driver agrees to be deinstalled. False when the socket
// cannot be made.
bool serve(Driver& driver, const std::string& socket_path, int stop);

// Serves one connection until it ends; for tests and the fuzz target, on a socket pair. `process` is whom
// the connection's credentials name.
void serve_connection(Driver& driver, int connection, pid_t process);

}  // namespace qel::map
