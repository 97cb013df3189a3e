/*
 * Implements the list value as a vector of variant entries. Setters grow the list through At,
 * filling new slots with null. Getters fall back to the type's empty value on a missing index or
 * another type. Nested lists are copied deep both by Copy and by SetList.
 */
#include "platform/cef/cef_values.h"

CefRefPtr<CefListValue> CefListValue::Create() { return new CefListValue(); }

CefRefPtr<CefListValue> CefListValue::Copy() const {
  CefRefPtr<CefListValue> copy = Create();
  copy->entries_.reserve(entries_.size());
  for (const Entry& entry : entries_) {
    // Nested lists are copied recursively; every other entry is a plain value copied as it is.
    if (const auto* list = std::get_if<CefRefPtr<CefListValue>>(&entry)) {
      copy->entries_.emplace_back((*list)->Copy());
    } else {
      copy->entries_.push_back(entry);
    }
  }
  return copy;
}

bool CefListValue::SetSize(size_t size) {
  entries_.resize(size);
  return true;
}

bool CefListValue::Clear() {
  entries_.clear();
  return true;
}

bool CefListValue::Remove(size_t index) {
  if (index >= entries_.size()) return false;
  // Later entries move down by one.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

CefValueType CefListValue::GetType(size_t index) const {
  if (index >= entries_.size()) return VTYPE_INVALID;
  // The cases follow the order of Entry's alternatives, with index 0 std::monostate for null and 5
  // the nested list. Reordering Entry would mislabel the types here.
  switch (entries_[index].index()) {
    case 1:
      return VTYPE_BOOL;
    case 2:
      return VTYPE_INT;
    case 3:
      return VTYPE_DOUBLE;
    case 4:
      return VTYPE_STRING;
    case 5:
      return VTYPE_LIST;
    default:
      return VTYPE_NULL;
  }
}

bool CefListValue::GetBool(size_t index) const {
  if (index >= entries_.size()) return false;
  const bool* value = std::get_if<bool>(&entries_[index]);
  return value ? *value : false;
}

int CefListValue::GetInt(size_t index) const {
  if (index >= entries_.size()) return 0;
  const int* value = std::get_if<int>(&entries_[index]);
  return value ? *value : 0;
}

double CefListValue::GetDouble(size_t index) const {
  if (index >= entries_.size()) return 0.0;
  if (const double* value = std::get_if<double>(&entries_[index])) return *value;
  if (const int* value = std::get_if<int>(&entries_[index])) return *value;
  return 0.0;
}

std::string CefListValue::GetString(size_t index) const {
  if (index >= entries_.size()) return std::string();
  const std::string* value = std::get_if<std::string>(&entries_[index]);
  return value ? *value : std::string();
}

CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const {
  if (index >= entries_.size()) return nullptr;
  const auto* value = std::get_if<CefRefPtr<CefListValue>>(&entries_[index]);
  return value ? *value : nullptr;
}

CefListValue::Entry& CefListValue::At(size_t index) {
  // Writing at index 5 of a two-entry list makes it six long, with entries 2 to 4 null.
  if (index >= entries_.size()) entries_.resize(index + 1);
  return entries_[index];
}

bool CefListValue::SetNull(size_t index) {
  At(index) = std::monostate();
  return true;
}

bool CefListValue::SetBool(size_t index, bool value) {
  At(index) = value;
  return true;
}

bool CefListValue::SetInt(size_t index, int value) {
  At(index) = value;
  return true;
}

bool CefListValue::SetDouble(size_t index, double value) {
  At(index) = value;
  return true;
}

bool CefListValue::SetString(size_t index, const std::string& value) {
  At(index) = value;
  return true;
}

bool CefListValue::SetList(size_t index, CefRefPtr<CefListValue> value) {
  // Copy before touching the slot: value may be this list or one inside it.
  Entry entry;
  if (value) entry = value->Copy();
  At(index) = std::move(entry);
  return true;
}
