// Reference counting of the embedding API: every object handed across the
// API derives virtually from CefBase and is held by CefRefPtr; the count is
// atomic, so references may be taken and dropped on any thread. The object
// is deleted by the release that drops the count to 0.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

class CefBase {
 public:
  // Each returns the count after the change.
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual int GetRefCt() = 0;

 protected:
  virtual ~CefBase() {}
};

// The count itself; IMPLEMENT_REFCOUNTING puts one in a class.
class CefRefCount {
 public:
  int AddRef() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The deleting release must see every write made under other references.
  int Release() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  int GetRefCt() const { return count_.load(std::memory_order_acquire); }

 private:
  std::atomic<int> count_{0};
};

#define IMPLEMENT_REFCOUNTING(ClassName)                \
 public:                                                \
  int AddRef() override { return refct_.AddRef(); }     \
  int Release() override {                              \
    int retval = refct_.Release();                      \
    if (retval == 0) delete this;                       \
    return retval;                                      \
  }                                                     \
  int GetRefCt() override { return refct_.GetRefCt(); } \
                                                        \
 private:                                               \
  CefRefCount refct_

// A counted reference to any object with AddRef and Release (CefBase
// objects, and the system's own counted objects alike).
template <typename T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr_) {}
  CefRefPtr(CefRefPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <typename U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }

  CefRefPtr& operator=(T* p) {
    // Take the new reference first: p may be kept alive only by ptr_.
    if (p) p->AddRef();
    T* old = ptr_;
    ptr_ = p;
    if (old) old->Release();
    return *this;
  }
  CefRefPtr& operator=(const CefRefPtr& other) { return *this = other.ptr_; }
  CefRefPtr& operator=(CefRefPtr&& other) noexcept {
    if (this != &other) {
      T* old = ptr_;
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  template <typename U>
  CefRefPtr& operator=(const CefRefPtr<U>& other) {
    return *this = other.get();
  }

  T* get() const { return ptr_; }
  operator T*() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }

  void swap(CefRefPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

 private:
  T* ptr_ = nullptr;
};
