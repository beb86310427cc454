/*
 * Builds the numbered objects as strings first, then joins them and notes the byte offset of each
 * for the cross-reference table. An object's number is its place in the list, so the order of the
 * pushes has to match the numbers written into the references: catalog 1, page tree 2, font 3, the
 * optional map 4, then a page and its content in turn. Text lines go in as they are, so brackets
 * and backslashes must come escaped.
 */
#pragma once

// Writes small PDFs for tests: pages of text lines in Helvetica, with correct cross-references.
// With `radical_for_a`, the text layer maps the letter A to the given character (a ToUnicode
// map), as PDFs that carry CJK radicals do.

#include <fmt/format.h>
#include <string>
#include <vector>

namespace zorlan::test {

inline std::string make_pdf(const std::vector<std::vector<std::string>>& pages,
                            const char* radical_for_a = nullptr) {
  std::vector<std::string> objects; // object n is objects[n - 1]
  // Each page takes two numbers: two pages without the map are objects 4 and 6, with contents 5
  // and 7.
  const std::size_t first_page = radical_for_a != nullptr ? 5 : 4;
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    kids += fmt::format("{} 0 R ", first_page + 2 * i);
  }
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
  objects.push_back(fmt::format(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding{} >>",
      radical_for_a != nullptr ? " /ToUnicode 4 0 R" : ""));
  if (radical_for_a != nullptr) {
    // The character comes as UTF-16BE hex digits, such as 2F08, since it goes between the angle
    // brackets unchanged.
    const std::string map = fmt::format(
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "/CMapName /Radical def /CMapType 2 def\n"
        "1 begincodespacerange <00> <FF> endcodespacerange\n"
        "1 beginbfchar <41> <{}> endbfchar\n"
        "endcmap CMapName currentdict /CMap defineresource pop end end\n",
        radical_for_a);
    objects.push_back(fmt::format("<< /Length {} >>\nstream\n{}endstream", map.size(), map));
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string content = "BT /F1 28 Tf 60 720 Td 36 TL\n";
    for (const auto& line : pages[i]) {
      content += fmt::format("({}) Tj T*\n", line);
    }
    content += "ET\n";
    objects.push_back(fmt::format(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents {} 0 R >>",
        first_page + 2 * i + 1));
    objects.push_back(
        fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t n = 0; n < objects.size(); ++n) {
    offsets.push_back(pdf.size());
    pdf += fmt::format("{} 0 obj\n{}\nendobj\n", n + 1, objects[n]);
  }
  const std::size_t xref = pdf.size();
  // Entry 0 heads the free list, hence the extra one in the count. An entry is exactly 20 bytes,
  // so the space before the newline has to stay.
  pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
  for (std::size_t offset : offsets) {
    pdf += fmt::format("{:010} 00000 n \n", offset);
  }
  pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                     objects.size() + 1, xref);
  return pdf;
}

} // namespace zorlan::test
