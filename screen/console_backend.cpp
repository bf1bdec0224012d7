/*
 * Holds the one backend pointer the console services share, and counts every install, even of null
 * or the same backend.
 */
#include "screen/console_backend.h"

namespace {

ConsoleBackend* backend = nullptr;
std::uint64_t installations = 0;

}  // namespace

void install_console_backend(ConsoleBackend* new_backend) {
  backend = new_backend;
  ++installations;
}

ConsoleBackend* installed_console_backend() { return backend; }

std::uint64_t console_backend_installations() { return installations; }
