// The list value of process messages: an ordered list whose entries are
// null, booleans, 32-bit integers, doubles, UTF-8 strings or nested lists.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "platform/cef/cef_base.h"

enum CefValueType {
  VTYPE_INVALID = 0,  // an index past the end
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_LIST,
};

// Not thread-safe: one thread uses a list at a time (a message sent from
// another thread is copied before it changes hands).
class CefListValue : public virtual CefBase {
 public:
  static CefRefPtr<CefListValue> Create();

  bool IsValid() const { return true; }
  // A deep copy: nested lists are copied too.
  CefRefPtr<CefListValue> Copy() const;

  // Growing fills with null entries; shrinking drops the tail.
  bool SetSize(size_t size);
  size_t GetSize() const { return entries_.size(); }
  bool Clear();
  bool Remove(size_t index);

  CefValueType GetType(size_t index) const;
  // Each getter answers the entry's value when it has that type, else the
  // type's empty value (false, 0, 0.0, "", no list). GetDouble also reads
  // an integer entry, as the list value it stands for did.
  bool GetBool(size_t index) const;
  int GetInt(size_t index) const;
  double GetDouble(size_t index) const;
  std::string GetString(size_t index) const;
  // The nested list itself, not a copy: changes to it show in this list.
  CefRefPtr<CefListValue> GetList(size_t index) const;

  // Setting past the end grows the list with null entries first.
  bool SetNull(size_t index);
  bool SetBool(size_t index, bool value);
  bool SetInt(size_t index, int value);
  bool SetDouble(size_t index, double value);
  bool SetString(size_t index, const std::string& value);
  // Stores a copy of `value`, so that a list can never come to hold
  // itself. A null reference stores null.
  bool SetList(size_t index, CefRefPtr<CefListValue> value);

 private:
  CefListValue() = default;

  using Entry =
      std::variant<std::monostate, bool, int, double, std::string, CefRefPtr<CefListValue>>;
  Entry& At(size_t index);

  std::vector<Entry> entries_;

  IMPLEMENT_REFCOUNTING(CefListValue);
};
