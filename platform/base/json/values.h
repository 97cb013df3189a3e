// The base library's value tree, as far as this system builds JSON answers
// with it: null, booleans, integers, doubles, UTF-8 strings, lists and
// dictionaries. A dictionary keeps its keys in byte order, which is the order
// the JSON writer prints them in.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace base {

class Value {
 public:
  enum class Type { kNull, kBoolean, kInteger, kDouble, kString, kList, kDictionary };
  using List = std::vector<Value>;
  using Dict = std::vector<std::pair<std::string, Value>>;  // sorted by key

  Value() = default;                          // null
  explicit Value(Type type) : type_(type) {}  // that type's empty value
  explicit Value(bool value) : type_(Type::kBoolean), bool_(value) {}
  explicit Value(int value) : type_(Type::kInteger), int_(value) {}
  explicit Value(double value) : type_(Type::kDouble), double_(value) {}
  explicit Value(const char* value) : type_(Type::kString), string_(value) {}
  explicit Value(std::string value) : type_(Type::kString), string_(std::move(value)) {}

  Type type() const { return type_; }

  // The value's content; the type's empty value when it is of another type.
  bool GetBool() const { return type_ == Type::kBoolean && bool_; }
  int GetInt() const { return type_ == Type::kInteger ? int_ : 0; }
  double GetDouble() const { return type_ == Type::kDouble ? double_ : 0.0; }
  const std::string& GetString() const;
  const List& GetList() const;
  const Dict& GetDict() const;

  // Adds to the end of a list; a null value becomes a list first. Other
  // types are left alone.
  void Append(Value value);
  // Sets a dictionary's key, replacing what it held; a null value becomes a
  // dictionary first. Other types are left alone.
  void Set(const std::string& key, Value value);
  // The value of a dictionary's key, or null when there is none.
  const Value* Find(const std::string& key) const;

 private:
  Type type_ = Type::kNull;
  bool bool_ = false;
  int int_ = 0;
  double double_ = 0.0;
  std::string string_;
  List list_;
  Dict dict_;
};

}  // namespace base
