// Length-prefixed byte strings of the record layouts and screens.
//
// PString<N> holds at most N bytes (1 <= N <= 255); every assignment cuts at N.
// On disk a PString<N> takes N + 1 bytes: the length byte, then the bytes; the
// bytes after the length are kept as read so that a record round-trips exactly.
// A length byte above N read from a record is cut to N.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

template <int N>
class PString {
  static_assert(N >= 1 && N <= 255, "PString maximum must be 1..255");

 public:
  static constexpr int kMax = N;
  static constexpr int kDiskSize = N + 1;

  PString() { bytes_.fill(0); }
  PString(std::string_view s) {
    bytes_.fill(0);
    Assign(s);
  }  // NOLINT: implicit by design

  PString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }

  void Assign(std::string_view s) {
    size_t n = s.size() > static_cast<size_t>(N) ? N : s.size();
    if (n) std::memcpy(bytes_.data() + 1, s.data(), n);
    bytes_[0] = static_cast<uint8_t>(n);
  }

  int size() const { return bytes_[0]; }
  bool empty() const { return bytes_[0] == 0; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(bytes_.data() + 1), bytes_[0]); }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_.data() + 1), bytes_[0]);
  }
  operator std::string() const { return str(); }  // NOLINT

  // 1-based character access as the system's algorithms count.
  uint8_t at(int i) const { return bytes_[i]; }
  void set_at(int i, uint8_t c) { bytes_[i] = c; }
  void set_size(int n) { bytes_[0] = static_cast<uint8_t>(n < 0 ? 0 : (n > N ? N : n)); }

  // Serialises as N + 1 bytes.
  void Store(uint8_t* out) const { std::memcpy(out, bytes_.data(), N + 1); }
  void Load(const uint8_t* in) {
    std::memcpy(bytes_.data(), in, N + 1);
    if (bytes_[0] > N) bytes_[0] = N;
  }

  bool operator==(const PString& o) const { return view() == o.view(); }
  bool operator==(std::string_view o) const { return view() == o; }

 private:
  std::array<uint8_t, N + 1> bytes_;
};

}  // namespace platform
