/*
 * Implements Value's getters and its list and dictionary edits. Set and Find both binary-search
 * the dictionary vector, which Set keeps sorted by key.
 */
#include "platform/base/json/values.h"

#include <algorithm>

namespace base {
namespace {

const std::string& EmptyString() {
  // A static, so GetString can return a reference that stays valid when the value is of any other
  // type.
  static const std::string empty;
  return empty;
}

}  // namespace

const std::string& Value::GetString() const {
  return type_ == Type::kString ? string_ : EmptyString();
}

const Value::List& Value::GetList() const {
  static const List empty;
  return type_ == Type::kList ? list_ : empty;
}

const Value::Dict& Value::GetDict() const {
  static const Dict empty;
  return type_ == Type::kDictionary ? dict_ : empty;
}

void Value::Append(Value value) {
  if (type_ == Type::kNull) type_ = Type::kList;
  if (type_ != Type::kList) return;
  list_.push_back(std::move(value));
}

void Value::Set(const std::string& key, Value value) {
  if (type_ == Type::kNull) type_ = Type::kDictionary;
  if (type_ != Type::kDictionary) return;
  // Finds the first entry not less than key in std::string order; with keys "a" and "c", key "b"
  // lands before "c".
  auto at = std::lower_bound(dict_.begin(), dict_.end(), key,
                             [](const Dict::value_type& entry, const std::string& wanted) {
                               return entry.first < wanted;
                             });
  // A key already present is replaced in place, so keys stay unique and the vector keeps its
  // length.
  if (at != dict_.end() && at->first == key) {
    at->second = std::move(value);
  } else {
    dict_.emplace(at, key, std::move(value));
  }
}

const Value* Value::Find(const std::string& key) const {
  // A null value has no entries here; unlike Set, Find never turns it into a dictionary.
  if (type_ != Type::kDictionary) return nullptr;
  auto at = std::lower_bound(dict_.begin(), dict_.end(), key,
                             [](const Dict::value_type& entry, const std::string& wanted) {
                               return entry.first < wanted;
                             });
  return at != dict_.end() && at->first == key ? &at->second : nullptr;
}

}  // namespace base
