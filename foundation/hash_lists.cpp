#include "foundation/vx_hash_lists.h"

#include <memory>

#include "platform/text/trim.h"
#include "foundation/vx_math.h"
#include "platform/sysutils/date_time_scan.h"
#include "platform/sysutils/number_convert.h"
#include "platform/text/case_fold.h"

namespace {

int32_t ordinal(const std::u16string& a, const std::u16string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The comparison of one sort order; none for a value outside the enumeration.
TStringListSortCompare comparison(TSORT_TYPE type) {
  switch (type) {
    case NUMBER:
      return [](TStringList& l, int32_t i, int32_t j) -> int32_t {
        auto fs = DefaultFormatSettings();
        double a, b;
        if (!TryStrToFloat(l.Strings(i), a, *fs) || !TryStrToFloat(l.Strings(j), b, *fs)) return 0;
        return a < b ? -1 : (a > b ? 1 : 0);
      };
    case ALPHA_NUM:
      return [](TStringList& l, int32_t i, int32_t j) { return ordinal(l.Strings(i), l.Strings(j)); };
    case ALPHA_NUM_TRIM:
      return [](TStringList& l, int32_t i, int32_t j) {
        return ordinal(vx::trim_copy(l.Strings(i)), vx::trim_copy(l.Strings(j)));
      };
    case ALPHA_NUM_UPPER:
      return [](TStringList& l, int32_t i, int32_t j) {
        return ordinal(vx::ascii_upper_copy(l.Strings(i)), vx::ascii_upper_copy(l.Strings(j)));
      };
    case ALPHA_NUM_DESC:
      return [](TStringList& l, int32_t i, int32_t j) { return ordinal(l.Strings(j), l.Strings(i)); };
    case ALPHA_NUM_TRIM_UPPER_DESC:
      return [](TStringList& l, int32_t i, int32_t j) {
        return ordinal(vx::ascii_upper_copy(vx::trim_view(l.Strings(j))),
                       vx::ascii_upper_copy(vx::trim_view(l.Strings(i))));
      };
    case DATE:
      return [](TStringList& l, int32_t i, int32_t j) -> int32_t {
        auto fs = DefaultFormatSettings();
        TDateTime a = StrToDate(l.Strings(i), *fs), b = StrToDate(l.Strings(j), *fs);
        return a < b ? -1 : (a > b ? 1 : 0);
      };
  }
  return nullptr;
}

}  // namespace

// --- TvxObjectHashList ---------------------------------------------------

TvxObjectHashList::TvxObjectHashList() = default;

TvxObjectHashList::TvxObjectHashList(bool AOwnObjects) : FOwnObjects(AOwnObjects) {}

TvxObjectHashList::~TvxObjectHashList() {
  for (int32_t i = items_.Count() - 1; i >= 0; --i) delete_entry(i);
}

void TvxObjectHashList::delete_entry(int32_t index) {
  std::unique_ptr<TObject> owned(FOwnObjects ? items_.Objects(index) : nullptr);
  items_.Delete(index);
}

void TvxObjectHashList::Put(const std::u16string& Key, TObject* Value, bool DestroyInstance) {
  if (DestroyInstance) Remove(Key);
  items_.AddObject(Key, Value);
}

TObject* TvxObjectHashList::Get(const std::u16string& Key) {
  int32_t i = items_.IndexOf(Key);
  return i < 0 ? nullptr : items_.Objects(i);
}

TObject* TvxObjectHashList::GetFirstAboutDistance(const std::u16string& Key, bool TrimBefore, bool IgnoreCase,
                                                  const double& MaxDistance, double& RealDistance) {
  auto prepare = [&](const std::u16string& s) {
    std::u16string out = TrimBefore ? vx::trim_copy(s) : s;
    return IgnoreCase ? vx::ascii_upper_copy(out) : out;
  };
  std::u16string key = prepare(Key);
  for (int32_t i = 0; i < items_.Count(); ++i) {
    RealDistance = TvxMath::GetDamerauLevenshteinAccuracy(key, prepare(items_.Strings(i)));
    if (RealDistance >= MaxDistance) return items_.Objects(i);
  }
  return nullptr;
}

TObject* TvxObjectHashList::Remove(const std::u16string& Key) {
  int32_t i = items_.IndexOf(Key);
  if (i < 0) return nullptr;
  TObject* object = items_.Objects(i);
  delete_entry(i);
  return FOwnObjects ? nullptr : object;
}

bool TvxObjectHashList::Contains(const std::u16string& Key) { return items_.IndexOf(Key) >= 0; }

int32_t TvxObjectHashList::Clear() {
  int32_t count = items_.Count();
  for (int32_t i = count - 1; i >= 0; --i) delete_entry(i);
  return count;
}

bool TvxObjectHashList::IsValueNotNil(const std::u16string& Key) { return Get(Key) != nullptr; }

bool TvxObjectHashList::SortW(TSORT_TYPE SortType) {
  TStringListSortCompare compare = comparison(SortType);
  if (!compare) return false;
  items_.CustomSort(compare);
  return true;
}

// --- TvxSimpleHashMap ----------------------------------------------------

void TvxSimpleHashMap::Put(const std::u16string& Key, const std::u16string& Value) { Add(Key + u"=" + Value); }

std::u16string TvxSimpleHashMap::Get(const std::u16string& Key) {
  int32_t i = IndexOfName(Key);
  return i < 0 ? std::u16string() : GetValueFromIndex(i);
}

bool TvxSimpleHashMap::Contains(const std::u16string& Key) { return IndexOfName(Key) >= 0; }

void TvxSimpleHashMap::Remove(const std::u16string& Key) {
  int32_t i = IndexOfName(Key);
  if (i >= 0) Delete(i);
}

bool TvxSimpleHashMap::SortW(TSORT_TYPE SortType) {
  TStringListSortCompare compare = comparison(SortType);
  if (!compare) return false;
  CustomSort(compare);
  return true;
}
