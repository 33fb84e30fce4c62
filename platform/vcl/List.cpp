// TList.
#include "platform/vcl/Classes.h"

#include <algorithm>

void *TList::Items(int index) const {
  CheckIndex(index);
  return items_[size_t(index)];
}

void TList::Put(int index, void *item) {
  CheckIndex(index);
  items_[size_t(index)] = item;
}

int TList::Add(void *item) {
  items_.push_back(item);
  // Add always appends, so the new item's index is the last one, Count() - 1.
  return Count() - 1;
}

void TList::Insert(int index, void *item) {
  // Insert accepts index == Count(), which appends. CheckIndex would reject that, so the bound is
  // tested here instead.
  if (index < 0 || index > Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

int TList::Remove(void *item) {
  // Only the first occurrence is deleted. The result is its former index, or -1 with the list
  // unchanged when the item is absent.
  int index = IndexOf(item);
  if (index >= 0)
    Delete(index);
  return index;
}

int TList::IndexOf(const void *item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void TList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[size_t(index1)], items_[size_t(index2)]);
}

void TList::CheckIndex(int index) const {
  // Valid indexes run from 0 to Count() - 1. Anything else, including any index on an empty list,
  // raises EListError naming the index.
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}
