// Enumerations that know their member names, and sets of their members.
// VX_ENUM declares a one-byte enumeration together with the table of its
// member names, so a member cannot be added without its name; the generic
// name conversions of TvxTypes read that table. Stateless; safe on any thread.
//
//   #define VX_MEMBERS_TvxAlignment(X) X(vxAL_Left) X(vxAL_Right) ...
//   VX_ENUM(TvxAlignment, VX_MEMBERS_TvxAlignment)
//
// Stored ordinals keep their meaning only when new members go at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>

#define VX_ENUM_MEMBER_(name) name,
#define VX_ENUM_NAME_(name) #name,
#define VX_ENUM(Type, MEMBERS)                                                         \
  enum Type : uint8_t { MEMBERS(VX_ENUM_MEMBER_) };                                    \
  inline constexpr std::string_view vx_member_names_##Type[] = {MEMBERS(VX_ENUM_NAME_)}; \
  static_assert(std::size(vx_member_names_##Type) <= 256, #Type " has too many members"); \
  constexpr std::span<const std::string_view> enum_member_names(Type) {                \
    return vx_member_names_##Type;                                                     \
  }

namespace vx {

// Number of members of an enumeration declared with VX_ENUM.
template <class E>
constexpr size_t enum_member_count() {
  return enum_member_names(E{}).size();
}

// The ordinal of the member whose name equals `name` ignoring the case of
// ASCII letters; -1 when none does.
int enum_ordinal_of(std::span<const std::string_view> names, std::u16string_view name);
int enum_ordinal_of(std::span<const std::string_view> names, std::string_view name);

// A set of members of E, one bit per ordinal, stored in the smallest of 1,
// 2, 4 or 8 bytes that holds all of them.
template <class E>
class enum_set {
 public:
  static constexpr size_t kMembers = enum_member_count<E>();
  static_assert(kMembers <= 64, "sets hold at most 64 members");
  using bits_type = std::conditional_t<
      kMembers <= 8, uint8_t,
      std::conditional_t<kMembers <= 16, uint16_t, std::conditional_t<kMembers <= 32, uint32_t, uint64_t>>>;

  constexpr enum_set() noexcept = default;
  constexpr enum_set(std::initializer_list<E> members) noexcept {
    for (E member : members) include(member);
  }
  static constexpr enum_set from_bits(bits_type bits) noexcept {
    enum_set set;
    set.bits_ = bits;
    return set;
  }

  constexpr bool contains(E member) const noexcept {
    return static_cast<size_t>(member) < kMembers && ((bits_ >> static_cast<unsigned>(member)) & 1u) != 0;
  }
  constexpr void include(E member) noexcept {
    if (static_cast<size_t>(member) < kMembers) bits_ |= static_cast<bits_type>(bits_type{1} << static_cast<unsigned>(member));
  }
  constexpr void exclude(E member) noexcept {
    if (static_cast<size_t>(member) < kMembers) bits_ &= static_cast<bits_type>(~(bits_type{1} << static_cast<unsigned>(member)));
  }
  constexpr bool empty() const noexcept { return bits_ == 0; }
  constexpr bits_type bits() const noexcept { return bits_; }

  friend constexpr bool operator==(enum_set, enum_set) noexcept = default;
  friend constexpr enum_set operator|(enum_set a, enum_set b) noexcept { return from_bits(a.bits_ | b.bits_); }
  friend constexpr enum_set operator&(enum_set a, enum_set b) noexcept { return from_bits(a.bits_ & b.bits_); }
  friend constexpr enum_set operator-(enum_set a, enum_set b) noexcept {
    return from_bits(static_cast<bits_type>(a.bits_ & ~b.bits_));
  }

 private:
  bits_type bits_ = 0;
};

}  // namespace vx
