// Published<T>: an object that readers on any thread (the audio thread
// included) use without a lock or an allocation while a writer replaces it
// whole.
//
// A reader announces itself in a shared counter before it loads the pointer
// and leaves when done. A replaced object is retired, and retired objects are
// freed only when the counter is seen at zero after they were unpublished:
// a reader that still holds one has announced itself before the swap, so the
// counter cannot read zero until it has left. Everything here is
// sequentially consistent, which is what that argument needs.
//
//   Published<Names> names(std::make_unique<Names>(...));
//   { auto n = names.Read(); use(*n); }        // any thread
//   names.Publish(std::make_unique<Names>(...));  // not the audio thread
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessel::plugin {

template <typename T>
class Published {
 public:
  explicit Published(std::unique_ptr<T> initial) : current(initial.release()) {}
  ~Published() {
    delete current.load();
    freeAll(retired.exchange(nullptr));
  }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  // Holds the object it read alive until it goes out of scope. No lock, no
  // allocation.
  class Reader {
   public:
    explicit Reader(const Published& p) : owner(p) {
      owner.readers.fetch_add(1);
      object = owner.current.load();
    }
    ~Reader() { owner.readers.fetch_sub(1); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    T* get() const { return object; }
    T& operator*() const { return *object; }
    T* operator->() const { return object; }

   private:
    const Published& owner;
    T* object;
  };

  Reader Read() const { return Reader(*this); }

  // Replaces the object; the previous one is freed as soon as no reader can
  // hold it (now, or at a later Publish or Reclaim). Allocates: not for the
  // audio thread.
  void Publish(std::unique_ptr<T> next) {
    T* old = current.exchange(next.release());
    if (old != nullptr) push(new node{std::unique_ptr<T>(old), nullptr}, nullptr);
    Reclaim();
  }

  // Frees the retired objects if no reader is inside.
  void Reclaim() {
    node* list = retired.exchange(nullptr);
    if (list == nullptr) return;
    // Taken before the count is read: every object in `list` was unpublished
    // before this point.
    if (readers.load() == 0) {
      freeAll(list);
      return;
    }
    node* tail = list;
    while (tail->next != nullptr) tail = tail->next;
    push(list, tail);
  }

  // Retired objects not yet freed (tests).
  size_t RetiredCount() const {
    size_t n = 0;
    for (node* p = retired.load(); p != nullptr; p = p->next) ++n;
    return n;
  }

 private:
  struct node {
    std::unique_ptr<T> object;
    node* next;
  };

  // Pushes the chain head..tail (tail null: head is a single node).
  void push(node* head, node* tail) {
    if (tail == nullptr) tail = head;
    node* top = retired.load();
    do {
      tail->next = top;
    } while (!retired.compare_exchange_weak(top, head));
  }

  static void freeAll(node* p) {
    while (p != nullptr) {
      node* next = p->next;
      delete p;
      p = next;
    }
  }

  std::atomic<T*> current;
  mutable std::atomic<int64_t> readers{0};
  std::atomic<node*> retired{nullptr};
};

}  // namespace tessel::plugin
