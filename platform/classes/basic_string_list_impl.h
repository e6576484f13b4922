// Definitions of the string-list template (platform/classes/
// basic_string_list.h). Included only by the source files that instantiate
// it: platform/classes/string_list.cpp and foundation/ansi_string_list.cpp.
#pragma once

#include <utility>

#include "platform/classes/basic_string_list.h"
#include "platform/classes/classes_errors.h"

namespace vx {
namespace string_list_detail {

// Builds the list operations on a few storage primitives, then overrides them with an array-backed
// version that adds sorting, duplicate handling and events. Bulk changes open an update bracket,
// clear the list and feed items through Add or AddObject, so the derived list's ordering and
// duplicate rules apply to loaded and parsed text too. The nesting count in the base decides when
// events fire: changes inside a bracket stay silent, and the outermost bracket reports once at
// each end. Searching and sorting share CompareItems, while equality tests go through SameItems;
// both must follow the same case rule.
template <class Char>
bool is_blank_or_control(Char c) {
  // 1 to 32; 0 ends the text where the list stops at it.
  return c != Char(0) && static_cast<uint32_t>(c) <= 32;
}

// Maps a to z by subtracting 32, so 'a' (97) gives 'A' (65); other characters come back unchanged,
// which makes it independent of the locale.
template <class Char>
Char ascii_upper(Char c) {
  return (c >= Char('a') && c <= Char('z')) ? Char(c - 32) : c;
}

// Equality as the locale comparison sees it, decided without the collator
// for ASCII texts. Equal texts have equal lengths: the collation only calls
// texts equal when their per-unit upper-case forms are equal.
template <class Traits, class View>
bool same_items(View a, View b, bool ignore_case) {
  if (a.size() != b.size()) return false;
  if (!ignore_case) return a == b;
  bool ascii = true;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = a[i], y = b[i];
    if (x == y) continue;
    // In an 8-bit list a negative char turns into a very large uint32_t, so bytes from 128 up
    // count as non-ASCII even where char is signed.
    if (static_cast<uint32_t>(x) < 128 && static_cast<uint32_t>(y) < 128) {
      if (ascii_upper(x) != ascii_upper(y)) return false;
    } else {
      // The loop goes on after a non-ASCII difference, because a later ASCII mismatch can still
      // settle the answer without the collator.
      ascii = false;
    }
  }
  // The flag stays true when each differing pair was ASCII and matched apart from case. Identical
  // non-ASCII characters do not clear it, so "É1a" against "É1A" needs no collation.
  return ascii || Traits::compare(a, b, true) == 0;
}

// Replaces the first %d only; a message without one is returned as it is. With value 7, "Index %d"
// becomes "Index 7".
template <class Char>
std::u16string format_message(const char16_t* message, int32_t value) {
  std::u16string text(message);
  size_t p = text.find(u"%d");
  if (p != std::u16string::npos) {
    std::string number = std::to_string(value);
    // Digits and the minus sign are ASCII, so widening them one char at a time gives valid UTF-16.
    text.replace(p, 2, std::u16string(number.begin(), number.end()));
  }
  return text;
}

// Runs BeginUpdate now and EndUpdate on every way out.
template <class List>
class update_bracket {
 public:
  // Holds a reference, so the list must outlive the bracket. Brackets may nest, since BeginUpdate
  // and EndUpdate count.
  explicit update_bracket(List& list) : list_(list) { list_.BeginUpdate(); }
  ~update_bracket() { list_.EndUpdate(); }
  // A copy would run EndUpdate a second time for a single BeginUpdate and upset the count.
  update_bracket(const update_bracket&) = delete;
  update_bracket& operator=(const update_bracket&) = delete;

 private:
  List& list_;
};

}  // namespace string_list_detail

// ---- basic_strings ---------------------------------------------------------

template <class Traits>
basic_strings<Traits>::~basic_strings() {
  if constexpr (Traits::is_ansi) {
    // The derived part of the list is already destroyed at this point, so DetachList must not call
    // the storage methods such as Count or Get.
    if (adapter_) adapter_->DetachList(*this);
  }
}

template <class Traits>
void basic_strings<Traits>::RaiseListError(const char16_t* message, int32_t value) const {
  throw EStringListError(string_list_detail::format_message<Char>(message, value));
}

template <class Traits>
TObject* basic_strings<Traits>::GetObject(int32_t) const {
  return nullptr;
}

// Replaces by deleting and inserting again. The object has to be fetched first, because after
// Delete the index refers to the following item or to none.
template <class Traits>
void basic_strings<Traits>::Put(int32_t Index, const String& S) {
  TObject* object = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, object);
}

template <class Traits>
void basic_strings<Traits>::PutObject(int32_t, TObject*) {}

template <class Traits>
int32_t basic_strings<Traits>::Capacity() const {
  return Count();
}

template <class Traits>
void basic_strings<Traits>::SetCapacity(int32_t) {}

template <class Traits>
int32_t basic_strings<Traits>::Add(const String& S) {
  int32_t index = Count();
  Insert(index, S);
  return index;
}

// Uses the index Add reports, not the old count, since an overridden Add may place the string
// elsewhere.
template <class Traits>
int32_t basic_strings<Traits>::AddObject(const String& S, TObject* AObject) {
  int32_t index = Add(S);
  PutObject(index, AObject);
  return index;
}

template <class Traits>
void basic_strings<Traits>::AddStrings(const basic_strings& Strings) {
  string_list_detail::update_bracket bracket(*this);
  // The count is read once before the loop, so adding a list to itself comes to an end although
  // the list may grow meanwhile.
  int32_t n = Strings.Count();
  for (int32_t i = 0; i < n; ++i) AddObject(Strings.Get(i), Strings.GetObject(i));
}

template <class Traits>
void basic_strings<Traits>::InsertObject(int32_t Index, const String& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

template <class Traits>
void basic_strings<Traits>::Exchange(int32_t Index1, int32_t Index2) {
  string_list_detail::update_bracket bracket(*this);
  // Both items are read in full before the first Put; otherwise the second write would pick up the
  // value just stored.
  String s1 = Get(Index1);
  TObject* o1 = GetObject(Index1);
  String s2 = Get(Index2);
  TObject* o2 = GetObject(Index2);
  Put(Index1, s2);
  PutObject(Index1, o2);
  Put(Index2, s1);
  PutObject(Index2, o1);
}

template <class Traits>
void basic_strings<Traits>::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  string_list_detail::update_bracket bracket(*this);
  String s = Get(CurIndex);
  TObject* object = GetObject(CurIndex);
  // InsertObject would refuse a sorted list, but only after Delete had removed the item, so the
  // refusal has to come here.
  CheckCanPut();
  // The item is taken out before it goes in again: check the target first
  // so that a bad NewIndex cannot lose it.
  if (NewIndex < 0 || NewIndex >= Count()) RaiseListError(Traits::index_error, NewIndex);
  Delete(CurIndex);
  // NewIndex may now equal the reduced count, which appends. Moving 0 to 2 in A, B, C leaves B, C
  // and then inserts A at 2, giving B, C, A.
  InsertObject(NewIndex, s, object);
}

template <class Traits>
void basic_strings<Traits>::Assign(const basic_strings& Source) {
  // Without this test Clear would empty the source before it was copied.
  if (&Source == this) return;
  string_list_detail::update_bracket bracket(*this);
  Clear();
  defined_ = Source.defined_;
  name_value_separator_ = Source.name_value_separator_;
  quote_char_ = Source.quote_char_;
  delimiter_ = Source.delimiter_;
  strict_delimiter_ = Source.strict_delimiter_;
  // Items enter through AddObject, so a sorted target keeps its own order and duplicate rule. The
  // sort, duplicate and case settings of the source are not copied.
  AddStrings(Source);
}

template <class Traits>
int32_t basic_strings<Traits>::IndexOf(const String& S) const {
  int32_t n = Count();
  for (int32_t i = 0; i < n; ++i)
    if (SameItems(Get(i), S)) return i;
  return -1;
}

template <class Traits>
int32_t basic_strings<Traits>::IndexOfName(const String& Name) const {
  int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    String s = Get(i);
    size_t p = s.find(name_value_separator_);
    // Lines without a separator never match, and an empty Name finds a line that starts with the
    // separator.
    if (p != String::npos && SameItems(StringView(s).substr(0, p), Name)) return i;
  }
  return -1;
}

// Compares pointers, so passing null finds the first item that has no object.
template <class Traits>
int32_t basic_strings<Traits>::IndexOfObject(const TObject* AObject) const {
  int32_t n = Count();
  for (int32_t i = 0; i < n; ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

template <class Traits>
bool basic_strings<Traits>::Equals(const basic_strings& Strings) const {
  int32_t n = Count();
  if (n != Strings.Count()) return false;
  for (int32_t i = 0; i < n; ++i)
    if (Get(i) != Strings.Get(i)) return false;
  return true;
}

template <class Traits>
bool basic_strings<Traits>::Equals(const TObject* Obj) const {
  auto* other = dynamic_cast<const basic_strings*>(Obj);
  return other != nullptr && Equals(*other);
}

template <class Traits>
int32_t basic_strings<Traits>::CompareItems(const String& S1, const String& S2) const {
  return Traits::compare(S1, S2, true);
}

template <class Traits>
bool basic_strings<Traits>::SameItems(StringView S1, StringView S2) const {
  return string_list_detail::same_items<Traits>(S1, S2, true);
}

template <class Traits>
typename basic_strings<Traits>::String basic_strings<Traits>::GetName(int32_t Index) const {
  String s = Get(Index);
  size_t p = s.find(name_value_separator_);
  return p == String::npos ? String() : s.substr(0, p);
}

// Cuts the value by the length of Name, which works because SameItems accepts names of equal
// length only. For "Key=val" and Name "key" the value starts at 3 + 1 = 4.
template <class Traits>
typename basic_strings<Traits>::String basic_strings<Traits>::GetValue(const String& Name) const {
  int32_t i = IndexOfName(Name);
  if (i < 0) return String();
  String s = Get(i);
  // A line such as "Key=" has nothing behind the separator: 3 + 1 >= 4 yields the empty text.
  return Name.size() + 1 >= s.size() ? String() : s.substr(Name.size() + 1);
}

template <class Traits>
void basic_strings<Traits>::SetValue(const String& Name, const String& Value) {
  int32_t i = IndexOfName(Name);
  if (Value.empty()) {
    // Deletion comes before CheckCanPut, so an empty Value also removes a line from a sorted list.
    if (i >= 0) Delete(i);
    return;
  }
  // Has to precede Add, or a sorted list would gain an empty line before Put refused.
  CheckCanPut();
  if (i < 0) i = Add(String());
  // The line is rebuilt from Name as passed, so setting "key" to 2 on "KEY=1" stores "key=2".
  String line = Name;
  line += name_value_separator_;
  line += Value;
  Put(i, line);
}

template <class Traits>
typename basic_strings<Traits>::String basic_strings<Traits>::GetValueFromIndex(int32_t Index) const {
  if (Index < 0) return String();
  String s = Get(Index);
  size_t p = s.find(name_value_separator_);
  return p == String::npos ? String() : s.substr(p + 1);
}

template <class Traits>
void basic_strings<Traits>::SetValueFromIndex(int32_t Index, const String& Value) {
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  CheckCanPut();
  // A negative index with a value appends a line whose name is empty, so "x" is stored as "=x".
  if (Index < 0) Index = Add(String());
  String line = GetName(Index);
  line += name_value_separator_;
  line += Value;
  Put(Index, line);
}

template <class Traits>
void basic_strings<Traits>::SetDelimiter(Char Value) {
  delimiter_ = Value;
  defined_ |= defined_delimiter;
}

template <class Traits>
void basic_strings<Traits>::SetQuoteChar(Char Value) {
  quote_char_ = Value;
  defined_ |= defined_quote_char;
}

template <class Traits>
void basic_strings<Traits>::SetNameValueSeparator(Char Value) {
  name_value_separator_ = Value;
  defined_ |= defined_name_value_separator;
}

template <class Traits>
typename basic_strings<Traits>::String basic_strings<Traits>::delimited_text(Char delimiter, Char quote,
                                                                             bool strict) const {
  int32_t n = Count();
  if (n == 0) return String();
  // A lone empty string would otherwise produce the same empty text as an empty list.
  if (n == 1 && Get(0).empty()) return String(2, quote);
  String result;
  for (int32_t i = 0; i < n; ++i) {
    String s = Get(i);
    bool quoted = false;
    for (Char c : s) {
      if (c == Char(0)) break;
      // Blanks force quoting in non-strict mode because the reader would end an unquoted item
      // there: "a b" would come back as two items.
      if (c == quote || c == delimiter || (!strict && string_list_detail::is_blank_or_control(c))) {
        quoted = true;
        break;
      }
    }
    if (quoted) {
      result += quote;
      for (Char c : s) {
        result += c;
        // Doubling lets the reader tell a quote inside the text from the closing one; with the
        // double quote, a"b is written as "a""b".
        if (c == quote) result += c;
      }
      result += quote;
    } else {
      result += s;
    }
    result += delimiter;
  }
  // Each item, even an empty one, was followed by a delimiter, so there is always one to remove
  // here. Two empty strings give a single delimiter.
  result.pop_back();
  return result;
}

// Splits text into items, the reverse of delimited_text. Each round of the main loop adds one item
// and then steps over at most one delimiter, so two delimiters in a row produce an empty item
// between them.
template <class Traits>
void basic_strings<Traits>::assign_delimited_text(const String& value, Char delimiter, Char quote, bool strict) {
  using string_list_detail::is_blank_or_control;
  string_list_detail::update_bracket bracket(*this);
  Clear();
  // Reading stops at a zero character in both kinds of list, whereas SetText does so only where
  // Traits::stops_at_nul is set.
  size_t end = value.find(Char(0));
  if (end == String::npos) end = value.size();
  size_t p = 0;
  auto skip_blanks = [&] {
    if (!strict)
      while (p < end && is_blank_or_control(value[p])) ++p;
  };
  skip_blanks();
  while (p < end) {
    String item;
    if (value[p] == quote) {
      ++p;
      // A quoted item may contain delimiters and blanks. If the closing quote is missing, the item
      // runs to the end of the text.
      while (p < end) {
        if (value[p] == quote) {
          // Two quotes in a row stand for one literal quote and do not close the item.
          if (p + 1 < end && value[p + 1] == quote) {
            item += quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += value[p++];
      }
    } else {
      size_t start = p;
      while (p < end && value[p] != delimiter && (strict || !is_blank_or_control(value[p]))) ++p;
      item.assign(value, start, p - start);
    }
    Add(item);
    skip_blanks();
    if (p < end && value[p] == delimiter) {
      // A delimiter as the very last character announces one more, empty item, which the loop
      // would not reach: "a," gives "a" and "".
      if (p + 1 == end) Add(String());
      ++p;
      skip_blanks();
    }
  }
}

template <class Traits>
typename basic_strings<Traits>::String basic_strings<Traits>::DelimitedText() const {
  return delimited_text(delimiter_, quote_char_, strict_delimiter_);
}

template <class Traits>
void basic_strings<Traits>::SetDelimitedText(const String& Value) {
  assign_delimited_text(Value, delimiter_, quote_char_, strict_delimiter_);
}

template <class Traits>
typename basic_strings<Traits>::String basic_strings<Traits>::CommaText() const {
  return delimited_text(Char(','), Char('"'), false);
}

// Stores the comma and double quote before parsing, but passes false for strict, so the list's own
// StrictDelimiter setting is neither used nor changed.
template <class Traits>
void basic_strings<Traits>::SetCommaText(const String& Value) {
  SetDelimiter(Char(','));
  SetQuoteChar(Char('"'));
  assign_delimited_text(Value, delimiter_, quote_char_, false);
}

template <class Traits>
typename basic_strings<Traits>::String basic_strings<Traits>::Text() const {
  int32_t n = Count();
  size_t size = 0;
  // A first pass adds up the lengths plus two for each CR LF, so the result is allocated once: "a"
  // and "bc" need 3 + 4 = 7 units.
  for (int32_t i = 0; i < n; ++i) size += Get(i).size() + 2;
  String result;
  result.reserve(size);
  for (int32_t i = 0; i < n; ++i) {
    result += Get(i);
    result += Char('\r');
    result += Char('\n');
  }
  return result;
}

template <class Traits>
void basic_strings<Traits>::SetText(const String& Value) {
  string_list_detail::update_bracket bracket(*this);
  Clear();
  size_t end = Value.size();
  if constexpr (Traits::stops_at_nul) {
    size_t nul = Value.find(Char(0));
    if (nul != String::npos) end = nul;
  }
  size_t p = 0;
  // Each round takes one line and the break behind it. "a", CR LF, CR LF, "b" gives "a", an empty
  // string and "b".
  while (p < end) {
    size_t start = p;
    while (p < end && Value[p] != Char('\r') && Value[p] != Char('\n')) ++p;
    Add(Value.substr(start, p - start));
    if (p < end && Value[p] == Char('\r')) {
      ++p;
      // CR LF counts as one break, but LF followed by CR counts as two and leaves an empty line
      // between them.
      if (p < end && Value[p] == Char('\n')) ++p;
    } else if (p < end) {
      ++p;
    }
  }
}

template <class Traits>
std::unique_ptr<typename basic_strings<Traits>::Char[]> basic_strings<Traits>::GetText() const {
  String text = Text();
  // The extra unit holds the terminator, so an empty list still returns a valid buffer with just a
  // zero.
  auto buffer = std::make_unique<Char[]>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer.get());
  buffer[text.size()] = Char(0);
  return buffer;
}

template <class Traits>
void basic_strings<Traits>::LoadFromFile(const String& FileName) {
  // Opening comes first, so an exception from it leaves the list untouched and fires no events.
  TFileStream stream(Traits::file_name(FileName), fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

template <class Traits>
void basic_strings<Traits>::LoadFromStream(TStream& Stream) {
  // SetText opens a bracket of its own; this outer one makes the whole load a single change.
  string_list_detail::update_bracket bracket(*this);
  // Loads from the stream's current position to its end, not from the start.
  int64_t size = Stream.Size() - Stream.Position();
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  int64_t got = bytes.empty() ? 0 : Stream.Read(bytes.data(), static_cast<int64_t>(bytes.size()));
  // Shrinks the buffer to what was actually read, so a short read does not add zero bytes to the
  // text.
  bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
  SetText(Traits::decode(bytes));
}

template <class Traits>
void basic_strings<Traits>::SaveToFile(const String& FileName) const {
  TFileStream stream(Traits::file_name(FileName), fmCreate);
  SaveToStream(stream);
}

template <class Traits>
void basic_strings<Traits>::SaveToStream(TStream& Stream) const {
  std::string bytes = Traits::encode(Text());
  Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

template <class Traits>
void basic_strings<Traits>::BeginUpdate() {
  // Must run before the count goes up: NotifyChanging stays silent unless the count is still 0.
  if (update_count_ == 0) UpdatingChanged(true);
  ++update_count_;
}

// Must be paired with BeginUpdate. The count drops first, so that the closing NotifyChanged finds
// it at 0 and can fire.
template <class Traits>
void basic_strings<Traits>::EndUpdate() {
  --update_count_;
  if (update_count_ == 0) UpdatingChanged(false);
}

template <class Traits>
void basic_strings<Traits>::UpdatingChanged(bool) {}

template <class Traits>
void basic_strings<Traits>::SetStringsAdapter(std::shared_ptr<Adapter> Value) requires Traits::is_ansi {
  // The old adapter is detached while it is still held, before the assignment may release it. Null
  // is accepted and simply leaves the list without an adapter.
  if (adapter_) adapter_->DetachList(*this);
  adapter_ = std::move(Value);
  if (adapter_) adapter_->AttachList(*this);
}

// ---- basic_string_list -----------------------------------------------------

template <class Traits>
basic_string_list<Traits>::~basic_string_list() {
  on_change_ = nullptr;
  on_changing_ = nullptr;
}

template <class Traits>
void basic_string_list<Traits>::check_index(int32_t index) const {
  if (index < 0 || index >= Count()) this->RaiseListError(Traits::index_error, index);
}

template <class Traits>
const typename basic_string_list<Traits>::String& basic_string_list<Traits>::Strings(int32_t Index) const {
  check_index(Index);
  return items_[static_cast<size_t>(Index)].FString;
}

template <class Traits>
TObject* basic_string_list<Traits>::GetObject(int32_t Index) const {
  check_index(Index);
  return items_[static_cast<size_t>(Index)].FObject;
}

template <class Traits>
void basic_string_list<Traits>::CheckCanPut() const {
  // The 0 fills a %d if the message has one; no index is involved.
  if (sorted_) this->RaiseListError(Traits::sorted_error, 0);
}

template <class Traits>
void basic_string_list<Traits>::Put(int32_t Index, const String& S) {
  // A sorted list refuses direct writes because a new string could break the order Find depends
  // on. Both checks run before OnChanging, so a refused call fires no event.
  CheckCanPut();
  check_index(Index);
  NotifyChanging();
  items_[static_cast<size_t>(Index)].FString = S;
  NotifyChanged();
}

// Allowed on a sorted list, since objects play no part in the order.
template <class Traits>
void basic_string_list<Traits>::PutObject(int32_t Index, TObject* AObject) {
  check_index(Index);
  NotifyChanging();
  items_[static_cast<size_t>(Index)].FObject = AObject;
  NotifyChanged();
}

template <class Traits>
void basic_string_list<Traits>::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < Count()) NewCapacity = Count();
  // A vector's reserve never shrinks, so a smaller capacity needs a new vector into which the
  // items are moved.
  if (static_cast<size_t>(NewCapacity) < items_.capacity()) {
    std::vector<Item> resized;
    resized.reserve(static_cast<size_t>(NewCapacity));
    for (Item& item : items_) resized.push_back(std::move(item));
    items_.swap(resized);
  } else {
    items_.reserve(static_cast<size_t>(NewCapacity));
  }
  // Records the requested number, not the vector's own capacity, which may be larger. It is never
  // below Count().
  capacity_ = NewCapacity;
}

template <class Traits>
void basic_string_list<Traits>::grow() {
  // Grows by 4 up to a capacity of 8, by 16 up to 64, then by a quarter: 0, 4, 8, 12, 28, 44, 60,
  // 76, 95.
  int32_t delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
  SetCapacity(capacity_ + delta);
}

// Neither the index nor the sort order is checked here; AddObject and InsertObject do that before
// calling.
template <class Traits>
void basic_string_list<Traits>::InsertItemAt(int32_t Index, const String& S, TObject* AObject) {
  NotifyChanging();
  if (Count() == capacity_) grow();
  items_.insert(items_.begin() + Index, Item{S, AObject});
  NotifyChanged();
}

template <class Traits>
int32_t basic_string_list<Traits>::AddObject(const String& S, TObject* AObject) {
  int32_t index = Count();
  // On an unsorted list the index stays at Count(), which appends, and the duplicate rule is not
  // applied. On a sorted list Find replaces it with the match or the insertion point.
  if (sorted_ && Find(S, index)) {
    // Returns the existing item's index; AObject is not stored and no event fires.
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) this->RaiseListError(Traits::duplicate_error, 0);
  }
  InsertItemAt(index, S, AObject);
  return index;
}

template <class Traits>
void basic_string_list<Traits>::InsertObject(int32_t Index, const String& S, TObject* AObject) {
  CheckCanPut();
  // Index may equal Count(), which appends.
  if (Index < 0 || Index > Count()) this->RaiseListError(Traits::index_error, Index);
  InsertItemAt(Index, S, AObject);
}

// Drops the object pointers without deleting the objects. A list that is already empty fires no
// events and keeps its capacity.
template <class Traits>
void basic_string_list<Traits>::Clear() {
  if (items_.empty()) return;
  NotifyChanging();
  items_.clear();
  items_.shrink_to_fit();
  capacity_ = 0;
  NotifyChanged();
}

template <class Traits>
void basic_string_list<Traits>::Delete(int32_t Index) {
  check_index(Index);
  NotifyChanging();
  items_.erase(items_.begin() + Index);
  NotifyChanged();
}

template <class Traits>
void basic_string_list<Traits>::Exchange(int32_t Index1, int32_t Index2) {
  check_index(Index1);
  check_index(Index2);
  NotifyChanging();
  // Swaps string and object together in one step, with one pair of events, where the base form
  // makes four separate writes.
  std::swap(items_[static_cast<size_t>(Index1)], items_[static_cast<size_t>(Index2)]);
  NotifyChanged();
}

template <class Traits>
int32_t basic_string_list<Traits>::IndexOf(const String& S) const {
  if (sorted_) {
    int32_t index = 0;
    return Find(S, index) ? index : -1;
  }
  // Straight over the items: the base form copies every item through Get.
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameItems(items_[i].FString, S)) return static_cast<int32_t>(i);
  return -1;
}

// Scans from the front even on a sorted list and works on views, so no item is copied. The first
// match wins.
template <class Traits>
int32_t basic_string_list<Traits>::IndexOfName(const String& Name) const {
  const Char separator = this->NameValueSeparator();
  for (size_t i = 0; i < items_.size(); ++i) {
    StringView s = items_[i].FString;
    size_t p = s.find(separator);
    if (p != StringView::npos && SameItems(s.substr(0, p), Name)) return static_cast<int32_t>(i);
  }
  return -1;
}

template <class Traits>
int32_t basic_string_list<Traits>::CompareItems(const String& S1, const String& S2) const {
  return Traits::compare(S1, S2, !case_sensitive_);
}

template <class Traits>
bool basic_string_list<Traits>::SameItems(StringView S1, StringView S2) const {
  return string_list_detail::same_items<Traits>(S1, S2, !case_sensitive_);
}

// Requires the items to be in CompareItems order; it does not check this. An empty list gives
// false with Index 0, and searching "b" in "a", "c" gives false with Index 1.
template <class Traits>
bool basic_string_list<Traits>::Find(const String& S, int32_t& Index) const {
  int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int32_t mid = (lo + hi) >> 1;
    int32_t c = CompareItems(items_[static_cast<size_t>(mid)].FString, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Setting lo above hi ends the search at this match. With dupAccept it continues to the
        // left for the first equal item: for "b" in b, b, b, c it returns 0 instead of 1.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

template <class Traits>
void basic_string_list<Traits>::Sort() {
  CustomSort([](basic_string_list& list, int32_t i1, int32_t i2) {
    return list.CompareItems(list.items_[static_cast<size_t>(i1)].FString,
                             list.items_[static_cast<size_t>(i2)].FString);
  });
}

// Compare must order items consistently and return 0 for an item against itself, because the scans
// in quick_sort have no bounds check and rely on it to stop.
template <class Traits>
void basic_string_list<Traits>::CustomSort(const SortCompare& Compare) {
  if (sorted_ || Count() < 2) return;
  NotifyChanging();
  quick_sort(0, Count() - 1, Compare);
  NotifyChanged();
}

// Sorts the range l to r, both inclusive. The left part is handled by recursion and the right part
// by the outer loop.
template <class Traits>
void basic_string_list<Traits>::quick_sort(int32_t l, int32_t r, const SortCompare& compare) {
  int32_t i = 0;
  do {
    i = l;
    int32_t j = r;
    int32_t p = (l + r) >> 1;
    do {
      while (compare(*this, i, p) < 0) ++i;
      while (compare(*this, j, p) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(items_[static_cast<size_t>(i)], items_[static_cast<size_t>(j)]);
        // The pivot is known by its index, so p must follow when a swap moves it. In 3, 1, 2 the
        // pivot 1 moves from index 1 to 0, and p becomes 0.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) quick_sort(l, j, compare);
    l = i;
  } while (i < r);
}

template <class Traits>
void basic_string_list<Traits>::SetSorted(bool Value) {
  if (Value == sorted_) return;
  // Must come before the flag is set, since CustomSort does nothing on a sorted list. Switching
  // off leaves the current order, and duplicates already present are kept.
  if (Value) Sort();
  sorted_ = Value;
}

template <class Traits>
void basic_string_list<Traits>::SetCaseSensitive(bool Value) {
  if (Value == case_sensitive_) return;
  // Set before sorting, because CompareItems reads it.
  case_sensitive_ = Value;
  if (sorted_ && Count() > 1) {
    NotifyChanging();
    // Calls quick_sort directly, as Sort would return at once on a sorted list. Without the new
    // order Find would search by a rule the items do not follow.
    quick_sort(0, Count() - 1, [](basic_string_list& list, int32_t i1, int32_t i2) {
      return list.CompareItems(list.items_[static_cast<size_t>(i1)].FString,
                               list.items_[static_cast<size_t>(i2)].FString);
    });
    NotifyChanged();
  }
}

template <class Traits>
void basic_string_list<Traits>::UpdatingChanged(bool Updating) {
  if (Updating)
    NotifyChanging();
  else
    NotifyChanged();
}

// Inside a bracket the count is above 0 and nothing fires; EndUpdate reports the whole group when
// it reaches 0.
template <class Traits>
void basic_string_list<Traits>::NotifyChanged() {
  if (this->UpdateCount() == 0 && on_change_) on_change_(this);
}

template <class Traits>
void basic_string_list<Traits>::NotifyChanging() {
  if (this->UpdateCount() == 0 && on_changing_) on_changing_(this);
}

}  // namespace vx
