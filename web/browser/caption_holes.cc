/*
 * Turns the numbers a page sends into 32-bit rectangles. Each entry's parts are read through
 * WholeNumber, and its right and bottom edges are summed in 64 bits and checked against the 32-bit
 * range. CaptionHolesFromArguments keeps only the entries that pass, in argument order.
 */
#include "web/browser/caption_holes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr int64_t kMinCoordinate = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxCoordinate = std::numeric_limits<int32_t>::max();

// Integers pass unchanged; doubles are truncated toward zero, so 12.9 gives 12 and -0.5 gives 0.
// NaN, infinities, values outside the 32-bit range and any other type give none.
std::optional<int64_t> WholeNumber(const CefListValue& list, size_t index) {
  switch (list.GetType(index)) {
    case VTYPE_INT:
      return list.GetInt(index);
    case VTYPE_DOUBLE: {
      const double value = std::trunc(list.GetDouble(index));
      if (!std::isfinite(value)) return std::nullopt;
      if (value < static_cast<double>(kMinCoordinate) ||
          value > static_cast<double>(kMaxCoordinate)) {
        return std::nullopt;
      }
      return static_cast<int64_t>(value);
    }
    default:
      return std::nullopt;
  }
}

bool FitsCoordinate(int64_t value) { return value >= kMinCoordinate && value <= kMaxCoordinate; }

}  // namespace

std::optional<win::RECT> RectFromPageList(const CefListValue& entry) {
  if (entry.GetSize() != 4) return std::nullopt;
  int64_t numbers[4];
  for (size_t i = 0; i < 4; ++i) {
    const std::optional<int64_t> number = WholeNumber(entry, i);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  // Each part fits 32 bits, so the 64-bit sums cannot overflow: x = 2147483000 with width 1000
  // gives right 2147484000, which is past the maximum, so the entry is dropped.
  const int64_t right = numbers[0] + numbers[2];
  const int64_t bottom = numbers[1] + numbers[3];
  if (!FitsCoordinate(right) || !FitsCoordinate(bottom)) return std::nullopt;
  return win::RECT{static_cast<int32_t>(numbers[0]), static_cast<int32_t>(numbers[1]),
                   static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

std::vector<win::RECT> CaptionHolesFromArguments(const CefListValue& arguments) {
  std::vector<win::RECT> holes;
  for (size_t i = 0; i < arguments.GetSize(); ++i) {
    // Arguments that are not lists are skipped rather than ending the scan.
    if (arguments.GetType(i) != VTYPE_LIST) continue;
    const CefRefPtr<CefListValue> entry = arguments.GetList(i);
    if (!entry) continue;
    if (const std::optional<win::RECT> hole = RectFromPageList(*entry)) holes.push_back(*hole);
  }
  return holes;
}
