// TStringList.
#include "platform/vcl/Classes.h"

#include <algorithm>

const std::string &TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[size_t(index)].text;
}

// Refused on a sorted list, where new text could break the order Find relies on.
void TStringList::Put(int index, const std::string &text) {
  if (sorted_)
    throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(index);
  items_[size_t(index)].text = text;
}

TObject *TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[size_t(index)].object;
}

int TStringList::Add(const std::string &text) {
  return AddObject(text, nullptr);
}

// On a sorted list Find turns index into the order-keeping position; a case-folded match then
// makes dupIgnore return the existing index, dupError throw and dupAccept insert. Unsorted lists
// append.
int TStringList::AddObject(const std::string &text, TObject *object) {
  int index = Count();
  if (sorted_ && Find(text, index)) {
    if (duplicates_ == dupIgnore)
      return index;
    if (duplicates_ == dupError)
      throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, text, object);
  return index;
}

void TStringList::AddStrings(const TStringList &other) {
  // Iterates over a copy so AddStrings(*this) does not walk a vector its own insertions grow.
  for (const auto &item : std::vector<Item>(other.items_))
    AddObject(item.text, item.object);
}

void TStringList::Assign(const TStringList &other) {
  // Otherwise Clear would empty the source before copying.
  if (&other == this)
    return;
  Clear();
  AddStrings(other);
}

void TStringList::Insert(int index, const std::string &text) {
  InsertObject(index, text, nullptr);
}

void TStringList::InsertObject(int index, const std::string &text, TObject *object) {
  if (sorted_)
    throw EStringListError("Operation not allowed on sorted string list");
  // Count() is allowed and appends.
  if (index < 0 || index > Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  InsertItem(index, text, object);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[size_t(index1)], items_[size_t(index2)]);
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex)
    return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  // Copied before erase destroys it; newIndex counts in the shortened list, so Move(0, 2) on a, b,
  // c gives b, c, a.
  Item item = items_[size_t(curIndex)];
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, item);
}

void TStringList::Clear() {
  items_.clear();
}

int TStringList::IndexOf(const std::string &text) const {
  if (sorted_) {
    int index;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(items_[size_t(i)].text, text) == 0)
      return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject *object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].object == object)
      return i;
  return -1;
}

// Binary search needing items_ in AnsiCompareText order. On a miss index is the insertion point:
// for a, c and text b, low goes to 1, high to 0, index 1.
bool TStringList::Find(const std::string &text, int &index) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    int mid = (low + high) / 2;
    int c = AnsiCompareText(items_[size_t(mid)].text, text);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // low = mid ends the loop on this match; with dupAccept the search goes on leftward to the
        // first of equal items.
        if (duplicates_ != dupAccept)
          low = mid;
      }
    }
  }
  index = low;
  return found;
}

void TStringList::Sort() {
  // Stable, so items that compare equal keep their relative order.
  std::stable_sort(items_.begin(), items_.end(), [](const Item &a, const Item &b) {
    return AnsiCompareText(a.text, b.text) < 0;
  });
}

void TStringList::SetSorted(bool sorted) {
  // Sorts only when switching on; switching off keeps the order.
  if (sorted && !sorted_)
    Sort();
  sorted_ = sorted;
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto &item : items_)
    out += item.text + "\r\n";
  return out;
}

// Lines end at CR, LF or CR LF, and a trailing break adds no empty item: a CR LF CR LF b gives a,
// empty, b.
void TStringList::SetText(const std::string &text) {
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n')
      ++i;
    Add(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r')
      ++i;
    if (i < text.size() && text[i] == '\n')
      ++i;
  }
}

std::string TStringList::CommaText() const {
  std::string out;
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string &s = items_[i].text;
    // Quoted when empty or holding a blank, quote, comma or control character; inner quotes are
    // doubled.
    bool quote =
        s.empty() || s.find_first_of(" \",") != std::string::npos ||
        std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
    if (i)
      out += ',';
    if (!quote) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      out += c;
      if (c == '"')
        out += '"';
    }
    out += '"';
  }
  return out;
}

// Outside quotes blanks and control characters also split items, so a b gives a and b; an unclosed
// quote runs to the end.
void TStringList::SetCommaText(const std::string &text) {
  Clear();
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
      ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ' && text[i] != ',')
        item += text[i++];
    }
    Add(item);
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      skipBlanks();
      // A trailing comma stands for an empty last item: a, gives a and an empty string.
      if (i >= text.size())
        Add("");
    }
  }
}

std::string TStringList::Names(int index) const {
  const std::string &s = Strings(index);
  size_t eq = s.find('=');
  return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

// Linear even when sorted; strings without = are skipped.
int TStringList::IndexOfName(const std::string &name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string &s = items_[size_t(i)].text;
    size_t eq = s.find('=');
    if (eq != std::string::npos && AnsiCompareText(s.substr(0, eq), name) == 0)
      return i;
  }
  return -1;
}

// A missing name and an empty value both give an empty string.
std::string TStringList::Values(const std::string &name) const {
  int i = IndexOfName(name);
  if (i < 0)
    return {};
  const std::string &s = items_[size_t(i)].text;
  return s.substr(s.find('=') + 1);
}

void TStringList::SetValue(const std::string &name, const std::string &value) {
  int i = IndexOfName(name);
  // An empty value removes the pair rather than storing name=.
  if (value.empty()) {
    if (i >= 0)
      Delete(i);
    return;
  }
  if (i < 0)
    Add(name + "=" + value);
  else
    items_[size_t(i)].text = name + "=" + value;
}

void TStringList::LoadFromStream(TStream &stream) {
  // Reads from the current position to the end, then cuts the text to the bytes Read returned.
  long long size = stream.Size() - stream.Position();
  std::string text(size_t(std::max<long long>(size, 0)), '\0');
  text.resize(size_t(stream.Read(text.data(), int(text.size()))));
  SetText(text);
}

void TStringList::SaveToStream(TStream &stream) const {
  std::string text = Text();
  stream.WriteBuffer(text.data(), int(text.size()));
}

void TStringList::LoadFromFile(const std::string &fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStringList::SaveToFile(const std::string &fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// Valid indices are 0 to Count() - 1.
void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

// No checks: callers pass an index already validated or produced by Find.
void TStringList::InsertItem(int index, const std::string &text, TObject *object) {
  items_.insert(items_.begin() + index, Item{text, object});
}
