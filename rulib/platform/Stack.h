// The extent of the calling thread's stack, for code that guards its own recursion.
#pragma once

namespace rulib::platform {

// Lowest address of the calling thread's stack (the stack grows down towards it); null when
// the system does not say.
const char* stackBase() noexcept;

}  // namespace rulib::platform
