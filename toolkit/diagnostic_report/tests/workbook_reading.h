// Test support: a written workbook read back through the platform's XML
// parser, as rows of cell texts (UTF-8), a skipped column as an empty text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/xml/xml_document.h"

namespace twl::dit::testing {

using Row = std::vector<std::string>;

// Nullopt when the file is not a well-formed workbook with a table.
inline std::optional<std::vector<Row>> ReadWorkbookRows(const std::filesystem::path& path) {
  platform::xml::Document document;
  if (!document.Load(path)) return std::nullopt;
  const platform::xml::Node table = document.SelectSingleNode("//Table");
  if (!table) return std::nullopt;
  std::vector<Row> rows;
  for (const platform::xml::Node& row : table.Children()) {
    if (row.Name() != "Row") continue;
    Row cells;
    for (const platform::xml::Node& cell : row.Children()) {
      if (cell.Name() != "Cell") continue;
      const size_t index = std::stoul(cell.Attribute("ss:Index").value_or("0"));
      if (index == 0) return std::nullopt;
      if (cells.size() < index) cells.resize(index);
      cells[index - 1] = cell.Text();
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The rows of one section: from the row whose first cell is `title` up to
// the next empty row; each row without its title cell.
inline std::vector<Row> SectionRows(const std::vector<Row>& rows, const std::string& title) {
  std::vector<Row> section;
  for (const Row& row : rows) {
    if (!row.empty() && row[0] == title) {
      section.emplace_back(row.begin() + 1, row.end());
    } else if (!section.empty()) {
      break;
    }
  }
  return section;
}

}  // namespace twl::dit::testing
