// The string-list template behind the class library's UTF-16 lists
// (TStrings / TStringList, platform/classes/string_list.h) and the 8-bit
// lists (TAnsiStrings / TAnsiStringList, foundation/ansi_string_list.h).
// A list is used by one thread at a time; it has no lock. Change events run
// on the thread that changes the list.
//
// Naming: the class library's properties become methods. Count(), Capacity()
// / SetCapacity(n), Strings(i) / operator[] / Get(i) and Put(i, s),
// Objects(i) / GetObject(i) and PutObject(i, o), Names(i) / GetName(i),
// Values(name) / GetValue(name) and SetValues(name, v) / SetValue(name, v),
// ValueFromIndex(i) / GetValueFromIndex(i) and SetValueFromIndex(i, v),
// Text() and SetText(s) (the Text property), GetText() / SetText(buffer)
// (zero-terminated buffers), CommaText() / SetCommaText(s),
// DelimitedText() / SetDelimitedText(s), Delimiter() / SetDelimiter(c),
// QuoteChar(), NameValueSeparator(), StrictDelimiter() (UTF-16 lists only),
// Sorted(), Duplicates(), CaseSensitive(), OnChange(), OnChanging() with
// their Set... counterparts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/object.h"
#include "platform/classes/stream.h"

namespace vx {

template <class Traits>
class basic_strings;

// Optional adapter of an 8-bit list: told when it is attached and detached.
template <class Traits>
class basic_strings_adapter {
 public:
  virtual ~basic_strings_adapter() = default;
  virtual void AttachList(basic_strings<Traits>& List) = 0;
  virtual void DetachList(basic_strings<Traits>& List) = 0;
};

// The abstract list: storage is left to the derived class (Get, Count,
// Clear, Delete, Insert); everything else is built on those.
template <class Traits>
class basic_strings : public TObject {
 public:
  using Char = typename Traits::char_type;
  using String = std::basic_string<Char>;
  using StringView = std::basic_string_view<Char>;
  using Adapter = basic_strings_adapter<Traits>;

  basic_strings() = default;
  basic_strings(const basic_strings&) = delete;
  basic_strings& operator=(const basic_strings&) = delete;
  ~basic_strings() override;

  // Storage, provided by the derived class.
  virtual String Get(int32_t Index) const = 0;
  virtual int32_t Count() const = 0;
  virtual void Clear() = 0;
  virtual void Delete(int32_t Index) = 0;
  virtual void Insert(int32_t Index, const String& S) = 0;

  // Base forms: no objects, capacity = Count.
  virtual TObject* GetObject(int32_t Index) const;
  virtual void Put(int32_t Index, const String& S);
  virtual void PutObject(int32_t Index, TObject* AObject);
  virtual int32_t Capacity() const;
  virtual void SetCapacity(int32_t NewCapacity);

  String Strings(int32_t Index) const { return Get(Index); }
  String operator[](int32_t Index) const { return Get(Index); }
  TObject* Objects(int32_t Index) const { return GetObject(Index); }

  virtual int32_t Add(const String& S);
  virtual int32_t AddObject(const String& S, TObject* AObject);
  void Append(const String& S) { Add(S); }
  virtual void AddStrings(const basic_strings& Strings);
  virtual void InsertObject(int32_t Index, const String& S, TObject* AObject);
  virtual void Exchange(int32_t Index1, int32_t Index2);
  // NewIndex counts in the list without the moved item. Both indexes are
  // checked before anything changes, so a bad NewIndex loses no item.
  virtual void Move(int32_t CurIndex, int32_t NewIndex);
  // Copies the separators and all strings with their objects; assigning a
  // list to itself changes nothing.
  virtual void Assign(const basic_strings& Source);

  // -1 when not found; strings are equal when CompareItems calls them equal.
  virtual int32_t IndexOf(const String& S) const;
  virtual int32_t IndexOfName(const String& Name) const;
  virtual int32_t IndexOfObject(const TObject* AObject) const;

  // Same count and byte-for-byte (code-unit) equal strings; objects are
  // not compared. The pointer form is false for null and for objects that
  // are not lists of this kind.
  bool Equals(const basic_strings& Strings) const;
  bool Equals(const TObject* Obj) const;

  // Locale comparison of two strings (vx::collate / vx::collate_ansi),
  // ignoring case in the base: -1, 0 or 1.
  virtual int32_t CompareItems(const String& S1, const String& S2) const;

  // Name = text before the first name-value separator; empty without one.
  String GetName(int32_t Index) const;
  String Names(int32_t Index) const { return GetName(Index); }
  String GetValue(const String& Name) const;
  String Values(const String& Name) const { return GetValue(Name); }
  // An empty Value deletes the line. On a sorted list the sorted-list
  // error is raised before anything changes.
  void SetValue(const String& Name, const String& Value);
  void SetValues(const String& Name, const String& Value) { SetValue(Name, Value); }
  // The text behind the first separator; the empty text for a negative
  // index and for a line without the separator.
  String GetValueFromIndex(int32_t Index) const;
  String ValueFromIndex(int32_t Index) const { return GetValueFromIndex(Index); }
  void SetValueFromIndex(int32_t Index, const String& Value);

  Char Delimiter() const { return delimiter_; }
  void SetDelimiter(Char Value);
  Char QuoteChar() const { return quote_char_; }
  void SetQuoteChar(Char Value);
  Char NameValueSeparator() const { return name_value_separator_; }
  void SetNameValueSeparator(Char Value);
  bool StrictDelimiter() const requires Traits::has_strict_delimiter { return strict_delimiter_; }
  void SetStrictDelimiter(bool Value) requires Traits::has_strict_delimiter { strict_delimiter_ = Value; }

  // Non-strict: a string holding a character 1-32, the quote character or
  // the delimiter is quoted (quotes doubled); reading skips runs of
  // characters 1-32 and ends an unquoted item at one. Strict (UTF-16 lists
  // only): only the delimiter and the quote character count. A list of one
  // empty string gives two quote characters.
  String DelimitedText() const;
  void SetDelimitedText(const String& Value);
  // Always "," and the double quote with the non-strict rules; writing
  // leaves Delimiter and QuoteChar at "," and the double quote.
  String CommaText() const;
  void SetCommaText(const String& Value);

  // Every string followed by CR LF. Writing splits at CR, LF or CR LF (and
  // ends at a 0 character in 8-bit lists); a final break adds no line.
  virtual String Text() const;
  virtual void SetText(const String& Value);
  void SetText(const Char* Value) { SetText(String(Value ? Value : std::basic_string_view<Char>())); }
  // Text() as a new zero-terminated buffer owned by the caller.
  std::unique_ptr<Char[]> GetText() const;

  // Raise EFOpenError / EFCreateError when the file cannot be opened or
  // created; the list is then unchanged.
  virtual void LoadFromFile(const String& FileName);
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToFile(const String& FileName) const;
  virtual void SaveToStream(TStream& Stream) const;

  void BeginUpdate();
  void EndUpdate();

  // 8-bit lists: every string converted to UTF-16 through the ANSI code
  // page and added to Destination (not cleared, objects not passed on).
  // Returns Destination's count afterwards.
  template <class Dest>
  int32_t toTStrings(Dest& destination) const requires Traits::is_ansi {
    int32_t n = Count();
    for (int32_t i = 0; i < n; ++i) destination.Add(Traits::to_utf16(Get(i)));
    return destination.Count();
  }

  const std::shared_ptr<Adapter>& StringsAdapter() const requires Traits::is_ansi { return adapter_; }
  void SetStringsAdapter(std::shared_ptr<Adapter> Value) requires Traits::is_ansi;

 protected:
  // Called with true when the outermost update bracket opens and with false
  // when it closes.
  virtual void UpdatingChanged(bool Updating);
  int32_t UpdateCount() const { return update_count_; }
  // Raised before a change by operations that end in Put (Move, SetValue,
  // SetValueFromIndex); the sorted list refuses them.
  virtual void CheckCanPut() const {}
  // True when the two strings are equal for CompareItems (with a fast path).
  virtual bool SameItems(StringView S1, StringView S2) const;
  // Raises EStringListError with message, its %d replaced by value.
  [[noreturn]] void RaiseListError(const char16_t* message, int32_t value) const;

 private:
  enum : uint8_t { defined_delimiter = 1, defined_quote_char = 2, defined_name_value_separator = 4 };
  String delimited_text(Char delimiter, Char quote, bool strict) const;
  void assign_delimited_text(const String& value, Char delimiter, Char quote, bool strict);

  uint8_t defined_ = 0;
  Char delimiter_ = Char(',');
  Char quote_char_ = Char('"');
  Char name_value_separator_ = Char('=');
  bool strict_delimiter_ = false;
  int32_t update_count_ = 0;
  std::shared_ptr<Adapter> adapter_;
};

// The array-backed list with sorting, duplicate rule and change events.
template <class Traits>
class basic_string_list : public basic_strings<Traits> {
  using Base = basic_strings<Traits>;

 public:
  using typename Base::Char;
  using typename Base::String;
  using typename Base::StringView;
  using SortCompare = std::function<int32_t(basic_string_list& List, int32_t Index1, int32_t Index2)>;

  basic_string_list() = default;
  ~basic_string_list() override;

  String Get(int32_t Index) const override { return Strings(Index); }
  int32_t Count() const override { return static_cast<int32_t>(items_.size()); }
  TObject* GetObject(int32_t Index) const override;
  void Put(int32_t Index, const String& S) override;
  void PutObject(int32_t Index, TObject* AObject) override;
  int32_t Capacity() const override { return capacity_; }
  // A request below Count is answered with Count: no item is ever dropped.
  void SetCapacity(int32_t NewCapacity) override;

  // Reference forms without a copy; EStringListError for a bad index.
  const String& Strings(int32_t Index) const;
  const String& operator[](int32_t Index) const { return Strings(Index); }
  TObject* Objects(int32_t Index) const { return GetObject(Index); }

  int32_t Add(const String& S) override { return AddObject(S, nullptr); }
  int32_t AddObject(const String& S, TObject* AObject) override;
  void Clear() override;
  void Delete(int32_t Index) override;
  void Exchange(int32_t Index1, int32_t Index2) override;
  int32_t IndexOf(const String& S) const override;
  int32_t IndexOfName(const String& Name) const override;
  void Insert(int32_t Index, const String& S) override { InsertObject(Index, S, nullptr); }
  void InsertObject(int32_t Index, const String& S, TObject* AObject) override;
  int32_t CompareItems(const String& S1, const String& S2) const override;

  // Binary search of a sorted list: true when S is there; Index is where
  // it is, or where it would go.
  bool Find(const String& S, int32_t& Index) const;
  void Sort();
  // The platform's quicksort (not stable); nothing on a sorted list or one
  // with fewer than two items.
  void CustomSort(const SortCompare& Compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
  bool CaseSensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool Value);
  const TNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TNotifyEvent Value) { on_change_ = std::move(Value); }
  const TNotifyEvent& OnChanging() const { return on_changing_; }
  void SetOnChanging(TNotifyEvent Value) { on_changing_ = std::move(Value); }

 protected:
  void UpdatingChanged(bool Updating) override;
  void CheckCanPut() const override;
  bool SameItems(StringView S1, StringView S2) const override;
  virtual void NotifyChanged();
  virtual void NotifyChanging();
  virtual void InsertItemAt(int32_t Index, const String& S, TObject* AObject);

 private:
  struct Item {
    String FString;
    TObject* FObject = nullptr;
  };
  void check_index(int32_t index) const;
  void grow();
  void quick_sort(int32_t l, int32_t r, const SortCompare& compare);

  std::vector<Item> items_;
  int32_t capacity_ = 0;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool case_sensitive_ = false;
  TNotifyEvent on_change_;
  TNotifyEvent on_changing_;
};

}  // namespace vx
