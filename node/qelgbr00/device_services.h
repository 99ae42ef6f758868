// The device services are not always installed, so each of their entries is reached through a stub of the
// same name that looks the module and the entry up when it is called.
#pragma once

#include "node/kwxcalls/kwxcalls.h"
#include "qel/bridge/msg.h"
#include "qel/results.h"

namespace qel::bridge {

// Null when the module or the entry is missing.
void* find_service(const char* entry);

template <class Function>
struct Stub;

template <class... Arguments>
struct Stub<kwx::Word(Arguments...)> {
  const char* name;

  Result operator()(Arguments... arguments) const {
    const auto entry = reinterpret_cast<kwx::Word (*)(Arguments...)>(find_service(name));
    return entry ? entry(arguments...) : msg::services_missing;
  }
};

#define QEL_DEFINE_STUB(name, ...) inline constexpr Stub<decltype(kwx::name)> name{#name};
QEL_DEVICE_SERVICES(QEL_DEFINE_STUB)
#undef QEL_DEFINE_STUB

}  // namespace qel::bridge
