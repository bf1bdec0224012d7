// Seats: how many sessions run at once, across every recipe that shares the
// spool (sshd, telnetd, the web bridge, a BBS). A seat is a lock file in
// SPOOL/.seats, taken with flock by the door for as long as it lives, so the
// kernel gives it back however the door ends, SIGKILL included. Doors of an
// older make take the same files the same way, so that old and new can share
// a spool during an upgrade.
//
// A caller whose address is known takes a second seat too, among the few of
// SPOOL/.seats/by-address/ADDRESS/, so that one address cannot take every line.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

class SeatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Seat {
 public:
  Seat() = default;
  Seat(int fd, int number) : fd_(fd), number_(number) {}
  Seat(Seat&& other) noexcept : fd_(other.fd_), number_(other.number_) { other.fd_ = -1; }
  Seat& operator=(Seat&& other) noexcept;
  ~Seat();
  int number() const { return number_; }

 private:
  int fd_ = -1;
  int number_ = 0;
};

// The first free seat of `count` in `seats` (made when missing), or nothing
// when every one is taken. Throws SeatError when the files cannot be made
// or opened.
std::optional<Seat> take_seat(const std::filesystem::path& seats, int count);

// The folder of one address's seats: the address as a file name.
std::filesystem::path address_seats(const std::filesystem::path& seats, const std::string& address);
