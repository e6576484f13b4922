// TvxZUVTools: reading and changing cells of Grid, and Grid as an HTML
// table text. Reading finds a column name without regard to case, changing
// only by its exact name.
#include <exception>
#include <string>

#include "daemon/zuv_tools.h"
#include "platform/text/case_fold.h"
#include "runtime/xml_tools.h"

int32_t TvxZUVTools::GetGridRowCount() const { return static_cast<int32_t>(Grid.size()); }

std::u16string TvxZUVTools::GetGridFieldValue(int32_t Row, const std::u16string& Name,
                                              const std::u16string& Default) const {
  if (Row < 0 || static_cast<size_t>(Row) >= Grid.size() || Name.empty()) return Default;
  for (const TvxZUVField& cell : Grid[static_cast<size_t>(Row)].Fields)
    if (vx::lower_equal(cell.NodeName, Name)) return cell.Value;
  return Default;
}

bool TvxZUVTools::ClearGrid() {
  Grid.clear();
  return true;
}

bool TvxZUVTools::SetGridFieldValue(int32_t Row, const std::u16string& Name, const std::u16string& Value) {
  try {
    if (Row < 0) return false;
    if (Grid.size() < static_cast<size_t>(Row) + 1) Grid.resize(static_cast<size_t>(Row) + 1);
    TvxZUVGridRow& row = Grid[static_cast<size_t>(Row)];
    TvxZUVField* target = nullptr;
    for (TvxZUVField& cell : row.Fields)
      if (cell.NodeName == Name) {
        target = &cell;
        break;
      }
    if (target == nullptr) target = &row.Fields.emplace_back();
    target->NodeName = Name;
    target->Value = Value;
    target->Changed = true;
    row.Changed = true;
    return true;
  } catch (const std::exception&) {
    return false;  // a grid that cannot grow: the caller gets false, as for a negative row
  }
}

std::u16string TvxZUVTools::GetGridString() const {
  try {
    std::u16string text = u"<table>\r\n";
    for (const TvxZUVGridRow& row : Grid) {
      text += u"  <tr>\r\n";
      for (const TvxZUVField& cell : row.Fields)
        text += u"    <td title=\"" + cell.NodeName + u"\">" + TvxXMLTools::PrepareString(cell.Value, true, false) +
                u"</td>\r\n";
      text += u"  </tr>\r\n";
    }
    text += u"</table>\r\n";
    return text;
  } catch (const std::exception&) {
    return {};
  }
}
