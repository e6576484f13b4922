// Fuzz target: ZUV export files as the hot folders take them: the input is
// the export XML, read with LoadZUVXML, and also a grid text of its own
// (an HTML table, else a JSON array of objects). Document paths must stay
// below the export's folder; a grid whose column names are plain text
// reads back from its HTML form with the same rows and cells.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "daemon/zuv_tools.h"
#include "fuzz/fuzz_temp.h"
#include "platform/rtl/exception.h"
#include "platform/text/text_convert.h"
#include "platform/text/trim.h"

namespace {

// Column names without the characters of the HTML form's markup and
// without blanks at their ends, which its reading drops.
bool plain_names(const TvxZUVGrid& grid) {
  for (const TvxZUVGridRow& row : grid)
    for (const TvxZUVField& cell : row.Fields)
      if (cell.NodeName.find_first_of(u"\"<>&/") != std::u16string::npos ||
          vx::trim_view(cell.NodeName).size() != cell.NodeName.size())
        return false;
  return true;
}

void check_grid_string(const TvxZUVTools& tools) {
  if (!plain_names(tools.Grid)) return;
  TvxZUVTools again;
  fuzz_check(again.ParseGridField(u"", tools.GetGridString()), "the grid's HTML form reads");
  fuzz_check(again.Grid.size() == tools.Grid.size(), "the grid's HTML form keeps the rows");
  for (size_t r = 0; r < tools.Grid.size(); ++r) {
    const TvxZUVFields& cells = tools.Grid[r].Fields;
    fuzz_check(again.Grid[r].Fields.size() == cells.size(), "the grid's HTML form keeps the cells");
    for (size_t c = 0; c < cells.size(); ++c)
      fuzz_check(again.Grid[r].Fields[c].NodeName == cells[c].NodeName, "the grid's HTML form keeps the names");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const std::string folder = [] {
    const std::string made = fuzz_temp_folder() + "zuv";
    fs::create_directory(made);
    return fs::canonical(made).string() + "/";
  }();
  const std::string file = folder + "export.xml";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);

  for (const char16_t* table_field : {u"", u"Positions"}) {
    TvxZUVTools tools;
    if (!tools.LoadZUVXML(vx::utf8_to_utf16(file), table_field)) {
      fuzz_check(!tools.Message.empty(), "a refused export leaves its reason");
      continue;
    }
    for (const TvxZUVBlob& blob : tools.Blobs)
      fuzz_check(vx::utf16_to_utf8(blob.FileName).starts_with(folder), "document paths stay below the export");
    check_grid_string(tools);
    try {
      (void)tools.GetDocumentQueueRecord();
    } catch (const Exception&) {  // a typed "@" value that does not read
    }
  }

  TvxZUVTools grid;
  const std::u16string text = vx::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(data), size));
  if (grid.ParseGridField(u"", text))
    check_grid_string(grid);
  else
    fuzz_check(!grid.Message.empty() && grid.Grid.empty(), "a refused grid leaves its reason and no rows");
  return 0;
}
