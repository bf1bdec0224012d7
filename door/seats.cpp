#include "door/seats.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

Seat& Seat::operator=(Seat&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    number_ = other.number_;
    other.fd_ = -1;
  }
  return *this;
}

Seat::~Seat() {
  if (fd_ >= 0) close(fd_);
}

std::optional<Seat> take_seat(const std::filesystem::path& seats, int count) {
  std::error_code error;
  std::filesystem::create_directories(seats, error);
  if (error) throw SeatError("cannot make the seats directory " + seats.string());
  for (int number = 1; number <= count; ++number) {
    const std::string file = (seats / std::to_string(number)).string();
    // Opened for reading: a lock needs no more, and the file is never written.
    // Close-on-exec, so that nothing the host runs holds a caller's seat.
    int fd = open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0640);
    if (fd < 0) throw SeatError("cannot open the seat " + file + ": " + std::strerror(errno));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Seat(fd, number);
    const int why = errno;
    close(fd);
    if (why != EWOULDBLOCK) throw SeatError("cannot lock the seat " + file + ": " + std::strerror(why));
  }
  return std::nullopt;
}

std::filesystem::path address_seats(const std::filesystem::path& seats, const std::string& address) {
  // Digits, hex letters, dots and colons only (caller_address.h): lower
  // case, so that one address is one folder however it was written.
  std::string name;
  for (char c : address) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return seats / "by-address" / name;
}
